/* The k4x gl API. */
#ifndef K4X_GL_H
#define K4X_GL_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every EGL and GL slot of a runtime without GL: reports the missing
   function and answers 0. */
int k4xGLUnavailable(void);

#ifdef __cplusplus
}
#endif

#endif
