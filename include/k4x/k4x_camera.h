/* The k4x camera API. */
#ifndef K4X_CAMERA_H
#define K4X_CAMERA_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CAMERA notifications: func is called as s32 func(void* systemData,
   void* userData). 0 registered, 1 failed. */
k4xResult k4xCameraRegister(s32 notification, void* func, void* userData);
k4xResult k4xCameraUnRegister(s32 notification, void* func);

#ifdef __cplusplus
}
#endif

#endif
