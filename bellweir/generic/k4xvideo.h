// The VIDEO service (globals id 18): videos played through the video
// player (k4xmedia.h) in a child window over the screen, and JPEG pictures
// drawn into the application's surface. The application's calls are in
// include/k4x/k4x_video.h.
#ifndef K4XVIDEO_H
#define K4XVIDEO_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_video.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xVideoGlobals {
    s32 effectiveVolume;  // what the player applies (0..256)
    s32 volumeScale;      // percent, [k4x] VideoVolumeScale
    s32 appVolume;        // what the application set
} k4xVideoGlobals;

extern k4xVideoGlobals g_k4xVideoGlobals;

k4xResult k4xVideoInit(void);
// Shuts the media engine down, then releases the record.
void k4xVideoTerminate(void);
// The per-yield step: the end of play of a current video.
void k4xVideoUpdate(void);
// Pause and resume without the service test (the simulated suspend).
k4xResult k4xVideoDoPause(void);
k4xResult k4xVideoDoResume(void);
// Whether the rectangle (surface pixels) shows on the surface at all.
bool k4xVideoIsVisible(s32 x, s32 y, s32 width, s32 height);
// Whether the medium's container, video and audio codecs are supported.
bool k4xVideoTypesSupported(s32 container, s32 video, s32 audio);

#ifdef __cplusplus
}
#endif

#endif
