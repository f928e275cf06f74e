// The yield's short and full passes, the wait loop and its wake-ups, the
// message pump with real window messages, the restart and the suspend.
#include "device_fixture.h"

#include "k4xcallback.h"

#include <limits.h>

#include <atomic>
#include <thread>

#include "k4x_wait.h"
#include "k4xsurface.h"
#include "k4xtimer.h"

using namespace devicetest;

// The host's clock under the services', wrapped at link time: a case that
// must see one millisecond throughout (a loaded machine moves the real one
// anywhere between two calls) freezes it.
extern "C" u64 __real_k4xTimerGetRawMs_platform(void);

namespace {

// The wrapped clock may be asked from whichever thread needs the time, and cases here start
// threads, so the switch and the held value are both atomic.
std::atomic<bool> g_frozen{false};
std::atomic<u64> g_frozenAt{0};

// Stops the clock for the scope it lives in. The switch is a plain on/off value and no counter, so
// two of these must not overlap: the first one destroyed lets time run again for both.
class FrozenClock {
public:
    FrozenClock()
    {
        // The value is stored before the switch is raised, so a reader that sees the switch on
        // cannot pick up the initial 0. It asks the real clock directly, not through the wrapper.
        g_frozenAt = __real_k4xTimerGetRawMs_platform();
        g_frozen = true;
    }
    ~FrozenClock() { g_frozen = false; }
};

}  // namespace

// The linker's wrap option sends calls for k4xTimerGetRawMs_platform here and leaves the host's
// function reachable under the __real_ prefix. Both names must match exactly, hence the C linkage.
extern "C" u64 __wrap_k4xTimerGetRawMs_platform(void)
{
    return g_frozen ? g_frozenAt.load() : __real_k4xTimerGetRawMs_platform();
}

namespace {

int s_fired = 0;
s32 CountTimer(void*, void*)
{
    ++s_fired;
    return 0;
}

s32 UnYieldTimer(void*, void*)
{
    ++s_fired;
    k4xDeviceUnYield();
    return 0;
}

// Indexed by the number given as user data at registration, so that number must stay below 32. The
// cases here use 0, 1, 2 and 6.
int s_deviceEvents[32];
s32 DeviceCallback(void* systemData, void* userData)
{
    (void)systemData;
    ++s_deviceEvents[(intptr_t)userData];
    return 0;
}

s32 UnYieldCallback(void*, void*)
{
    k4xDeviceUnYield();
    return 0;
}

class Yield : public DeviceTest {
protected:
    // The counters are statics and outlive the test object; without this reset one case would see
    // the events of the case before it.
    void SetUp() override
    {
        DeviceTest::SetUp();
        s_fired = 0;
        memset(s_deviceEvents, 0, sizeof s_deviceEvents);
    }
    // The last full pass ended `ago` ms before now.
    void LastFullAgo(s64 ago) { g_k4xDeviceGlobals.lastFullYieldMs = Now() - ago; }
    // PostMessageA queues the message and returns, so the window sees it when a pump runs and not
    // before. That lets a case tell a skipped pump from one that ran.
    void Post(UINT n) { PostMessageA(window(), WM_APP + n, 0, 0); }
};

}  // namespace

TEST_F(Yield, ShortYieldsRunOnlyTheTimersAndOnlyWhenTheClockMoved)
{
    FrozenClock clock;
    ASSERT_EQ(0, k4xTimerSetTimer(0, CountTimer, nullptr));
    int dispatched = 0;
    Rec().onMessage = [&](UINT) { ++dispatched; };
    Post(1);

    // Within 10 ms of the last full pass, a later ms than the last timers-only pass.
    LastFullAgo(0);
    // Puts the last timers-only pass one millisecond back, so that pass is due while the full one,
    // 0 ms old, is not.
    g_k4xDeviceGlobals.lastTimersYieldMs = Now() - 1;
    u64 now = Now();
    EXPECT_GE(k4xDeviceYield(0), now);
    EXPECT_EQ(1, s_fired);
    EXPECT_EQ(0, Rec().updates);
    EXPECT_EQ(0, dispatched);

    // The same millisecond as the last timers-only pass: nothing at all.
    ASSERT_EQ(0, k4xTimerSetTimer(0, CountTimer, nullptr));
    // The stamp lies 1000 ms ahead, so the present millisecond cannot be later than it. The newly
    // armed timer stays unfired and the count remains 1.
    g_k4xDeviceGlobals.lastTimersYieldMs = Now() + 1000;
    k4xDeviceYield(9);
    EXPECT_EQ(1, s_fired);
    EXPECT_EQ(0, Rec().updates);
    EXPECT_EQ(0, dispatched);
}

TEST_F(Yield, AShortYieldLongAfterTheLastFullOneIsAFullPassOfItsOwnLength)
{
    // 12 ms is past the 10 ms limit for the short path, so even a 5 ms yield must update and pump.
    LastFullAgo(12);
    int dispatched = 0;
    Rec().onMessage = [&](UINT) { ++dispatched; };
    Post(1);
    u64 start = Now();
    u64 end = k4xDeviceYield(5);
    // Times are whole milliseconds, so a 5 ms wait can read as 4. The upper bound lies under the
    // pump's 50 ms wait and shows that the yield's own length cut it short.
    EXPECT_GE(end - start, 4u);
    EXPECT_LT(end - start, (u64)k4xtest::Scaled(40));
    EXPECT_GE(Rec().updates, 1);
    EXPECT_EQ(1, dispatched);
    EXPECT_EQ(end, g_k4xDeviceGlobals.lastFullYieldMs);
}

TEST_F(Yield, TenMillisecondsOrMoreAlwaysDoTheFullPass)
{
    // A full pass that has just ended would send a shorter yield down the timers-only path, so the
    // updates seen here are owed to the length of 10 alone.
    LastFullAgo(0);
    u64 start = Now();
    u64 end = k4xDeviceYield(10);
    EXPECT_GE(end - start, 9u);
    EXPECT_GE(Rec().updates, 1);
}

TEST_F(Yield, TheMostNegativeIntOnlyPumpsAndIsNotAsserted)
{
    // The timer is due at once, so a count still at 0 at the end proves that timers were left out.
    ASSERT_EQ(0, k4xTimerSetTimer(0, CountTimer, nullptr));
    int dispatched = 0;
    Rec().onMessage = [&](UINT) { ++dispatched; };
    Post(1);

    // Right after a full pass even this value does not pump, and the posted message stays queued
    // for the second half of the case.
    LastFullAgo(0);
    k4xDeviceYield(INT_MIN);
    EXPECT_EQ(0, dispatched);

    LastFullAgo(20);
    k4xDeviceYield(INT_MIN);
    EXPECT_EQ(1, dispatched);
    EXPECT_EQ(0, s_fired);
    EXPECT_EQ(0, Rec().updates);
    EXPECT_TRUE(Rec().asserts.empty());
}

TEST_F(Yield, OtherNegativeTimesAreAssertedThenPumpOnly)
{
    // Old enough for a pass to happen, so the missing updates come from the negative time and not
    // from a recent full pass.
    LastFullAgo(20);
    k4xDeviceYield(-5);
    ASSERT_EQ(1u, Rec().asserts.size());
    EXPECT_NE(Rec().asserts[0].find("k4xDeviceYield called with a negative number of milliseconds (-5)"),
              std::string::npos);
    // This is the failed condition with INT_MIN already expanded by the preprocessor: -0x7fffffff
    // - 1 is -2147483648.
    EXPECT_NE(Rec().asserts[0].find("ms == (-0x7fffffffL - 1)"), std::string::npos);
    EXPECT_EQ(0, Rec().updates);
}

TEST_F(Yield, UnYieldFromAQueuedCallbackEndsTheYieldAfterThatPass)
{
    ASSERT_EQ(0, k4xDeviceRegister(5, (void*)UnYieldCallback, nullptr));
    ASSERT_EQ(0, k4xCallbacksEnqueue(0, 5, nullptr, 0, nullptr, false, nullptr, nullptr));
    u64 start = Now();
    k4xDeviceYield(2000);
    EXPECT_LT(Now() - start, (u64)k4xtest::Scaled(1000));
    // The yield has used up the wake flag; left at 1 it could cut the next yield short.
    EXPECT_EQ(0, g_k4xDeviceGlobals.wake);
}

TEST_F(Yield, UnYieldFromATimerDuringTheWaitEndsTheYield)
{
    // At 30 ms the timer is not due in the first pass, so it has to fire from inside the wait. The
    // lower bound of 25 shows that the yield did wait for it.
    ASSERT_EQ(0, k4xTimerSetTimer(30, UnYieldTimer, nullptr));
    u64 start = Now();
    k4xDeviceYield(3000);
    u64 took = Now() - start;
    EXPECT_EQ(1, s_fired);
    EXPECT_GE(took, 25u);
    EXPECT_LT(took, (u64)k4xtest::Scaled(1000));
}

TEST_F(Yield, YieldUntilEventReturnsOnAnEventAndNotBefore)
{
    struct Case {
        const char* what;
        // Must return before the yield starts. A source without a thread hands back an empty
        // std::thread, which is why the loop asks joinable() before it joins.
        std::function<std::thread()> arm;  // starts the event's source
    };
    ASSERT_EQ(0, k4xDeviceRegister(6, (void*)DeviceCallback, (void*)6));
    const Case cases[] = {
        {"queued callback",
         [] {
             return std::thread([] {
                 Sleep(40);
                 k4xCallbacksEnqueue(0, 6, nullptr, 0, nullptr, false, nullptr, nullptr);
             });
         }},
        {"timer",
         [] {
             k4xTimerSetTimer(40, CountTimer, nullptr);
             return std::thread();
         }},
        {"UnYield",
         [] {
             return std::thread([] {
                 Sleep(40);
                 k4xDeviceUnYield();
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread source = c.arm();
        u64 start = Now();
        // 0 sets no time limit, so the event about 40 ms later is what ends the call; the lower
        // bound of 30 leaves room for timing error.
        k4xDeviceYieldUntilEvent(0);
        u64 took = Now() - start;
        EXPECT_GE(took, 30u);
        EXPECT_LT(took, (u64)k4xtest::Scaled(1500));
        EXPECT_EQ(0, g_k4xDeviceGlobals.yieldUntilEventDepth);
        if (source.joinable())
            source.join();
        // The wake-up comes before the event is queued: one that landed
        // after the yield returned runs at the next one.
        k4xCallbacksProcessQueue();
    }
    // Totals over the three cases: the queued callback adds one device event, the timer adds one
    // firing, and UnYield adds to neither.
    EXPECT_EQ(1, s_deviceEvents[6]);
    EXPECT_EQ(1, s_fired);
}

TEST_F(Yield, YieldUntilEventWithATimeLimitAndWithAQuitPending)
{
    u64 start = Now();
    k4xDeviceYieldUntilEvent(60);
    u64 took = Now() - start;
    EXPECT_GE(took, 55u);
    EXPECT_LT(took, (u64)k4xtest::Scaled(1000));

    // With no limit and no event, the pending quit is the one thing that can bring this call back.
    g_k4xDeviceGlobals.quitRequest = 1;
    start = Now();
    k4xDeviceYieldUntilEvent(0);
    EXPECT_LT(Now() - start, (u64)k4xtest::Scaled(1000));
}

TEST_F(Yield, ThePumpDispatchesWaitsAtMostFiftyMsAndWakesOnUnYield)
{
    int dispatched = 0;
    Rec().onMessage = [&](UINT) { ++dispatched; };
    Post(1);
    Post(2);
    k4xDevicePumpMessages(0);
    EXPECT_EQ(2, dispatched);

    u64 start = Now();
    k4xDevicePumpMessages(20);
    u64 took = Now() - start;
    // Below the 50 ms wait the limit cuts short.
    EXPECT_GE(took, 15u);
    EXPECT_LT(took, (u64)k4xtest::Scaled(45));

    start = Now();
    k4xDevicePumpMessages(0xFFFFFFFFu);  // no timer, no limit: one 50 ms wait
    took = Now() - start;
    EXPECT_GE(took, 45u);
    EXPECT_LT(took, (u64)k4xtest::Scaled(1000));

    std::thread t([] {
        Sleep(10);
        k4xDeviceUnYield();
    });
    start = Now();
    k4xDevicePumpMessages(50);
    took = Now() - start;
    t.join();
    EXPECT_LT(took, (u64)k4xtest::Scaled(45));
    // The pump leaves the flag set for its caller, whereas a whole yield has cleared it by the
    // time it returns.
    EXPECT_EQ(1, g_k4xDeviceGlobals.wake);
}

TEST_F(Yield, ARestartWaitsForARunningApplication)
{
    g_k4xDeviceGlobals.appRunning = 0;
    k4xDeviceRequestRestart();
    k4xDevicePumpMessages(0);
    EXPECT_EQ(1, g_k4xDeviceGlobals.restartRequest);
    EXPECT_EQ(0, Rec().pushes);
    EXPECT_TRUE(Rec().exits.empty());

    g_k4xDeviceGlobals.appRunning = 1;
    // The same pending request is now carried out: it is cleared, and the exit is recorded with
    // code 0 instead of ending the test process.
    k4xDevicePumpMessages(0);
    EXPECT_EQ(0, g_k4xDeviceGlobals.restartRequest);
    EXPECT_EQ(1, Rec().pushes);
    ASSERT_EQ(1u, Rec().exits.size());
    EXPECT_EQ(0, Rec().exits[0]);
}

// ---------------------------------------------------------------- suspend

namespace {

// Gives the device a 176 x 208 screen in ordinary memory, so a case can read back what the suspend
// drew, and counts the notifications 0, 1 and 2 by number.
class Suspend : public Yield {
protected:
    void SetUp() override
    {
        Yield::SetUp();
        pixels_.assign(W * H, 0xFFFF);
        // The pitch is in bytes, two per RGB565 pixel. The surfaces point into pixels_, which
        // therefore must not be resized after this.
        k4xSurfaceBuffer b = {W, H, W * 2, K4X_PIXELTYPE_RGB565, pixels_.data()};
        g_k4xSurfaceGlobals.deviceSurface = b;
        g_k4xSurfaceGlobals.userSurface = b;
        for (int n = 0; n < 3; ++n)
            ASSERT_EQ(0, k4xDeviceRegister(n, (void*)DeviceCallback, (void*)(intptr_t)n));
    }
    static const u32 W = 176, H = 208;
    std::vector<u16> pixels_;
};

}  // namespace

TEST_F(Suspend, PausesDrawsTheScreenAndResumesOnTheMenuRequest)
{
    int seen = 0;
    // Runs from the pump inside the suspend, the one moment the paused state can be observed.
    // Setting resumeRequest is what lets the suspend end.
    Rec().onMessage = [&](UINT) {
        ++seen;
        EXPECT_EQ(K4X_DEVICE_STATE_PAUSED, k4xDeviceGetInt(K4X_DEVICE_STATE));
        g_k4xDeviceGlobals.resumeRequest = 1;
    };
    g_k4xDeviceGlobals.suspendRequest = 1;
    // The main thread is held in the suspend, so the message that wakes it has to come from
    // another thread. The delay lets the suspend begin first.
    std::thread t([this] {
        Sleep(20);
        PostMessageA(window(), WM_APP + 1, 0, 0);
    });
    k4xDevicePumpMessages(0);
    t.join();
    EXPECT_EQ(1, seen);
    EXPECT_EQ(0, g_k4xDeviceGlobals.suspendRequest);
    EXPECT_EQ(1, s_deviceEvents[0]);
    EXPECT_EQ(1, s_deviceEvents[1]);
    EXPECT_EQ(K4X_DEVICE_STATE_RUNNING, k4xDeviceGetInt(K4X_DEVICE_STATE));
    EXPECT_TRUE(k4xDeviceCheckPauseRequest());
    EXPECT_GE(Rec().renders, 1);
    EXPECT_GE(Rec().presents, 1);

    // White dimmed to 60/256 per channel, with the red word in the middle.
    const u16 dimmed = (u16)(((31 * 60) >> 8) << 11 | ((63 * 60) >> 8) << 5 | ((31 * 60) >> 8));
    // 31 * 60 >> 8 is 7 and 63 * 60 >> 8 is 14, which packs to 0x39C7. Dimming the picture twice
    // would give 1, 3, 1 and fail here. Pixel 0 is a corner, away from the text.
    EXPECT_EQ(dimmed, pixels_[0]);
    // The boxes are rows 84 to 91 with columns 61 to 114 for red, and rows 104 to 121 with columns
    // 19 to 156 for white. The low thresholds ask for some text there without fixing the glyph
    // shapes.
    int red = 0, white = 0;
    for (u32 y = H / 2 - 20; y < H / 2 - 12; ++y)
        for (u32 x = W / 2 - 27; x < W / 2 + 27; ++x)
            red += pixels_[y * W + x] == 0xF800;
    for (u32 y = H / 2; y < H / 2 + 18; ++y)
        for (u32 x = W / 2 - 69; x < W / 2 + 69; ++x)
            white += pixels_[y * W + x] == 0xFFFF;
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 40);
}

TEST_F(Suspend, AQuitEndsItAndTheDeviceStaysQuitting)
{
    // No resume is requested here, so the quit alone has to end the suspend.
    Rec().onMessage = [&](UINT) { k4xDeviceRequestQuit(); };
    g_k4xDeviceGlobals.suspendRequest = 1;
    std::thread t([this] {
        Sleep(20);
        PostMessageA(window(), WM_APP + 1, 0, 0);
    });
    k4xDevicePumpMessages(0);
    t.join();
    EXPECT_EQ(1, s_deviceEvents[2]);  // quit notification
    EXPECT_EQ(1, s_deviceEvents[1]);  // still unpaused
    EXPECT_EQ(K4X_DEVICE_STATE_QUITTING, k4xDeviceGetInt(K4X_DEVICE_STATE));
    EXPECT_TRUE(k4xDeviceCheckQuitRequest());
}
