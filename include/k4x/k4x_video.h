/* The k4x video API. */
#ifndef K4X_VIDEO_H
#define K4X_VIDEO_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
