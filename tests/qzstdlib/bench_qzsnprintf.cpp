// Formats a mix of typical trace lines with QzSnprintf and with the C
// library's snprintf in the same run and prints ns per call for each.
#include "qzstdlib.h"

#include <chrono>
#include <stdio.h>
#include <stdlib.h>

namespace {

volatile int g_sink;

template <typename Format>
double NsPerCall(Format format, int rounds)
{
    char buf[256];
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        g_sink = g_sink + format(buf, (int)sizeof buf, i);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / (rounds * 6.0);
}

// Six trace lines per round, the same formats both ways.
#define TRACE_MIX(PRINTF)                                                                               \
    [](char* buf, int size, int i) {                                                                    \
        int n = PRINTF(buf, size, "k4xFileOpen: %s mode %d -> %d", "rom://data/level01.bin", i & 3, i); \
        n += PRINTF(buf, size, "Allocated handle: %p idx=%d", (void*)(buf + (i & 31)), i & 31);         \
        n += PRINTF(buf, size, "Heap %d: %u/%u bytes used", i & 7, (unsigned)i * 16u, 1048576u);        \
        n += PRINTF(buf, size, "%-12s %5d %08x", "SOUND", i, (unsigned)i * 2654435761u);                \
        n += PRINTF(buf, size, "Frame %lld took %d ms", (long long)i * 1000003LL, i % 40);              \
        n += PRINTF(buf, size, "Error %s in %s - %s", "K4X_FILE_ERR_NOT_FOUND", "k4xFileOpen",          \
                    "Path rom://x not found");                                                          \
        return n;                                                                                       \
    }

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 200000;
    if (rounds <= 0)
        rounds = 200000;
    auto qz = TRACE_MIX(QzSnprintf);
    auto crt = TRACE_MIX(snprintf);
    // Warm up, then alternate to even out frequency changes.
    NsPerCall(qz, rounds / 10);
    NsPerCall(crt, rounds / 10);
    double qzNs = 0, crtNs = 0;
    for (int pass = 0; pass < 3; ++pass) {
        qzNs += NsPerCall(qz, rounds);
        crtNs += NsPerCall(crt, rounds);
    }
    printf("QzSnprintf: %.1f ns per call\n", qzNs / 3);
    printf("snprintf:   %.1f ns per call\n", crtNs / 3);
    return 0;
}
