/* The k4x sound API: 24 mixer channels of 16-bit signed PCM. */
#ifndef K4X_SOUND_H
#define K4X_SOUND_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A channel callback: data points at the record of its notification
   (below); what the result means depends on the notification. Generate
   and end-of-sample callbacks run on the sound output thread while the
   output runs, and on the application's thread while it is stopped. */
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

#ifdef __cplusplus
}
#endif

#endif
