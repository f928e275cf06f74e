/*
 * Answers C calls for errors, tracing, settings, memory and drives, and keeps what they were given
 * in the containers of namespace fakes, where a test reads it. Two pairs of calls share hidden
 * state: k4xErrorSetDetail leaves a text that k4xErrorSet copies into its record, and
 * QzTraceSetChannel leaves a name that the next QzTracePrintf uses up. Settings go the other way:
 * a test fills config and the getter looks the name up.
 */
#include "core_fakes.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdebug_deps.h"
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

namespace {
std::string g_detail;
const char* g_channel;
unsigned g_claimed;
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
    g_detail.clear();
    memset(&g_k4xDeviceGlobals, 0, sizeof g_k4xDeviceGlobals);
}

void* ThunkOf(void* function)
{
    // The shifted address is only for comparing; a test can tell it from the plain function, but
    // must not call it.
    return (char*)function + 1;
}

std::string Format(const char* fmt, va_list ap)
{
    char buf[1024];
    // vsnprintf cuts the text at 1023 characters and still ends it with a null.
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

}  // namespace fakes

extern "C" {

void k4xErrorSetDetail(const char* fmt, ...)
{
    // Cleared before the null check, so a null format just drops the old detail.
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
    // The record is zeroed on the first claim of an id only. Id 3 uses mask 8; while that bit is
    // set, further calls keep the record's contents, until k4xTerminateGlobals clears it.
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
    // Channel FILE and text "opened" give "FILE: opened"; without a channel the line starts with
    // ": ".
    fakes::traces.push_back(std::string(fakes::g_channel ? fakes::g_channel : "") + ": " + text);
    fakes::g_channel = NULL;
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
    // A null folder is stored as an empty text, so the prefix still shows up in the map.
    fakes::drives[prefix] = hostFolder != NULL ? hostFolder : "";
    return 0;
}

}  // extern "C"
