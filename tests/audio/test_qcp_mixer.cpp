// QCP playback on the real mixer behind the fake output device (the sound
// tests' surroundings) with a fake conversion library behind the platform
// seam: the samples the converter writes play on channel 0, and the end of
// sample followed by the mixer's stop, both run on a thread of their own
// as the output thread runs them, only mark the sound ended; the device
// thread's update gives the channel back and frees the samples once (a
// second free or a free on the mixer's thread is what ASan reports).
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "k4x/k4x_audio.h"
#include "k4x/k4x_sound.h"
#include "k4xaudio_qcp.h"
#include "k4xaudio_qcp_platform.h"
#include "k4xerror.h"
#include "k4xfile.h"
#include "k4xqscl.h"
#include "k4xsound.h"
#include "k4xsound_output.h"
#include "sound_fakes.h"

namespace {

const u32 SAMPLES = 400;  // 50 ms at 8000 Hz: one fill plays them all

uint8_t K4X_QSCL_CALL Convert(k4xQsclConverter*, const k4xQsclStream*, const k4xQsclGuid*,
                              const k4xQsclStream* output, const k4xQsclOutputFormat*, uint32_t, uint32_t)
{
    // In 20 ms packets, as the library writes them.
    std::vector<s16> packet(160);
    for (u32 done = 0; done < SAMPLES; done += 160) {
        const u32 n = SAMPLES - done < 160 ? SAMPLES - done : 160;
        for (u32 i = 0; i < n; ++i)
            packet[i] = (s16)(1000 + done + i);
        if (output->callback(K4X_QSCL_WRITE, packet.data(), 0, n * 2, output->stream) != n * 2)
            return 0;
    }
    return 1;
}

uint32_t K4X_QSCL_CALL Release(k4xQsclConverter*)
{
    return 0;
}

const k4xQsclConverterVtbl kConverterVtbl = {nullptr, nullptr, Release, Convert};
k4xQsclConverter g_converter = {&kConverterVtbl};

void* K4X_QSCL_CALL Create(const k4xQsclGuid*, const k4xQsclGuid* iid)
{
    const k4xQsclGuid convert = K4X_QSCL_IID_CONVERT;
    return memcmp(iid, &convert, sizeof convert) == 0 ? &g_converter : nullptr;
}

int g_library;

}  // namespace

void* k4xQcpLoadLibrary_platform(const char*)
{
    return &g_library;
}

void* k4xQcpGetSymbol_platform(void*, const char* name)
{
    return strcmp(name, "QsclCreateInstance") == 0 ? (void*)Create : nullptr;
}

void k4xQcpFreeLibrary_platform(void*)
{}

// The file calls of a play from a host file, which this test makes none
// of: the file service stays out of it.
k4xFile* k4xFileOpenInternal(const char*, const char*, bool)
{
    return nullptr;
}

s32 k4xFileCloseInternal(k4xFile*)
{
    return 0;
}

extern "C" {

u32 k4xFileRead(void*, u32, u32, k4xFile*)
{
    return 0;
}

s32 k4xFileGetSize(k4xFile*)
{
    return -1;
}

}  // extern "C"

namespace {

// The output thread's step, on a thread of its own.
void FillOnAnotherThread()
{
    std::thread mixer(SND1_Fill);
    mixer.join();
}

TEST(QcpMixer, EndOfSampleThenStopFreeOnceOnTheDeviceThread)
{
    WorldReset(8000, false);
    StartMixer();
    k4xQcpLoad();
    const s32 volume = k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME);
    const u8 file[32] = {0};
    ASSERT_EQ(0, k4xQcpPlayBuffer(file, sizeof file, 1));
    EXPECT_TRUE(k4xQcpPlaying());
    EXPECT_EQ(255, k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME));
    EXPECT_EQ(8000, k4xSoundChannelGetInt(0, K4X_CHANNEL_RATE));

    FillOnAnotherThread();
    // The mixer played the samples, ran the end of sample and its stop;
    // the channel is still the sound's until the device thread's update.
    const std::vector<u8>& out = world().out.buffer;
    ASSERT_GE(out.size(), 2u * SAMPLES);
    s16 first;
    memcpy(&first, out.data(), sizeof first);
    EXPECT_NE(0, first) << "the samples did not play";
    EXPECT_EQ(0, k4xSoundChannelGetInt(0, K4X_CHANNEL_STATUS));
    EXPECT_TRUE(k4xQcpPlaying());
    EXPECT_EQ(255, k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME));

    k4xQcpUpdate();
    EXPECT_FALSE(k4xQcpPlaying());
    EXPECT_EQ(volume, k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME));
    EXPECT_EQ(k4xSoundGetInt(K4X_SOUND_DEFAULT_FREQ), k4xSoundChannelGetInt(0, K4X_CHANNEL_RATE));
    // Nothing is left to free: neither the next stop, nor the unload, nor
    // a late fill.
    k4xQcpUpdate();
    k4xQcpStop();
    FillOnAnotherThread();
    k4xQcpUnload();
    EXPECT_FALSE(k4xQcpPlaying());
    WorldEnd();
}

TEST(QcpMixer, WithTheSoundServiceDownThePlayFailsOnTheAudioDeviceAndKeepsNothing)
{
    WorldReset(8000, false);
    k4xQcpLoad();
    const u8 file[32] = {0};
    k4xErrorGet(K4X_DEVICE_AUDIO);
    EXPECT_EQ(1, k4xQcpPlayBuffer(file, sizeof file, 1));
    EXPECT_EQ(K4X_AUDIO_ERR_DEVICE, k4xErrorGet(K4X_DEVICE_AUDIO));
    ASSERT_FALSE(k4xQcpPlaying()) << "the samples were kept";
    // Nothing to stop: the next play does not wait for the mixer.
    k4xQcpStop();
    k4xQcpUnload();
    WorldEnd();
}

s32 AppStop(void*, void*)
{
    return 0;
}

TEST(QcpMixer, TheApplicationTakingChannelZerosStopCallbackAwayLeavesNothingKept)
{
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "unregistered");
        WorldReset(8000, false);
        StartMixer();
        k4xQcpLoad();
        const u8 file[32] = {0};
        ASSERT_EQ(0, k4xQcpPlayBuffer(file, sizeof file, 1));
        if (replaced)
            k4xSoundChannelRegister(0, K4X_SOUND_CHANNEL_STOP, AppStop, nullptr);
        else
            k4xSoundChannelUnRegister(0, K4X_SOUND_CHANNEL_STOP);
        FillOnAnotherThread();
        k4xQcpUpdate();
        ASSERT_FALSE(k4xQcpPlaying()) << "the played-out sound was kept";
        k4xQcpUnload();
        WorldEnd();
    }
}

}  // namespace
