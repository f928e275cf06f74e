// libFuzzer target over one handler of k4xservices_fuzz.h, named by
// K4X_FUZZ_HANDLER when the target is built.
#include "k4xservices_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    K4X_FUZZ_HANDLER(data, size);
    return 0;
}
