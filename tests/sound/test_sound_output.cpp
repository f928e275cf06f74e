// The sound output layer on a fake device: start and its fallbacks, the
// fill that keeps the latency queued ahead of the write cursor, pause and
// resume, the paused step that advances the mixer while the output is
// stopped, shutdown.
#include <gtest/gtest.h>

#include <vector>

#include "k4xdevice_lifecycle.h"
#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "k4xsound_output.h"
#include "sound_fakes.h"
#include "sound_reference.h"

namespace {

k4xSoundOutputStatus Status()
{
    k4xSoundOutputStatus s;
    SND1_GetStatus(&s);
    return s;
}

// Frames the mixer was asked for, per call of the output callback.
std::vector<s32> g_asked;
std::vector<s32> g_stopped;

s32 CountFrames(void* data, void*)
{
    auto* d = static_cast<k4xSoundChannelGenerateData*>(data);
    g_asked.push_back(d->framesWanted);
    for (s32 i = 0; i < d->framesWanted * (d->stereo ? 2 : 1); ++i)
        d->target[i] = 100;
    return d->framesWanted;
}

s32 NoteStop(void* data, void*)
{
    g_stopped.push_back(static_cast<k4xSoundChannelStopData*>(data)->channel);
    return 0;
}

class SoundOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_asked.clear();
        g_stopped.clear();
        WorldReset();
    }
    void TearDown() override { WorldEnd(); }
    // Moves the fake device's write cursor by frames (wrapping).
    void Advance(u32 frames)
    {
        FakeOutputDevice& d = world().out;
        d.writeCursor = (u32)((d.writeCursor + frames * 2u * (u32)d.channels) % d.buffer.size());
    }
    FakeOutputDevice& out() { return world().out; }
};

TEST_F(SoundOutput, StartOpensStereoOrFallsBackToMono)
{
    const struct {
        const char* name;
        bool stereoSetting, deviceOk, bufferOk, enabled;
        bool open, stereo;
        int devices;  // devices created
    } cases[] = {
        {"stereo", true, true, true, true, true, true, 1},
        {"SoundStereo off: mono", false, true, true, true, true, false, 1},
        {"no device: neither", true, false, true, true, false, false, 0},
        {"no buffer: neither, the device released", true, true, false, true, false, false, 2},
        {"SoundEnabled off: nothing opened, stereo kept", true, true, true, false, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldReset(44100, c.stereoSetting);
        world().config["SoundEnabled"] = c.enabled ? "1" : "0";
        out().deviceOk = c.deviceOk;
        out().bufferOk = c.bufferOk;
        CAudioMixer* m = StartMixer();
        k4xSoundOutputStatus s = Status();
        EXPECT_EQ(c.open, s.open);
        EXPECT_EQ(!c.open, s.stopped);
        EXPECT_TRUE(s.callbackInstalled);
        EXPECT_EQ(c.stereo, m->Stereo());
        EXPECT_EQ(c.devices, out().devicesCreated);
        EXPECT_FALSE(out().deviceExists && !c.open);
        EXPECT_TRUE(
            world().Traced(c.stereo ? "stereo sound enabled" : "stereo sound requested but not available"));
        if (c.open) {
            EXPECT_EQ(c.stereo ? 2 : 1, out().channels);
            EXPECT_EQ(44100, out().rate);
            EXPECT_EQ((size_t)(c.stereo ? 2 : 1) << 17, out().buffer.size());
            EXPECT_EQ(44100, m->OutputRate());
            EXPECT_EQ(4410, s.latency);
            EXPECT_TRUE(out().playing);
            EXPECT_EQ(1, out().threadStarts);
            // Opened from silence.
            EXPECT_EQ(std::vector<u8>(out().buffer.size(), 0), out().buffer);
            EXPECT_TRUE(world().Traced(c.stereo ? "channels 2, samplespersec 44100, bitspersample 16"
                                                : "channels 1, samplespersec 44100, bitspersample 16"));
            // Already open: a second start is refused.
            k4xSoundOutputCallback cb = g_k4xSoundGlobals.outputCallback;
            EXPECT_FALSE(SND1_Start(&cb, false));
        } else {
            EXPECT_EQ(0, out().threadStarts);
        }
    }
}

TEST_F(SoundOutput, FillKeepsTheLatencyAheadOfTheWriteCursor)
{
    // 22050 Hz mono, 100 ms: 2205 frames ahead.
    CAudioMixer* m = StartMixer();
    (void)m;
    const u32 fb = 2;
    ASSERT_EQ(2205, Status().latency);
    out().locks.clear();
    SND1_Fill();
    ASSERT_EQ(1u, out().locks.size());
    EXPECT_EQ(0u, out().locks[0].offset);
    EXPECT_EQ(2205 * fb, out().locks[0].bytes);
    EXPECT_EQ(2205u, Status().framesWritten);

    Advance(441);
    SND1_Fill();
    ASSERT_EQ(2u, out().locks.size());
    EXPECT_EQ(2205 * fb, out().locks[1].offset);
    EXPECT_EQ(441 * fb, out().locks[1].bytes);
    EXPECT_EQ(441u + 2205u, Status().framesWritten);

    SND1_Fill();  // the cursor did not move: nothing to do
    EXPECT_EQ(2u, out().locks.size());

    // Across the end of the buffer the position keeps rising and the lock
    // comes in two regions, each handed to the mixer.
    u32 before = Status().position;
    for (int i = 0; i < 200; ++i) {
        Advance(441);
        SND1_Fill();
        k4xSoundOutputStatus s = Status();
        ASSERT_GT(s.position, before);
        before = s.position;
        ASSERT_EQ(s.position + 2205, s.framesWritten);
    }
    EXPECT_GT(Status().position, 65536u);
    EXPECT_EQ(1, Status().wrapCount);
    bool split = false;
    for (const auto& l : out().locks)
        split = split || l.offset + l.bytes > out().buffer.size();
    EXPECT_TRUE(split);
}

TEST_F(SoundOutput, RegionsOfALockAreFilledWithWhatTheMixerMakes)
{
    CAudioMixer* m = StartMixer();
    static const s16 dummy[4] = {};
    ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_GENERATE, 0, (CAudioMixerWord)CountFrames, 0));
    ASSERT_EQ(0, m->PlaySample(dummy, dummy + 4, 0, 0, 0));
    SND1_Fill();
    // Bring the written end close to the end of the buffer, then split.
    Advance(65536 - 2205 - 100);
    SND1_Fill();
    g_asked.clear();
    Advance(441);
    SND1_Fill();
    EXPECT_EQ((std::vector<s32>{100, 341}), g_asked);
    const s16* b = (const s16*)out().buffer.data();
    EXPECT_EQ(100, b[65535]);
    EXPECT_EQ(100, b[0]);
    EXPECT_EQ(100, b[340]);
}

TEST_F(SoundOutput, FillOnlyWhileAnApplicationRunsAndALockFailureStillAdvances)
{
    StartMixer();
    g_k4xDeviceGlobals.appRunning = 0;
    SND1_Fill();
    EXPECT_EQ(0u, Status().framesWritten);
    g_k4xDeviceGlobals.appRunning = 1;
    out().lockResult = -7;
    out().locks.clear();
    SND1_Fill();
    Advance(441);
    SND1_Fill();
    EXPECT_EQ(2u, out().locks.size());
    EXPECT_EQ(2205u + 441u, Status().framesWritten);
    int traced = 0;
    for (const std::string& l : world().traces)
        traced += l.find("DirectSoundBuffer Lock of") != std::string::npos;
    EXPECT_EQ(1, traced);
    EXPECT_TRUE(world().Traced("failed with code -7"));
    out().lockResult = 0;
    Advance(441);
    SND1_Fill();
    EXPECT_EQ(2205u + 882u, Status().framesWritten);
}

TEST_F(SoundOutput, LatencyThatDoesNotFitTheBufferIsClamped)
{
    WorldReset(48000);
    world().config["SoundLatency"] = "2000";  // 96000 frames
    StartMixer();
    EXPECT_EQ(K4X_SOUND_MAX_LATENCY_FRAMES, Status().latency);
    EXPECT_TRUE(world().Traced("latency of 96000 frames does not fit the buffer"));
    out().locks.clear();
    SND1_Fill();
    ASSERT_EQ(1u, out().locks.size());
    EXPECT_EQ((u32)K4X_SOUND_MAX_LATENCY_FRAMES * 2, out().locks[0].bytes);
}

TEST_F(SoundOutput, PauseSilencesAndResumeRestartsFromSilence)
{
    CAudioMixer* m = StartMixer();
    static const s16 dummy[4] = {};
    ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_GENERATE, 0, (CAudioMixerWord)CountFrames, 0));
    ASSERT_EQ(0, m->PlaySample(dummy, dummy + 4, 0, 0, 0));
    Advance(1000);
    SND1_Fill();
    ASSERT_NE(std::vector<u8>(out().buffer.size(), 0), out().buffer);

    SND1_PauseOutput();
    EXPECT_TRUE(Status().stopped);
    EXPECT_FALSE(out().threadRunning);
    EXPECT_FALSE(out().playing);
    EXPECT_EQ(std::vector<u8>(out().buffer.size(), 0), out().buffer);

    // The restart plays the buffer from its start, and the next fill goes
    // on at the write cursor it finds: the next frames the mixer makes are
    // heard next, however late the thread comes.
    Advance(500);
    out().playLead = 441;
    SND1_ResumeOutput();
    EXPECT_FALSE(Status().stopped);
    EXPECT_TRUE(out().threadRunning);
    EXPECT_TRUE(out().playing);
    EXPECT_EQ(441u, Status().framesWritten);
    EXPECT_EQ(0, Status().wrapCount);
    out().locks.clear();
    Advance(100);
    SND1_Fill();
    ASSERT_EQ(1u, out().locks.size());
    EXPECT_EQ(541u * 2, out().locks[0].offset);
    EXPECT_EQ(2205u * 2, out().locks[0].bytes);
    out().playLead = 0;

    // Resume while running: the thread is held while the buffer restarts.
    SND1_Fill();
    const int joins = out().threadJoins;
    SND1_ResumeOutput();
    EXPECT_EQ(joins + 1, out().threadJoins);
    EXPECT_TRUE(out().threadRunning);
    EXPECT_EQ(0u, Status().framesWritten);
    EXPECT_EQ(std::vector<u8>(out().buffer.size(), 0), out().buffer);

    // A failed play is traced.
    out().playResult = -9;
    SND1_ResumeOutput();
    EXPECT_TRUE(world().Traced("DirectSoundBuffer Play failed with code -9"));
}

TEST_F(SoundOutput, MasterVolumeZeroStopsTheOutputAndTheClockTakesOver)
{
    CAudioMixer* m = StartMixer();
    ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_GENERATE, 0, (CAudioMixerWord)CountFrames, 0));
    ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_STOP, 0, (CAudioMixerWord)NoteStop, 0));
    world().now = 5000;
    m->SetMasterVolume(0);
    EXPECT_TRUE(world().Traced("SetMasterVolume: 256 -> 0"));
    EXPECT_TRUE(Status().stopped);
    EXPECT_EQ(5000u, g_k4xSoundGlobals.lastPausedStepMs);

    // A generated channel: the frames it is asked for show the steps.
    static const s16 dummy[4] = {};
    ASSERT_EQ(0, m->PlaySample(dummy, dummy + 4, 0, 0, 0));
    k4xSoundUpdate(5010);  // less than 20 ms: nothing
    EXPECT_TRUE(g_asked.empty());
    k4xSoundUpdate(5030);  // 30 ms: 661 frames in blocks of 128
    EXPECT_EQ((std::vector<s32>{128, 128, 128, 128, 128, 21}), g_asked);
    EXPECT_EQ(5030u, g_k4xSoundGlobals.lastPausedStepMs);
    g_asked.clear();
    k4xSoundUpdate(9000);  // capped at 100 ms: 2205 frames
    s32 sum = 0;
    for (s32 n : g_asked)
        sum += n;
    EXPECT_EQ(2205, sum);
    EXPECT_EQ(18u, g_asked.size());

    // Nothing in use: commands only, and the time of the last step stays.
    m->Push0(AUDIO_CMD_STOP, 0);
    k4xSoundUpdate(9050);
    EXPECT_EQ((std::vector<s32>{0}), g_stopped);
    k4xSoundUpdate(9100);
    EXPECT_EQ(0u, m->GetInUseMask());
    m->Push0(AUDIO_CMD_STOP, 0);
    k4xSoundUpdate(9110);
    EXPECT_EQ((std::vector<s32>{0, 0}), g_stopped);
    EXPECT_EQ(9050u, g_k4xSoundGlobals.lastPausedStepMs);

    // Back on: the output runs, and the paused step stands aside.
    m->SetMasterVolume(300);
    EXPECT_EQ(256u, m->MasterVolume());
    EXPECT_FALSE(Status().stopped);
    m->Push0(AUDIO_CMD_STOP, 0);
    k4xSoundUpdate(20000);
    EXPECT_EQ(2u, g_stopped.size());
}

// A generate callback that sets the master volume to 0 on its first call,
// and again, and back on at its second when asked to.
struct VolumeFromCallback {
    CAudioMixer* mixer;
    bool backOn;
    int calls;
    std::thread::id thread;
};

s32 SetVolumeFromCallback(void* data, void* user)
{
    auto* v = static_cast<VolumeFromCallback*>(user);
    v->thread = std::this_thread::get_id();
    if (v->calls++ == 0) {
        v->mixer->SetMasterVolume(0);
        v->mixer->SetMasterVolume(0);
        if (v->backOn)
            v->mixer->SetMasterVolume(256);
    }
    return CountFrames(data, nullptr);
}

TEST_F(SoundOutput, MasterVolumeZeroFromTheOutputThreadEndsItAfterTheCallback)
{
    for (bool backOn : {false, true}) {
        SCOPED_TRACE(backOn ? "and back on" : "off");
        WorldReset();
        CAudioMixer* m = StartMixer();
        VolumeFromCallback v = {m, backOn, 0, {}};
        ASSERT_TRUE(
            m->Push2(AUDIO_CMD_SET_GENERATE, 0, (CAudioMixerWord)SetVolumeFromCallback, (CAudioMixerWord)&v));
        static const s16 dummy[4] = {};
        ASSERT_EQ(0, m->PlaySample(dummy, dummy + 4, 0, 0, 0));
        const int joins = out().threadJoins, starts = out().threadStarts;
        // The output thread's body ends by itself after the fill.
        std::thread output(out().threadBody);
        output.join();
        ASSERT_GE(v.calls, 1);
        EXPECT_EQ(joins, out().threadJoins) << "the output thread waited for itself";
        // The device thread's next step finishes the stop (and the restart).
        k4xSoundUpdate(world().now);
        EXPECT_EQ(joins + 1, out().threadJoins);
        EXPECT_EQ(std::this_thread::get_id(), out().joinedFrom);
        EXPECT_EQ(backOn ? starts + 1 : starts, out().threadStarts);
        EXPECT_EQ(!backOn, Status().stopped);
        EXPECT_EQ(backOn ? 256u : 0u, m->MasterVolume());
        WorldEnd();
    }
}

TEST_F(SoundOutput, SoundEnabledOffAdvancesByThePausedStepOnly)
{
    world().config["SoundEnabled"] = "0";
    CAudioMixer* m = StartMixer();
    ASSERT_FALSE(Status().open);
    std::vector<s16> sample = soundref::Noise(2205, 1);
    ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_STOP, 2, (CAudioMixerWord)NoteStop, 0));
    ASSERT_EQ(2, m->PlaySample(sample.data(), sample.data() + 2205, 1, 2, 0));
    // 2205 samples at 11000 Hz take about 4474 output frames at 22050 Hz.
    // The first step makes up 100 ms at most (2205 frames), each later one
    // 20 ms (441 frames): the end comes in the seventh.
    u64 t = world().now;
    for (int i = 0; i < 6; ++i)
        k4xSoundUpdate(t += 20);
    EXPECT_TRUE(g_stopped.empty());
    k4xSoundUpdate(t += 20);
    EXPECT_EQ((std::vector<s32>{2}), g_stopped);

    // The service down: the step does nothing.
    StopMixer();
    k4xSoundUpdate(t + 1000);
}

TEST_F(SoundOutput, ShutdownReleasesEverything)
{
    StartMixer();
    StopMixer();
    k4xSoundOutputStatus s = Status();
    EXPECT_FALSE(s.open);
    EXPECT_TRUE(s.stopped);
    EXPECT_FALSE(s.callbackInstalled);
    EXPECT_FALSE(out().threadRunning);
    EXPECT_TRUE(out().buffer.empty());
    EXPECT_FALSE(out().deviceExists);
    EXPECT_TRUE(world().Traced("CAudioMixer::Shutdown(): before calling SND1_Shutdown()"));
    EXPECT_TRUE(world().Traced("SND1_Shutdown"));
    // The paused pump has no callback left to run.
    k4xSoundUpdate(world().now + 1000);
}

}  // namespace
