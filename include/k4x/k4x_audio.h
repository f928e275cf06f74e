/* The k4x audio API. */
#ifndef K4X_AUDIO_H
#define K4X_AUDIO_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* AUDIO notifications: func is called as s32 func(void* systemData,
   void* userData). 0 registered, 1 failed. */
k4xResult k4xAudioRegister(s32 notification, void* func, void* userData);
k4xResult k4xAudioUnRegister(s32 notification, void* func);

#ifdef __cplusplus
}
#endif

#endif
