// The AUDIO service (globals id 6): one sound file or buffer at a time,
// sniffed, checked against the handset's codecs and played through the
// audio player (k4xmedia.h); QCP voice files go to the QCP player
// (k4xaudio_qcp.h) on sound channel 0. The application's calls are in
// include/k4x/k4x_audio.h.
#ifndef K4XAUDIO_H
#define K4XAUDIO_H

#include "k4x/k4x_audio.h"
#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xAudioGlobals {
    s32 effectiveVolume;  // what the player applies (0..256)
    s32 volumeScale;      // percent, [k4x] AudioVolumeScale
    s32 appVolume;        // what the application set
} k4xAudioGlobals;

extern k4xAudioGlobals g_k4xAudioGlobals;

k4xResult k4xAudioInit(void);
// Unloads the QCP decoder and shuts the media engine down.
void k4xAudioTerminate(void);
// The per-yield step: the end of play of a current sound, and the clean-up
// of a QCP sound that ended.
void k4xAudioUpdate(void);
// Pause and resume (also the simulated suspend).
k4xResult k4xAudioDoPause(void);
k4xResult k4xAudioDoResume(void);

// The format of a sound from its first bytes (at least 32 of them).
s32 k4xAudioDetermineFileFormat(const u8* data, u32 length);

#ifdef __cplusplus
}
#endif

#endif
