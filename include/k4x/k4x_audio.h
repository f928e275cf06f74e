/* The k4x audio API: one compressed sound file or buffer at a time (MP3,
   AAC, AMR, WAV, MIDI, QCP) with repeats, volume, position, pause and a
   stop notification. */
#ifndef K4X_AUDIO_H
#define K4X_AUDIO_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_AUDIO_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

/* Sound formats: what the sniffer finds and k4xAudioIsCodecSupported
   takes. */
typedef enum k4xAudioFormat {
    K4X_AUDIO_FORMAT_UNKNOWN = 0,
    K4X_AUDIO_FORMAT_MIDI = 1,
    K4X_AUDIO_FORMAT_MP3 = 2,
    K4X_AUDIO_FORMAT_AAC = 3,
    K4X_AUDIO_FORMAT_AACPLUS = 4,
    K4X_AUDIO_FORMAT_QCP = 5,
    K4X_AUDIO_FORMAT_PCM = 6, /* WAV */
    K4X_AUDIO_FORMAT_SPF = 7,
    K4X_AUDIO_FORMAT_AMR = 8
} k4xAudioFormat;

/* Properties of k4xAudioGetInt / k4xAudioSetInt. */
typedef enum k4xAudioProperty {
    K4X_AUDIO_VOLUME = 0,         /* 0..256; set: clamped */
    K4X_AUDIO_STATUS = 1,         /* 1 playing, 2 paused, 3 failed, 0 otherwise (get only) */
    K4X_AUDIO_POSITION = 2,       /* ms into the sound (get only) */
    K4X_AUDIO_VOLUME_DEFAULT = 3, /* get only */
    K4X_AUDIO_CHANNEL = 4,        /* 0; set: only 0 */
    K4X_AUDIO_NUM_CHANNELS = 5,   /* 1 (get only) */
    K4X_AUDIO_AVAILABLE = 6,      /* get only; answered also while the service is down */
    K4X_AUDIO_RESERVED = 7        /* 0 (get only) */
} k4xAudioProperty;

/* Notification of k4xAudioRegister: a playing or paused sound ended,
   failed or was stopped. */
#define K4X_AUDIO_NOTIFY_STOPPED 2

/* Plays the file (repeats times; 0 forever). 0 playing, 1 failed. */
k4xResult k4xAudioPlay(const char* path, u32 repeats);
/* The same from length bytes at data (at least 32). */
k4xResult k4xAudioPlayFromBuffer(void* data, u32 length, u32 repeats);
void k4xAudioStop(void);
k4xResult k4xAudioPause(void);
k4xResult k4xAudioResume(void);
/* 1 while a sound plays (not paused). */
s32 k4xAudioIsPlaying(void);
/* 1 when the simulated handset plays the format (k4xAudioFormat). */
s32 k4xAudioIsCodecSupported(s32 format);
/* The property's value; -1 for an unknown property. */
s32 k4xAudioGetInt(s32 property);
k4xResult k4xAudioSetInt(s32 property, s32 value);

/* AUDIO notifications: func is called as s32 func(void* systemData,
   void* userData). 0 registered, 1 failed. */
k4xResult k4xAudioRegister(s32 notification, void* func, void* userData);
k4xResult k4xAudioUnRegister(s32 notification, void* func);

#ifdef __cplusplus
}
#endif

#endif
