/* The k4x pointer API. */
#ifndef K4X_POINTER_H
#define K4X_POINTER_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
