// The timer service: the clock, the 32 timers, firing order and the gate.
#include "exec_fixture.h"

#include <thread>

#include "k4xerror.h"
#include "k4xtimer.h"

using namespace exectest;

namespace {

std::vector<int> g_fired;
bool g_onAppStack;

// Appends the tag carried in userData to g_fired, so tests can compare which timers ran and in
// what order. The address of a local variable shows which stack the call is on, and g_onAppStack
// keeps the answer of the latest call.
s32 Fire(void* systemData, void* userData)
{
    int local;
    g_onAppStack = OnStackOf(k4xFibreGetCurrent(), &local);
    EXPECT_EQ(systemData, nullptr);
    g_fired.push_back((int)(intptr_t)userData);
    return 0;
}

// Sets a timer from inside a firing timer. Its delay is 0 and its tag 99, so the new entry is easy
// to tell from the one that set it.
s32 SetsAnother(void*, void* userData)
{
    g_fired.push_back((int)(intptr_t)userData);
    k4xTimerSetTimer(0, &Fire, (void*)99);
    return 0;
}

class TimerTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        // g_fired is global and outlives a test, so tags left by the previous one have to go.
        g_fired.clear();
    }
};

TEST_F(TimerTest, FiresDueTimersInExpiryOrderEqualOnesInSettingOrder)
{
    u64 now = k4xTimerGetMsInternal();
    ASSERT_EQ(k4xTimerSetTimer(50, &Fire, (void*)3), 0);
    ASSERT_EQ(k4xTimerSetTimer(0, &Fire, (void*)1), 0);
    ASSERT_EQ(k4xTimerSetTimer(0, &Fire, (void*)2), 0);
    ASSERT_EQ(k4xTimerSetTimer(5000, &Fire, (void*)4), 0);
    // At now + 10 both zero-delay timers are due, while the 50 ms one is not. Tags 1 and 2 come
    // out in the order they were set, although tag 3 was set before them.
    k4xTimerProcess(now + 10);
    EXPECT_EQ(g_fired, (std::vector<int>{1, 2}));
    EXPECT_EQ(g_k4xTimerGlobals.count, 2);
    // The 50 ms timer expires at now + 50 plus whatever time passed before it was set. Seen from
    // now + 10 that leaves 40 ms, and the upper bound allows 10 ms of delay.
    int left = k4xTimerGetMsToNext(now + 10);
    EXPECT_GE(left, 40);
    EXPECT_LE(left, 50);
    k4xTimerProcess(now + 1000);
    EXPECT_EQ(g_fired, (std::vector<int>{1, 2, 3}));
    // The 5000 ms timer is overdue here, and an overdue timer reads as 0 rather than a negative
    // number. The answer -1 means that no timer is left.
    EXPECT_EQ(k4xTimerGetMsToNext(now + 6000), 0);
    k4xTimerProcess(now + 6000);
    EXPECT_EQ(k4xTimerGetMsToNext(now + 6000), -1);
    EXPECT_EQ(g_k4xTimerGlobals.count, 0);
    EXPECT_EQ(g_k4xTimerGlobals.timers[0].callback, nullptr);
}

TEST_F(TimerTest, SettingAgainReplacesAndCancelRemoves)
{
    u64 now = k4xTimerGetMsInternal();
    ASSERT_EQ(k4xTimerSetTimer(10, &Fire, (void*)1), 0);
    // Callback and user data together identify a timer, so this moves the first one from 10 to
    // 3000 ms. The count stays 1 and the pass at now + 100 fires nothing.
    ASSERT_EQ(k4xTimerSetTimer(3000, &Fire, (void*)1), 0);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_TIMER), 0);  // the cancel records nothing
    EXPECT_EQ(g_k4xTimerGlobals.count, 1);
    k4xTimerProcess(now + 100);
    EXPECT_TRUE(g_fired.empty());

    EXPECT_EQ(k4xTimerCancelTimer(&Fire, (void*)1), 0);
    EXPECT_EQ(k4xTimerCancelTimer(&Fire, (void*)1), 1);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_TIMER), K4X_TIMER_ERR_NOT_FOUND);
    EXPECT_EQ(k4xTimerSetTimer(1, nullptr, nullptr), 1);
    EXPECT_NE(std::string(k4xErrorGetString(K4X_DEVICE_TIMER)).find("K4X_TIMER_ERR_PARAM"),
              std::string::npos);
    EXPECT_NE(std::string(k4xErrorGetString(K4X_DEVICE_TIMER)).find(" - Null function ptr"),
              std::string::npos);
}

TEST_F(TimerTest, The33rdTimerIsTooMany)
{
    // The user data differs in each round; equal values would replace the earlier timer instead of
    // filling another slot.
    for (int i = 0; i < K4X_TIMER_MAX_TIMERS; ++i)
        ASSERT_EQ(k4xTimerSetTimer(100 + i, &Fire, (void*)(intptr_t)i), 0);
    // Tag 1000 matches none of the active timers, so this needs a new slot and is refused.
    EXPECT_EQ(k4xTimerSetTimer(1, &Fire, (void*)1000), 1);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_TIMER), K4X_TIMER_ERR_TOO_MANY);
    EXPECT_NE(
        std::string(k4xErrorGetString(K4X_DEVICE_TIMER)).find("Maximum number of active timers reached (32)"),
        std::string::npos);
    // Replacing an active one still works at the limit.
    EXPECT_EQ(k4xTimerSetTimer(1, &Fire, (void*)5), 0);
}

TEST_F(TimerTest, ACallbackMaySetATimerThatFiresInTheSamePassWhenDue)
{
    u64 now = k4xTimerGetMsInternal();
    ASSERT_EQ(k4xTimerSetTimer(0, &SetsAnother, (void*)1), 0);
    g_k4xDeviceGlobals.yieldUntilEventDepth = 1;
    // The nested timer takes its expiry from the real clock during this pass. Passing a time 5 s
    // ahead makes it due already, so the same call fires 99 too.
    k4xTimerProcess(now + 5000);
    // The depth is a global of the device, so it goes back to 0 before the checks.
    g_k4xDeviceGlobals.yieldUntilEventDepth = 0;
    EXPECT_EQ(g_fired, (std::vector<int>{1, 99}));
    EXPECT_EQ(UnYields(), 2);
}

TEST_F(TimerTest, TimersFireOnTheApplicationStack)
{
    SetStackSwitch(true);
    ASSERT_EQ(k4xTimerSetTimer(0, &Fire, (void*)1), 0);
    // A yield is an API call: the timers run from the runtime's stack.
    static s32 (*yield)(void) = nullptr;
    // The unary plus turns the captureless lambda into a plain function pointer, which the cast to
    // void* needs. The pointer is static so that the lambda run on the fibre can use it without a
    // capture.
    yield = reinterpret_cast<s32 (*)(void)>(k4xStackSwitchMakeThunk(reinterpret_cast<void*>(+[]() -> s32 {
                                                                        k4xTimerProcess(
                                                                            k4xTimerGetMsInternal() + 1);
                                                                        return 0;
                                                                    }),
                                                                    8, false, false));
    // Cleared first, so a true value afterwards can come only from Fire in this run.
    g_onAppStack = false;
    RunOnAppFibre([] { yield(); });
    EXPECT_EQ(g_fired, (std::vector<int>{1}));
    EXPECT_TRUE(g_onAppStack);
}

TEST_F(TimerTest, BeforeTheApplicationStackExistsCallbacksRunDirectly)
{
    // Stack switching on, but no application fibre yet (start-up yields).
    SetStackSwitch(true);
    ASSERT_EQ(k4xTimerSetTimer(0, &Fire, (void*)8), 0);
    k4xTimerProcess(k4xTimerGetMsInternal() + 1);
    EXPECT_EQ(g_fired, (std::vector<int>{8}));
    EXPECT_TRUE(ErrorBoxes().empty());
    EXPECT_TRUE(AssertBoxes().empty());
}

TEST_F(TimerTest, ClockPropertiesAndTheGate)
{
    EXPECT_EQ(k4xTimerGetInt(0), 1);
    EXPECT_EQ(k4xTimerGetInt(1), -1);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_TIMER), K4X_TIMER_ERR_PARAM);

    SetLocaltimeOffsetHours(-3);
    EXPECT_EQ(k4xTimerGetLocaltimeOffset(), -3 * 3600000LL);
    s64 utc = k4xTimerGetUTC();
    s64 host = (s64)time(nullptr) * 1000;
    // time() counts whole seconds and so lags by up to 999 ms; 2000 ms leaves room for that and
    // for the time between the two reads.
    EXPECT_LE(llabs(utc - host), 2000);

    // The origin is fixed for the process run: a restart keeps the clock.
    u64 before = k4xTimerGetMs();
    k4xDeviceTerminate(K4X_DEVICE_INIT_TIMER);
    EXPECT_EQ(k4xTimerSetTimer(1, &Fire, nullptr), 1);
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_TIMER), K4X_TIMER_ERR_UNAVAIL);
    EXPECT_EQ(k4xTimerGetMsToNext(0), -1);
    // Started again before the clock is compared with the value read ahead of the shutdown.
    ASSERT_EQ(k4xDeviceInit(K4X_DEVICE_INIT_TIMER), 0);
    EXPECT_GE(k4xTimerGetMs(), before);
    EXPECT_EQ(g_k4xDeviceGlobals.lastFullYieldMs <= k4xTimerGetMs(), true);
}

TEST_F(TimerTest, OtherThreadsReadingTheClockRaiseNoBackwardsAssertion)
{
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([] {
            for (int i = 0; i < 20000; ++i)
                k4xTimerGetMs();
        });
    for (int i = 0; i < 20000; ++i)
        k4xTimerGetMs();
    // Joined before the assertions are looked at, so all reads are over; destroying a thread that
    // is still joinable would end the process.
    for (std::thread& r : readers)
        r.join();
    EXPECT_TRUE(AssertBoxes().empty());
}

}  // namespace
