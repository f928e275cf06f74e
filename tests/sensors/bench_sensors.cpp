// Sensor reads against the pointer's, each through the API's thunks,
// measured by the benchmark application (sensor_bench) in one run of the
// launcher:
//   scripts/headless scripts/wine-run build/x86_64/tests/sensors/bench_sensors.exe [settings]
#include <stdio.h>

#include <string>

#include "e2e_run.h"

int main(int argc, char** argv)
{
    std::string text;
    const bool finished = e2e::RunBenchApp("sensor_bench", "sensorapps", argc, argv, 120000, &text);
    double accel = 0, compass = 0, pointer = 0;
    if (!finished ||
        sscanf(text.c_str(), "accelerometer %lf compass %lf pointer %lf", &accel, &compass, &pointer) != 3) {
        printf("no result (finished %d): %s\n", (int)finished, text.c_str());
        return 1;
    }
    printf(
        "A million calls each, ns per call: k4xAccelerometerGetX %.1f, compass GetReading %.1f, "
        "k4xPointerGetX %.1f\n",
        accel, compass, pointer);
    printf("Against k4xPointerGetX: accelerometer %.2fx, compass %.2fx (goal: at most 1.5x)\n",
           accel / pointer, compass / pointer);
    return 0;
}
