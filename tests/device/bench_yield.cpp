// ns per k4xDeviceYield(0) in a tight loop within 10 ms of the last full
// yield: a clock read and a timer check.
#include <stdio.h>

#include "device_fixture.h"
#include "k4xtimer.h"

namespace {

class Bench : public devicetest::DeviceTest {
public:
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
};

}  // namespace

int main()
{
    Bench b;
    b.Up();
    const int n = 2000000;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        // Far ahead, so that every call stays within 10 ms of it.
        g_k4xDeviceGlobals.lastFullYieldMs = k4xTimerGetMsInternal() + 1000000;
        QueryPerformanceCounter(&t0);
        for (int i = 0; i < n; ++i)
            k4xDeviceYield(0);
        QueryPerformanceCounter(&t1);
        double ns = (double)(t1.QuadPart - t0.QuadPart) * 1e9 / (double)f.QuadPart / n;
        if (ns < best)
            best = ns;
        printf("round %d: %.1f ns per k4xDeviceYield(0)\n", round, ns);
    }
    printf("best: %.1f ns per call\n", best);

    // The clock read alone, for comparison.
    volatile u64 sink = 0;
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < n; ++i)
        sink = sink + k4xTimerGetMsInternal();
    QueryPerformanceCounter(&t1);
    printf("clock read alone: %.1f ns\n", (double)(t1.QuadPart - t0.QuadPart) * 1e9 / (double)f.QuadPart / n);
    b.Down();
    return 0;
}
