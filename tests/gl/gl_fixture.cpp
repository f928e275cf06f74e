#include "gl_fixture.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "k4x_reports.h"
#include "k4x_systest.h"
#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xfibre.h"
#include "k4xloader_services.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "k4xstackswitch.h"
#include "qztrace.h"

namespace gltest {

namespace {

k4xtest::Reports* s_reports;
std::string s_log;
size_t s_logStart;

size_t LogSize()
{
    std::string text;
    k4xtest::ReadFile(s_log, &text);
    return text.size();
}

struct FibreBody {
    const std::function<void()>* body;
};

void* AppEntry(void* param)
{
    // As the loader starts the application: its API calls switch to the
    // stack below the main fibre's saved frame.
    k4xStackSwitchSetLoaderStack(k4xFibreGetStackPtr(k4xFibreGetMain()));
    (*static_cast<FibreBody*>(param)->body)();
    k4xStackSwitchSetLoaderStack(NULL);
    return nullptr;
}

}  // namespace

void GLTest::SetUp()
{
    static bool s_started = false;
    if (!s_started) {
        s_started = true;
        ASSERT_EQ(0, k4xMemoryBootstrap());
        k4xMetricsCreateStore();
        k4xLoaderRegisterServices();
        // One log for the process: the double reads its name when it is
        // loaded; each test looks at what was added since it began.
        static k4xtest::TempDir s_logDir;
        s_log = s_logDir / "double.log";
        SetEnvironmentVariableA("K4X_GL_DOUBLE_LOG", s_log.c_str());
    }
    QzTraceStateInit();
    s_reports = &k4xtest::CaptureReports("K4X_GL_TEST_TRACE");
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ERROR | K4X_DEVICE_INIT_CONFIG | K4X_DEVICE_INIT_FILE |
                               K4X_DEVICE_INIT_CALLBACKS | K4X_DEVICE_INIT_TIMER | K4X_DEVICE_INIT_FIBRE));
    k4xEmulatorConfigTerminate();
    std::string profiles = k4xtest::JoinPath(k4xtest::KitDir(), "emulator\\profiles");
    ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(profiles.c_str()));
    k4xEmulatorConfigDisableSave(true);
    k4xStackSwitchInit();
    SetStackSwitch(false);
    UseDouble(nullptr);
    // What setting up reported is not the test's.
    s_reports->Clear();
    MarkLog();
    k4xErrorEnable();
}

void GLTest::MarkLog()
{
    s_logStart = LogSize();
}

void GLTest::TearDown()
{
    k4xErrorDisable();
    StopGL();
    SetStackSwitch(false);
    k4xStackSwitchTerminate();
    k4xEmulatorConfigTerminate();
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    SetDllDirectoryA(NULL);
    k4xtest::ReleaseReports();
    QzTraceStateTerminate();
}

void GLTest::SetMode(int mode)
{
    ASSERT_EQ(0, k4xEmulatorConfigSet("GLAPI", kGLAPINames[mode], false)) << mode;
}

void GLTest::SetConfig(const char* name, const char* value)
{
    ASSERT_EQ(0, k4xConfigSetString("k4x", name, value, 1)) << name;
}

std::string GLTest::DoubleDir(const char* variant)
{
    return k4xtest::JoinPath(k4xtest::JoinPath(k4xtest::BinDir(), "doubles"), variant);
}

void GLTest::UseDouble(const char* variant)
{
    // The loader's names are relative: they are found through the search
    // path, which here begins with the variant's folder. An empty folder
    // stands for no libraries at all.
    static k4xtest::TempDir s_empty;
    SetDllDirectoryA(variant ? DoubleDir(variant).c_str() : s_empty.Path().c_str());
}

void GLTest::StartGL()
{
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_GL));
}

void GLTest::StopGL()
{
    k4xDeviceTerminate(K4X_DEVICE_INIT_GL);
}

void GLTest::SetStackSwitch(bool on)
{
    g_k4xFibreGlobals.ssGlobs.stackSwitch = on ? 1 : 0;
}

bool GLTest::Traced(const std::string& text)
{
    return CountContaining(s_reports->lines, text) > 0;
}

std::vector<std::string> GLTest::Asserts()
{
    return s_reports->asserts;
}

std::vector<std::string> GLTest::ErrorBoxes()
{
    return s_reports->errors;
}

int GLTest::CountContaining(const std::vector<std::string>& texts, const std::string& text)
{
    return k4xtest::CountContaining(texts, text);
}

std::vector<std::string> GLTest::DoubleLog()
{
    std::string text;
    k4xtest::ReadFile(s_log, &text);
    std::vector<std::string> lines;
    size_t start = s_logStart;
    for (size_t end; start < text.size() && (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

void GLTest::RunOnAppFibre(const std::function<void()>& body, int stackSize)
{
    FibreBody b = {&body};
    k4xFibre* f = k4xFibreCreate(&AppEntry, stackSize, &b, nullptr);
    ASSERT_NE(f, nullptr);
    k4xFibreSwitch(f);
}

}  // namespace gltest
