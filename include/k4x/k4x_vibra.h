/* The k4x vibra API. */
#ifndef K4X_VIBRA_H
#define K4X_VIBRA_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
