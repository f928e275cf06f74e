/* The k4x accelerometer API: readings in thousandths of g in the
   handset's axes (lying flat, screen up: 0, 0, -1000). */
#ifndef K4X_ACCELEROMETER_H
#define K4X_ACCELEROMETER_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Properties of k4xAccelerometerGetInt. */
#define K4X_ACCELEROMETER_AVAILABLE 0

/* K4X_ACCELEROMETER_AVAILABLE: whether the handset has one; any other
   property: error PARAM, -1. */
s32 k4xAccelerometerGetInt(s32 property);
/* The reading while started, 0 while not. */
s32 k4xAccelerometerGetX(void);
s32 k4xAccelerometerGetY(void);
s32 k4xAccelerometerGetZ(void);
/* Starts the readings at (0, 0, -1000); 0, or 1 when the service is off. */
s32 k4xAccelerometerStart(void);
void k4xAccelerometerStop(void);

#ifdef __cplusplus
}
#endif

#endif
