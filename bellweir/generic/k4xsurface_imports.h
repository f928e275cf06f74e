// What the surface service calls in the other services: their own headers
// where they are in, declarations of the rest (guarded memory, callbacks,
// the clock) until theirs are.
#ifndef K4XSURFACE_IMPORTS_H
#define K4XSURFACE_IMPORTS_H

#include <stddef.h>

#include <k4x/k4x_types.h>

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "qztrace.h"

#ifdef __cplusplus
extern "C" {
#endif

void* k4xMallocOSGuarded(u32 n, const char* name, bool msgOnFail, bool stackGuard);
void  k4xFreeOSGuarded(void* block);
s32   k4xMemoryProtect(void* address, s32 size, s32 mode);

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
