/* The k4x memory API. */
#ifndef K4X_MEMORY_H
#define K4X_MEMORY_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
