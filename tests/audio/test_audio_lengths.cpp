// How long each audio play sounds, read from the headless sink: a play
// ends when its sound has played out, short sounds included, and every
// repeat plays whole. The audio test application (audio_apps.cpp) plays
// WAV tones written here, in both stack modes.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "e2e_run.h"
#include "k4x_sound_capture.h"

using namespace k4xtest;

namespace {

const int kRate = 44100;

// A 1 kHz tone at half full scale, mono 16 bits, as a WAV file.
std::string ToneWav(int ms)
{
    const uint32_t frames = (uint32_t)((int64_t)kRate * ms / 1000), bytes = frames * 2;
    std::string wav;
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += (char)(v >> (8 * i));
    };
    auto u16 = [&wav](uint32_t v) {
        wav += (char)v;
        wav += (char)(v >> 8);
    };
    wav += "RIFF";
    u32(36 + bytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i)
        u16((uint16_t)(int16_t)lround(16384 * sin(2 * 3.14159265358979323846 * 1000.0 * i / kRate)));
    return wav;
}

// The frames that sound between the first and the last sounding frame:
// runs of at least 1 ms of silence (a gap, or an underrun the loaded sink
// filled) do not count. A 1 kHz tone never has 44 zero frames in a row.
long SoundingFrames(const std::vector<int16_t>& stereo)
{
    const long frames = (long)stereo.size() / 2, gap = kRate / 1000;
    long sounding = 0, silent = 0;
    bool started = false;
    for (long f = 0; f < frames; ++f) {
        if (stereo[2 * f] == 0 && stereo[2 * f + 1] == 0) {
            ++silent;
            continue;
        }
        if (started && silent < gap)
            sounding += silent;
        sounding += 1;
        silent = 0;
        started = true;
    }
    return sounding;
}

TEST(AudioLengths, EachPlaySoundsForItsWholeLengthAndEveryRepeatWhole)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    const struct {
        int ms, repeats;
    } cases[] = {{250, 1}, {1000, 1}, {80, 1}, {250, 2}};
    for (const auto& c : cases) {
        const std::string file = "tone" + std::to_string(c.ms) + ".wav";
        SCOPED_TRACE(file + " repeats " + std::to_string(c.repeats));
        e2e::InBothModes([&](const char* mode) {
            RetriedOnceOnUnderrun(capture, [&] {
                ASSERT_TRUE(capture.Start());
                e2e::AppRun app;
                ASSERT_TRUE(app.Start("audio_app",
                                      " --test:case=play --k4x:StackSwitch=" + std::string(mode) +
                                          " --SoundSampleRate=44100 --SoundStereo=true --test:file=rom://" +
                                          file + " --test:repeats=" + std::to_string(c.repeats),
                                      "audioapps", [&](const std::string& folder) {
                                          return WriteFile(JoinPath(JoinPath(folder, "data"), file),
                                                           ToneWav(c.ms));
                                      }));
                RunResult result = app.Finish(90000, 20000);
                const std::vector<int16_t> got = capture.Stop();
                ASSERT_TRUE(result.finished) << "the application did not end";
                std::string lines;
                ReadFile(app.RamFile("audio.txt"), &lines);
                EXPECT_NE(std::string::npos, lines.find("play r=0 err=0")) << lines << app.Trace();
                EXPECT_NE(std::string::npos, lines.find("stopped=1 ms=")) << lines;
                const double ms = SoundingFrames(got) * 1000.0 / kRate;
                EXPECT_NEAR(c.ms * c.repeats, ms, 20);
            });
        });
    }
}

}  // namespace
