// The accelerometer service: its settings, the application's calls and the
// samples of the remote-control link, turned with the display, scaled and
// smoothed into the reading.
#include "k4xaccelerometer.h"

#include <stdint.h>

#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "qztrace.h"

#include <k4x/k4x_errors.h>

k4xAccelerometerGlobals g_k4xAccelerometerGlobals;

void k4xAccelerometerResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_ACCELEROMETER, &g_k4xAccelerometerGlobals, sizeof g_k4xAccelerometerGlobals);
    k4xAccelerometerStop_platform();
}

namespace {

k4xAccelerometerGlobals* const g = &g_k4xAccelerometerGlobals;

bool ServiceUp()
{
    return k4xErrorServiceUp(K4X_DEVICE_INIT_ACCELEROMETER, K4X_DEVICE_ACCELEROMETER);
}

s32 Reading(const s32* axis)
{
    if (!ServiceUp())
        return 0;
    return g->started ? *axis : 0;
}

// A remote peer's value may be anything: the arithmetic runs in 64 bits
// and what leaves it is held to the 32-bit range.
s32 Clamp(s64 v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (s32)v;
}

}  // namespace

extern "C" {

k4xResult k4xAccelerometerInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_ACCELEROMETER, g, sizeof *g);
    k4xAccelerometerInit_platform();
    s32 damping = k4xConfigGetK4XIntDefault("AccelDampingFactor", 0);
    if (damping >= 100) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "damping factor is greater than 99%%");
        damping = 99;
    } else if (damping < 0) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "damping factor is less than 0");
        damping = 0;
    }
    g->damping = damping;
    g->scale = k4xConfigGetK4XIntDefault("AccelScaleFactor", 0);
    QZ_TRACE(ACCELEROMETER, ("damping=%d scaling=%d", g->damping, g->scale));
    return 0;
}

void k4xAccelerometerTerminate(void)
{
    k4xAccelerometerTerminate_platform();
    k4xTerminateGlobals(K4X_GLOBALS_ACCELEROMETER);
}

s32 k4xAccelerometerGetInt(s32 property)
{
    if (property == K4X_ACCELEROMETER_AVAILABLE)
        return k4xEmulatorConfigGetInt("AccelEnabled");
    k4xErrorRaise(K4X_DEVICE_ACCELEROMETER, K4X_ACCELEROMETER_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

s32 k4xAccelerometerGetX(void)
{
    return Reading(&g->x);
}

s32 k4xAccelerometerGetY(void)
{
    return Reading(&g->y);
}

s32 k4xAccelerometerGetZ(void)
{
    return Reading(&g->z);
}

s32 k4xAccelerometerStart(void)
{
    if (!ServiceUp())
        return 1;
    g->x = 0;
    g->y = 0;
    g->z = -1000;
    k4xAccelerometerStart_platform();
    g->started = 1;
    return 0;
}

void k4xAccelerometerStop(void)
{
    if (!ServiceUp())
        return;
    k4xAccelerometerStop_platform();
    g->started = 0;
}

void k4xAccelerometerInjectReading(s32 x, s32 y, s32 z)
{
    s64 v[3] = {x, y, z};
    // Turned with the display: the sample is in the handset's axes.
    switch (k4xDeviceGetDisplayRotation() & 3) {
    case 1: v[0] = -(s64)y, v[1] = x; break;
    case 2: v[0] = -(s64)x, v[1] = -(s64)y; break;
    case 3: v[0] = y, v[1] = -(s64)x; break;
    default: break;
    }
    s32 sample[3];
    for (int i = 0; i < 3; ++i)
        sample[i] = Clamp(g->scale != 0 ? v[i] * g->scale / 100 : v[i]);
    s32* const stored[3] = {&g->x, &g->y, &g->z};
    // Both terms lie in the 32-bit range, and so does their weighted mean.
    for (int i = 0; i < 3; ++i)
        *stored[i] = (s32)(((s64)g->damping * *stored[i] + (s64)(100 - g->damping) * sample[i]) / 100);
    QZ_TRACE(ACCELEROMETER_VERBOSE, ("accel: %d %d %d -> %d %d %d %d", sample[0], sample[1], sample[2], g->x,
                                     g->y, g->z, g->damping));
}

}  // extern "C"
