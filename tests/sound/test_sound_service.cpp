// The sound service on the mixer: what its properties read and how what is
// set is clamped, its answers while down, the rebuild when a sound setting
// changes, the callbacks' registration rules, and its metrics.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "k4xsound_output.h"
#include "sound_fakes.h"
#include "sound_reference.h"

namespace {

const k4xErrorInfo& SoundError()
{
    return g_k4xDeviceGlobals.errors[K4X_DEVICE_SOUND];
}

void ClearError()
{
    g_k4xDeviceGlobals.errors[K4X_DEVICE_SOUND] = k4xErrorInfo();
}

bool Stopped()
{
    k4xSoundOutputStatus s;
    SND1_GetStatus(&s);
    return s.stopped;
}

class SoundService : public ::testing::Test {
protected:
    void SetUp() override { WorldReset(); }
    void TearDown() override { WorldEnd(); }
    // A channel plays straight from this memory, so it has to outlive the mixer. As a fixture
    // member it does, since TearDown ends the world before the members go.
    const std::vector<s16> sample = soundref::Noise(4000, 31);
};

TEST_F(SoundService, PropertiesReadTheMixerAndWhatIsSetIsClamped)
{
    StartMixer();
    ASSERT_EQ(0, k4xSoundChannelPlay(0, sample.data(), (u32)sample.size(), 0, 0));
    ASSERT_EQ(0, k4xSoundChannelPlay(3, sample.data(), (u32)sample.size(), 0, 0));
    // Channels 0 and 3 give bits 1 + 8 = 9. The top eight bits stand for channels 24 to 31, which
    // don't exist and so read as in use.
    EXPECT_EQ((s32)0xFF000009, k4xSoundGetInt(K4X_SOUND_USED_CHANNELS));
    EXPECT_EQ(1, k4xSoundGetFreeChannel());
    EXPECT_EQ(1, k4xSoundChannelGetInt(3, K4X_CHANNEL_STATUS));
    EXPECT_EQ(0, k4xSoundChannelGetInt(2, K4X_CHANNEL_STATUS));
    EXPECT_EQ(24, k4xSoundGetInt(K4X_SOUND_NUM_CHANNELS));
    EXPECT_EQ(22050, k4xSoundGetInt(K4X_SOUND_OUTPUT_FREQ));
    EXPECT_EQ(11000, k4xSoundGetInt(K4X_SOUND_DEFAULT_FREQ));
    EXPECT_EQ(1, k4xSoundGetInt(K4X_SOUND_AVAILABLE));
    EXPECT_EQ(256, k4xSoundGetInt(K4X_SOUND_VOLUME_DEFAULT));
    EXPECT_EQ(0, k4xSoundGetInt(K4X_SOUND_STEREO_ENABLED));

    // Pitch is 16.16 fixed point over the default rate of 11000: 0x8000 is a half and gives 5500.
    // It reads back from the rate after clamping, so 0x7FFFFFFF asks for about 360 million, gets
    // 262144 and reads as 1561806.
    const struct {
        s32 property, value;
        s32 rate;   // K4X_CHANNEL_RATE afterwards (-1: not a rate)
        s32 reads;  // the property afterwards
    } cases[] = {
        {K4X_CHANNEL_PITCH, 0x8000, 5500, 0x8000},
        {K4X_CHANNEL_PITCH, 0x10000, 11000, 0x10000},
        // 32 bits would overflow: 64-bit arithmetic, then the rate's limit.
        {K4X_CHANNEL_PITCH, 0x7FFFFFFF, 262144, (s32)((262144ull << 16) / 11000)},
        {K4X_CHANNEL_PITCH, -0x8000, 0, 0},
        {K4X_CHANNEL_RATE, 262145, 262144, 262144},
        {K4X_CHANNEL_RATE, -5, 0, 0},
        {K4X_CHANNEL_VOLUME, 300, -1, 256},
        {K4X_CHANNEL_VOLUME, -5, -1, 0},
        {K4X_CHANNEL_USERVAR, 0x12345678, -1, 0x12345678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.property) + " " + std::to_string(c.value));
        ASSERT_EQ(0, k4xSoundChannelSetInt(5, c.property, c.value));
        if (c.rate >= 0) {
            EXPECT_EQ(c.rate, k4xSoundChannelGetInt(5, K4X_CHANNEL_RATE));
        }
        EXPECT_EQ(c.reads, k4xSoundChannelGetInt(5, c.property));
    }
    EXPECT_EQ(0, k4xSoundChannelGetInt(5, K4X_CHANNEL_PAUSED));

    // No pitch without a default rate, and no division by zero.
    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, 0));
    EXPECT_EQ(0, k4xSoundChannelGetInt(5, K4X_CHANNEL_PITCH));
    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, 262144));
    EXPECT_EQ(262144, k4xSoundGetInt(K4X_SOUND_DEFAULT_FREQ));
    // The default rate is refused above 262144, where a channel's rate is clamped to it.
    EXPECT_EQ(1, k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, 262145));
    EXPECT_EQ(K4X_SOUND_ERR_PARAM, SoundError().code);
    EXPECT_NE(nullptr, strstr(SoundError().text, " - Frequency 262145 is too large")) << SoundError().text;

    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_VOLUME, 300));
    EXPECT_EQ(256, k4xSoundGetInt(K4X_SOUND_VOLUME));
    EXPECT_FALSE(Stopped());
    // A volume below 0 is clamped to 0, and master volume 0 also stops the output; a later value
    // above 0 starts it again.
    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_VOLUME, -5));
    EXPECT_EQ(0, k4xSoundGetInt(K4X_SOUND_VOLUME));
    EXPECT_TRUE(Stopped());
    // No restart at master volume 0.
    k4xSoundResumeOutput();
    EXPECT_TRUE(Stopped());
    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_VOLUME, 64));
    EXPECT_FALSE(Stopped());
    k4xSoundPauseOutput();
    EXPECT_TRUE(Stopped());
    k4xSoundResumeOutput();
    EXPECT_FALSE(Stopped());
}

TEST_F(SoundService, WhileDownOnlyGetIntReportsAnError)
{
    ClearError();
    // The answers while down are not uniform: the channel count reads 0 and the volume -1, both
    // with the unavailable error.
    EXPECT_EQ(0, k4xSoundGetInt(K4X_SOUND_NUM_CHANNELS));
    EXPECT_EQ(K4X_SOUND_ERR_UNAVAIL, SoundError().code);
    ClearError();
    EXPECT_EQ(0, k4xSoundGetInt(K4X_SOUND_AVAILABLE));
    EXPECT_EQ(-1, k4xSoundGetInt(K4X_SOUND_VOLUME));
    EXPECT_EQ(K4X_SOUND_ERR_UNAVAIL, SoundError().code);
    // Cleared once for the whole run of calls below: they fail by their return value alone, and
    // the error code is still 0 at the end.
    ClearError();
    EXPECT_EQ(1, k4xSoundSetInt(K4X_SOUND_VOLUME, 100));
    EXPECT_EQ(-1, k4xSoundChannelGetInt(0, K4X_CHANNEL_RATE));
    EXPECT_EQ(1, k4xSoundChannelSetInt(0, K4X_CHANNEL_RATE, 8000));
    EXPECT_EQ(1, k4xSoundChannelPlay(0, sample.data(), (u32)sample.size(), 1, 0));
    EXPECT_EQ(1, k4xSoundChannelStop(0));
    EXPECT_EQ(-1, k4xSoundGetFreeChannel());
    k4xSoundStopAllChannels();
    EXPECT_EQ(1, k4xSoundChannelUnRegister(-1, -1));
    EXPECT_EQ(0, SoundError().code);
    // A null callback is refused before anything else.
    EXPECT_EQ(1, k4xSoundChannelRegister(0, 0, nullptr, nullptr));
    EXPECT_EQ(K4X_SOUND_ERR_PARAM, SoundError().code);
    EXPECT_NE(nullptr, strstr(SoundError().text, " - Null fn pointer.")) << SoundError().text;
}

TEST_F(SoundService, AChangedSoundSettingRebuildsTheServiceKeepingRateAndVolume)
{
    // Down: the next start reads the setting anyway.
    ChangeSetting("SoundSampleRate", "11025");
    EXPECT_EQ(nullptr, g_k4xSoundGlobals.mixer);

    StartMixer();
    EXPECT_EQ(11025, k4xSoundGetInt(K4X_SOUND_OUTPUT_FREQ));
    ASSERT_EQ(0, k4xSoundChannelPlay(2, sample.data(), (u32)sample.size(), 0, 0));
    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, 16000));
    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_VOLUME, 100));
    // Default rate and master volume are carried over to the new mixer. The playing sample and
    // this channel's volume of 50 are not, so the volume comes back as 256.
    ASSERT_EQ(0, k4xSoundChannelSetInt(2, K4X_CHANNEL_VOLUME, 50));
    ChangeSetting("SoundSampleRate", "44100");
    ASSERT_NE(nullptr, g_k4xSoundGlobals.mixer);
    EXPECT_EQ(44100, k4xSoundGetInt(K4X_SOUND_OUTPUT_FREQ));
    EXPECT_EQ((s32)0xFF000000, k4xSoundGetInt(K4X_SOUND_USED_CHANNELS)) << "the sample stopped";
    EXPECT_EQ(16000, k4xSoundGetInt(K4X_SOUND_DEFAULT_FREQ));
    // A channel of the new mixer starts at the default rate, here the kept 16000 and not 11000.
    EXPECT_EQ(16000, k4xSoundChannelGetInt(2, K4X_CHANNEL_RATE));
    EXPECT_EQ(100, k4xSoundGetInt(K4X_SOUND_VOLUME));
    EXPECT_EQ(256, k4xSoundChannelGetInt(2, K4X_CHANNEL_VOLUME));
    for (const char* name : {"SoundEnabled", "SoundLatency", "SoundStereo"}) {
        // The user variable serves as a marker: 7 would survive in the old mixer and reads 0 in a
        // new one. The value passed below is the one the config already has, so being told of a
        // change is enough to rebuild.
        ASSERT_EQ(0, k4xSoundChannelSetInt(2, K4X_CHANNEL_USERVAR, 7));
        ChangeSetting(name, world().config[name]);
        EXPECT_EQ(0, k4xSoundChannelGetInt(2, K4X_CHANNEL_USERVAR)) << name << ": a new mixer";
    }
}

TEST_F(SoundService, ASettingChangedWhileAPushWaitsForRoomRestartsAtTheNextStep)
{
    CAudioMixer* m = StartMixer();
    // The output stopped: the paused step makes room as the clock moves.
    ASSERT_EQ(0, k4xSoundSetInt(K4X_SOUND_VOLUME, 0));
    int changes = 0;
    // Runs inside the push that waits for room, so the setting changes while a mixer method is
    // still on the stack. The counter makes that happen once; later pumps only move the clock.
    world().onPump = [&] {
        if (changes++ == 0)
            ChangeSetting("SoundSampleRate", "11025");
        world().now += 50;
    };
    // Each set queues a command, until the ring is full and a push has to pump. The limit of
    // 100000 ends the loop if that never happens, and the push that waited must still return 0.
    for (int i = 0; i < 100000 && world().pumps == 0; ++i)
        ASSERT_EQ(0, k4xSoundChannelSetInt(2, K4X_CHANNEL_VOLUME, 50 + (i & 1)));
    ASSERT_GT(world().pumps, 0) << "no push waited for room";
    // A rebuild at this point would replace the mixer whose push is still running, so the change
    // has to wait and the pointer is the same as before.
    EXPECT_EQ(m, g_k4xSoundGlobals.mixer) << "the service restarted under the push";
    // The lambda refers to the local changes, so it is taken out before the update and before the
    // test's locals go.
    world().onPump = nullptr;
    k4xSoundUpdate(world().now);
    ASSERT_NE(nullptr, g_k4xSoundGlobals.mixer);
    EXPECT_EQ(11025, k4xSoundGetInt(K4X_SOUND_OUTPUT_FREQ));
}

// Two separate functions, so that comparing pointers tells which registration reached which slot.
s32 Nothing(void*, void*)
{
    return 0;
}
s32 Other(void*, void*)
{
    return 0;
}

TEST_F(SoundService, AStereoCallbackNeedsAMonoOneFirst)
{
    CAudioMixer* m = StartMixer();
    CAudioChannel* c = m->Channel(4);
    const int asserted =
        world().AssertCount("you must register a mono callback before registering a stereo one");
    // The refusal is an assert and not an error: the call still returns 0, and nothing reaches the
    // channel.
    EXPECT_EQ(0, k4xSoundChannelRegister(4, K4X_SOUND_CHANNEL_GENERATE_STEREO, Nothing, nullptr));
    EXPECT_EQ(asserted + 1,
              world().AssertCount("you must register a mono callback before registering a stereo one"));
    // Registrations travel through the command ring, so the channel's fields are looked at only
    // after the commands were executed.
    m->ExecuteCommands();
    EXPECT_EQ(nullptr, c->m_GenerateCBStereo) << "nothing registered";

    int user = 0;
    ASSERT_EQ(0, k4xSoundChannelRegister(4, K4X_SOUND_CHANNEL_GENERATE, Nothing, &user));
    ASSERT_EQ(0, k4xSoundChannelRegister(4, K4X_SOUND_CHANNEL_GENERATE_STEREO, Other, nullptr));
    ASSERT_EQ(0, k4xSoundChannelRegister(4, K4X_SOUND_CHANNEL_STOP, Other, nullptr));
    m->ExecuteCommands();
    EXPECT_EQ(&Nothing, c->m_GenerateCB);
    EXPECT_EQ(&user, c->m_GenerateUser);
    EXPECT_EQ(&Other, c->m_GenerateCBStereo);
    EXPECT_EQ(&Other, c->m_StopCB);

    // The mono one stays while a stereo one is there.
    EXPECT_EQ(0, k4xSoundChannelUnRegister(4, K4X_SOUND_CHANNEL_GENERATE));
    EXPECT_EQ(1,
              world().AssertCount("you must un-register stereo callback before un-registering a mono ones"));
    m->ExecuteCommands();
    EXPECT_EQ(&Nothing, c->m_GenerateCB);
    EXPECT_EQ(0, k4xSoundChannelUnRegister(4, K4X_SOUND_CHANNEL_GENERATE_STEREO));
    // -1 as the callback ID takes off every kind; the mono and the stop one were left.
    EXPECT_EQ(0, k4xSoundChannelUnRegister(4, -1));
    m->ExecuteCommands();
    EXPECT_EQ(nullptr, c->m_GenerateCB);
    EXPECT_EQ(nullptr, c->m_GenerateCBStereo);
    EXPECT_EQ(nullptr, c->m_StopCB);
    EXPECT_EQ(nullptr, m->m_mono_callback);
    EXPECT_EQ(nullptr, m->m_stereo_callback);

    // Every channel at once: the stereo ones stay.
    ASSERT_EQ(0, k4xSoundChannelRegister(7, K4X_SOUND_CHANNEL_GENERATE, Nothing, nullptr));
    ASSERT_EQ(0, k4xSoundChannelRegister(7, K4X_SOUND_CHANNEL_GENERATE_STEREO, Other, nullptr));
    // -1 as the channel means every channel. Here the mono callback goes although channel 7 still
    // has a stereo one, which the call for a single channel refuses.
    ASSERT_EQ(0, k4xSoundChannelUnRegister(-1, 1));
    m->ExecuteCommands();
    EXPECT_EQ(nullptr, m->Channel(7)->m_GenerateCB);
    EXPECT_EQ(&Other, m->Channel(7)->m_GenerateCBStereo);
    EXPECT_EQ(nullptr, m->m_mono_callback);

    ClearError();
    // An unknown callback ID is a real error with return value 1, unlike the ordering rules above,
    // which assert and return 0.
    EXPECT_EQ(1, k4xSoundChannelUnRegister(4, 4));
    EXPECT_EQ(K4X_SOUND_ERR_PARAM, SoundError().code);
    EXPECT_EQ(K4X_ERROR_PRIORITY_MAJOR, SoundError().priority);
    EXPECT_NE(nullptr, strstr(SoundError().text, " - Invalid callback ID")) << SoundError().text;
}

TEST_F(SoundService, TheUpdatePublishesMetricsWhileTheyAreOn)
{
    StartMixer();
    ASSERT_EQ(0, k4xSoundChannelPlay(0, sample.data(), (u32)sample.size(), 0, 0));
    ASSERT_EQ(0, k4xSoundChannelPlay(3, sample.data(), (u32)sample.size(), 0, 0));
    ASSERT_EQ(0, k4xSoundChannelSetInt(3, K4X_CHANNEL_RATE, 8000));
    k4xSoundUpdate(world().now);
    EXPECT_TRUE(world().metrics.empty());

    world().metricsOn = true;
    ClearError();
    k4xSoundUpdate(world().now);
    std::map<std::string, std::string>& got = world().metrics;
    // The mask is published as hex text, the other values checked here as decimal.
    EXPECT_EQ("0xff000009", got["Quorvex System/Sound/K4X_SOUND_USED_CHANNELS"]);
    EXPECT_EQ("256", got["Quorvex System/Sound/K4X_SOUND_VOLUME"]);
    EXPECT_EQ("22050", got["Quorvex System/Sound/K4X_SOUND_OUTPUT_FREQ"]);
    EXPECT_EQ("11000", got["Quorvex System/Sound/K4X_SOUND_DEFAULT_FREQ"]);
    EXPECT_EQ("24", got["Quorvex System/Sound/K4X_SOUND_NUM_CHANNELS"]);
    EXPECT_EQ("1", got["Quorvex System/Sound/K4X_SOUND_AVAILABLE"]);
    EXPECT_EQ("256", got["Quorvex System/Sound/K4X_SOUND_VOLUME_DEFAULT"]);
    EXPECT_EQ("8000", got["Quorvex System/Sound/Channel 3/K4X_CHANNEL_RATE"]);
    EXPECT_EQ("1", got["Quorvex System/Sound/Channel 3/K4X_CHANNEL_STATUS"]);
    EXPECT_EQ("0", got["Quorvex System/Sound/Channel 23/K4X_CHANNEL_STATUS"]);
    // 7 values of the service and 6 for each of the 24 channels make 151. A key missing above
    // would have failed its own check, as operator[] adds it with an empty value.
    EXPECT_EQ(7u + 24u * 6u, got.size());
    EXPECT_EQ(0, SoundError().code);
}

}  // namespace
