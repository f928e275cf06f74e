/* The GetError and GetErrorString pair of every device. */
#ifndef K4X_ERRORS_H
#define K4X_ERRORS_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
