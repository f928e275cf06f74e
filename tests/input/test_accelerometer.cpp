// The accelerometer: its settings, Start and the getters, the service being
// off, and samples turned with the display, scaled and smoothed.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "input_fakes.h"
#include "k4xaccelerometer.h"
#include "k4xdevice_lifecycle.h"

#include <k4x/k4x_errors.h>

namespace {

struct Xyz {
    s32 x, y, z;
    bool operator==(const Xyz& o) const { return x == o.x && y == o.y && z == o.z; }
};

// gtest finds this operator through the argument's namespace and prints a failed comparison as
// numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Xyz& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Goes through the getters, which answer 0 until the service is started; the stored reading has to
// be taken from g_k4xAccelerometerGlobals.
Xyz Read()
{
    return Xyz{k4xAccelerometerGetX(), k4xAccelerometerGetY(), k4xAccelerometerGetZ()};
}

class Accelerometer : public ::testing::Test {
protected:
    void SetUp() override { WorldReset(); }
    void TearDown() override { WorldEnd(); }
    // The service up with [k4x] damping and scale, started.
    void Start(int damping, int scale)
    {
        // Damping and scale have to be in place before the service comes up. The display rotation
        // differs: tests set it after Start and it still counts for the next sample.
        world().k4x["AccelDampingFactor"] = std::to_string(damping);
        world().k4x["AccelScaleFactor"] = std::to_string(scale);
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ACCELEROMETER));
        // Starting puts the reading at (0, 0, -1000), the value from which the first sample is
        // smoothed.
        ASSERT_EQ(0, k4xAccelerometerStart());
    }
};

TEST_F(Accelerometer, DampingOutsideItsRangeAssertsAndIsHeldTo0Through99)
{
    // Damping is the percentage of the old reading that is kept. At 99 a sample of 1000 from 0
    // gives (0 * 99 + 1000 * 1) / 100 = 10; at 0 the sample is taken whole.
    const struct {
        int setting;
        const char* assertText;  // NULL: none
        int works;
        s32 afterOneSample;  // x after a sample of 1000 from 0
    } cases[] = {
        {150, "damping factor is greater than 99%", 99, 10},
        {100, "damping factor is greater than 99%", 99, 10},
        {-5, "damping factor is less than 0", 0, 1000},
        {99, NULL, 99, 10},
        {0, NULL, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new world empties the traces and asserts, so the checks below see only this case.
        WorldReset();
        Start(c.setting, 0);
        EXPECT_EQ(c.works, g_k4xAccelerometerGlobals.damping);
        EXPECT_TRUE(world().Traced("damping=" + std::to_string(c.works) + " scaling=0"));
        if (c.assertText != NULL)
            EXPECT_TRUE(world().Asserted(c.assertText));
        else
            EXPECT_TRUE(world().asserts.empty());
        k4xAccelerometerInjectReading(1000, 0, -1000);
        EXPECT_EQ(c.afterOneSample, k4xAccelerometerGetX());
    }
}

TEST_F(Accelerometer, SamplesAreTurnedScaledAndSmoothed)
{
    const s32 kMax = INT32_MAX, kMin = INT32_MIN;
    // A sample is turned first, then scaled, then smoothed. One turn makes (x, y) into (-y, x),
    // two (-x, -y) and three (y, -x), with z left alone; rotation 5 counts as 5 & 3 = 1. A scale
    // of 0 means unscaled, not multiplied by zero. With damping 50, x goes 500, 750, 875 for three
    // samples of 1000, and a z sample of 0 gives -500 because z starts at -1000. Results beyond 32
    // bits are held at the limits, so negating kMin gives kMax.
    const struct {
        const char* what;
        s32 rotation, scale, damping;
        std::vector<Xyz> samples;  // injected one after the other from Start
        Xyz expected;
    } cases[] = {
        {"unturned", 0, 0, 0, {{100, 200, 300}}, {100, 200, 300}},
        {"turned once", 1, 0, 0, {{100, 200, 300}}, {-200, 100, 300}},
        {"turned twice", 2, 0, 0, {{100, 200, 300}}, {-100, -200, 300}},
        {"turned three times", 3, 0, 0, {{100, 200, 300}}, {200, -100, 300}},
        {"only the low bits of the rotation count", 5, 0, 0, {{100, 200, 300}}, {-200, 100, 300}},
        {"scaled 200%", 0, 200, 0, {{100, -200, 300}}, {200, -400, 600}},
        {"scaled -100%", 1, -100, 0, {{100, 200, 300}}, {200, -100, -300}},
        {"half smoothed in", 0, 0, 50, {{1000, 0, 0}}, {500, 0, -500}},
        {"smoothing converges",
         0,
         0,
         50,
         {{1000, 0, -1000}, {1000, 0, -1000}, {1000, 0, -1000}},
         {875, 0, -1000}},
        {"scaling truncates toward zero", 0, 150, 0, {{-3, 3, -1}}, {-4, 4, -1}},
        {"smoothing truncates toward zero", 0, 0, 50, {{-3, 3, -1}}, {-1, 1, -500}},
        {"scaled past the limits", 0, 200, 0, {{kMax, kMin, 7}}, {kMax, kMin, 14}},
        {"the lowest value negated", 2, 0, 0, {{kMin, kMin, kMin}}, {kMax, kMax, kMin}},
        {"negated by a negative scale", 0, -100, 0, {{kMin, kMax, 0}}, {kMax, -kMax, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WorldReset();
        Start(c.damping, c.scale);
        world().displayRotation = c.rotation;
        for (const Xyz& s : c.samples)
            k4xAccelerometerInjectReading(s.x, s.y, s.z);
        EXPECT_EQ(c.expected, Read());
    }
    // Smoothing between the limits: the weighted sum needs 64 bits.
    WorldReset();
    Start(50, 0);
    // This write skips smoothing and so sets the old reading directly. For z the sum is (kMax +
    // kMin) * 50 = -50, and -50 / 100 truncates to 0; for x, kMax * 50 alone would overflow 32
    // bits.
    k4xAccelerometerSetReading_platform(kMax, kMin, kMax);
    k4xAccelerometerInjectReading(kMax, kMin, kMin);
    EXPECT_EQ((Xyz{kMax, kMin, 0}), Read());
}

TEST_F(Accelerometer, EachSampleIsTracedWithWhatItBecame)
{
    Start(50, 200);
    world().displayRotation = 1;
    k4xAccelerometerInjectReading(10, 20, 30);
    // Turned once, (10, 20, 30) is (-20, 10, 30), and at 200% it is (-40, 20, 60), the first
    // triple. Smoothed half and half with (0, 0, -1000) it becomes (-20, 10, -470), the second.
    EXPECT_TRUE(world().Traced("accel: -40 20 60 -> -20 10 -470 50"));
}

TEST_F(Accelerometer, StartResetsTheReadingAndTheGettersFollowStarted)
{
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ACCELEROMETER));
    // Not started: the getters read 0, without an error.
    EXPECT_EQ((Xyz{0, 0, 0}), Read());
    EXPECT_EQ(0, k4xAccelerometerGetError());
    // A sample that comes before Start does not show up later either: the reading after Start is
    // the resting one.
    k4xAccelerometerInjectReading(5, 6, 7);
    EXPECT_EQ((Xyz{0, 0, 0}), Read());
    EXPECT_FALSE(k4xAccelerometerIsStarted_platform());

    ASSERT_EQ(0, k4xAccelerometerStart());
    EXPECT_TRUE(k4xAccelerometerIsStarted_platform());
    EXPECT_EQ((Xyz{0, 0, -1000}), Read());
    k4xAccelerometerInjectReading(5, 6, 7);
    EXPECT_EQ((Xyz{5, 6, 7}), Read());
    // The settings window's write is taken as it is: rotation, scale and
    // smoothing belong to the remote link's samples.
    world().displayRotation = 2;
    k4xAccelerometerSetReading_platform(-1, 2, -3);
    EXPECT_EQ((Xyz{-1, 2, -3}), Read());

    k4xAccelerometerStop();
    EXPECT_FALSE(k4xAccelerometerIsStarted_platform());
    EXPECT_EQ((Xyz{0, 0, 0}), Read());
    // Stopping only closes the getters. The stored reading survives until the next Start resets
    // it.
    EXPECT_EQ((Xyz{-1, 2, -3}),
              (Xyz{g_k4xAccelerometerGlobals.x, g_k4xAccelerometerGlobals.y, g_k4xAccelerometerGlobals.z}));
    ASSERT_EQ(0, k4xAccelerometerStart());
    EXPECT_EQ((Xyz{0, 0, -1000}), Read());
    EXPECT_EQ(0, k4xAccelerometerGetError());
}

TEST_F(Accelerometer, PropertiesAndTheServiceOff)
{
    // GetInt answers with or without the service.
    for (const char* enabled : {"1", "0"}) {
        // The service is never brought up in this test, so the availability comes from the setting
        // alone and is no error when it is 0.
        SetConfig("AccelEnabled", enabled);
        EXPECT_EQ(enabled[0] - '0', k4xAccelerometerGetInt(K4X_ACCELEROMETER_AVAILABLE));
        EXPECT_EQ(0, k4xAccelerometerGetError());
    }
    for (s32 property : {1, -1, 2}) {
        EXPECT_EQ(-1, k4xAccelerometerGetInt(property));
        EXPECT_EQ(K4X_ACCELEROMETER_ERR_PARAM, k4xAccelerometerGetError()) << property;
    }
    // Off: every other call records UNAVAIL.
    s32 (*const getters[])(void) = {k4xAccelerometerGetX, k4xAccelerometerGetY, k4xAccelerometerGetZ};
    for (auto get : getters) {
        // The 0 looks like a real reading or a stopped service; only the recorded error tells the
        // cases apart.
        EXPECT_EQ(0, get());
        EXPECT_EQ(K4X_ACCELEROMETER_ERR_UNAVAIL, k4xAccelerometerGetError());
    }
    // A failed start is reported by the return value as well as by the error.
    EXPECT_EQ(1, k4xAccelerometerStart());
    EXPECT_EQ(K4X_ACCELEROMETER_ERR_UNAVAIL, k4xAccelerometerGetError());
    k4xAccelerometerStop();
    EXPECT_EQ(K4X_ACCELEROMETER_ERR_UNAVAIL, k4xAccelerometerGetError());
}

}  // namespace
