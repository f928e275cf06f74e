/*
 * Brings up memory, four device services and stack switching around each test, and supplies small
 * fakes for the configuration, API names, metrics and device calls they link against. Trace lines,
 * box texts, counters and metrics gather in the unlocked statics below, which the sinks and fakes
 * write and the accessors read. SetUp clears them before installing the sinks, and RunOnAppFibre
 * needs the fibre service that SetUp starts.
 */
#include "exec_fixture.h"

#include <windows.h>

#include <map>
#include <string.h>

#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmetrics.h"
#include "k4xstackswitch.h"
#include "k4xstackswitch_deps.h"
#include "k4xtimer.h"
#include "qztrace.h"

// The metrics switch the entry stub reads (the real store is not linked).
bool g_k4xMetricsEnabled = false;

namespace exectest {
namespace {

std::vector<std::string> s_lines;
std::vector<std::string> s_assertBoxes;
std::vector<std::string> s_errorBoxes;
// Holds the caller's pointer, not a copy, so a name must outlive its entry.
std::map<const void*, const char*> s_names;
int s_notify = 0;
int s_unyield = 0;
int s_offsetHours = 0;
std::map<std::string, int> s_metrics;
std::map<std::string, bool> s_frameReset;

void Sink(const char* line)
{
    s_lines.push_back(line);
}

// Answering "continue" lets the test run on past an assertion and inspect the text afterwards.
int AssertBox(int, const char* text)
{
    s_assertBoxes.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

int ErrorBox(int, const char* text)
{
    s_errorBoxes.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

}  // namespace

std::vector<std::string>& Lines()
{
    return s_lines;
}
std::vector<std::string>& AssertBoxes()
{
    return s_assertBoxes;
}
std::vector<std::string>& ErrorBoxes()
{
    return s_errorBoxes;
}

std::vector<std::string> LinesWith(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& l : s_lines)
        if (l.find(text) != std::string::npos)
            out.push_back(l);
    return out;
}

void SetApiName(const void* function, const char* name)
{
    s_names[function] = name;
}
void ClearApiNames()
{
    s_names.clear();
}
int NotifyEvents()
{
    return s_notify;
}
int UnYields()
{
    return s_unyield;
}
void SetLocaltimeOffsetHours(int hours)
{
    s_offsetHours = hours;
}
void SetMetricsOn(bool on)
{
    g_k4xMetricsEnabled = on;
}
// Counts first because operator[] would insert the name, and k4xMetricsFind would then report a
// metric nobody made. A missing metric gives -1.
int MetricValue(const std::string& name)
{
    return s_metrics.count(name) ? s_metrics[name] : -1;
}
bool MetricResetsPerFrame(const std::string& name)
{
    return s_frameReset.count(name) > 0 && s_frameReset[name];
}

// The range is half-open: with stackLow 0x1000 and stackSize 0x100, 0x10FF is inside and 0x1100 is
// not.
bool OnStackOf(const k4xFibre* fibre, const void* address)
{
    const u8* a = static_cast<const u8*>(address);
    return a >= fibre->stackLow && a < fibre->stackLow + fibre->stackSize;
}

namespace {

struct FibreBody {
    const std::function<void()>* body;
};

void* AppEntry(void* param)
{
    // The loader's part: API calls of the application run below the main
    // fibre's saved frame.
    k4xStackSwitchSetLoaderStack(k4xFibreGetStackPtr(k4xFibreGetMain()));
    (*static_cast<FibreBody*>(param)->body)();
    k4xStackSwitchSetLoaderStack(NULL);
    return nullptr;
}

}  // namespace

// The fibre gets pointers into this call's frame, so body must finish before this function
// returns. If creation fails, the ASSERT leaves only this function: the caller carries on with
// body never run.
void RunOnAppFibre(const std::function<void()>& body, int stackSize)
{
    FibreBody b = {&body};
    k4xFibre* f = k4xFibreCreate(&AppEntry, stackSize, &b, nullptr);
    ASSERT_NE(f, nullptr);
    k4xFibreSwitch(f);
}

void ExecTest::SetUp()
{
    s_lines.clear();
    s_assertBoxes.clear();
    s_errorBoxes.clear();
    s_names.clear();
    s_notify = s_unyield = 0;
    s_offsetHours = 0;
    g_k4xMetricsEnabled = false;
    s_metrics.clear();
    s_frameReset.clear();
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    QzTraceReset();
    // Memory comes up before the services and goes down after them in TearDown. A failed ASSERT
    // here skips the remaining steps.
    ASSERT_EQ(k4xMemoryBootstrap(), 0);
    // This branch's services, as the lifecycle table enters them.
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->init = k4xCallbacksInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->terminate = k4xCallbacksTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_TIMER)->init = k4xTimerInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_TIMER)->terminate = k4xTimerTerminate;
    k4xDeviceFindService(K4X_DEVICE_INIT_FIBRE)->init = k4xFibreInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_FIBRE)->terminate = k4xFibreTerminate;
    // The init and terminate pointers must be in the service table by now. The error service is
    // started too, with the entry it already has.
    ASSERT_EQ(k4xDeviceInit(K4X_DEVICE_INIT_CALLBACKS | K4X_DEVICE_INIT_ERROR | K4X_DEVICE_INIT_TIMER |
                            K4X_DEVICE_INIT_FIBRE),
              0);
    k4xStackSwitchInit();
    k4xErrorEnable();
    g_k4xDeviceGlobals.appRunning = 1;
}

// Undoes SetUp in reverse. The sinks are removed last, so lines traced during shutdown still reach
// Lines().
void ExecTest::TearDown()
{
    k4xErrorDisable();
    k4xStackSwitchTerminate();
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    k4xMemoryShutdown();
    QzTraceSetLineSink(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
}

// Writes the live flag, so one thunk can be run both ways without a new SetUp.
void ExecTest::SetStackSwitch(bool on)
{
    g_k4xFibreGlobals.ssGlobs.stackSwitch = on ? 1 : 0;
}

}  // namespace exectest

// ---------------------------------------------------------------- fakes
// The least each missing service must do for these tests.

extern "C" {

int k4xEmulatorConfigGetInt(const char* name)
{
    return strcmp(name, "TimerLocaltimeOffsetHours") == 0 ? exectest::s_offsetHours : 0;
}

const char* k4xApiTableGetName(const void* address)
{
    auto it = exectest::s_names.find(address);
    return it == exectest::s_names.end() ? nullptr : it->second;
}

bool k4xMetricsIsEnabled(void)
{
    return g_k4xMetricsEnabled;
}

// As the store does: adding to a missing metric makes one that is reset
// every frame; setting one makes one that is not.
void k4xMetricsAddInt(const char* name, s32 delta)
{
    // Must precede the += below, which creates the entry. Adding 5 to a missing metric gives 5
    // with reset on; setting it to 3 afterwards leaves reset on.
    if (exectest::s_metrics.find(name) == exectest::s_metrics.end())
        exectest::s_frameReset[name] = true;
    exectest::s_metrics[name] += delta;
}

void k4xMetricsSetInt(const char* name, s64 value)
{
    if (exectest::s_metrics.find(name) == exectest::s_metrics.end())
        exectest::s_frameReset[name] = false;
    // Keeps only what fits an int: 4294967297 is stored as 1.
    exectest::s_metrics[name] = (int)value;
}

// The result only tells present from absent: every metric shares the address of one static byte,
// which must not be read as a k4xMetric.
k4xMetric* k4xMetricsFind(const char* name)
{
    static char present;
    return exectest::s_metrics.find(name) == exectest::s_metrics.end() ? nullptr : (k4xMetric*)&present;
}

void k4xMetricsSetFrameReset(const char* name, bool reset)
{
    if (reset)
        exectest::s_frameReset[name] = true;
}

void k4xDeviceNotifyEvent(void)
{
    ++exectest::s_notify;
}

void k4xDeviceUnYield(void)
{
    ++exectest::s_unyield;
}

// A fixed answer keeps results the same when the tests run under a debugger.
bool k4xDebugIsDebuggerPresent(void)
{
    return false;
}

}  // extern "C"

// Reached through the configuration store, which these tests do not start.
extern "C" {
typedef struct k4xFile k4xFile;
void k4xMetricsRemove(const char*)
{}
void k4xMetricsSetString(const char*, const char*)
{}
s32 k4xDeviceGetInt(s32)
{
    return 0;
}
k4xFile* k4xFileOpen(const char*, const char*)
{
    return nullptr;
}
s32 k4xFileClose(k4xFile*)
{
    return 1;
}
s32 k4xFileGetChar(k4xFile*)
{
    return -1;
}
}
