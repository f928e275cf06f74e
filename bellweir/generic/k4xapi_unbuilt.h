// The API functions of services that are not part of this build, as
// k4xapi_unbuilt.cpp defines them: each answers as its service does when it
// is not running. Their results are typed as the services' own would be.
#ifndef K4XAPI_UNBUILT_H
#define K4XAPI_UNBUILT_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

s32 k4xAudioGetInt(void);
s32 k4xAudioIsCodecSupported(void);
s32 k4xAudioIsPlaying(void);
s32 k4xAudioPause(void);
s32 k4xAudioPlay(void);
s32 k4xAudioPlayFromBuffer(void);
s32 k4xAudioResume(void);
s32 k4xAudioSetInt(void);
void k4xAudioStop(void);
// The per-yield socket update.

#ifdef __cplusplus
}
#endif

#endif
