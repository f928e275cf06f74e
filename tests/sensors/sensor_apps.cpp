// The sensors' test application, run by the launcher. [test] case picks
// what it does; it leaves what it saw as lines in ram://sensors.txt.
//   accel:   the accelerometer's property, the getters before and after
//            Start, and the last error's text
//   compass: the "Compass" extension's table, Start, the heading and the
//            reading
// Built with SENSOR_APP_BENCH it is the benchmark instead: a million calls
// each of the accelerometer's GetX (started), the compass's GetReading
// through its table and the pointer's GetX, all through the API's thunks,
// written as ns per call to ram://bench.txt.
#include "k4x.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "../support/k4x_testapp.h"

#if defined(SENSOR_APP_BENCH)
#include <windows.h>
#endif

namespace {

template <class... Args>
void Line(const char* fmt, Args... args)
{
    k4xtestapp::AppendLine("ram://sensors.txt", fmt, args...);
}

#if defined(SENSOR_APP_BENCH)

const int kCalls = 1000000;

// ns per call of body() over kCalls calls, on the PC's own clock (the
// device's counts milliseconds).
template <class Body>
double Time(Body body)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    volatile s32 sink = 0;
    for (int i = 0; i < kCalls; ++i)
        sink = sink + body();
    QueryPerformanceCounter(&end);
    return (double)(end.QuadPart - start.QuadPart) * 1e9 / (double)frequency.QuadPart / kCalls;
}

#else

void Accel()
{
    Line("available %d", (int)k4xAccelerometerGetInt(K4X_ACCELEROMETER_AVAILABLE));
    s32 x = k4xAccelerometerGetX(), y = k4xAccelerometerGetY(), z = k4xAccelerometerGetZ();
    Line("before %d %d %d error %d", (int)x, (int)y, (int)z, (int)k4xAccelerometerGetError());
    Line("error text '%s'", k4xAccelerometerGetErrorString());
    s32 started = k4xAccelerometerStart();
    Line("start %d error %d", (int)started, (int)k4xAccelerometerGetError());
    Line("reading %d %d %d", (int)k4xAccelerometerGetX(), (int)k4xAccelerometerGetY(),
         (int)k4xAccelerometerGetZ());
    k4xAccelerometerStop();
    Line("stopped %d %d %d", (int)k4xAccelerometerGetX(), (int)k4xAccelerometerGetY(),
         (int)k4xAccelerometerGetZ());
}

void Compass()
{
    k4xCompassFunctions fns;
    memset(&fns, 0, sizeof fns);
    s32 got = k4xExtGet("Compass", &fns, sizeof fns);
    Line("get %d", (int)got);
    if (got != 0)
        return;
    Line("degrees %d", (int)fns.getDegrees());
    s32 started = fns.start();
    k4xCompassReading r = {1, 2, 3, 4};
    s32 read = fns.getReading(&r);
    Line("start %d degrees %d reading %d heading %d", (int)started, (int)fns.getDegrees(), (int)read,
         (int)r.heading);
    fns.stop();
    Line("stopped degrees %d", (int)fns.getDegrees());
}

#endif

}  // namespace

void k4xAppMain(void)
{
#if defined(SENSOR_APP_BENCH)
    k4xCompassFunctions fns;
    if (k4xExtGet("Compass", &fns, sizeof fns) != 0 || fns.start() != 0 || k4xAccelerometerStart() != 0) {
        k4xtestapp::Append("ram://bench.txt", "no sensors\n");
        return;
    }
    k4xCompassReading r;
    k4xPointerUpdate();
    const double accel = Time([] { return k4xAccelerometerGetX(); });
    const double compass = Time([&] { return fns.getReading(&r); });
    const double pointer = Time([] { return k4xPointerGetX(); });
    char text[160];
    snprintf(text, sizeof text, "accelerometer %.1f compass %.1f pointer %.1f\n", accel, compass, pointer);
    k4xtestapp::Append("ram://bench.txt", text);
#else
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    if (strcmp(which, "accel") == 0)
        Accel();
    else if (strcmp(which, "compass") == 0)
        Compass();
    else
        Line("no case '%s'", which);
    Line("done");
#endif
}
