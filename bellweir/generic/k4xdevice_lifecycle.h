// The device services lifecycle: which services are up, the fixed orders in
// which k4xDeviceInit starts and k4xDeviceTerminate stops them, the gate
// every API function asks first, and the per-service globals records.
//
// A service's API function starts with its own bit:
//     if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_FILE)) return 1;
// Its init function claims its record (zeroed once per claim):
//     k4xInitGlobals(K4X_GLOBALS_FILE, &g_k4xFileGlobals, sizeof g_k4xFileGlobals);
// and its terminate function releases it: k4xTerminateGlobals(K4X_GLOBALS_FILE).
// Its reset entry, k4xFileResetGlobals, zeroes and releases it for test fixtures:
//     void k4xFileResetGlobals(void) { k4xResetGlobals(K4X_GLOBALS_FILE, ...); }
// Each service's init and terminate functions are entered in the service
// table of k4xdevice_lifecycle.cpp.
#ifndef K4XDEVICE_LIFECYCLE_H
#define K4XDEVICE_LIFECYCLE_H

#include <string.h>

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif
#include "k4xerror.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------- services

typedef u32 k4xDeviceInitFlags;

#define K4X_DEVICE_INIT_VIDEO         0x00000001u
#define K4X_DEVICE_INIT_SOUND         0x00000002u
#define K4X_DEVICE_INIT_AUDIO         0x00000004u
#define K4X_DEVICE_INIT_POINTER       0x00000010u
#define K4X_DEVICE_INIT_KEYBOARD      0x00000020u
#define K4X_DEVICE_INIT_SURFACE       0x00000040u
#define K4X_DEVICE_INIT_VIBRA         0x00000080u
#define K4X_DEVICE_INIT_TIMER         0x00000100u
#define K4X_DEVICE_INIT_STORAGE       0x00000200u
#define K4X_DEVICE_INIT_DEBUG         0x00002000u
#define K4X_DEVICE_INIT_FILE          0x00004000u
#define K4X_DEVICE_INIT_CONFIG        0x00010000u
#define K4X_DEVICE_INIT_MEMORY        0x00020000u
#define K4X_DEVICE_INIT_SOCKET        0x00040000u
#define K4X_DEVICE_INIT_GL            0x00080000u
#define K4X_DEVICE_INIT_ERROR         0x00100000u
#define K4X_DEVICE_INIT_COMPRESSION   0x00200000u
#define K4X_DEVICE_INIT_CAMERA        0x00800000u
#define K4X_DEVICE_INIT_CALLBACKS     0x01000000u
#define K4X_DEVICE_INIT_FIBRE         0x02000000u
#define K4X_DEVICE_INIT_CRYPTO        0x04000000u
#define K4X_DEVICE_INIT_EXT           0x08000000u
#define K4X_DEVICE_INIT_PLATFORM      0x10000000u
#define K4X_DEVICE_INIT_ACCELEROMETER 0x20000000u
#define K4X_DEVICE_INIT_ALL           0xFFFFFFFFu

// Starts the wanted services that are not up yet, in the fixed order.
// 0 when every core service of them is up (disabled and failed optional
// ones stay off), 1 when a core service failed (the later ones are left).
int k4xDeviceInit(k4xDeviceInitFlags services);
// Stops the given services that are up, in the fixed order;
// K4X_DEVICE_INIT_ALL (-1) stops all and releases the device globals.
void k4xDeviceTerminate(k4xDeviceInitFlags services);
// True when at least one of the given services is up.
bool k4xDeviceIsInitialised(unsigned services);

// One service of the lifecycle. init returns 0 on success; a service with
// no init function yet is skipped (traced, never marked as up).
typedef k4xResult (*k4xDeviceServiceInitFn)(void);
typedef void (*k4xDeviceServiceTerminateFn)(void);
typedef struct k4xDeviceService {
    k4xDeviceInitFlags bit;
    const char* name;        // "FILE", as traced
    const char* disableKey;  // [k4x] setting that keeps it off
    bool core;               // failure stops k4xDeviceInit
    k4xDeviceServiceInitFn init;
    k4xDeviceServiceTerminateFn terminate;
} k4xDeviceService;

// The table entry of one service bit, or null.
k4xDeviceService* k4xDeviceFindService(k4xDeviceInitFlags bit);

// Runs when the device service itself (PLATFORM) starts: the loader
// installs its device-settings handler here. Returns the previous one.
typedef void (*k4xDevicePlatformInitFn)(void);
k4xDevicePlatformInitFn k4xDeviceSetPlatformInit(k4xDevicePlatformInitFn init);

// The clock of the last full-yield time (ms); the timer service installs
// k4xTimerGetMsInternal. Until then a monotonic host clock.
typedef u64 (*k4xDeviceClockFn)(void);
k4xDeviceClockFn k4xDeviceSetClock(k4xDeviceClockFn clock);

// ---------------------------------------------------------------- globals

typedef enum k4xGlobalsId {
    K4X_GLOBALS_LOADER = 1,
    K4X_GLOBALS_MEMORY = 2,
    K4X_GLOBALS_CALLBACKS = 3,
    K4X_GLOBALS_DEVICE = 4,
    K4X_GLOBALS_KEYBOARD = 5,
    K4X_GLOBALS_AUDIO = 6,
    K4X_GLOBALS_CAMERA = 8,
    K4X_GLOBALS_SURFACE = 9,
    K4X_GLOBALS_GL = 10,
    K4X_GLOBALS_VIBRA = 11,
    K4X_GLOBALS_SOUND = 12,
    K4X_GLOBALS_FILE = 13,
    K4X_GLOBALS_CONFIG = 14,
    K4X_GLOBALS_DEBUG = 15,
    K4X_GLOBALS_SOCKET = 17,
    K4X_GLOBALS_VIDEO = 18,
    K4X_GLOBALS_TIMER = 20,
    K4X_GLOBALS_COMPRESSION = 21,
    K4X_GLOBALS_FIBRE = 23,
    K4X_GLOBALS_CRYPTO = 24,
    K4X_GLOBALS_EXT = 25,
    K4X_GLOBALS_POINTER = 26,
    K4X_GLOBALS_ACCELEROMETER = 27
} k4xGlobalsId;

// Zeroes size bytes of the record when the id is not claimed, and claims it.
void k4xInitGlobals(k4xGlobalsId id, void* record, unsigned size);
// Releases the id: the next claim zeroes the record again.
void k4xTerminateGlobals(k4xGlobalsId id);
// Releases every id (end of the loader run).
void k4xTerminateAllGlobals(void);
// Zeroes the record and releases the id: the body of each service's reset
// entry (k4x<Service>ResetGlobals).
static inline void k4xResetGlobals(k4xGlobalsId id, void* record, unsigned size)
{
    memset(record, 0, size);
    k4xTerminateGlobals(id);
}

// ---------------------------------------------------------------- device globals

typedef enum k4xDeviceState {
    K4X_DEVICE_STATE_PAUSED = 3,
    K4X_DEVICE_STATE_QUITTING = 4,
    K4X_DEVICE_STATE_RUNNING = 5
} k4xDeviceState;

#define K4X_DEVICE_STRING_SIZE 64

// The device service's record (globals id 4).
typedef struct k4xDeviceGlobals {
    u64 lastFullYieldMs;    // end of the last full yield
    u64 lastTimersYieldMs;  // last timers-only yield

    // Errors.
    s32 enableErrors;       // errors are recorded while > 0
    s32 internalCallDepth;  // k4xInternalCallBegin nesting
    s32 errorTrace;         // "ErrorTrace": trace priorities >= 3 - this

    u8 exitCode;      // this application's
    u8 prevExitCode;  // the previous application's
    u8 signal;
    u8 prevSignal;

    k4xEntryPoint entryPoint;  // the application's

    k4xErrorInfo errors[K4X_ERROR_DEVICE_COUNT];
    char errorDetail[K4X_ERROR_TEXT_SIZE];

    k4xDeviceInitFlags initialised;

    void* currentApiFunction;  // implementation address of the call in progress
    s32 callDepth;             // depth of traced calls

    u8 pauseRequest;
    u8 quitRequest;
    u8 handleCPUExceptions;
    s32 deviceState;  // k4xDeviceState

    u8 apiTrace;         // "K4X_API" tracing
    u8 traceEnterLeave;  // its re-entry guard
    u8 wake;
    u8 yieldUntilEventDepth;
    u8 appRunning;

    s32 overrideArch;  // -1 none
    s32 overrideVFP;   // -1 none

    u8 appVersionMajor;
    u8 appVersionMinor;
    s32 appArch;
    s32 appVFP;

    char stringBuffer[K4X_DEVICE_STRING_SIZE];  // string properties

    // Splash.
    void (*splashProgress)(int progress);
    u8 splashDrawPending;
    u8 splashNoWait;
    u64 splashStartMs;
    s32 splashMinDuration;

    u32 keyboardWords[2];

    s32 apiThreadCount;
    u8 lockTrace;
    void* apiLock[6];  // the global API lock (a host critical section)
    u32 mainThreadId;
    u8 offThreadWarned;

    u8 restartRequest;
    u8 uiOnly;
    u8 suspendRequest;
    u8 resumeRequest;
} k4xDeviceGlobals;

extern k4xDeviceGlobals g_k4xDeviceGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xDeviceResetGlobals(void);

#ifdef __cplusplus
}
#endif

#endif
