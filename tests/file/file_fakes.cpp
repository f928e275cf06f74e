// Minimal stand-ins for services the file tests link against whose
// implementations are not in the module libraries yet. Each keeps only
// the behaviour the file service relies on; the tests read and set their
// state through file_fakes.h.
#include "file_fakes.h"

#include "k4xfile_private.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>

namespace filefakes {
// The FILE bit is set from the start, so k4xDeviceIsInitialised answers true for it without any
// setup.
unsigned g_initialised = K4X_DEVICE_INIT_FILE;
std::map<std::string, std::string> g_k4xSettings;
std::map<std::string, std::string> g_emulatorSettings;
std::map<std::string, k4xEmulatorSettingHandler> g_handlers;
std::map<std::string, std::string> g_metricStrings;
std::map<std::string, s64> g_metricInts;
std::vector<std::string> g_asserts;
int g_restartRequests = 0;
}  // namespace filefakes

using namespace filefakes;

extern "C" {

k4xDeviceGlobals g_k4xDeviceGlobals;

// ---- trace and assert: silent trace, asserts recorded and continued.
static std::string s_assertMessage;
bool QzTraceChannelOn(const char*, bool)
{
    // The environment is read on the first call only; setting the variable later in the process
    // changes nothing. The channel name plays no part.
    static const bool s_on = getenv("K4X_FILE_TEST_TRACE") != nullptr;
    return s_on;
}
void QzTraceSetChannel(const char*) {}
void QzTracePrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
}
bool QzAssertChannelOn(const char*) { return true; }
void QzAssertSetSolution(const char*, ...) {}
void QzAssertSetId(unsigned) {}
// The text is kept for a following QzAssertFailure, cut to 1023 characters. A null format clears
// it, and the assert is then recorded by its expression.
void QzAssertSetMessage(const char* fmt, ...)
{
    s_assertMessage.clear();
    if (fmt == nullptr)
        return;
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s_assertMessage = buf;
}
int QzAssertFailure(const char* expression, const char*, int, bool)
{
    g_asserts.push_back(s_assertMessage.empty() ? std::string(expression) : s_assertMessage);
    // Continue lets the code run on past the failed assert, so a test can check both the recorded
    // text and what happened next.
    return QZ_ASSERT_CONTINUE;
}
void QzAssertSiteAnswer(int, unsigned char*) {}
int QzErrorShow(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt ? fmt : "Error", ap);
    va_end(ap);
    // Error boxes land in the same list as failed asserts, in the order they occur.
    g_asserts.push_back(buf);
    return QZ_ASSERT_CONTINUE;
}

// ---- errors: one record per device, recorded while enabled.
static k4xErrorInfo s_errors[K4X_ERROR_DEVICE_COUNT];
static char s_detail[K4X_ERROR_TEXT_SIZE];
// A counter rather than a flag, so that disables can nest. Recording needs a value above zero, so
// nothing is recorded until ResetErrors sets it to 1 or k4xErrorEnable raises it.
static int s_enabled = 0;
static int s_depth = 0;
// The detail becomes part of the text in later k4xErrorSet calls and stays until it is replaced; a
// null format empties it.
void k4xErrorSetDetail(const char* fmt, ...)
{
    s_detail[0] = 0;
    if (fmt == nullptr)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_detail, sizeof s_detail, fmt, ap);
    va_end(ap);
}
// Each device holds one record, so a newer error replaces the older one. Code 5 with the detail
// "no drive" gives the text "5 - no drive", and without a detail just "5". While recording is off,
// or for an id out of range, the call changes nothing.
int k4xErrorSet(u32 id, k4xErrorCode code, k4xErrorPriority priority)
{
    if (s_enabled <= 0 || id >= K4X_ERROR_DEVICE_COUNT)
        return 0;
    s_errors[id].code = code;
    s_errors[id].priority = priority;
    snprintf(s_errors[id].text, sizeof s_errors[id].text, "%d%s%s", (int)code, s_detail[0] ? " - " : "",
             s_detail);
    return 0;
}
k4xErrorCode k4xErrorGet(u32 id)
{
    k4xErrorCode c = s_errors[id].code;
    // Only the code is cleared. The text stays, so k4xErrorGetString can still be asked after the
    // code has been read.
    s_errors[id].code = 0;
    return c;
}
k4xErrorCode k4xErrorPeek(u32 id, const char** text)
{
    if (text)
        *text = s_errors[id].text;
    return s_errors[id].code;
}
const char* k4xErrorGetString(u32 id) { return s_errors[id].text; }
void k4xErrorDisable(void) { --s_enabled; }
void k4xErrorEnable(void) { ++s_enabled; }
// With the count at 1, as ResetErrors leaves it, the first Begin takes it to 0 and errors set
// inside the call are dropped. A nested Begin takes it to -1, so recording resumes only after as
// many End calls.
void k4xInternalCallBegin(void)
{
    k4xErrorDisable();
    ++s_depth;
}
void k4xInternalCallEnd(void)
{
    k4xErrorEnable();
    --s_depth;
}
s32 k4xInternalCallDepth(void) { return s_depth; }

// ---- lifecycle.
bool k4xDeviceIsInitialised(unsigned services) { return (g_initialised & services) != 0; }
void k4xInitGlobals(k4xGlobalsId, void* record, unsigned size) { memset(record, 0, size); }
void k4xTerminateGlobals(k4xGlobalsId) {}

// ---- configuration.
k4xResult k4xConfigGetK4XString(const char* name, char out[K4X_CONFIG_VALUE_SIZE])
{
    // A missing name returns 1 and leaves out untouched, so a value the caller put there
    // beforehand survives.
    auto it = g_k4xSettings.find(name);
    if (it == g_k4xSettings.end())
        return 1;
    snprintf(out, K4X_CONFIG_VALUE_SIZE, "%s", it->second.c_str());
    return 0;
}
k4xResult k4xConfigGetK4XInt(const char* name, int* out)
{
    auto it = g_k4xSettings.find(name);
    if (it == g_k4xSettings.end())
        return 1;
    *out = atoi(it->second.c_str());
    return 0;
}
int k4xEmulatorConfigGetInt(const char* name)
{
    auto it = g_emulatorSettings.find(name);
    // A missing setting reads as 0, the same as one stored as "0"; k4xEmulatorConfigGetString
    // tells the two apart by returning null.
    return it == g_emulatorSettings.end() ? 0 : (int)strtoll(it->second.c_str(), nullptr, 10);
}
const char* k4xEmulatorConfigGetString(const char* name)
{
    auto it = g_emulatorSettings.find(name);
    // The pointer leads into the map's own string, so it holds only until that setting is changed
    // or erased.
    return it == g_emulatorSettings.end() ? nullptr : it->second.c_str();
}
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    // One handler is kept per name; a second registration replaces the first.
    g_handlers[name] = handler;
}
void k4xEmulatorConfigRequireRestart(void) { ++g_restartRequests; }

// ---- metrics.
void k4xMetricsAddInt(const char* name, s32 delta) { g_metricInts[name] += delta; }
void k4xMetricsSetString(const char* name, const char* value) { g_metricStrings[name] = value; }
void k4xMetricsSetFrameReset(const char*, bool) {}
void k4xMetricsRemove(const char* name) { g_metricStrings.erase(name); }

// ---- memory and callbacks.
void* k4xMallocOS(u32 size, bool) { return malloc(size); }
void k4xFreeOS(void* p) { free(p); }
int k4xCallbacksUnRegisterAll(s32, void*) { return 0; }

// ---- the kept command line.
char* k4xGetFullCommandLine(void)
{
    // The program path is quoted, contains a space and is followed by several spaces, so splitting
    // at the first space would give wrong arguments. The array is static because callers receive a
    // pointer to it.
    static char s_line[] = "\"C:\\Program Files\\QuorvexSystem.exe\"   -x y";
    return s_line;
}

}  // extern "C"

void filefakes::ResetErrors(void)
{
    memset(s_errors, 0, sizeof s_errors);
    // One enable stands for running application code, the state in which k4xErrorSet records.
    s_enabled = 1;
    s_depth = 0;
}

void filefakes::SetEmulatorSetting(const char* name, const char* value)
{
    // The value is stored before the handler runs, so a handler that looks the name up sees the
    // new value. Writing to g_emulatorSettings directly runs no handler.
    g_emulatorSettings[name] = value;
    auto it = g_handlers.find(name);
    if (it != g_handlers.end() && it->second)
        it->second(name);
}
