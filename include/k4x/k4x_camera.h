/* The k4x camera API. The simulator has no camera: every start request
   fails. */
#ifndef K4X_CAMERA_H
#define K4X_CAMERA_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Properties 0 and 1; -1 for any other. */
s32 k4xCameraGetInt(s32 property);
/* type 0, 1 or 2. 0 started, 1 not (always 1 here). */
k4xResult k4xCameraStart(s32 type);
k4xResult k4xCameraStop(void);
/* Two notifications, 0 and 1: func is called as s32 func(void* systemData,
   void* userData). 0 registered, 1 failed. */
k4xResult k4xCameraRegister(s32 notification, void* func, void* userData);
k4xResult k4xCameraUnRegister(s32 notification, void* func);

#ifdef __cplusplus
}
#endif

#endif
