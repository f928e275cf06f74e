// libFuzzer target: the mDNS message parser and writer.
#include "k4xmdns_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    k4xFuzzMdnsParse(data, size);
    return 0;
}
