// The compass extension through the registry and its front end: refused
// without CompassEnabled, its table, Start marking the heading missing, and
// the readings the settings window writes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <string>

#include "debug_fakes.h"
#include "k4xaccelerometer.h"
#include "k4xcallback.h"
#include "k4xerror.h"
#include "k4xext.h"

namespace {

std::map<std::string, int> g_settings;  // device settings

}  // namespace

extern "C" {

int k4xEmulatorConfigGetInt(const char* name)
{
    auto it = g_settings.find(name);
    return it != g_settings.end() ? it->second : 0;
}

// The front ends' shared callback slots, which the compass does not use.
k4xResult k4xCallbacksRegister(s32, s32, s32, void*, void*, bool)
{
    ADD_FAILURE() << "the compass registers no callbacks";
    return 1;
}
k4xResult k4xCallbacksUnRegister(s32, s32, s32, void*, void*)
{
    ADD_FAILURE() << "the compass registers no callbacks";
    return 1;
}

}  // extern "C"

namespace {

class Compass : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes::Reset();
        g_settings = {{"CompassEnabled", 1}};
        ASSERT_EQ(0, k4xExtSetFrontEnd("Compass", k4xExtGet_Compass, k4xCompassInit, NULL));
        ASSERT_EQ(0, k4xExtRegisterAll());
    }
    void TearDown() override { k4xExtTerminateAll(); }
    static bool Traced(const std::string& text)
    {
        return std::any_of(fakes::traces.begin(), fakes::traces.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

TEST_F(Compass, WithoutCompassEnabledEveryRequestFails)
{
    g_settings["CompassEnabled"] = 0;
    k4xCompassFunctions fns;
    EXPECT_EQ(1, k4xExtGet("Compass", &fns, sizeof fns));
    // The refusal stays even once the setting is on.
    g_settings["CompassEnabled"] = 1;
    EXPECT_EQ(1, k4xExtGet("Compass", &fns, sizeof fns));
    EXPECT_FALSE(k4xExtIsInitialised(k4xExtHashName("Compass")));
}

TEST_F(Compass, TheTableHoldsTheFourFunctionsInOrder)
{
    k4xCompassFunctions fns;
    memset(&fns, 0, sizeof fns);
    ASSERT_EQ(0, k4xExtGet("compass", &fns, sizeof fns));
    EXPECT_EQ(&k4xCompassStart, fns.start);
    EXPECT_EQ(&k4xCompassStop, fns.stop);
    EXPECT_EQ(&k4xCompassGetDegrees, fns.getDegrees);
    EXPECT_EQ(&k4xCompassGetReading, fns.getReading);

    void* table[5] = {};
    EXPECT_EQ(1, k4xExtGet("Compass", table, sizeof table));
    const std::string detail = "size " + std::to_string(sizeof table) + " is too large, maximum is " +
                               std::to_string(4 * sizeof(void*));
    std::string text = k4xErrorGetString(K4X_DEVICE_EXT);
    EXPECT_NE(std::string::npos, text.find(detail)) << text;
    EXPECT_EQ(K4X_EXT_ERR_PARAM, k4xErrorGet(K4X_DEVICE_EXT));
    EXPECT_EQ(nullptr, table[0]);
}

TEST_F(Compass, StartMarksTheHeadingMissingUntilAReadingArrives)
{
    k4xCompassFunctions fns;
    ASSERT_EQ(0, k4xExtGet("Compass", &fns, sizeof fns));
    k4xCompassGlobals* data = k4xCompassData();
    ASSERT_NE(nullptr, data);
    k4xCompassReading out = {7, 7, 7, 7};

    // Not started: 0 degrees, no reading.
    EXPECT_EQ(0, fns.getDegrees());
    EXPECT_EQ(1, fns.getReading(&out));

    ASSERT_EQ(0, fns.start());
    EXPECT_EQ(-1, fns.getDegrees());
    EXPECT_EQ(1, fns.getReading(&out));
    EXPECT_EQ(7, out.heading);

    // The settings window writes while started.
    data->reading = k4xCompassReading{120, -340, 560, 271};
    EXPECT_EQ(271, fns.getDegrees());
    ASSERT_EQ(0, fns.getReading(&out));
    EXPECT_EQ(0, memcmp(&data->reading, &out, sizeof out));
    EXPECT_EQ(1, fns.getReading(NULL));

    fns.stop();
    EXPECT_EQ(0, fns.getDegrees());
    EXPECT_EQ(1, fns.getReading(&out));

    // The setting turned off while the extension is in use.
    g_settings["CompassEnabled"] = 0;
    EXPECT_EQ(1, fns.start());
    EXPECT_TRUE(Traced("failed to start compass"));
    EXPECT_EQ(0, fns.getDegrees());
}

}  // namespace
