/*
 * Feeds the code under test from maps that a test fills and records what comes out of it.
 * InstallRecorders points the trace core's line sink and its two boxes at functions here, so
 * lines, asserts and error texts end up in vectors instead of on the screen. The C functions below
 * answer device, preference and setting lookups from the maps and note drives, queued events and
 * callback texts. Reset has to run before each test, because all of this is global and outlives a
 * test.
 */
#include "debug_fakes.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdebug.h"
#include "k4xcallback.h"
#include "k4xdevice.h"
#include "k4xfile.h"
#include "k4xmemory.h"
#include "k4xemulator_prefs.h"
#include "k4xstackswitch.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "qztrace.h"

namespace fakes {

std::vector<AssertReport> asserts;
int assertAnswer;
std::vector<std::string> traces;
std::vector<std::string> errorBoxes;
std::map<std::string, int> prefs;
std::map<std::string, void (*)(const char*)> prefHandlers;
std::map<std::string, int> config;
std::map<std::string, std::string> strings;
std::map<s32, s32> deviceInts;
std::map<s32, std::string> deviceStrings;
std::map<std::string, std::string> drives;
std::vector<s32> enqueued;
std::vector<std::string> debuggerOutput;
bool debugCallbackRegistered;
int debugCallbackAnswer;
std::vector<std::string> debugCallbackTexts;
int dialogsShown;
int dialogAnswer;

namespace {

// Returns what follows the first occurrence of the key, up to the end of that line or of the
// report. From "Channel: FILE\nMessage: x" the key "Channel: " gives "FILE"; an absent key gives
// an empty text.
std::string ValueOf(const std::string& report, const std::string& key)
{
    size_t at = report.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    size_t end = report.find('\n', at);
    return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int AssertBox(int, const char* text)
{
    std::string r = text != NULL ? text : "";
    asserts.push_back({ValueOf(r, "Channel: "), ValueOf(r, "Expression: "), ValueOf(r, "Message: "), r});
    // Read when the box is asked for, so a test must set it before it triggers the assert.
    return assertAnswer;
}

int ErrorBox(int, const char* text)
{
    errorBoxes.push_back(text != NULL ? text : "");
    return 0;
}

}  // namespace

void RecordLine(const char* line)
{
    // The stamp is 8 characters of date, a space, 12 of time and a space, 22 in all. The length is
    // tested first, which keeps the two index reads inside the text.
    std::string s = line;
    // "dd/mm/yy HH:MM:SS.fff " leads every stamped line.
    if (s.size() >= 22 && s[2] == '/' && s[5] == '/')
        s = s.substr(22);
    traces.push_back(s);
}

void InstallRecorders()
{
    QzTraceSetLineSink(RecordLine);
    QzTraceSetBoxes(AssertBox, ErrorBox);
}

void Reset()
{
    asserts.clear();
    assertAnswer = 0;
    traces.clear();
    errorBoxes.clear();
    prefs.clear();
    prefHandlers.clear();
    config.clear();
    strings.clear();
    // These show up in the trace file's banner: property 7 as 8192k, which is 8388608 / 1024, and
    // 13 as version 4.0. A test that wants another banner changes them after Reset and before the
    // service starts.
    deviceInts = {{0, 3}, {1, 0}, {2, 1}, {7, 8 * 1024 * 1024}, {13, 0x40000}};
    deviceStrings = {{0, "WINDOWS"}, {2, "Windows Simulator"}, {13, "Windows NT 4.0"}};
    drives.clear();
    enqueued.clear();
    debuggerOutput.clear();
    debugCallbackRegistered = false;
    debugCallbackAnswer = 0;
    debugCallbackTexts.clear();
    dialogsShown = 0;
    dialogAnswer = 0;
    QzTraceStateInit();
    // Comes after the trace state's init, so that the recorders are the last sink and boxes set.
    InstallRecorders();
    k4xDeviceResetGlobals();
    k4xTerminateAllGlobals();
    k4xErrorEnable();
}

void* ThunkOf(void* function)
{
    return (char*)function + 1;
}

}  // namespace fakes

extern "C" {

s32 k4xDeviceGetInt(s32 property)
{
    auto it = fakes::deviceInts.find(property);
    return it != fakes::deviceInts.end() ? it->second : -1;
}

const char* k4xDeviceGetString(s32 property)
{
    // One buffer serves every call, so the next call overwrites the text; a caller that needs two
    // strings must copy the first. Longer texts are cut to 63 characters.
    static char buffer[64];
    auto it = fakes::deviceStrings.find(property);
    snprintf(buffer, sizeof buffer, "%s", it != fakes::deviceStrings.end() ? it->second.c_str() : "");
    return buffer;
}

int k4xEmulatorPrefGetInt(const char* name)
{
    auto it = fakes::prefs.find(name);
    return it != fakes::prefs.end() ? it->second : 0;
}

void k4xEmulatorPrefSetHandler(const char* name, void (*handler)(const char*))
{
    fakes::prefHandlers[name] = handler;
}

int k4xConfigGetK4XIntDefault(const char* name, int defaultValue)
{
    auto it = fakes::config.find(name);
    return it != fakes::config.end() ? it->second : defaultValue;
}

k4xResult k4xConfigGetK4XInt(const char* name, int* out)
{
    // A missing name answers 1 and leaves the caller's variable as it was.
    auto it = fakes::config.find(name);
    if (it == fakes::config.end())
        return 1;
    *out = it->second;
    return 0;
}

k4xResult k4xConfigGetK4XString(const char* name, char out[K4X_CONFIG_VALUE_SIZE])
{
    auto it = fakes::strings.find(name);
    if (it == fakes::strings.end())
        return 1;
    snprintf(out, K4X_CONFIG_VALUE_SIZE, "%s", it->second.c_str());
    return 0;
}

int k4xConfigGetK4XBool(const char* name, bool defaultValue)
{
    // The default becomes 0 or 1, but a configured value comes back as it is, so 2 stays 2.
    return k4xConfigGetK4XIntDefault(name, defaultValue);
}

void* k4xStackSwitchMakeThunk(void* function, int, bool, bool)
{
    return fakes::ThunkOf(function);
}

u64 k4xStackSwitchCallOnGameStack(void* func, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6)
{
    typedef int (*Fn)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    // Calls the function directly on the current stack. Its int result is sign-extended, so -1
    // comes back with all 64 bits set.
    return (u64)(s64)((Fn)func)((intptr_t)a1, (intptr_t)a2, (intptr_t)a3, (intptr_t)a4, (intptr_t)a5,
                                (intptr_t)a6);
}

void* k4xMallocOSGuarded(u32 size, const char*, bool, bool)
{
    return calloc(1, size);
}

void k4xFreeOSGuarded(void* block)
{
    free(block);
}

k4xResult k4xCallbacksEnqueue(s32 deviceID, s32, const void*, u32, void*, bool, k4xCallbackCompleteFn, void*)
{
    fakes::enqueued.push_back(deviceID);
    return 0;
}

k4xResult k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, u32 size, s32* result, void*,
                               bool)
{
    // Without a registered callback the answer is 1 and the result is left alone, so the caller
    // must not read it then.
    if (deviceID != K4X_DEVICE_DEBUG || !fakes::debugCallbackRegistered)
        return 1;
    const char* text = (const char*)systemData;
    // Notification, text and size are joined: notification 0 with "report" and size 7 is kept as
    // "0:report:7".
    fakes::debugCallbackTexts.push_back(std::to_string(notification) + ":" + text + ":" +
                                        std::to_string(size));
    *result = fakes::debugCallbackAnswer;
    return 0;
}

int k4xFileSetDrive(const char* prefix, const char* hostFolder)
{
    fakes::drives[prefix] = hostFolder != NULL ? hostFolder : "";
    return 0;
}

}  // extern "C"
