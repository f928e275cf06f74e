/* The k4x gl API. */
#ifndef K4X_GL_H
#define K4X_GL_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
