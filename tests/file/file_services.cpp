/*
 * Sets up and takes down the services that the file tests run on. Reset starts the process-wide
 * parts once through Start, then renews trace, errors and configuration and routes the trace boxes
 * to Box. Box collects each report in s_asserts, which Asserts and Asserted read and the next
 * Reset empties. End undoes the setup, so each test calls Reset before it uses the FILE service
 * and End after that service is down.
 */
#include "file_services.h"

#include <windows.h>

#include <stdio.h>

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "qztrace.h"

namespace fileservices {

static std::vector<std::string> s_asserts;

static int Box(int, const char* text)
{
    s_asserts.push_back(text ? text : "");
    // Answering Continue keeps a test running past a report instead of waiting for a user.
    return QZ_ASSERT_CONTINUE;
}

static void Sink(const char* line)
{
    if (getenv("K4X_FILE_TEST_TRACE"))
        fprintf(stderr, "%s", line);
}

static bool WriteText(const std::string& path, const char* text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fputs(text, f);
    fclose(f);
    return true;
}

void Start(void)
{
    static bool s_started = false;
    if (s_started)
        return;
    s_started = true;
    k4xMemoryBootstrap();
    k4xMetricsCreateStore();
}

void Reset(const std::string& profiles)
{
    Start();
    QzTraceStateInit();
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(Box, Box);
    s_asserts.clear();
    k4xErrorResetGlobals();
    k4xErrorEnable();
    // Terminating before the init drops what an earlier test stored, so settings do not leak from
    // one test into the next.
    k4xConfigTerminate();
    k4xConfigInit();
    // Storage settings of the device configuration, off by default.
    CreateDirectoryA(profiles.c_str(), nullptr);
    // The schema files must be on disk before k4xEmulatorConfigInitWithFolder is given the folder.
    WriteText(profiles + "\\configdb.vfg",
              "FileTotalStorageSize = Type=int, Min=0, Max=2147483647, Default=\"0\"\n"
              "FileUseTotalStorageSize = Type=bool, Default=\"false\"\n");
    WriteText(profiles + "\\preferencesdb.vfg", "WindowTitle = Type=string, Default=\"Sim\"\n");
    k4xEmulatorConfigTerminate();
    k4xEmulatorConfigInitWithFolder(profiles.c_str());
    k4xEmulatorConfigDisableSave(true);
    // The bits are added with OR, leaving those of other services as they are; End clears the same
    // two.
    g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_CONFIG;
}

void End(void)
{
    // The collected reports are not cleared here, so they can still be read until the next Reset.
    g_k4xDeviceGlobals.initialised &= ~(K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_CONFIG);
    k4xEmulatorConfigTerminate();
    k4xErrorDisable();
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceSetLineSink(nullptr);
    QzTraceStateTerminate();
}

const std::vector<std::string>& Asserts(void)
{
    return s_asserts;
}

bool Asserted(const std::string& text)
{
    for (const std::string& a : s_asserts)
        if (a.find(text) != std::string::npos)
            return true;
    return false;
}

void ClearAsserts(void)
{
    s_asserts.clear();
}

void SetK4xSetting(const char* name, const char* value)
{
    k4xConfigSetString("k4x", name, value, 1);
}

void SetDeviceSetting(const char* name, const char* value)
{
    k4xEmulatorConfigSet(name, value, true);
}

}  // namespace fileservices
