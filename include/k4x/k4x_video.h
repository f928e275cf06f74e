/* The k4x video API. */
#ifndef K4X_VIDEO_H
#define K4X_VIDEO_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* VIDEO notifications: func is called as s32 func(void* systemData,
   void* userData). 0 registered, 1 failed. */
k4xResult k4xVideoRegister(s32 notification, void* func, void* userData);
k4xResult k4xVideoUnRegister(s32 notification, void* func);

#ifdef __cplusplus
}
#endif

#endif
