/* The k4x sound API: 24 mixer channels of 16-bit signed PCM from the
   application's memory or its callbacks, with a master volume and per
   channel volume, rate and pause; and the sound-recording extension. */
#ifndef K4X_SOUND_H
#define K4X_SOUND_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_SOUND_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

/* A channel callback: data points at the record of its notification
   (below); what the result means depends on the notification. Generate
   and end-of-sample callbacks run on the sound output thread while the
   output runs, and on the application's thread while it is stopped; from
   the output thread only k4xSoundGetInt, k4xSoundChannelGetInt and
   k4xTimerGetMs may be called. */
typedef s32 (*k4xSoundChannelCallbackFn)(void* data, void* userData);

/* Generate audio (mono and stereo): the callback writes up to framesWanted
   frames at target and returns how many it wrote. */
typedef struct k4xSoundChannelGenerateData {
    s32 channel;
    s16* target;
    s32 framesWanted;
    s32 mix;            /* non-zero: add into target with 16-bit clipping; 0: overwrite */
    const s16* current; /* the channel's current sample */
    s32 samplesLeft;    /* samples from current to the end of the sample */
    s32 reserved;       /* not filled */
    u8 endOfSample;     /* 0 on entry; set 1 to end the sample */
    u8 stereo;          /* 1: target holds left/right pairs */
} k4xSoundChannelGenerateData;

/* End of sample: a non-zero result plays on (from newData when the
   callback sets it and newCount, else from the loop point), 0 stops. */
typedef struct k4xSoundChannelEndOfSampleData {
    s32 channel;
    s32 repeatsRemaining; /* after this pass; -1 for a sample that repeats forever */
    const s16* newData;   /* NULL on entry */
    s32 newCount;         /* samples of newData, 0 on entry */
} k4xSoundChannelEndOfSampleData;

/* Stop: the channel stopped; the result is ignored. */
typedef struct k4xSoundChannelStopData {
    s32 channel;
    s32 zero[3];
} k4xSoundChannelStopData;

/* Properties of k4xSoundGetInt / k4xSoundSetInt. */
typedef enum k4xSoundProperty {
    K4X_SOUND_VOLUME = 0,        /* master volume 0..256; set: clamped */
    K4X_SOUND_OUTPUT_FREQ = 1,   /* output rate (Hz) */
    K4X_SOUND_DEFAULT_FREQ = 2,  /* rate (Hz) of channels not set otherwise; set: at most 262144 */
    K4X_SOUND_NUM_CHANNELS = 3,  /* 24 */
    K4X_SOUND_USED_CHANNELS = 4, /* bit n: channel n plays; every bit from the channel count up set */
    K4X_SOUND_AVAILABLE = 5,
    K4X_SOUND_VOLUME_DEFAULT = 6,
    K4X_SOUND_STEREO_ENABLED = 7
} k4xSoundProperty;

/* Properties of k4xSoundChannelGetInt / k4xSoundChannelSetInt. */
typedef enum k4xSoundChannelProperty {
    K4X_CHANNEL_PITCH = 0,   /* rate x 65536 / default rate */
    K4X_CHANNEL_RATE = 1,    /* Hz, 0..262144 */
    K4X_CHANNEL_USERVAR = 2, /* the application's own value */
    K4X_CHANNEL_VOLUME = 3,  /* 0..256 */
    K4X_CHANNEL_STATUS = 4,  /* 1 while playing (get only) */
    K4X_CHANNEL_PAUSED = 5   /* get only */
} k4xSoundChannelProperty;

/* Notifications of k4xSoundChannelRegister; the callback's data is the
   record below. A stereo generate callback needs a mono one registered
   first. */
typedef enum k4xSoundChannelCallback {
    K4X_SOUND_CHANNEL_END_OF_SAMPLE = 0,  /* k4xSoundChannelEndOfSampleData */
    K4X_SOUND_CHANNEL_GENERATE = 1,       /* k4xSoundChannelGenerateData, mono */
    K4X_SOUND_CHANNEL_STOP = 2,           /* k4xSoundChannelStopData */
    K4X_SOUND_CHANNEL_GENERATE_STEREO = 3 /* k4xSoundChannelGenerateData, stereo */
} k4xSoundChannelCallback;

/* -1 for an unknown property, and while the sound device is down (0 for
   K4X_SOUND_NUM_CHANNELS and K4X_SOUND_AVAILABLE then). */
s32 k4xSoundGetInt(s32 property);
k4xResult k4xSoundSetInt(s32 property, s32 value);
/* The lowest channel not playing, or -1. */
s32 k4xSoundGetFreeChannel(void);
void k4xSoundStopAllChannels(void);
void k4xSoundPauseAllChannels(void);
void k4xSoundResumeAllChannels(void);
/* Plays count samples from samples (which must stay until the channel
   stops) repeat times (0 for ever), each repeat from sample loopFrom. */
k4xResult k4xSoundChannelPlay(s32 channel, const s16* samples, u32 count, s32 repeat, s32 loopFrom);
k4xResult k4xSoundChannelStop(s32 channel);
k4xResult k4xSoundChannelPause(s32 channel);
k4xResult k4xSoundChannelResume(s32 channel);
s32 k4xSoundChannelGetInt(s32 channel, s32 property);
k4xResult k4xSoundChannelSetInt(s32 channel, s32 property, s32 value);
k4xResult k4xSoundChannelRegister(s32 channel, s32 notification, k4xSoundChannelCallbackFn callback,
                                  void* userData);
/* channel -1: every callback of every channel but the stereo generate
   ones; notification -1: the end-of-sample, generate and stop callbacks. */
k4xResult k4xSoundChannelUnRegister(s32 channel, s32 notification);

/* The sound-recording extension: k4xExtGet(K4X_EXT_SOUND_RECORD, &table,
   sizeof table). It records 16-bit mono from the host's default input and
   hands each block to the callback on a capture thread of its own (from
   which only k4xSoundGetInt, k4xSoundChannelGetInt and k4xTimerGetMs may
   be called). Its errors: the table's getError and getErrorString. */
#define K4X_EXT_SOUND_RECORD "SoundRecord"

/* Properties of the table's getInt / setInt; none can be set while
   recording (K4X_SOUND_RECORD_ERR_STATE). */
#define K4X_SOUND_RECORD_RECORDING 0 /* 1 while recording (get only) */
#define K4X_SOUND_RECORD_VOLUME    1 /* 256 as recorded */
#define K4X_SOUND_RECORD_STEREO    2 /* kept; the recording is always mono */
#define K4X_SOUND_RECORD_FREQUENCY 3 /* Hz, 44100 at first */
#define K4X_SOUND_RECORD_AVAILABLE 4 /* 1 (get only) */

#define K4X_SOUND_RECORD_ERR_NONE    0
#define K4X_SOUND_RECORD_ERR_PARAM   1
#define K4X_SOUND_RECORD_ERR_UNAVAIL 5
#define K4X_SOUND_RECORD_ERR_DEVICE  6
#define K4X_SOUND_RECORD_ERR_STATE   14

/* One recorded block: count samples, valid during the callback. */
typedef struct k4xSoundRecordBlock {
    const s16* samples;
    u32 count;
    u32 reserved; /* 0 */
} k4xSoundRecordBlock;

typedef void (*k4xSoundRecordCallbackFn)(const k4xSoundRecordBlock* block, void* userData);

typedef struct k4xExtSoundRecordTable {
    const char* (*getErrorString)(void);
    s32 (*getError)(void); /* then cleared */
    s32 (*getInt)(s32 property);
    k4xResult (*setInt)(s32 property, s32 value);
    k4xResult (*start)(k4xSoundRecordCallbackFn callback, void* userData);
    k4xResult (*stop)(void);
} k4xExtSoundRecordTable;

#ifdef __cplusplus
}
#endif

#endif
