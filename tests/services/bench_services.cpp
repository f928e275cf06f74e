// Output rates of the decompression service under the launcher: an
// application decodes 16 MiB of text-like, random and repetitive data packed
// by zlib, gzip and xz (LZMA), through k4xCompressionDecompRead (64 KiB
// reads) and k4xCompressionDecomp (into its own buffer and the service's),
// against inflate and LzmaDec_DecodeToBuf called by itself, in the same run.
// Run it by hand (not a test):
//   scripts/headless /usr/lib/wine/wine64 build/x86_64/tests/services/bench_services.exe
#include <stdio.h>

#include <string>

#include "services_run.h"

int main()
{
    svcrun::Folder f;
    std::string out;
    const std::string mib16 = std::to_string(16 << 20);
    if (!f.ok() || f.Python(svcrun::kMakeInputs,
                            "text:text:" + mib16 + ":8 random:random:" + mib16 +
                                ":8 repetitive:repetitive:" + mib16 + ":8",
                            900000, &out) != 0) {
        printf("could not make the inputs: %s\n", out.c_str());
        return 1;
    }
    if (!f.Run("svc_bench", "MemSize=268435456\n", "", 900000)) {
        printf("the run did not end\n");
        return 1;
    }
    std::string results;
    if (!k4xtest::ReadFile(f.Ram("bench.txt"), &results) || results.empty()) {
        printf("no results\n%s\n", f.Trace().c_str());
        return 1;
    }
    printf("%s", results.c_str());
    return results.find("DIFFERS") == std::string::npos && results.find("no input") == std::string::npos ? 0
                                                                                                         : 1;
}
