// The vibra service. A vibration is only an end time; the per-yield update
// shakes the main window one pixel left and right until then.
#include "k4xvibra.h"

#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xtimer.h"
#include "k4xvibra_platform.h"
#include "qztrace.h"

k4xVibraGlobals g_k4xVibraGlobals;

namespace {

k4xVibraGlobals* const g = &g_k4xVibraGlobals;

const char kAvailableSetting[] = "VibraEnabled";

// 24 steps of 30 ms: still for seven, then right and left in turn, so a
// whole pattern leaves the window one pixel right of where it began.
const unsigned kSteps = 24;
const u64 kStepMs = 30;
const u64 kMostBehindMs = 150;  // at most four steps are caught up

s32 PatternDx(unsigned step)
{
    if (step < 7)
        return 0;
    return (step & 1) ? 1 : -1;
}

// The shake's own clock and place in the pattern, kept over runs.
struct Shake {
    bool started;
    u64 lastStep;
    unsigned step;
};
Shake s_shake;

bool Up()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_VIBRA);
}

void AvailableChanged(const char*)
{
    if (Up())
        g->available = k4xEmulatorConfigGetInt(kAvailableSetting) != 0;
}

}  // namespace

extern "C" {

k4xResult k4xVibraInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_VIBRA, g, sizeof *g);
    g->enabled = 1;
    g->available = k4xEmulatorConfigGetInt(kAvailableSetting) != 0;
    k4xEmulatorConfigSetHandler(kAvailableSetting, AvailableChanged);
    return 0;
}

void k4xVibraTerminate(void)
{
    k4xTerminateGlobals(K4X_GLOBALS_VIBRA);
}

s32 k4xVibraGetInt(s32 property)
{
    switch (property) {
    case K4X_VIBRA_AVAILABLE: return Up() ? g->available : 0;
    case K4X_VIBRA_ENABLED: return g->enabled;
    case K4X_VIBRA_THRESHOLD: return (s32)g->threshold;
    default: k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_VIBRA_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL); return -1;
    }
}

k4xResult k4xVibraSetInt(s32 property, s32 value)
{
    if (!g->available)
        return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_VIBRA_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL,
                             "Vibra is unavailable on this platform");
    switch (property) {
    case K4X_VIBRA_ENABLED: g->enabled = value != 0; return 0;
    case K4X_VIBRA_THRESHOLD: g->threshold = (u32)value; return 0;
    default: return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_VIBRA_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
}

k4xResult k4xVibraVibrate(u8 level, u32 durationMs)
{
    QZ_TRACE(VIBRA_VERBOSE, ("k4xVibraVibrate: %d %u", (int)level, (unsigned)durationMs));
    if (!Up() || !g->available)
        return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_VIBRA_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    if (level < g->threshold)
        return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_VIBRA_ERR_DISABLED, K4X_ERROR_PRIORITY_MINOR,
                             "Vibra threshold too high for level %d", (int)level);
    if (!g->enabled)
        return k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_VIBRA_ERR_DISABLED, K4X_ERROR_PRIORITY_MINOR,
                             "Vibra is set to disabled");
    // 64 bits: a duration near 2^32 ms ends that far ahead.
    g->endTime = k4xTimerGetMsInternal() + durationMs;
    return 0;
}

void k4xVibraStop(void)
{
    if (!Up()) {
        k4xErrorRaise(K4X_DEVICE_VIBRA, K4X_VIBRA_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return;
    }
    g->endTime = 0;
}

void k4xVibraUpdate(void)
{
    const u64 now = k4xTimerGetMsInternal();
    if (!s_shake.started) {
        s_shake.started = true;
        s_shake.lastStep = now;
    }
    if (now >= g->endTime)
        return;
    if (now - s_shake.lastStep > kMostBehindMs)
        s_shake.lastStep = now - kMostBehindMs;
    while (s_shake.lastStep + kStepMs < now) {
        s_shake.lastStep += kStepMs;
        k4xVibraMoveWindow_platform(PatternDx(s_shake.step), 0);  // dy is always 0
        s_shake.step = (s_shake.step + 1) % kSteps;
    }
}

}  // extern "C"
