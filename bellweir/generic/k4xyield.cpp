// The yield: the moments in which the application gives the device thread
// back to the simulator (callbacks, service updates, timers, window
// messages), and the message pump with its suspend and restart steps.
#include "k4xaudio.h"
#include "k4xdevice.h"
#include "k4xkeyboard.h"
#include "k4xsocket.h"
#include "k4xsound.h"
#include "k4xsound_record.h"

#include <limits.h>

#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xremote_client.h"
#include "k4xtimer.h"
#include "k4xui_platform.h"
#include "k4xvibra.h"
#include "k4xvideo.h"
#include "qztrace.h"

namespace {

k4xDeviceGlobals* G()
{
    return &g_k4xDeviceGlobals;
}

u64 Clock()
{
    return k4xTimerGetMsInternal();
}

// Times are compared in their low 32 bits, as signed differences.
s32 Since(u64 now, u64 then)
{
    return (s32)((u32)now - (u32)then);
}

bool TimerUp()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_TIMER);
}

void FireTimers(u64 now)
{
    if (TimerUp())
        k4xTimerProcess(now);
}

int MsToNextTimer(u64 now)
{
    return TimerUp() ? k4xTimerGetMsToNext(now) : -1;
}

}  // namespace

extern "C" {

u64 k4xDeviceYield(s32 ms)
{
    k4xDeviceGlobals* g = G();
    u64 now = Clock();
    bool pumpOnly = false;
    if (ms < 0) {
        QZ_ASSERT_AS("K4X", 0, ms == INT_MIN, "ms == (-0x7fffffffL - 1)", NULL,
                     "k4xDeviceYield called with a negative number of milliseconds (%d)", ms);
        ms = 0;
        pumpOnly = true;
    }

    // Short: within 10 ms of the last full pass only the timers run, and
    // those at most once per millisecond.
    if ((pumpOnly || ms < 10) && (s64)Since(now, g->lastFullYieldMs) + ms < 10) {
        if (pumpOnly)
            return now;
        if (Since(now, g->lastTimersYieldMs) > 0) {
            g->lastTimersYieldMs = now;
            g->wake = 0;
            FireTimers(now);
        }
        return now;
    }
    if (pumpOnly) {
        k4xDevicePumpMessages(0);
        return now;
    }

    g->wake = 0;
    k4xCallbacksProcessQueue();
    now = Clock();
    k4xDeviceYieldUpdate(now);
    FireTimers(now);
    k4xCallbacksProcessQueue();

    if (ms == 0) {
        k4xDevicePumpMessages(0);
        g->wake = 0;
        g->lastFullYieldMs = Clock();
        return g->lastFullYieldMs;
    }

    s64 elapsed = 0;
    if (!g->wake) {
        while (ms == INT_MAX || elapsed < ms) {
            int wait = MsToNextTimer(now);
            if (ms != INT_MAX) {
                s64 left = ms - elapsed;
                if (wait == -1 || wait > left)
                    wait = (int)left;
            }
            // -1 (no limit, no timer) reaches the pump as its longest wait.
            k4xDevicePumpMessages((unsigned)wait);
            k4xCallbacksProcessQueue();
            k4xDeviceYieldUpdate(Clock());
            FireTimers(Clock());
            k4xCallbacksProcessQueue();
            u64 c = Clock();
            elapsed += (s64)(c - now);
            now = c;
            if (g->wake)
                break;
        }
    }
    FireTimers(now);
    g->wake = 0;
    g->lastFullYieldMs = now;
    return now;
}

void k4xDeviceYieldUntilEvent(s32 ms)
{
    k4xDeviceGlobals* g = G();
    if (k4xDeviceCheckQuitRequest()) {
        k4xDeviceYield(0);
        return;
    }
    g->yieldUntilEventDepth++;
    if (ms == 0)
        ms = INT_MAX;
    if (ms < 0)
        QZ_ASSERT_AS("K4X", 0, ms >= 0, "ms >= 0", NULL,
                     "k4xDeviceYieldUntilEvent called with a negative number of milliseconds (%d)", ms);
    k4xDeviceYield(ms);
    g->yieldUntilEventDepth--;
}

void k4xDevicePumpMessages(unsigned ms)
{
    k4xDeviceGlobals* g = G();
    if (ms > 0)
        k4xDevicePumpWait_platform(ms < 50 ? ms : 50);
    else
        k4xDevicePumpPeek_platform();
    if (g->suspendRequest) {
        g->suspendRequest = 0;
        k4xDeviceSimulateSuspend();
    }
    k4xDeviceCheckRestart();
    k4xRemoteProcessIncoming(false);
}

void k4xDeviceYieldUpdate(u64 now)
{
    k4xSocketUpdate();
    k4xVideoUpdate();
    k4xAudioUpdate();
    k4xSoundUpdate(now);
    k4xKeyboardPollInput();
    k4xVibraUpdate();
    k4xSurfaceSaveWindowSettings_platform();
    k4xWin32MetricsGraphUpdate();
    k4xSoundRecordUpdate();
}

void k4xDeviceCheckRestart(void)
{
    k4xDeviceGlobals* g = G();
    // With no application running the request waits (UI-only mode reads it).
    if (!g->restartRequest || !g->appRunning)
        return;
    g->restartRequest = 0;
    k4xDeviceExecPushNext(NULL, NULL, NULL);
    k4xDeviceExit(0);
}

}  // extern "C"
