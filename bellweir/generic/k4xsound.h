// The SOUND service: its record (globals id 12), its start and stop, its
// per-yield step and the stop and restart of the output around a suspend
// and after the application. The service owns the one mixer
// (k4xsound_mixer.h), which drives the output layer (k4xsound_output.h);
// the application's calls (include/k4x/k4x_sound.h) are in
// k4xsound_api.cpp.
#ifndef K4XSOUND_H
#define K4XSOUND_H

#include "k4x/k4x_sound.h"
#include "k4x/k4x_types.h"

#ifdef __cplusplus
class CAudioMixer;
extern "C" {
#else
typedef struct CAudioMixer CAudioMixer;
#endif

// Fills frames frames at block (pairs in stereo): the mixer's fill entry.
typedef void (*k4xSoundFillFn)(void* userData, s16* block, s32 frames);
typedef struct k4xSoundOutputCallback {
    k4xSoundFillFn fill;
    void* userData;
} k4xSoundOutputCallback;

typedef struct k4xSoundGlobals {
    k4xSoundOutputCallback outputCallback;  // handed to the output at mixer start
    s32 volumeSteps;                        // "NumVolumeSteps"
    u64 lastPausedStepMs;                   // time of the last paused step
    u8 notResponding;                       // a command push gave up
    // A command push waiting for room pumps messages; a sound setting
    // changed meanwhile restarts the service at the next step instead, so
    // that no caller goes on with a mixer deleted under it.
    u8 pushWaiting;
    u8 restartPending;
    CAudioMixer* mixer;  // NULL while the service is down
} k4xSoundGlobals;

extern k4xSoundGlobals g_k4xSoundGlobals;

// Start: the record, the restart handlers of the sound device settings,
// the volume steps, the mixer (default rate 11000, master volume
// "SoundVolumeDefault"). Returns 0: without an output device the mixer
// runs by the paused step.
k4xResult k4xSoundInit(void);
// Shuts the mixer and its output down; the record is released.
void k4xSoundTerminate(void);

// The per-yield step (device thread; also called by a command push that
// waits for room in the ring): the paused step of the output layer, then
// the service's metrics.
void k4xSoundUpdate(u64 now);
// While the output is stopped, advances the mixer by the wall-clock time
// since the last step (at least 20 ms apart, at most 100 ms at once) in
// blocks of 128 frames that are thrown away, so that samples end and their
// callbacks come in time. With no channel in use it only executes the
// posted commands.
void k4xSoundPausedStep(u64 now);

// Stops the output (a simulated suspend, the end of the application).
void k4xSoundPauseOutput(void);
// Restarts it, unless the service is down or the master volume is 0.
void k4xSoundResumeOutput(void);
// The end of the application's run, with the output stopped: every channel
// stopped and every callback of the application's cleared, at once, so
// that nothing of it runs once its library is gone (a later paused step,
// the service's terminate).
void k4xSoundEndApplication(void);

#ifdef __cplusplus
}
#endif

#endif
