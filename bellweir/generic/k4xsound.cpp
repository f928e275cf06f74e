// The SOUND service's record and the step that advances the mixer by
// wall-clock time while the output is stopped.
#include "k4xsound.h"

#include "k4xdevice_lifecycle.h"
#include "k4xsound_mixer.h"
#include "k4xsound_output.h"

k4xSoundGlobals g_k4xSoundGlobals;

namespace {

const u32 PAUSED_STEP_MIN_MS = 20;
const u32 PAUSED_STEP_MAX_MS = 100;
// 512 bytes: 128 stereo frames.
const s32 PAUSED_STEP_FRAMES = 128;

}  // namespace

extern "C" {

void k4xSoundUpdate(u64 now)
{
    SND1_PausedPump(now);
}

void k4xSoundPausedStep(u64 now)
{
    k4xSoundGlobals& g = g_k4xSoundGlobals;
    CAudioMixer* mixer = g.mixer;
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND) || mixer == nullptr)
        return;
    u32 elapsed = (u32)now - (u32)g.lastPausedStepMs;
    if (elapsed < PAUSED_STEP_MIN_MS)
        return;
    if (mixer->GetInUseMask() == 0) {
        // Nothing plays: a play posted meanwhile starts at the next step.
        mixer->ExecuteCommands();
        return;
    }
    g.lastPausedStepMs = now;
    if (elapsed > PAUSED_STEP_MAX_MS)
        elapsed = PAUSED_STEP_MAX_MS;
    s32 frames = (s32)((u64)elapsed * (u64)mixer->OutputRate() / 1000);
    s16 block[PAUSED_STEP_FRAMES * 2];
    while (frames > 0) {
        s32 n = frames < PAUSED_STEP_FRAMES ? frames : PAUSED_STEP_FRAMES;
        mixer->Fill(block, n);
        frames -= n;
    }
}

}  // extern "C"
