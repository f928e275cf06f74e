/* The "Compass" extension: the handset's field vector and heading. */
#ifndef K4X_COMPASS_H
#define K4X_COMPASS_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xCompassReading {
    s32 x, y, z; /* the field in the handset's axes, thousandths */
    s32 heading; /* degrees 0..359; -1: no reading yet */
} k4xCompassReading;

/* The extension's functions in their table order:
       k4xCompassFunctions compass;
       if (k4xExtGet("Compass", &compass, sizeof compass) == 0) ... */
typedef struct k4xCompassFunctions {
    /* 0 started (heading -1 until a reading arrives); 1 without a compass. */
    s32 (*start)(void);
    void (*stop)(void);
    /* The heading while started, 0 while not. */
    s32 (*getDegrees)(void);
    /* 0 and *out filled; 1 when not started, without a heading or out NULL. */
    s32 (*getReading)(k4xCompassReading* out);
} k4xCompassFunctions;

#ifdef __cplusplus
}
#endif

#endif
