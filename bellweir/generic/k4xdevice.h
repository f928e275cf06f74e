// The DEVICE service inside the runtime: properties, pause and quit,
// volume keys, CPU exceptions and the crash log, the yield and the message
// pump with the simulated suspend and the restart. Its state lives in
// g_k4xDeviceGlobals (k4xdevice_lifecycle.h).
#ifndef K4XDEVICE_H
#define K4XDEVICE_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_device.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------- service

// Start of the device service (PLATFORM, the first k4xDeviceInit of a
// run): device state running, the "DeviceMainsPower" handler, the loader
// exit of the assert core. Installed with k4xDeviceSetPlatformInit.
void k4xDevicePlatformInit(void);
// [k4x] settings read once per set-up of the paths.
void k4xDeviceReadSettings(void);
// Ends the process with code (C library exit); traced on DEVICE.
void k4xDeviceExitLoader(int code);

// ---------------------------------------------------------------- properties

// The architecture of the applications this runtime runs, its own: X86 on
// i386, AMD64 on x86-64. Also the device's architecture unless a setting
// says otherwise.
#if defined(__x86_64__) || defined(_M_X64)
#define K4X_ARCH_HOST K4X_ARCH_AMD64
#else
#define K4X_ARCH_HOST K4X_ARCH_X86
#endif

// Architecture names by number 0..13; "" for any other number.
const char* k4xDeviceGetArchName(s32 arch);
// Number of the "DeviceClass" text, 0 for an unknown or empty one.
s32 k4xDeviceClassFromName(const char* name);
// Language number of an ll_CC locale text, 0 when unknown.
s32 k4xDeviceLanguageFromLocale(const char* locale);
// Quarter turns between the device's natural orientation and the screen.
s32 k4xDeviceGetDisplayRotation(void);
bool k4xDeviceAppVersionAtLeast(u8 major, u8 minor);

// ---------------------------------------------------------------- state

#define K4X_DEVICE_CHANGE_PAUSE   0
#define K4X_DEVICE_CHANGE_UNPAUSE 1
#define K4X_DEVICE_CHANGE_QUIT    2
// Pause, unpause or quit, then the DEVICE notification of that number,
// dispatched at once; returns the dispatch result.
s32 k4xDeviceChangeState(int kind, void* data);
// The simulated volume keys (keyboard service).
void k4xDeviceHandleVolumeKey(bool up);
// The volume step a key press moves the three volumes by (256 / steps).
s32 k4xDeviceVolumeStep(s32 numVolumeSteps);

// ---------------------------------------------------------------- faults

#define K4X_DEVICE_EXCEPTION_OTHER       0
#define K4X_DEVICE_EXCEPTION_MEMORY      1
#define K4X_DEVICE_EXCEPTION_FLOAT       2
#define K4X_DEVICE_EXCEPTION_INSTRUCTION 3
// Signal of a fault of another kind (an integer division by zero, ...):
// never 0, so that the next application does not take it for a clean end.
#define K4X_DEVICE_SIGNAL_OTHER       6
#define K4X_DEVICE_CRASH_MESSAGE_SIZE 2048

// Reports a CPU exception: trace, debugger output, crash log, box; then
// ends the application (or the loader). Returns only when the runtime does
// not handle the exception.
void k4xDeviceHandleException(int kind, void* instruction, void* dataAddress, const char* backtrace);
// The report of k4xDeviceHandleException (at most size - 1 characters);
// stores the signal as this application's.
void k4xDeviceFormatException(char* out, unsigned size, int kind, void* instruction, void* dataAddress,
                              const char* backtrace);
// Writes the crash log "crashlog-<ms>.txt" through the file service;
// 0 written, 1 it could not be opened.
int k4xDeviceWriteCrashLog(const char* message);

// ---------------------------------------------------------------- yield

// Dispatches this thread's window messages: waits up to min(ms, 50) ms
// for them (0: only those queued), then runs a requested suspend, a
// pending restart and the remote-control poll.
void k4xDevicePumpMessages(unsigned ms);
// The per-yield updates of the services, in their order.
void k4xDeviceYieldUpdate(u64 now);
void k4xDeviceNotifyEvent(void);
void k4xDeviceRequestRestart(void);
void k4xDeviceCheckRestart(void);
void k4xDeviceSimulateSuspend(void);
void k4xDeviceDrawSuspendScreen(void);

// ---------------------------------------------------------------- platform half
// (k4xdevice_platform.cpp)

// Waits for messages with a thread timer of ms (1..50) and dispatches
// them until that timer fires, the queue ends or the wake flag is set.
void k4xDevicePumpWait_platform(unsigned ms);
// Dispatches the queued messages without waiting.
void k4xDevicePumpPeek_platform(void);
// Waits for one message and dispatches it (the suspend loop); false when
// the thread's queue ended (WM_QUIT or an error).
bool k4xDevicePumpOne_platform(void);
// Posts WM_USER to the main window, which wakes a waiting pump.
void k4xDevicePostWake_platform(void);
// The user-default locale as "ll_CC" (ISO 639 and ISO 3166 names).
void k4xDeviceGetHostLocale_platform(char* out, unsigned size);

// ---------------------------------------------------------------- other owners
// Main window (presentation) and the window settings saved per yield.
int k4xSurfaceRenderOutput_platform(int display, bool useDirtyRect);
void k4xSurfacePresent_platform(void);
void k4xSurfaceSaveWindowSettings_platform(void);

#ifdef __cplusplus
}
#endif

#endif
