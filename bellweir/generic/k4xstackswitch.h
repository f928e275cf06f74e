// API entry thunks, the entry hook and stack switching between the
// application's fibre stack and the runtime's own stack.
//
// Every API call of the application can pass through a thunk that names
// the API function in progress, traces entry and exit, warns about calls
// from other threads and, with StackSwitch on, runs the call on the
// runtime's stack. Calls from the runtime into the application go through
// k4xStackSwitchCallOnGameStack, which runs them on the application's stack.
#ifndef K4XSTACKSWITCH_H
#define K4XSTACKSWITCH_H

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xStackSwitchThreadGlobals {
    u8 inLoaderStack;   // the device thread runs on the runtime's stack
    void* loaderStack;  // the runtime stack pointer to switch to
} k4xStackSwitchThreadGlobals;

// Lives inside g_k4xFibreGlobals (k4xfibre.h).
typedef struct k4xStackSwitchGlobals {
    u8* thunkArea;    // "Dynamic Funcs": 1024 thunks of 24 bytes
    u8 stackSwitch;   // "StackSwitch"
    u8 errorStrings;  // "ErrorStrings"
    void* gameStack;  // the application's stack at a switched call
    k4xStackSwitchThreadGlobals threadLocalGlobals;
    void* apiLock;  // the global API lock (k4xOSCreateLock_platform)
} k4xStackSwitchGlobals;

// Reads the settings, makes the thunk area and the global API lock, and
// records the device thread. Terminate frees both.
void k4xStackSwitchInit(void);
void k4xStackSwitchTerminate(void);

bool k4xStackSwitchIsEnabled(void);
bool k4xStackSwitchThunksEnabled(void);

// A callable pointer that runs function through the entry hook: the
// function itself while thunks are off; the same thunk for the same
// function; null (after the message) when the 1024 thunks are used up.
// argWords and flag10 are not used.
void* k4xStackSwitchMakeThunk(void* function, int argWords, bool flag10, bool noLock);
// Stores the thunk area and zeroes it.
void k4xStackSwitchSetThunkArea(void* area);

// Every call from the runtime into application code: func(a1..a6) on the
// application's stack (directly while stack switching is off or no
// application stack is known). Returns func's 64-bit result.
u64 k4xStackSwitchCallOnGameStack(void* func, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);

// Marks the calling (non-device) thread's stack: API calls made on it are
// never switched, at any depth.
void k4xStackSwitchMarkThreadStack(void* stackPosition);

// 0 switch, 1 no switch (stack switching off), 2 no switch (a marked or
// other thread's stack).
int k4xStackSwitchGetMode(void);

void* k4xStackSwitchGetLoaderStack(void);
// The runtime stack to switch to, or null (call directly) when none is set.
void* k4xStackSwitchLoaderStackIfSet(void);
void k4xStackSwitchSetLoaderStack(void* sp);
void* k4xStackSwitchGetGameStack(void);
void k4xStackSwitchSetGameStack(void* sp);
void k4xStackSwitchEnterLoader(void);
void k4xStackSwitchLeaveLoader(void);
void k4xStackSwitchEnterGame(void);
void k4xStackSwitchLeaveGame(void);

// The entry hook around every thunked call and every callback.
void k4xEntryApiEnter(bool lock, void* function);
void k4xEntryApiLeave(bool lock, void* function);
void k4xEntryCallbackEnter(void);
// What the entry stub calls: k4xEntryApiEnter, then the mode.
int k4xStackSwitchThunkEnter(bool lock, void* function);
void k4xEntryCallbackLeave(void);

// The global API lock (taken only while the API-thread count is above 0).
void k4xDeviceLockGlobalMutex(void);
void k4xDeviceUnlockGlobalMutex(bool force);

#ifdef __cplusplus
}
#endif

#endif
