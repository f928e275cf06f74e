// What the debug, metrics, extension and splash modules call in services
// whose headers are not in the tree yet. Each declaration goes when the
// owning service's header arrives.
#ifndef K4XDEBUG_DEPS_H
#define K4XDEBUG_DEPS_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Stack switching: an entry thunk around a function.
void* k4xStackSwitchMakeThunk(void* function, int argWords, bool flag10, bool noLock);

// Guarded host memory.
void* k4xMallocOSGuarded(u32 size, const char* name, bool messageOnFailure, bool stackGuard);
void k4xFreeOSGuarded(void* block);

// Callbacks.
typedef void (*k4xCallbackCompleteFn)(s32 deviceID, s32 notification, void* systemData,
                                      void* instance, s32 result, void* completeData);
int k4xCallbacksEnqueue(s32 deviceID, s32 notification, const void* systemData, unsigned size,
                        void* instance, bool oneShot, k4xCallbackCompleteFn completeFn,
                        void* completeData);

int k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, unsigned systemDataSize,
                         int* result, void* instance, bool oneShot);

// File service drives.
int k4xFileSetDrive(const char* prefix, const char* hostFolder);

// Preferences.
int k4xEmulatorPrefGetInt(const char* name);
void k4xEmulatorPrefSetHandler(const char* name, void (*handler)(const char* name));

#ifdef __cplusplus
}
#endif

#endif
