/*
 * Keeps what the memory code reports, such as traces, error boxes, asserts, device errors and
 * metrics, in plain globals, and answers its queries from others, so a test sets the inputs, runs
 * the code and then reads the records. Reset has to come first, because it installs the assert
 * handler as well as clearing the containers and giving the flags their starting values. Nothing
 * here locks, so calls must not overlap between threads. The pending trace channel and the
 * claimed-record bits are not touched by Reset and carry over into the next test.
 */
#include "memory_fakes.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmemory_deps.h"
#include "k4xstackswitch.h"
#include "k4xtimer.h"
#include "qztrace.h"

namespace fakes {

std::vector<Line> traces;
std::vector<std::string> boxes;
std::vector<Line> asserts;
std::map<unsigned, Error> errors;
std::map<std::string, std::string> config;
std::map<std::string, int> emulatorConfig;
std::map<std::string, void (*)(const char*)> emulatorHandlers;
std::map<std::string, long long> metrics;
std::map<std::string, std::string> metricStrings;
bool metricsEnabled;
unsigned initialised;
int freeRam;
bool traceAll;
int gameStackCalls;
int thunksMade;

namespace {
// Holds a channel for one line only: QzTracePrintf uses it and then clears it, so a later line
// without its own QzTraceSetChannel is stored with an empty channel.
const char* g_channel;
// One bit per id, chosen by id & 31, so ids that differ by 32 share a bit.
unsigned g_claimed;

std::string Lower(std::string s)
{
    for (char& c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// The runtime's formatter reads 'l' as 32 bits; so does this one.
std::string Format(const char* fmt, va_list ap)
{
    std::string f = fmt != NULL ? fmt : "";
    for (size_t i = f.find("%ld"); i != std::string::npos; i = f.find("%ld"))
        f.replace(i, 3, "%d");
    char buf[2048];
    // Text beyond 2047 characters is cut here, so a test should match on the start of a long
    // message.
    vsnprintf(buf, sizeof buf, f.c_str(), ap);
    return buf;
}

// Every assert site's report: channel, then "expression: message".
int RecordAssert(const char* channel, unsigned, const char* reportedAs, const char*, const char*, int,
                 const char* fmt, va_list ap)
{
    asserts.push_back({channel != NULL ? channel : "",
                       std::string(reportedAs) + ": " + (fmt != NULL ? Format(fmt, ap) : "")});
    // Carrying on after a failed assert lets the test finish and look at asserts itself.
    return QZ_ASSERT_CONTINUE;
}

const std::string* Find(const char* group, const char* name)
{
    // Only the key being looked up is lowered, so entries in config must be stored in lower case:
    // a query for "K4X", "Heap" finds "k4x:heap".
    auto it = config.find(Lower(group) + ":" + Lower(name));
    return it == config.end() ? NULL : &it->second;
}
}  // namespace

void Reset()
{
    traces.clear();
    boxes.clear();
    asserts.clear();
    errors.clear();
    config.clear();
    emulatorConfig.clear();
    emulatorHandlers.clear();
    metrics.clear();
    metricStrings.clear();
    metricsEnabled = false;
    initialised = 0;
    freeRam = 12345678;
    // With this on, QzTraceChannelOn says yes for every channel, whatever its default.
    traceAll = true;
    gameStackCalls = 0;
    thunksMade = 0;
    QzAssertSetHandler(RecordAssert);
}

int CountTraces(const std::string& prefix)
{
    int n = 0;
    // A text shorter than the prefix compares unequal and is not counted; an empty prefix counts
    // every line.
    for (const Line& l : traces)
        n += l.text.compare(0, prefix.size(), prefix) == 0;
    return n;
}

bool HasBox(const std::string& text)
{
    for (const std::string& b : boxes)
        if (b == text)
            return true;
    return false;
}

}  // namespace fakes

using namespace fakes;

extern "C" {

bool QzTraceChannelOn(const char*, bool defaultOn)
{
    return traceAll || defaultOn;
}
void QzTraceSetChannel(const char* channel)
{
    g_channel = channel;
}
void QzTracePrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    traces.push_back({g_channel != NULL ? g_channel : "", Format(fmt, ap)});
    va_end(ap);
    g_channel = NULL;
}

int QzErrorShow(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    boxes.push_back(Format(fmt, ap));
    va_end(ap);
    return QZ_ASSERT_CONTINUE;
}

int k4xErrorRaise(u32 id, k4xErrorCode code, k4xErrorPriority priority, const char* fmt, ...)
{
    std::string detail;
    if (fmt != NULL) {
        va_list ap;
        va_start(ap, fmt);
        detail = Format(fmt, ap);
        va_end(ap);
    }
    // A second error for the same id replaces the first, so only the latest can be checked.
    errors[id] = {code, priority, detail};
    return 1;
}

bool k4xDeviceIsInitialised(unsigned services)
{
    return (initialised & services) != 0;
}
void k4xInitGlobals(k4xGlobalsId id, void* record, unsigned size)
{
    // The record is zeroed on the first claim only; repeated calls keep its contents until
    // k4xTerminateGlobals clears the bit.
    if (!(g_claimed & (1u << (id & 31)))) {
        memset(record, 0, size);
        g_claimed |= 1u << (id & 31);
    }
}
void k4xTerminateGlobals(k4xGlobalsId id)
{
    g_claimed &= ~(1u << (id & 31));
}
s32 k4xDeviceGetInt(s32 property)
{
    return property == 6 ? freeRam : 0;
}

int k4xEmulatorConfigGetInt(const char* name)
{
    auto it = emulatorConfig.find(name);
    return it == emulatorConfig.end() ? 0 : it->second;
}
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    emulatorHandlers[name] = handler;
}

// Leaves *out alone when the setting is absent, which k4xConfigGetK4XIntDefault relies on to keep
// its default. Base 0 lets the text choose the radix: "0x10" reads as 16 and "010" as 8.
k4xResult k4xConfigGetInt(const char* group, const char* name, int* out)
{
    const std::string* v = Find(group, name);
    if (v == NULL)
        return 1;
    *out = (int)strtol(v->c_str(), NULL, 0);
    return 0;
}
int k4xConfigGetK4XIntDefault(const char* name, int defaultValue)
{
    int v = defaultValue;
    k4xConfigGetInt("k4x", name, &v);
    return v;
}
int k4xConfigGetK4XBool(const char* name, bool defaultValue)
{
    return k4xConfigGetK4XIntDefault(name, defaultValue);
}
k4xResult k4xConfigGetIntDeprecated(const char* newGroup, const char* oldGroup, const char* name, int* out)
{
    return k4xConfigGetInt(newGroup, name, out) == 0 || k4xConfigGetInt(oldGroup, name, out) == 0 ? 0 : 1;
}
k4xResult k4xConfigGetStringDeprecated(const char* newGroup, const char* oldGroup, const char* name,
                                       char* out)
{
    // The new group wins when both hold the name; the old one is only a fallback.
    const std::string* v = Find(newGroup, name);
    if (v == NULL)
        v = Find(oldGroup, name);
    if (v == NULL)
        return 1;
    // The caller's buffer must hold K4X_CONFIG_VALUE_SIZE bytes; a longer value is cut to fit,
    // terminator included.
    snprintf(out, K4X_CONFIG_VALUE_SIZE, "%s", v->c_str());
    return 0;
}

// Thunks off: the function itself, called directly.
void* k4xStackSwitchMakeThunk(void* function, int, bool, bool)
{
    ++thunksMade;
    return function;
}
u64 k4xStackSwitchCallOnGameStack(void* func, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6)
{
    ++gameStackCalls;
    typedef u64 (*Fn)(void*, void*, void*, void*, void*, void*);
    return reinterpret_cast<Fn>(func)(a1, a2, a3, a4, a5, a6);
}

bool k4xMetricsIsEnabled(void)
{
    return metricsEnabled;
}
void k4xMetricsAddInt(const char* name, s32 delta)
{
    metrics[name] += delta;
}
void k4xMetricsSetInt(const char* name, s64 value)
{
    metrics[name] = value;
}
void k4xMetricsSetString(const char* name, const char* value)
{
    metricStrings[name] = value;
}
void k4xMetricsSetFrameReset(const char*, bool)
{}
void k4xMetricsRemove(const char* name)
{
    metrics.erase(name);
    metricStrings.erase(name);
}

}  // extern "C"
