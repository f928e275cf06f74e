// What the API table needs of the GL device: whether GL is present, and
// the function every GL slot calls when it is not.
#ifndef K4XGL_DEVICE_H
#define K4XGL_DEVICE_H

#include "k4x/k4x_gl.h"

#ifdef __cplusplus
extern "C" {
#endif

bool k4xGLIsPresent(void);
// API slot: reports the missing GL function; 0.
int k4xGLUnavailable(void);

#ifdef __cplusplus
}
#endif

#endif
