/* The k4x video API: one video (MPEG-4 or 3GPP container) played in a
   rectangle of the screen, or a JPEG picture drawn there. */
#ifndef K4X_VIDEO_H
#define K4X_VIDEO_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_VIDEO_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

/* Media types: what the sniffer finds and k4xVideoIsCodecSupported takes. */
typedef enum k4xVideoType {
    K4X_VIDEO_TYPE_MPEG4 = 1,       /* MPEG-4 container */
    K4X_VIDEO_TYPE_3GPP = 2,        /* 3GPP container */
    K4X_VIDEO_TYPE_JPEG = 3,        /* JPEG picture */
    K4X_VIDEO_TYPE_H263 = 4,        /* H.263 video */
    K4X_VIDEO_TYPE_H264_3GPP = 5,   /* H.264 video in a 3GPP container */
    K4X_VIDEO_TYPE_AMR = 6,         /* AMR audio */
    K4X_VIDEO_TYPE_AAC_3GPP = 7,    /* AAC audio in a 3GPP container */
    K4X_VIDEO_TYPE_MPEG4_VIDEO = 8, /* MPEG-4 video */
    K4X_VIDEO_TYPE_H264_MPEG4 = 9,  /* H.264 video in an MPEG-4 container */
    K4X_VIDEO_TYPE_AAC_MPEG4 = 10,  /* AAC audio in an MPEG-4 container */
    K4X_VIDEO_TYPE_SWF = 11
} k4xVideoType;

/* Properties of k4xVideoGetInt / k4xVideoSetInt. */
typedef enum k4xVideoProperty {
    K4X_VIDEO_VOLUME = 0,         /* 0..256; set: clamped */
    K4X_VIDEO_STATUS = 1,         /* 1 playing, 2 paused, 3 failed, 0 otherwise (get only) */
    K4X_VIDEO_POSITION = 2,       /* ms into the video (get only) */
    K4X_VIDEO_VOLUME_DEFAULT = 3, /* get only */
    K4X_VIDEO_AVAILABLE = 5       /* get only; answered also while the service is down */
} k4xVideoProperty;

/* Notifications of k4xVideoRegister: sent while the application calls the
   video API or yields. */
typedef enum k4xVideoNotification {
    K4X_VIDEO_NOTIFY_STARTED = 0, /* a video started playing */
    K4X_VIDEO_NOTIFY_STOPPED = 2  /* a video ended, failed, was stopped or lies off screen */
} k4xVideoNotification;

/* Plays the file (repeats times; 0 forever) in the rectangle, in the
   application surface's pixels; a JPEG file is drawn into the surface at
   once. 0 playing (or drawn, or off screen), 1 failed. */
k4xResult k4xVideoPlay(const char* path, u32 repeats, s32 x, s32 y, s32 width, s32 height);
/* The same from length bytes at data, which must stay valid while the
   video plays. */
k4xResult k4xVideoPlayFromBuffer(void* data, u32 length, u32 repeats, s32 x, s32 y, s32 width, s32 height);
void k4xVideoStop(void);
k4xResult k4xVideoPause(void);
k4xResult k4xVideoResume(void);
/* 1 while a video plays (not paused). */
s32 k4xVideoIsPlaying(void);
/* 1 when the simulated handset plays the medium type (k4xVideoType). */
s32 k4xVideoIsCodecSupported(s32 type);
/* The property's value; -1 for an unknown property. */
s32 k4xVideoGetInt(s32 property);
k4xResult k4xVideoSetInt(s32 property, s32 value);

/* VIDEO notifications: func is called as s32 func(void* systemData,
   void* userData). 0 registered, 1 failed. */
k4xResult k4xVideoRegister(s32 notification, void* func, void* userData);
k4xResult k4xVideoUnRegister(s32 notification, void* func);

#ifdef __cplusplus
}
#endif

#endif
