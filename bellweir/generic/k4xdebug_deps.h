// What the debug and extension modules call in services whose headers are
// not in the tree yet (device properties, guarded memory, callbacks, the drives); it goes when their header arrives.
#ifndef K4XDEBUG_DEPS_H
#define K4XDEBUG_DEPS_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Device properties. A string property lives in one shared buffer until
// the next string property is read.
s32 k4xDeviceGetInt(s32 property);
const char* k4xDeviceGetString(s32 property);

// Guarded host memory.
void* k4xMallocOSGuarded(u32 n, const char* name, bool msgOnFail, bool stackGuard);
void k4xFreeOSGuarded(void* block);

// File service drives (k4xfile.h does not compile outside the file
// service yet).
int k4xFileSetDrive(const char* prefix, const char* hostFolder);

// Callbacks.
typedef void (*k4xCallbackCompleteFn)(s32 deviceID, s32 notification, void* systemData,
                                      void* instance, s32 result, void* completeData);
int k4xCallbacksEnqueue(s32 deviceID, s32 notification, const void* systemData, unsigned size,
                        void* instance, bool oneShot, k4xCallbackCompleteFn completeFn,
                        void* completeData);

int k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, unsigned systemDataSize,
                         int* result, void* instance, bool oneShot);

#ifdef __cplusplus
}
#endif

#endif
