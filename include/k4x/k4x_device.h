/* The k4x device API. */
#ifndef K4X_DEVICE_H
#define K4X_DEVICE_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
