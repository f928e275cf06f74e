// The SOUND service's start and stop, its restart when a sound device
// setting changes, and its per-yield step: the paused step that advances
// the mixer by wall-clock time while the output is stopped, and the
// metrics.
#include "k4xsound.h"

#include <stdio.h>

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmetrics.h"
#include "k4xsound_mixer.h"
#include "k4xsound_output.h"
#include "qztrace.h"

// Runs the life of the one mixer kept in this record. k4xSoundInit creates it from the settings
// and registers Restart, which tears the service down and builds it again when one of them
// changes. k4xSoundUpdate is the periodic step: a postponed restart first, then the output layer's
// paused pump, then the metrics. The mixer pointer is null while the service is down, so code that
// can run at such a time tests it first.
k4xSoundGlobals g_k4xSoundGlobals;

namespace {

const u32 PAUSED_STEP_MIN_MS = 20;
const u32 PAUSED_STEP_MAX_MS = 100;
// 512 bytes: 128 stereo frames.
const s32 PAUSED_STEP_FRAMES = 128;
const s32 DEFAULT_RATE = 11000;
const int DEFAULT_VOLUME_STEPS = 8;

// The device settings the mixer and its output are made from.
const char* const kRestartSettings[] = {"SoundEnabled", "SoundSampleRate", "SoundLatency", "SoundStereo"};

// A changed sound device setting rebuilds the service; only the default
// rate and the master volume survive.
void Restart(const char*)
{
    // Between applications the service is down: the next start reads the
    // setting anyway.
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND) || g_k4xSoundGlobals.mixer == nullptr)
        return;
    // A push that waits for room still holds the mixer further up the call stack. The restart is
    // left to k4xSoundUpdate, which runs it once pushWaiting is clear.
    if (g_k4xSoundGlobals.pushWaiting) {
        g_k4xSoundGlobals.restartPending = 1;
        return;
    }
    k4xInternalCallBegin();
    // Both values are read before the terminate, since k4xSoundInit sets them back to 11000 Hz and
    // to "SoundVolumeDefault".
    const s32 rate = k4xSoundGetInt(K4X_SOUND_DEFAULT_FREQ);
    const s32 volume = k4xSoundGetInt(K4X_SOUND_VOLUME);
    k4xSoundTerminate();
    k4xSoundInit();
    k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, rate);
    k4xSoundSetInt(K4X_SOUND_VOLUME, volume);
    k4xInternalCallEnd();
}

struct MetricProperty {
    s32 property;
    const char* name;
};

const MetricProperty kSoundMetrics[] = {
    {K4X_SOUND_VOLUME, "K4X_SOUND_VOLUME"},
    {K4X_SOUND_OUTPUT_FREQ, "K4X_SOUND_OUTPUT_FREQ"},
    {K4X_SOUND_DEFAULT_FREQ, "K4X_SOUND_DEFAULT_FREQ"},
    {K4X_SOUND_NUM_CHANNELS, "K4X_SOUND_NUM_CHANNELS"},
    {K4X_SOUND_AVAILABLE, "K4X_SOUND_AVAILABLE"},
    {K4X_SOUND_VOLUME_DEFAULT, "K4X_SOUND_VOLUME_DEFAULT"},
};

const MetricProperty kChannelMetrics[] = {
    {K4X_CHANNEL_PITCH, "K4X_CHANNEL_PITCH"},     {K4X_CHANNEL_RATE, "K4X_CHANNEL_RATE"},
    {K4X_CHANNEL_USERVAR, "K4X_CHANNEL_USERVAR"}, {K4X_CHANNEL_VOLUME, "K4X_CHANNEL_VOLUME"},
    {K4X_CHANNEL_STATUS, "K4X_CHANNEL_STATUS"},   {K4X_CHANNEL_PAUSED, "K4X_CHANNEL_PAUSED"},
};

void PublishMetrics()
{
    // Without the store nothing would be kept: spare the work.
    if (!k4xMetricsIsEnabled())
        return;
    k4xInternalCallBegin();
    char name[96];
    for (const MetricProperty& p : kSoundMetrics) {
        snprintf(name, sizeof name, "Quorvex System/Sound/%s", p.name);
        k4xMetricsSetInt(name, k4xSoundGetInt(p.property));
    }
    char used[16];
    // A mask with one bit a channel, so it is published as eight hex digits and not as a number
    // that may be negative. The ten characters and the terminator fit in 16.
    snprintf(used, sizeof used, "0x%08x", (u32)k4xSoundGetInt(K4X_SOUND_USED_CHANNELS));
    k4xMetricsSetString("Quorvex System/Sound/K4X_SOUND_USED_CHANNELS", used);
    for (s32 channel = 0; channel < K4X_SOUND_CHANNEL_COUNT; ++channel) {
        for (const MetricProperty& p : kChannelMetrics) {
            snprintf(name, sizeof name, "Quorvex System/Sound/Channel %d/%s", (int)channel, p.name);
            k4xMetricsSetInt(name, k4xSoundChannelGetInt(channel, p.property));
        }
    }
    k4xInternalCallEnd();
}

}  // namespace

extern "C" {

k4xResult k4xSoundInit(void)
{
    k4xSoundGlobals& g = g_k4xSoundGlobals;
    k4xInitGlobals(K4X_GLOBALS_SOUND, &g, sizeof g);
    for (const char* name : kRestartSettings)
        k4xEmulatorConfigSetHandler(name, Restart);
    int steps = DEFAULT_VOLUME_STEPS;
    k4xConfigGetK4XInt("NumVolumeSteps", &steps);
    g.volumeSteps = steps;
    g.mixer = new CAudioMixer();
    QZ_TRACE(SOUND_VERBOSE, ("k4xSoundMixer created successfully"));
    g.mixer->Init();
    QZ_TRACE(SOUND_VERBOSE, ("k4xSoundInit before calling to SoundMixer SetDefaultRecordedRate"));
    g.mixer->SetDefaultRecordedRate(DEFAULT_RATE);
    g.mixer->SetMasterVolume((u32)k4xEmulatorConfigGetInt("SoundVolumeDefault"));
    return 0;
}

void k4xSoundTerminate(void)
{
    k4xSoundGlobals& g = g_k4xSoundGlobals;
    // Clearing the pointer lets a second call pass over the mixer, and makes Restart and the
    // paused step return early.
    if (g.mixer != nullptr) {
        QZ_TRACE(SOUND_VERBOSE, ("k4xSoundTerminate: calling mixer shutdown"));
        g.mixer->Shutdown();
        delete g.mixer;
        g.mixer = nullptr;
    }
    k4xTerminateGlobals(K4X_GLOBALS_SOUND);
}

void k4xSoundUpdate(u64 now)
{
    k4xSoundGlobals& g = g_k4xSoundGlobals;
    // A waiting push calls this step too; pushWaiting is still set then, and the restart stays
    // pending.
    if (g.restartPending && !g.pushWaiting) {
        g.restartPending = 0;
        Restart(nullptr);
    }
    SND1_PausedPump(now);
    PublishMetrics();
}

void k4xSoundPausedStep(u64 now)
{
    k4xSoundGlobals& g = g_k4xSoundGlobals;
    CAudioMixer* mixer = g.mixer;
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND) || mixer == nullptr)
        return;
    // Only the low 32 bits of both times are subtracted, which stays right across a wrap as long
    // as the gap is under about 49 days.
    u32 elapsed = (u32)now - (u32)g.lastPausedStepMs;
    if (elapsed < PAUSED_STEP_MIN_MS)
        return;
    if (mixer->GetInUseMask() == 0) {
        // Nothing plays: a play posted meanwhile starts at the next step.
        mixer->ExecuteCommands();
        // lastPausedStepMs is left as it was, so the first step after an idle stretch may measure
        // a long gap, which the limit below cuts to 100 ms.
        return;
    }
    g.lastPausedStepMs = now;
    if (elapsed > PAUSED_STEP_MAX_MS)
        elapsed = PAUSED_STEP_MAX_MS;
    // At 44100 Hz, 20 ms make 882 frames: six blocks of 128 and a last one of 114. The product is
    // taken in 64 bits and the fraction of a frame is dropped.
    s32 frames = (s32)((u64)elapsed * (u64)mixer->OutputRate() / 1000);
    s16 block[PAUSED_STEP_FRAMES * 2];
    while (frames > 0) {
        s32 n = frames < PAUSED_STEP_FRAMES ? frames : PAUSED_STEP_FRAMES;
        mixer->Fill(block, n);
        frames -= n;
    }
}

void k4xSoundPauseOutput(void)
{
    SND1_PauseOutput();
}

void k4xSoundEndApplication(void)
{
    CAudioMixer* m = g_k4xSoundGlobals.mixer;
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND) || m == nullptr)
        return;
    // The pushes only queue the work; ExecuteCommands below carries it out on this thread. The
    // reset does not cover the stereo callbacks, so the loop clears those channel by channel.
    m->Push0(AUDIO_CMD_STOP_ALL, 0);
    m->Push0(AUDIO_CMD_RESET_CALLBACKS, 0);
    for (s32 i = 0; i < m->NumChannels(); ++i)
        m->Push2(AUDIO_CMD_SET_GENERATE_STEREO, i, 0, 0);
    // Registration tests these two pointers, so with both cleared a mono callback has to be
    // registered again before a stereo one.
    m->m_mono_callback = m->m_stereo_callback = nullptr;
    m->ExecuteCommands();
}

void k4xSoundResumeOutput(void)
{
    CAudioMixer* mixer = g_k4xSoundGlobals.mixer;
    if (k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND) && mixer != nullptr && mixer->MasterVolume() != 0)
        SND1_ResumeOutput();
}

}  // extern "C"
