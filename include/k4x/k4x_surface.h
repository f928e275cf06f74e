/* The k4x surface API. */
#ifndef K4X_SURFACE_H
#define K4X_SURFACE_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
