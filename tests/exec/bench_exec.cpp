// Cost of an API call: k4xTimerGetMs called directly, through a thunk with
// StackSwitch 0 and through a thunk with StackSwitch 1 (on an application
// fibre). Prints ns per call for each.
#include <windows.h>

#include <stdio.h>

#include "exec_fixture.h"
#include "k4xstackswitch.h"
#include "k4xtimer.h"

namespace {

const int kCalls = 2000000;

double NsPerCall(u64 (*fn)(void))
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    volatile u64 sink = 0;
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
    void Run()
    {
        SetUp();
        u64 (*direct)(void) = &k4xTimerGetMs;
        auto thunk = reinterpret_cast<u64 (*)(void)>(
            k4xStackSwitchMakeThunk(reinterpret_cast<void*>(direct), 8, false, true));
        double nsDirect = NsPerCall(direct);
        SetStackSwitch(false);
        double nsThunk0 = 0, nsThunk1 = 0;
        exectest::RunOnAppFibre([&] { nsThunk0 = NsPerCall(thunk); });
        SetStackSwitch(true);
        exectest::RunOnAppFibre([&] { nsThunk1 = NsPerCall(thunk); });
        TearDown();
        printf("k4xTimerGetMs direct:                %7.2f ns/call\n", nsDirect);
        printf("through a thunk, StackSwitch 0:      %7.2f ns/call (+%.2f)\n", nsThunk0,
               nsThunk0 - nsDirect);
        printf("through a thunk, StackSwitch 1:      %7.2f ns/call (+%.2f)\n", nsThunk1,
               nsThunk1 - nsDirect);
    }
};

} // namespace

int main()
{
    Bench b;
    b.Run();
    return 0;
}
