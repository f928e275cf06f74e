// The accelerometer service and the compass extension. Neither has
// hardware behind it: the readings are written by the settings windows and,
// for the accelerometer, by the remote-control link; this keeps them and
// answers the application. Device thread only.
#ifndef K4XACCELEROMETER_H
#define K4XACCELEROMETER_H

#include <k4x/k4x_accelerometer.h>
#include <k4x/k4x_compass.h>
#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xAccelerometerGlobals {
    s32 x, y, z;  // thousandths of g
    s32 damping;  // 0..99: percent of the old value kept when a sample is smoothed in
    s32 scale;    // percent applied to new samples; 0: unscaled
    u8 started;
} k4xAccelerometerGlobals;

extern k4xAccelerometerGlobals g_k4xAccelerometerGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start, the platform half's flag cleared.
// The service must be down.
void k4xAccelerometerResetGlobals(void);

k4xResult k4xAccelerometerInit(void);
void k4xAccelerometerTerminate(void);

// A sample from the remote-control link, in thousandths of g: turned with
// the display, scaled and smoothed into the reading (in 64-bit arithmetic,
// each value clamped to the 32-bit range). No service or started check.
void k4xAccelerometerInjectReading(s32 x, s32 y, s32 z);

// The platform half (k4xaccelerometer_sensor.cpp). Init sets the reading
// of a handset lying flat; start and stop keep the flag the Accelerometer
// Settings window tests; terminate does nothing.
void k4xAccelerometerInit_platform(void);
void k4xAccelerometerStart_platform(void);
void k4xAccelerometerStop_platform(void);
void k4xAccelerometerTerminate_platform(void);
bool k4xAccelerometerIsStarted_platform(void);
// The settings window's write: the reading as given, without turning,
// scaling or smoothing.
void k4xAccelerometerSetReading_platform(s32 x, s32 y, s32 z);

// The compass ("Compass" extension, its data a k4xCompassGlobals).
typedef struct k4xCompassGlobals {
    k4xCompassReading reading;
    u8 started;
} k4xCompassGlobals;

// The extension's init: 1 (unavailable from then on) when the device
// setting CompassEnabled is 0, else 0.
int k4xCompassInit(void);
s32 k4xCompassStart(void);
void k4xCompassStop(void);
s32 k4xCompassGetDegrees(void);
s32 k4xCompassGetReading(k4xCompassReading* out);
// The extension's data; NULL while it is not initialised.
k4xCompassGlobals* k4xCompassData(void);

#ifdef __cplusplus
}
#endif

#endif
