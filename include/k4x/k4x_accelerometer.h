/* The k4x accelerometer API. */
#ifndef K4X_ACCELEROMETER_H
#define K4X_ACCELEROMETER_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
