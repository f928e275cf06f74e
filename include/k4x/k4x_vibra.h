/* The k4x vibra API: vibration requests with a level and a duration. */
#ifndef K4X_VIBRA_H
#define K4X_VIBRA_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Properties of k4xVibraGetInt / k4xVibraSetInt. */
#define K4X_VIBRA_AVAILABLE 0 /* read only: the device has a vibra */
#define K4X_VIBRA_ENABLED   1 /* 0 refuses every request */
#define K4X_VIBRA_THRESHOLD 2 /* requests of a lower level are refused */

/* The property's value; -1 for an unknown property. */
s32 k4xVibraGetInt(s32 property);
k4xResult k4xVibraSetInt(s32 property, s32 value);
/* Vibrates at level for durationMs milliseconds from now. */
k4xResult k4xVibraVibrate(u8 level, u32 durationMs);
void k4xVibraStop(void);

#ifdef __cplusplus
}
#endif

#endif
