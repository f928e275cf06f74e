/* The k4x camera API. */
#ifndef K4X_CAMERA_H
#define K4X_CAMERA_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
