/* The k4x config API. */
#ifndef K4X_CONFIG_H
#define K4X_CONFIG_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
