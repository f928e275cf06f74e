// The TIMER service: the runtime's monotonic clock, wall-clock time, the
// application's one-shot timers, and the thin operating-system wrappers
// for locks, thread identity and thread-local storage.
#ifndef K4XTIMER_H
#define K4XTIMER_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_timer.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xTimer {
    u64 expiry;  // clock ms
    k4xTimerCallback callback;
    void* userData;
} k4xTimer;

// Globals id 20.
typedef struct k4xTimerGlobals {
    k4xTimer timers[K4X_TIMER_MAX_TIMERS];  // sorted by expiry, earliest first
    u8 count;
    u64 lastGetTime;  // last raw clock read on the device thread
} k4xTimerGlobals;

extern k4xTimerGlobals g_k4xTimerGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xTimerResetGlobals(void);

k4xResult k4xTimerInit(void);
void k4xTimerTerminate(void);

// Milliseconds since the clock origin, which is fixed at the first TIMER
// init of the process run.
u64 k4xTimerGetMsInternal(void);
// The clock origin in raw milliseconds (0 before the first init).
u64 k4xTimerGetClockOrigin(void);
// The host's offset from UTC in milliseconds (daylight time included).
s64 k4xTimerGetOSLocaltimeOffset(void);

// ms until the earliest timer (0 when due), -1 when none.
int k4xTimerGetMsToNext(u64 now);
// Fires the timers due at now, earliest first, on the application's stack.
void k4xTimerProcess(u64 now);

// Operating-system wrappers.
void* k4xOSCreateLock_platform(void);
int k4xOSDeleteLock_platform(void* lock);
int k4xOSLock_platform(void* lock);
int k4xOSUnlock_platform(void* lock);
bool k4xOSThreadIdEqual_platform(u32 a, u32 b);
void k4xOSTlsFree_platform(u32 index);
void k4xOSTlsSet_platform(u32 index, void* value);
void* k4xOSTlsGet_platform(u32 index);

// Platform half (k4xtimer_platform.cpp).
u64 k4xTimerGetRawMs_platform(void);  // high-resolution counter in ms
s64 k4xTimerGetOSLocaltimeOffset_platform(void);

#ifdef __cplusplus
}
#endif

#endif
