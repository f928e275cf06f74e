#include "core_fakes.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdebug_deps.h"
#include "k4xdebug.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "qztrace.h"

k4xDeviceGlobals g_k4xDeviceGlobals;

namespace fakes {

std::vector<ErrorCall> errors;
std::vector<std::string> traces;
std::vector<std::string> errorBoxes;
std::map<std::string, int> config;
std::map<std::string, std::string> drives;
std::vector<s32> enqueued;
int internalDepth;
void* (*extLookup)(u32);
unsigned initialisedServices;
std::vector<std::string> debuggerOutput;
int exitCode = -1;
bool debugCallbackRegistered;
int debugCallbackAnswer;
std::vector<std::string> debugCallbackTexts;
int dialogsShown;
int dialogAnswer;
const char* stamp = "16/12/26 09:40:00.123 ";

namespace {
std::string g_detail;
const char* g_channel;
unsigned g_claimed;
QzTraceLineFn g_sink;
QzExitLoaderFn g_exit;
char g_report[QZ_ASSERT_REPORT_SIZE];
std::map<const char*, bool> g_switched;
}  // namespace

void ResetCore()
{
    errors.clear();
    traces.clear();
    errorBoxes.clear();
    config.clear();
    drives.clear();
    enqueued.clear();
    internalDepth = 0;
    initialisedServices = 0;
    debuggerOutput.clear();
    exitCode = -1;
    debugCallbackRegistered = false;
    debugCallbackAnswer = 0;
    debugCallbackTexts.clear();
    dialogsShown = 0;
    dialogAnswer = 0;
    g_sink = NULL;
    g_switched.clear();
    g_detail.clear();
    memset(&g_k4xDeviceGlobals, 0, sizeof g_k4xDeviceGlobals);
}

void* ThunkOf(void* function)
{
    return (char*)function + 1;
}

std::string Format(const char* fmt, va_list ap)
{
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

}  // namespace fakes

extern "C" {

void k4xErrorSetDetail(const char* fmt, ...)
{
    fakes::g_detail.clear();
    if (fmt == NULL)
        return;
    va_list ap;
    va_start(ap, fmt);
    fakes::g_detail = fakes::Format(fmt, ap);
    va_end(ap);
}

int k4xErrorSet(u32 id, k4xErrorCode code, k4xErrorPriority priority)
{
    fakes::errors.push_back({id, code, priority, fakes::g_detail});
    return 0;
}

k4xErrorExtLookupFn k4xErrorSetExtLookup(k4xErrorExtLookupFn lookup)
{
    fakes::extLookup = (void* (*)(u32))lookup;
    return NULL;
}

s32 k4xInternalCallDepth(void)
{
    return fakes::internalDepth;
}

void k4xInitGlobals(k4xGlobalsId id, void* record, unsigned size)
{
    if (!(fakes::g_claimed & (1u << (id & 31)))) {
        memset(record, 0, size);
        fakes::g_claimed |= 1u << (id & 31);
    }
}

void k4xTerminateGlobals(k4xGlobalsId id)
{
    fakes::g_claimed &= ~(1u << (id & 31));
}

bool QzTraceChannelOn(const char*, bool)
{
    return true;
}

void QzTraceSetChannel(const char* channel)
{
    fakes::g_channel = channel;
}

void QzTracePrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = fakes::Format(fmt, ap);
    va_end(ap);
    std::string channel = fakes::g_channel ? std::string(fakes::g_channel) + ": " : "";
    fakes::traces.push_back(channel + text);
    fakes::g_channel = NULL;
    if (fakes::g_sink != NULL)
        fakes::g_sink((fakes::stamp + channel + text).c_str());
}

QzTraceLineFn QzTraceSetLineSink(QzTraceLineFn sink)
{
    QzTraceLineFn old = fakes::g_sink;
    fakes::g_sink = sink;
    return old;
}

void QzTraceSetBoxes(QzBoxFn, QzBoxFn) {}

QzExitLoaderFn QzAssertSetExitLoader(QzExitLoaderFn exitLoader)
{
    QzExitLoaderFn old = fakes::g_exit;
    fakes::g_exit = exitLoader;
    return old;
}

void QzTraceStateInit(void) {}
void QzTraceStateTerminate(void) {}

bool QzTraceChannelSwitch(const char* channel, bool on)
{
    auto it = fakes::g_switched.find(channel);
    bool was = it == fakes::g_switched.end() ? true : it->second;
    fakes::g_switched[channel] = on;
    return was;
}

char* QzAssertReportBuffer(void)
{
    return fakes::g_report;
}

bool k4xDeviceIsInitialised(unsigned services)
{
    return (fakes::initialisedServices & services) != 0;
}

int k4xConfigGetK4XBool(const char* name, bool defaultValue)
{
    return k4xConfigGetK4XIntDefault(name, defaultValue);
}

int k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, unsigned, int* result,
                         void*, bool)
{
    if (deviceID != 7 || !fakes::debugCallbackRegistered)
        return 1;
    const k4xDebugNotifyInfo* info = (const k4xDebugNotifyInfo*)systemData;
    fakes::debugCallbackTexts.push_back(std::to_string(notification) + ":" + info->text + ":" +
                                        std::to_string(info->length));
    *result = fakes::debugCallbackAnswer;
    return 0;
}

void k4xDebugOutputToDebugger_platform(const char* text)
{
    fakes::debuggerOutput.push_back(text);
}

bool k4xDebugIsDebuggerPresent_platform(void)
{
    return false;
}

s32 k4xDebugShowDialog_platform(void)
{
    fakes::dialogsShown++;
    return fakes::dialogAnswer;
}

int QzErrorShow(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fakes::errorBoxes.push_back(fakes::Format(fmt, ap));
    va_end(ap);
    return 0;
}

int k4xConfigGetK4XIntDefault(const char* name, int defaultValue)
{
    auto it = fakes::config.find(name);
    return it != fakes::config.end() ? it->second : defaultValue;
}

void* k4xStackSwitchMakeThunk(void* function, int, bool, bool)
{
    return fakes::ThunkOf(function);
}

void* k4xMallocOSGuarded(u32 size, const char*, bool, bool)
{
    return calloc(1, size);
}

void k4xFreeOSGuarded(void* block)
{
    free(block);
}

int k4xCallbacksEnqueue(s32 deviceID, s32, const void*, unsigned, void*, bool,
                        k4xCallbackCompleteFn, void*)
{
    fakes::enqueued.push_back(deviceID);
    return 0;
}

int k4xFileSetDrive(const char* prefix, const char* hostFolder)
{
    fakes::drives[prefix] = hostFolder != NULL ? hostFolder : "";
    return 0;
}

}  // extern "C"
