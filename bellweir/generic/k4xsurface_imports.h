// What the surface service calls in the other services. Trace, assert,
// errors and the lifecycle come from their own headers; the rest is
// declared here until those services' headers are in.
#ifndef K4XSURFACE_IMPORTS_H
#define K4XSURFACE_IMPORTS_H

#include <stddef.h>

#include <k4x/k4x_types.h>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "qztrace.h"

#ifdef __cplusplus
extern "C" {
#endif

void* k4xMallocOSGuarded(u32 n, const char* name, bool msgOnFail, bool stackGuard);
void  k4xFreeOSGuarded(void* block);
s32   k4xMemoryProtect(void* address, s32 size, s32 mode);

int k4xConfigGetK4XBool(const char* name, bool defaultValue);
typedef void (*k4xEmulatorSettingHandler)(const char* settingName);
int         k4xEmulatorConfigGetInt(const char* name);
const char* k4xEmulatorConfigGetString(const char* name);
void        k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler);
int         k4xEmulatorPrefGetInt(const char* name);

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

#endif
