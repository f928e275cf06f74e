/* The k4x ext API. */
#ifndef K4X_EXT_H
#define K4X_EXT_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
