/* The k4x compression API. */
#ifndef K4X_COMPRESSION_H
#define K4X_COMPRESSION_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
