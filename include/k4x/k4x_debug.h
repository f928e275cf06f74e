/* The k4x debug API. */
#ifndef K4X_DEBUG_H
#define K4X_DEBUG_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
