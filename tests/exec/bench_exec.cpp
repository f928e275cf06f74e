// Cost of an API call: k4xTimerGetMs (which reads the host counter) and
// k4xTimerGetInt(0) (which returns at once) called directly, through a
// thunk with StackSwitch 0 and through a thunk with StackSwitch 1 (on an
// application fibre). Prints ns per call for each.
#include <windows.h>

#include <stdio.h>

#include "exec_fixture.h"
#include "k4xstackswitch.h"
#include "k4xtimer.h"

namespace {

const int kCalls = 2000000;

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
        double nsDirect = NsPerCall(direct);
        SetStackSwitch(false);
        double nsThunk0 = 0, nsThunk1 = 0;
        exectest::RunOnAppFibre([&] { nsThunk0 = NsPerCall(thunk); });
        SetStackSwitch(true);
        exectest::RunOnAppFibre([&] { nsThunk1 = NsPerCall(thunk); });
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
