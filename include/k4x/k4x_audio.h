/* The k4x audio API. */
#ifndef K4X_AUDIO_H
#define K4X_AUDIO_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
