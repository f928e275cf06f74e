// The TIMER service: clock, wall-clock time and the application's timers.
#include "k4xtimer.h"

#include <string.h>
#include <time.h>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xstackswitch.h"
#include "k4xstackswitch_arch.h"
#include "k4xstackswitch_deps.h"
#include "qztrace.h"

k4xTimerGlobals g_k4xTimerGlobals;

void k4xTimerResetGlobals(void)
{
    // Covers the record only: the clock origin and UTC offset are separate statics and keep their
    // values.
    k4xResetGlobals(K4X_GLOBALS_TIMER, &g_k4xTimerGlobals, sizeof g_k4xTimerGlobals);
}

namespace {

// Process-wide: the clock origin (raw ms, fixed at the first init) and the
// UTC offset (fixed at the first wall-clock read).
u64 s_clockOrigin = 0;
s64 s_utcOffset = 0;
bool s_utcOffsetSet = false;

bool timerUp()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_TIMER);
}

// The gate of the timer calls: asserted, and UNAVAIL for the application.
bool checkTimerUp()
{
    if (timerUp())
        return true;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "k4xDeviceIsInitialised(K4X_DEVICE_INIT_TIMER)", NULL, NULL);
    k4xErrorRaise(K4X_DEVICE_TIMER, K4X_TIMER_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return false;
}

void removeAt(int i)
{
    k4xTimerGlobals* g = &g_k4xTimerGlobals;
    // Closes the gap and keeps the order: with three timers, removing index 0 moves two entries
    // down and clears the third slot. The index must be below count.
    memmove(&g->timers[i], &g->timers[i + 1], (size_t)(g->count - i - 1) * sizeof(k4xTimer));
    memset(&g->timers[g->count - 1], 0, sizeof(k4xTimer));
    g->count--;
}

}  // namespace

extern "C" {

u64 k4xTimerGetClockOrigin(void)
{
    return s_clockOrigin;
}

u64 k4xTimerGetMsInternal(void)
{
    u64 raw = k4xTimerGetRawMs_platform();
    // Only the device thread checks and records the last value: reads from
    // other threads (the sound threads) interleave with its own.
    u32 deviceThread = g_k4xDeviceGlobals.mainThreadId;
    // A thread id of 0 means none is recorded yet, and then a read from whichever thread is
    // checked. lastGetTime holds raw values, not values relative to the origin.
    if (timerUp() && (!deviceThread || k4xOSCurrentThreadId_platform() == deviceThread)) {
        k4xTimerGlobals* g = &g_k4xTimerGlobals;
        u64 tt = raw;
        QZ_ASSERT_AS("K4X", 0, tt >= g->lastGetTime, "tt >= g->g_LastGetTime", NULL,
                     "k4x time went backwards: %llu -> %llu", (unsigned long long)g->lastGetTime,
                     (unsigned long long)tt);
        g->lastGetTime = tt;
    }
    return raw - s_clockOrigin;
}

u64 k4xTimerGetMs(void)
{
    return k4xTimerGetMsInternal();
}

u64 k4xTimerGetUST(void)
{
    return k4xTimerGetMsInternal();
}

s64 k4xTimerGetUTC(void)
{
    s64 raw = (s64)k4xTimerGetRawMs_platform();
    if (!s_utcOffsetSet) {
        // time() gives whole seconds, so the milliseconds are borrowed from the raw counter. With
        // time() at 1000 and raw at 5250 the offset is 995000, and the result is 1000250. Later
        // changes to the host clock are not followed.
        s_utcOffset = (s64)time(NULL) * 1000 + raw % 1000 - raw;
        s_utcOffsetSet = true;
    }
    return raw + s_utcOffset;
}

s64 k4xTimerGetLocaltimeOffset(void)
{
    // The cast comes before the multiplication, so the product is formed in 64 bits. A setting of
    // -5 gives -18000000.
    return (s64)k4xEmulatorConfigGetInt("TimerLocaltimeOffsetHours") * 3600000;
}

s64 k4xTimerGetOSLocaltimeOffset(void)
{
    return k4xTimerGetOSLocaltimeOffset_platform();
}

s32 k4xTimerGetInt(s32 property)
{
    if (property == 0)
        return 1;
    k4xErrorRaise(K4X_DEVICE_TIMER, K4X_TIMER_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

k4xResult k4xTimerInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_TIMER, &g_k4xTimerGlobals, sizeof g_k4xTimerGlobals);
    // The origin first, so that the yield times below are clock values.
    if (!s_clockOrigin)
        s_clockOrigin = k4xTimerGetRawMs_platform();
    u64 now = k4xTimerGetMsInternal();
    g_k4xDeviceGlobals.lastFullYieldMs = now;
    g_k4xDeviceGlobals.lastTimersYieldMs = now;
    k4xDeviceSetClock(&k4xTimerGetMsInternal);
    return 0;
}

void k4xTimerTerminate(void)
{
    k4xTerminateGlobals(K4X_GLOBALS_TIMER);
}

k4xResult k4xTimerSetTimer(u32 ms, k4xTimerCallback callback, void* userData)
{
    if (!checkTimerUp())
        return 1;
    // Callback and userData together identify a timer, so setting the same pair again restarts it.
    // Errors are off because finding nothing to cancel is normal here. Cancelling before the count
    // check lets a timer be set again even when the table is full.
    k4xErrorDisable();
    k4xTimerCancelTimer(callback, userData);
    k4xErrorEnable();
    if (!callback) {
        return k4xErrorRaise(K4X_DEVICE_TIMER, K4X_TIMER_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "Null function ptr");
    }
    k4xTimerGlobals* g = &g_k4xTimerGlobals;
    if (g->count >= K4X_TIMER_MAX_TIMERS) {
        return k4xErrorRaise(K4X_DEVICE_TIMER, K4X_TIMER_ERR_TOO_MANY, K4X_ERROR_PRIORITY_NORMAL,
                             "Maximum number of active timers reached (%d)", K4X_TIMER_MAX_TIMERS);
    }
    // The sum is 64-bit, so a large ms value does not wrap.
    u64 expiry = k4xTimerGetMsInternal() + ms;
    // Goes past timers with an equal expiry, so those due at the same moment fire in the order
    // they were set. With 100 and 200 in the table, a new 200 goes in at index 2.
    int i = 0;
    while (i < g->count && g->timers[i].expiry <= expiry)
        ++i;
    // The count check above leaves one free slot for this shift. Inserting at the end moves
    // nothing.
    memmove(&g->timers[i + 1], &g->timers[i], (size_t)(g->count - i) * sizeof(k4xTimer));
    g->timers[i].expiry = expiry;
    g->timers[i].callback = callback;
    g->timers[i].userData = userData;
    g->count++;
    return 0;
}

k4xResult k4xTimerCancelTimer(k4xTimerCallback callback, void* userData)
{
    if (!checkTimerUp())
        return 1;
    if (!callback) {
        return k4xErrorRaise(K4X_DEVICE_TIMER, K4X_TIMER_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "Null function ptr");
    }
    k4xTimerGlobals* g = &g_k4xTimerGlobals;
    // One match is enough, since k4xTimerSetTimer cancels an equal pair before it inserts.
    for (int i = 0; i < g->count; ++i) {
        if (g->timers[i].callback == callback && g->timers[i].userData == userData) {
            removeAt(i);
            return 0;
        }
    }
    return k4xErrorRaise(K4X_DEVICE_TIMER, K4X_TIMER_ERR_NOT_FOUND, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

int k4xTimerGetMsToNext(u64 now)
{
    if (!checkTimerUp())
        return -1;
    k4xTimerGlobals* g = &g_k4xTimerGlobals;
    if (!g->count)
        return -1;
    // The table is sorted, so the first entry alone decides the wait. Testing for due timers first
    // also keeps the unsigned subtraction below from wrapping.
    if (g->timers[0].expiry <= now)
        return 0;
    // The wait is an int: a timer further away than that waits in steps.
    u64 left = g->timers[0].expiry - now;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : (int)left;
}

void k4xTimerProcess(u64 now)
{
    if (!timerUp()) {
        // Unlike checkTimerUp, this asserts without raising an error for the application.
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "k4xDeviceIsInitialised(K4X_DEVICE_INIT_TIMER)", NULL, NULL);
        return;
    }
    k4xTimerGlobals* g = &g_k4xTimerGlobals;
    // The count and first entry are read afresh on each pass because a callback may set or cancel
    // timers. now stays fixed, so a timer set to expire after it waits for a later call.
    while (g->count && g->timers[0].expiry <= now) {
        // The timer is copied and removed before its callback runs, so the callback can set the
        // same pair again without that new timer being removed afterwards.
        k4xTimer t = g->timers[0];
        removeAt(0);
        k4xStackSwitchCallOnGameStack(reinterpret_cast<void*>(t.callback), NULL, t.userData, NULL, NULL, NULL,
                                      NULL);
        // Read after the callback, so it reflects any change the callback made to the depth.
        if (g_k4xDeviceGlobals.yieldUntilEventDepth)
            k4xDeviceUnYield();
    }
}

}  // extern "C"
