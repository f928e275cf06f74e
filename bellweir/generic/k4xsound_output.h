// The sound output layer (SND1): plays the mixer's blocks through one
// looping output buffer of 65536 frames of 16-bit PCM, which a
// time-critical thread tops up every 10 ms so that `SoundLatency` ms stay
// queued ahead of the write cursor. While the output is stopped (master
// volume 0, a simulated suspend, after the application, no device) the
// paused pump advances the mixer by wall-clock time instead.
//
// The device, its buffer and the thread are the platform half's
// (k4xsound_platform.h); the states and the fill arithmetic are here.
// Start, shutdown, pause and resume run on the device thread; the fill on
// the output thread, which pause, resume and shutdown stop (and wait for)
// before they touch the buffer.
#ifndef K4XSOUND_OUTPUT_H
#define K4XSOUND_OUTPUT_H

#include "k4x/k4x_types.h"
#include "k4xsound.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_SOUND_BUFFER_FRAMES 65536u
// The most frames kept queued: the buffer less room for the write
// cursor's lead and one fill, so that a fill never reaches the region
// being played.
#define K4X_SOUND_MAX_LATENCY_FRAMES (65536 - 4096)

// Installs the callback (none for NULL) and opens the device (stereo or
// mono) and starts the output thread. False when already open, when stereo
// is asked while `SoundStereo` is off, or when the device cannot be opened;
// true without opening anything while `SoundEnabled` is off.
bool SND1_Start(const k4xSoundOutputCallback* callback, bool stereo);
// Stops the thread and releases the buffer and the device; the callback
// is removed.
void SND1_Shutdown(void);
// Stops the thread, stops the buffer and fills it with silence.
void SND1_PauseOutput(void);
// When open: restarts the buffer from silence with the counters at 0 and
// runs the thread.
void SND1_ResumeOutput(void);
// While stopped with a callback installed: the sound service's paused step.
void SND1_PausedPump(u64 now);
s32 SND1_GetOutputRate(void);

// What the layer is doing, for the sound service and the tests.
typedef struct k4xSoundOutputStatus {
    bool open;
    bool stopped;
    bool callbackInstalled;
    s32 channels;
    s32 rate;
    s32 latency;        // frames
    u32 framesWritten;  // running frame count the buffer is filled up to
    u32 position;       // write cursor in frames, wraps counted, at the last fill
    s32 wrapCount;
} k4xSoundOutputStatus;
void SND1_GetStatus(k4xSoundOutputStatus* out);

// One top-up of the buffer (the output thread's step every 10 ms).
void SND1_Fill(void);

#ifdef __cplusplus
}
#endif

#endif
