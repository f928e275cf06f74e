// The CAMERA service: the camera API's answers on a device without a
// camera. Every start request fails; there are no frames.
#ifndef K4XCAMERA_H
#define K4XCAMERA_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_camera.h"

#ifdef __cplusplus
extern "C" {
#endif

// Globals id 8: the service keeps no state beyond being up.
typedef struct k4xCameraGlobals {
    s32 reserved;
} k4xCameraGlobals;

k4xResult k4xCameraInit(void);
void k4xCameraTerminate(void);

#ifdef __cplusplus
}
#endif

#endif
