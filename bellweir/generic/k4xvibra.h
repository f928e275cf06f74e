// The VIBRA service: vibration requests with a level and a duration,
// simulated by shaking the main window while one lasts.
#ifndef K4XVIBRA_H
#define K4XVIBRA_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_vibra.h"

#ifdef __cplusplus
extern "C" {
#endif

// Globals id 11.
typedef struct k4xVibraGlobals {
    s32 enabled;    // property 1, 1 after start
    u32 threshold;  // property 2, 0 after start
    s32 available;  // the device setting VibraEnabled
    u64 endTime;    // of the current vibration (k4xTimerGetMsInternal)
} k4xVibraGlobals;

extern k4xVibraGlobals g_k4xVibraGlobals;

k4xResult k4xVibraInit(void);
void k4xVibraTerminate(void);
// The per-yield shake step: while a vibration lasts, one 30 ms step of
// the 24-step pattern per 30 ms passed, at most four caught up.
void k4xVibraUpdate(void);

#ifdef __cplusplus
}
#endif

#endif
