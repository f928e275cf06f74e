/* The k4x sound API. */
#ifndef K4X_SOUND_H
#define K4X_SOUND_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
