#ifndef CONFIG_TEST_UTIL_H
#define CONFIG_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>

#include "config_fakes.h"
#include "k4xconfig.h"
#include "k4xconfig_checker.h"
#include "k4xconfig_internal.h"
#include "k4xemulator_config.h"
#include "k4xemulator_settings.h"

// A fresh store for each test.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeReset();
        k4xConfigInit();
    }
    void TearDown() override
    {
        k4xConfigTerminate();
        k4xEmulatorConfigTerminate();
    }

    // The device configuration's screen size, as the reader's conditions
    // and SCREENSIZE settings see it.
    void SetScreen(int w, int h)
    {
        k4xEmulatorConfigInitWithFolder(nullptr);
        k4xEmulatorSettingsText specs = {{"SurfaceWidth", "Type=int, Default=" + std::to_string(w)},
                                         {"SurfaceHeight", "Type=int, Default=" + std::to_string(h)}};
        bool needWrite;
        k4xEmulatorSettingsApplySpecs(k4xEmulatorConfigStore(), specs, &needWrite);
    }

    // Reads text as one .vfg file on a WINDOWS_GENERIC device with id 42.
    void Read(const std::string& text, const char* name = "test.vfg")
    {
        fake().files["t.vfg"] = text;
        k4xFile* f = k4xFileOpen("t.vfg", "rb");
        ASSERT_EQ(0, k4xConfigReadFile(f, "windows", "windows_generic", 42, name));
        k4xFileClose(f);
    }

    std::string Get(const char* group, const char* name)
    {
        char out[K4X_CONFIG_VALUE_SIZE];
        if (k4xConfigGetString(group, name, out) != 0)
            return "<absent>";
        return out;
    }
};

#endif
