/*
 * Builds the runtime state around each loader test and lets the tests look into it. SetUp does the
 * process-wide work once, then starts trace, reports, loader globals, devices and the emulator
 * configuration afresh for each test; TearDown ends that per-test part. Traced, Asserted and
 * ErrorShown search the lists behind s_reports, which SetUp points at the current capture, so they
 * are meaningful only while a test runs.
 */
#include "loader_fixture.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "k4x_reports.h"
#include "k4xconfig.h"
#include "k4xconfig_internal.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xexec_stack.h"
#include "k4xfile.h"
#include "k4xloader_globals.h"
#include "k4xloader_services.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "qztrace.h"

namespace loadertest {
namespace {

k4xtest::Reports* s_reports;
std::unique_ptr<k4xtest::TempDir> s_profiles;

}  // namespace

void LoaderTest::SetUp()
{
    // Memory, metrics and service registration last for the whole process, so only the first test
    // sets them up. The flag is set before the assertion, so a failed bootstrap is not tried
    // again.
    static bool s_started = false;
    if (!s_started) {
        s_started = true;
        ASSERT_EQ(0, k4xMemoryBootstrap());
        k4xMetricsCreateStore();
        k4xLoaderRegisterServices();
        s_profiles.reset(new k4xtest::TempDir());
        k4xtest::WriteFile(*s_profiles / "configdb.vfg", "DeviceArch = Type=int, Default=\"0\"\n");
        k4xtest::WriteFile(*s_profiles / "preferencesdb.vfg", "WindowTitle = Type=string, Default=\"Sim\"\n");
    }
    QzTraceStateInit();
    s_reports = &k4xtest::CaptureReports("K4X_LOADER_TEST_TRACE");
    s_reports->Clear();
    k4xLoaderResetGlobals();
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ERROR | K4X_DEVICE_INIT_CONFIG | K4X_DEVICE_INIT_FILE));
    ASSERT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_CONFIG));
    // Ends the emulator configuration that may be up already, so that the next call reads the two
    // files written above.
    k4xEmulatorConfigTerminate();
    ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(s_profiles->Path().c_str()));
    k4xEmulatorConfigDisableSave(true);
    // A message box would wait for the user: answered through QzErrorShow.
    k4xConfigSetString("k4x", "autostop", "1", 1);
    rom_.reset(new k4xtest::TempDir(shallowRom_));
    ASSERT_EQ(0, k4xFileSetDrive("rom://", rom_->Path().c_str()));
    k4xErrorEnable();
}

void LoaderTest::TearDown()
{
    // A test may leave entries on the exec stack; popping until it is empty keeps them from the
    // next test.
    while (k4xExecStackPop()) {
    }
    k4xErrorDisable();
    k4xEmulatorConfigTerminate();
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    rom_.reset();
    k4xtest::ReleaseReports();
    QzTraceStateTerminate();
}

bool LoaderTest::Setting(const char* group, const char* name, std::string* value)
{
    char buf[4096];
    if (k4xConfigFindValue(k4xConfigHash(group, name), buf, sizeof buf) != 0)
        return false;
    *value = buf;
    return true;
}

std::string LoaderTest::SettingOr(const char* group, const char* name, const char* absent)
{
    std::string v;
    return Setting(group, name, &v) ? v : absent;
}

void LoaderTest::ClearTrace()
{
    s_reports->lines.clear();
}

bool LoaderTest::Traced(const std::string& text)
{
    return k4xtest::CountContaining(s_reports->lines, text) > 0;
}

bool LoaderTest::Asserted(const std::string& text)
{
    return k4xtest::CountContaining(s_reports->asserts, text) > 0;
}

bool LoaderTest::ErrorShown(const std::string& text)
{
    return k4xtest::CountContaining(s_reports->errors, text) > 0;
}

void LoaderTest::WriteRom(const std::string& relative, const std::string& data)
{
    std::string path = rom_->Path();
    size_t start = 0;
    // For "a\b\c.txt" this creates "a", then "a\b". The result is ignored because a folder that
    // already exists also makes the call fail.
    for (size_t slash; (slash = relative.find('\\', start)) != std::string::npos; start = slash + 1)
        CreateDirectoryA((path + "\\" + relative.substr(0, slash)).c_str(), nullptr);
    ASSERT_TRUE(k4xtest::WriteFile(path + "\\" + relative, data));
}

}  // namespace loadertest
