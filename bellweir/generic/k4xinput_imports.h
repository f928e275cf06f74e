// What the keyboard and pointer services call in the callbacks service:
// its header where it is in, the declarations its owner gives otherwise.
#ifndef K4XINPUT_IMPORTS_H
#define K4XINPUT_IMPORTS_H

#include <k4x/k4x_types.h>

#if __has_include("k4xcallback.h")
#include "k4xcallback.h"
#else
#ifdef __cplusplus
extern "C" {
#endif
typedef void (*k4xCallbackCompleteFn)(u32 deviceID, s32 notification, void* systemData, void* data);
k4xResult k4xCallbacksEnqueue(s32 deviceID, s32 notification, const void* systemData, u32 size,
                              void* instance, bool oneShot, k4xCallbackCompleteFn completeFn,
                              void* completeData);
k4xResult k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData,
                               u32 systemDataSize, s32* result, void* instance, bool oneShot);
#ifdef __cplusplus
}
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif
// The device's display rotation in quarter turns (device service).
s32 k4xDeviceGetDisplayRotation(void);
#ifdef __cplusplus
}
#endif

#endif
