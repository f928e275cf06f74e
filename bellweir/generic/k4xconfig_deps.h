// What the configuration service uses of other services: trace and assert,
// errors, the lifecycle, the loader heap, metrics, device properties, the
// surface's size quantiser and files. Kept in one place so that each
// owner's header replaces its block here as it lands.
#ifndef K4XCONFIG_DEPS_H
#define K4XCONFIG_DEPS_H

#include <stdarg.h>

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xFile k4xFile;

// Trace and assert core.
bool QzTraceChannelOn(const char* channel, bool defaultOn);
void QzTraceSetChannel(const char* channel);
void QzTracePrintf(const char* fmt, ...);
bool QzAssertChannelOn(const char* channel);
void QzAssertSetSolution(const char* fmt, ...);
void QzAssertSetId(unsigned id);
void QzAssertSetMessage(const char* fmt, ...);
typedef void (*QzAssertMessageHook)(char* messageEnd);
QzAssertMessageHook QzAssertSetMessageHook(QzAssertMessageHook hook);
int QzAssertFailure(const char* expression, const char* file, int line, bool allowIgnore);
int QzErrorShow(const char* fmt, ...);

// Errors.
void k4xErrorSetDetail(const char* fmt, ...);
s32 k4xErrorSet(u32 device, s32 code, s32 priority);
void k4xInternalCallBegin(void);
void k4xInternalCallEnd(void);
void k4xErrorDisable(void);
void k4xErrorEnable(void);

// Lifecycle and device.
#define K4X_DEVICE_INIT_CONFIG 0x10000u
bool k4xDeviceIsInitialised(unsigned services);
void k4xInitGlobals(u32 id, void* record, unsigned size);
void k4xTerminateGlobals(u32 id);
s32 k4xDeviceGetInt(s32 property);
const char* k4xDeviceGetString(s32 property);
void k4xDeviceExitLoader(s32 exitCode);
bool k4xDebugIsDebuggerPresent(void);

// Loader heap.
void* k4xMallocLoader(s32 size);
void k4xFreeLoader(void* p);

// Metrics.
void k4xMetricsRemove(const char* name);
void k4xMetricsSetInt(const char* name, s64 value);
void k4xMetricsSetString(const char* name, const char* value);

// Surface.
s32 k4xSurfaceQuantiseSize(s32 size);

// Files.
s32 k4xFileGetChar(k4xFile* file);
s32 k4xFileEOF(k4xFile* file);
k4xFile* k4xFileOpen(const char* path, const char* mode);
s32 k4xFileClose(k4xFile* file);

#ifdef __cplusplus
}
#endif

#endif
