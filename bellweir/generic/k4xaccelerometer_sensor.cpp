// The accelerometer's platform half. There is no sensor on the PC: the
// reading starts as that of a handset lying flat, and the Accelerometer
// Settings window writes it directly while the application has the
// accelerometer started.
#include "k4xaccelerometer.h"

namespace {

u8 s_started;

}  // namespace

extern "C" {

void k4xAccelerometerInit_platform(void)
{
    k4xAccelerometerSetReading_platform(0, 0, -1000);
}

void k4xAccelerometerStart_platform(void)
{
    s_started = 1;
}

void k4xAccelerometerStop_platform(void)
{
    s_started = 0;
}

void k4xAccelerometerTerminate_platform(void)
{}

bool k4xAccelerometerIsStarted_platform(void)
{
    return s_started != 0;
}

void k4xAccelerometerSetReading_platform(s32 x, s32 y, s32 z)
{
    g_k4xAccelerometerGlobals.x = x;
    g_k4xAccelerometerGlobals.y = y;
    g_k4xAccelerometerGlobals.z = z;
}

}  // extern "C"
