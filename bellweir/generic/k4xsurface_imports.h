// What the surface service calls in the other services: trace and assert,
// errors, lifecycle, memory, configuration, callbacks and the clock.
#ifndef K4XSURFACE_IMPORTS_H
#define K4XSURFACE_IMPORTS_H

#include <stddef.h>

#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

bool QzTraceChannelOn(const char* channel, bool defaultOn);
void QzTraceSetChannel(const char* channel);
void QzTracePrintf(const char* fmt, ...);
bool QzAssertChannelOn(const char* channel);
void QzAssertSetSolution(const char* fmt, ...);
void QzAssertSetId(unsigned id);
void QzAssertSetMessage(const char* fmt, ...);
int  QzAssertFailure(const char* expression, const char* file, int line, bool allowIgnore);
int  k4xDebugIsDebuggerPresent(void);
void k4xDeviceExitLoader(int code);

void k4xErrorSetDetail(const char* fmt, ...);
int  k4xErrorSet(k4xDeviceId id, s32 code, s32 priority);
void k4xInternalCallBegin(void);
void k4xInternalCallEnd(void);

void k4xInitGlobals(s32 id, void* record, unsigned size);
void k4xTerminateGlobals(s32 id);

void* k4xMallocOSGuarded(u32 n, const char* name, bool msgOnFail, bool stackGuard);
void  k4xFreeOSGuarded(void* block);
s32   k4xMemoryProtect(void* address, s32 size, s32 mode);

int k4xConfigGetK4XBool(const char* name, bool defaultValue);
int k4xEmulatorConfigGetInt(const char* name);
int k4xEmulatorPrefGetInt(const char* name);

s32 k4xCallbacksRegister(s32 deviceID, s32 numNotifications, s32 notification,
                         void* func, void* userData, bool requireUnique);
s32 k4xCallbacksUnRegister(s32 deviceID, s32 numNotifications, s32 notification,
                           void* func, void* instance);
s32 k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData,
                         u32 systemDataSize, int* result, void* instance, bool oneShot);

u64 k4xTimerGetMsInternal(void);

#ifdef __cplusplus
}
#endif

// One trace line on a channel that is on by default.
#define K4X_SURFACE_TRACE(channel, defaultOn, ...)        \
    do {                                                  \
        if (QzTraceChannelOn(channel, defaultOn)) {       \
            QzTraceSetChannel(channel);                   \
            QzTracePrintf(__VA_ARGS__);                   \
        }                                                 \
    } while (0)

// Report a failed check: `expression` is the text the report names.
// A stop request breaks into an attached debugger or ends the loader; an
// ignore request silences this site for the rest of the process.
#define K4X_SURFACE_ASSERT(cond, channel, expression, ...)                \
    do {                                                                  \
        static bool ignored_;                                             \
        if (!(cond) && !ignored_ && QzAssertChannelOn(channel)) {         \
            QzAssertSetSolution(NULL);                                    \
            QzAssertSetId(0);                                             \
            QzAssertSetMessage(__VA_ARGS__);                              \
            int r_ = QzAssertFailure(expression, __FILE__, __LINE__, true); \
            if (r_ == 1) {                                                \
                if (k4xDebugIsDebuggerPresent())                          \
                    __builtin_trap();                                     \
                else                                                      \
                    k4xDeviceExitLoader(1);                               \
            } else if (r_ == 2) {                                         \
                ignored_ = true;                                          \
            }                                                             \
            QzAssertSetId(0);                                             \
        }                                                                 \
    } while (0)

#endif
