// Copy-up figures: RGB565 to the window's 32-bit format through k4xCopyup,
// NORMAL, ROT90 and ROT270, against a plain memcpy of the destination bytes.
// The two are timed in turn over ten short rounds and the best round of each
// counts, so that other load on the machine weighs as little as possible.
// Run a release build: bench_copyup [seconds per case]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "k4xcopyup.h"

namespace {

typedef std::chrono::steady_clock Clock;

template <typename F>
double Rate(F f, u64 pixels, double seconds)
{
    f();  // warm caches and pages
    u64 frames = 0;
    Clock::time_point start = Clock::now(), now;
    double elapsed;
    do {
        for (int i = 0; i < 8; ++i)
            f();
        frames += 8;
        now = Clock::now();
        elapsed = std::chrono::duration<double>(now - start).count();
    } while (elapsed < seconds);
    return (double)frames * (double)pixels / elapsed / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 1.0;
    const u32 sizes[][2] = {{320, 480}, {1280, 720}};
    printf("%-10s %-7s %12s %12s %8s\n", "size", "dir", "copyup Gpx/s", "memcpy Gpx/s", "ratio");
    for (const auto& s : sizes) {
        u32 w = s[0], h = s[1];
        for (u32 dir : {0u, 1u, 3u}) {
            std::vector<u16> srcPixels((size_t)w * h);
            for (size_t i = 0; i < srcPixels.size(); ++i)
                srcPixels[i] = (u16)(i * 2654435761u >> 7);
            k4xSurfaceBuffer src = {w, h, w * 2, K4X_PIXELTYPE_RGB565, srcPixels.data()};
            u32 dw = dir ? h : w, dh = dir ? w : h;  // every case but NORMAL turns a quarter
            std::vector<u32> dstPixels((size_t)dw * dh);
            std::vector<u32> copy((size_t)dw * dh);
            k4xSurfaceBuffer dst = {dw, dh, dw * 4, K4X_PIXELTYPE_RGB888, dstPixels.data()};
            u64 pixels = (u64)w * h;
            double c = 0, m = 0;
            for (int round = 0; round < 10; ++round) {
                double rc = Rate([&] { k4xCopyup(&src, &dst, dir); }, pixels, seconds / 20);
                double rm = Rate([&] { memcpy(copy.data(), dstPixels.data(), copy.size() * 4); }, pixels,
                                 seconds / 20);
                c = rc > c ? rc : c;
                m = rm > m ? rm : m;
            }
            char size[32];
            snprintf(size, sizeof size, "%ux%u", w, h);
            printf("%-10s %-7s %12.3f %12.3f %8.2f\n", size,
                   dir == 0   ? "NORMAL"
                   : dir == 1 ? "ROT90"
                              : "ROT270",
                   c, m, m / c);
        }
    }
    return 0;
}
