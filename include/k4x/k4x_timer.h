/* The k4x timer API: one monotonic millisecond clock, the wall-clock time
   and up to 32 one-shot timers whose callbacks run during a yield. */
#ifndef K4X_TIMER_H
#define K4X_TIMER_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A timer's callback: systemData is NULL; the result is not used. */
typedef s32 (*k4xTimerCallback)(void* systemData, void* userData);

#define K4X_TIMER_MAX_TIMERS 32

/* Milliseconds since the clock's origin (the first start of the timer
   service in this run); any thread may call them. */
u64 k4xTimerGetMs(void);
u64 k4xTimerGetUST(void);
/* Milliseconds since 1970-01-01 00:00 UTC. */
s64 k4xTimerGetUTC(void);
/* The simulated device's offset from UTC in milliseconds. */
s64 k4xTimerGetLocaltimeOffset(void);
/* Property 0 reads 1; others record PARAM and return -1. */
s32 k4xTimerGetInt(s32 property);
/* Fires callback(NULL, userData) once, ms from now, at a yield. Setting the
   same callback and userData again replaces the timer. 0 set, 1 failed. */
k4xResult k4xTimerSetTimer(u32 ms, k4xTimerCallback callback, void* userData);
/* 0 cancelled, 1 failed (NOT_FOUND when no such timer). */
k4xResult k4xTimerCancelTimer(k4xTimerCallback callback, void* userData);

#ifdef __cplusplus
}
#endif

#endif
