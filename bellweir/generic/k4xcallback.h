// The CALLBACKS service: the application's registered functions per device
// and notification, dispatched at once on the device thread or queued from
// any thread (with a copy of the event data) for the next yield. Every call
// into the application runs on its stack (k4xStackSwitchCallOnGameStack).
#ifndef K4XCALLBACK_H
#define K4XCALLBACK_H

#include "k4x/k4x_audio.h"
#include "k4x/k4x_camera.h"
#include "k4x/k4x_types.h"
#include "k4x/k4x_video.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// func(systemData, userData), or func(instance, systemData, userData) for
// a registration with an instance.
typedef s32 (*k4xCallback)(void* systemData, void* userData);
typedef s32 (*k4xInstanceCallback)(void* instance, void* systemData, void* userData);
// Called (on the runtime's stack) after a queued event was dispatched.
typedef void (*k4xCallbackCompleteFn)(u32 deviceID, s32 notification, void* systemData, void* instance,
                                      s32 result, void* completeData);

typedef struct k4xCallbackEntry {
    s32 deviceID;  // k4xDeviceId, or an extension's name hash
    s32 notification;
    void* func;
    void* instance;  // NULL: matches any instance
    void* userData;
    struct k4xCallbackEntry* next;  // same bucket
} k4xCallbackEntry;

#define K4X_QUEUED_CALLBACK_ONESHOT 2

typedef struct k4xQueuedCallback {
    s32 deviceID;
    s32 notification;
    void* systemData;  // the copy behind the record, or the sender's pointer
    u32 systemDataSize;
    void* instance;
    k4xCallbackCompleteFn completeFn;
    void* completeData;
    u32 flags;
    struct k4xQueuedCallback* next;
} k4xQueuedCallback;

#define K4X_CALLBACK_BUCKETS 128

// Globals id 3.
typedef struct k4xCallbacksGlobals {
    k4xQueuedCallback* queue;
    k4xCallbackEntry* buckets[K4X_CALLBACK_BUCKETS];
    void* reserved;
    void* lock;  // guards the queue and the registry's links
    // Taken from the queue (or allocated for a dispatch to more than ten
    // functions) and not yet done with: a callback that ends the
    // application never returns, and terminate frees what it left.
    k4xQueuedCallback* inFlight;
    void* workBlocks;
} k4xCallbacksGlobals;

extern k4xCallbacksGlobals g_k4xCallbacksGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xCallbacksResetGlobals(void);

k4xResult k4xCallbacksInit(void);
void k4xCallbacksTerminate(void);

u32 k4xCallbacksHash(s32 deviceID, s32 notification);

// 0 registered, 1 error (recorded on deviceID).
k4xResult k4xCallbacksRegister(s32 deviceID, s32 numNotifications, s32 notification, void* func,
                               void* userData, bool requireUnique);
k4xResult k4xCallbacksRegisterInstance(s32 deviceID, s32 numNotifications, s32 notification, void* func,
                                       void* userData, bool requireUnique, void* instance);
// 0 removed, 1 error or service off. notification -1 removes all of the
// device (and instance).
k4xResult k4xCallbacksUnRegister(s32 deviceID, s32 numNotifications, s32 notification, void* func,
                                 void* instance);
// deviceID -1: every device; instance NULL: any.
void k4xCallbacksUnRegisterAll(s32 deviceID, void* instance);
void k4xCallbacksRemoveAll(void);
bool k4xCallbacksIsRegistered(s32 deviceID, s32 notification, void* instance);

// Calls every matching function now (device thread). 0 when at least one
// was called; *result (when given) gets the last return value.
k4xResult k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, u32 systemDataSize,
                               s32* result, void* instance, bool oneShot);
// Queues the event for the next yield, from any thread: a copy of size
// bytes of systemData (size 0 passes the pointer). 0 queued or nothing
// registered; 1 service off, no application running or no memory.
k4xResult k4xCallbacksEnqueue(s32 deviceID, s32 notification, const void* systemData, u32 size,
                              void* instance, bool oneShot, k4xCallbackCompleteFn completeFn,
                              void* completeData);
// Dispatches the queued events in order (device thread).
void k4xCallbacksProcessQueue(void);

// The application's Register/UnRegister slots.
k4xResult k4xAudioRegister(s32 notification, void* func, void* userData);
k4xResult k4xAudioUnRegister(s32 notification, void* func);
k4xResult k4xDebugRegister(s32 notification, void* func, void* userData);
k4xResult k4xDebugUnRegister(s32 notification, void* func);
k4xResult k4xCameraRegister(s32 notification, void* func, void* userData);
k4xResult k4xCameraUnRegister(s32 notification, void* func);
k4xResult k4xDeviceRegister(s32 notification, void* func, void* userData);
k4xResult k4xDeviceUnRegister(s32 notification, void* func);
k4xResult k4xKeyboardRegister(s32 notification, void* func, void* userData);
k4xResult k4xKeyboardUnRegister(s32 notification, void* func);
k4xResult k4xVideoRegister(s32 notification, void* func, void* userData);
k4xResult k4xVideoUnRegister(s32 notification, void* func);
// The socket service's (runtime-internal).
k4xResult k4xSocketRegister(s32 notification, void* func, void* userData);
k4xResult k4xSocketUnRegister(s32 notification, void* func);
k4xResult k4xSocketSetCallback(void* socket, s32 notification, void* func, void* userData);

#ifdef __cplusplus
}
#endif

#endif
