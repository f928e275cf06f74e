// The accelerometer and the compass end to end: the launcher runs the
// sensors' test application (sensor_apps.cpp) in both stack modes with the
// device settings under test; the test reads the lines it left on its
// writable drive.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_run.h"

using namespace k4xtest;

namespace {

typedef std::vector<std::string> Lines;

// Runs the case with the settings in both stack modes; each run leaves
// exactly these lines.
void ExpectLines(const std::string& which, const std::string& settings, const Lines& expected)
{
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        e2e::AppRun app;
        ASSERT_TRUE(app.Start("sensor_app", " --test:case=" + which + " --k4x:StackSwitch=" + mode + settings,
                              "sensorapps"));
        RunResult result = app.Finish(60000, 10000);
        EXPECT_TRUE(result.finished) << "the application did not end";
        std::string text;
        ReadFile(app.RamFile("sensors.txt"), &text);
        EXPECT_EQ(expected, SplitLines(text)) << app.Trace();
    }
}

TEST(SensorsSystem, TheAccelerometerReadsAHandsetLyingFlatOnceStarted)
{
    ExpectLines("accel", "",
                {"available 1", "before 0 0 0 error 0", "error text ''", "start 0 error 0",
                 "reading 0 0 -1000", "stopped 0 0 0", "done"});
    // The property follows the device setting; the service still runs.
    ExpectLines("accel", " --AccelEnabled=false",
                {"available 0", "before 0 0 0 error 0", "error text ''", "start 0 error 0",
                 "reading 0 0 -1000", "stopped 0 0 0", "done"});
}

TEST(SensorsSystem, WithTheServiceDisabledEveryCallIsUnavailable)
{
    ExpectLines("accel", " --k4x:DisableAccelerometer=1",
                {"available 1", "before 0 0 0 error 5",
                 "error text 'K4X_ACCELEROMETER_ERR_UNAVAIL in k4xAccelerometerGetZ'", "start 1 error 5",
                 "reading 0 0 0", "stopped 0 0 0", "done"});
}

TEST(SensorsSystem, TheCompassIsThereOnlyWithCompassEnabled)
{
    ExpectLines("compass", " --CompassEnabled=false", {"get 1", "done"});
    ExpectLines(
        "compass", "",
        {"get 0", "degrees 0", "start 0 degrees -1 reading 1 heading 4", "stopped degrees 0", "done"});
}

}  // namespace
