// libFuzzer target: the mDNS core fed a run of packets on a moving clock.
#include "k4xmdns_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    k4xFuzzMdnsCore(data, size);
    return 0;
}
