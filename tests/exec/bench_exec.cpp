// Cost of an API call: k4xTimerGetMs (which reads the host counter) and
// k4xTimerGetInt(0) (which returns at once) called directly, through a
// thunk with StackSwitch 0 and through a thunk with StackSwitch 1 (on an
// application fibre). The three are measured in turn over several rounds
// and the best round of each counts, so that other load on the machine
// weighs as little as possible. Prints ns per call for each.
#include <windows.h>

#include <stdio.h>

#include "exec_fixture.h"
#include "k4xstackswitch.h"
#include "k4xtimer.h"

namespace {

const int kCalls = 500000;
const int kRounds = 12;

s32 TimerProperty()
{
    return k4xTimerGetInt(0);
}

template <typename R>
double NsPerCall(R (*fn)(void))
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    volatile R sink = 0;
    for (int i = 0; i < kCalls / 10; ++i)
        sink += fn();
    QueryPerformanceCounter(&a);
    for (int i = 0; i < kCalls; ++i)
        sink += fn();
    QueryPerformanceCounter(&b);
    (void)sink;
    return (double)(b.QuadPart - a.QuadPart) * 1e9 / (double)f.QuadPart / kCalls;
}

class Bench : public exectest::ExecTest {
public:
    void TestBody() override {}
    template <typename R>
    void Measure(const char* name, R (*direct)(void), bool noLock)
    {
        auto thunk = reinterpret_cast<R (*)(void)>(
            k4xStackSwitchMakeThunk(reinterpret_cast<void*>(direct), 8, false, noLock));
        double nsDirect = 1e30, nsThunk0 = 1e30, nsThunk1 = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            double d = NsPerCall(direct), t0 = 0, t1 = 0;
            SetStackSwitch(false);
            exectest::RunOnAppFibre([&] { t0 = NsPerCall(thunk); });
            SetStackSwitch(true);
            exectest::RunOnAppFibre([&] { t1 = NsPerCall(thunk); });
            nsDirect = d < nsDirect ? d : nsDirect;
            nsThunk0 = t0 < nsThunk0 ? t0 : nsThunk0;
            nsThunk1 = t1 < nsThunk1 ? t1 : nsThunk1;
        }
        printf("%s direct:                 %7.2f ns/call\n", name, nsDirect);
        printf("%s thunk, StackSwitch 0:   %7.2f ns/call (+%.2f)\n", name, nsThunk0, nsThunk0 - nsDirect);
        printf("%s thunk, StackSwitch 1:   %7.2f ns/call (+%.2f)\n", name, nsThunk1, nsThunk1 - nsDirect);
    }
    void Run()
    {
        SetUp();
        Measure("k4xTimerGetMs   ", &k4xTimerGetMs, true);
        Measure("k4xTimerGetInt(0)", &TimerProperty, true);
        TearDown();
    }
};

}  // namespace

int main()
{
    Bench b;
    b.Run();
    return 0;
}
