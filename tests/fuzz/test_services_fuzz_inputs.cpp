// Every committed fuzz input of the decompression, big-integer, crypto and
// secure-storage targets (the seeds and the crashers found) under the
// sanitizers.
#include <gtest/gtest.h>

#include "k4xfuzz_replay.h"
#include "k4xservices_fuzz.h"

namespace {

TEST(ServicesFuzzInputs, CorporaAndRegressions)
{
    const struct {
        const char* target;
        void (*run)(const uint8_t*, size_t);
    } targets[] = {
        {"decomp_stream", k4xFuzzDecompStream},
        {"gzip", k4xFuzzGzip},
        {"decomp", k4xFuzzDecomp},
        {"rsa", k4xFuzzRsa},
        {"bigint_divide", k4xFuzzBigintDivide},
        {"storage_get", k4xFuzzStorageGet},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.target);
        k4xFuzzReplay(t.target, t.run);
    }
}

}  // namespace
