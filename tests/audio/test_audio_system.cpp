// The audio service end to end: the launcher runs the audio test
// application (audio_apps.cpp) in both stack modes on media made at build
// time; the test reads the lines it left and what the headless sound sink
// played: each format's tone at its frequency, level and length, the
// volume, the refusals, QCP through the project's qscl.dll on channel 0.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "e2e_run.h"
#include "k4x_environment.h"
#include "k4x_sound_capture.h"

using namespace k4xtest;

namespace {

typedef std::vector<std::string> Lines;

std::string Joined(const Lines& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

bool Has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Which qscl.dll sits beside the launcher.
enum Library { NO_LIBRARY, STAND_IN, NO_EXPORT };

// The data folder: the media, crafted files and, when asked, a qscl.dll
// beside the launcher.
bool Prepare(const std::string& folder, Library qscl)
{
    const std::string media = JoinPath(BinDir(), "media"), data = JoinPath(folder, "data");
    for (const char* m : {"tone.wav", "tone.mp3", "tone.aac", "tone.m4a", "tone.amr", "tune.mid", "tone.qcp",
                          "qcelp.qcp", "cut.qcp", "amronly.3gp"})
        if (!CopyFileTo(JoinPath(media, m), JoinPath(data, m)))
            return false;
    if (!CopyFileTo(JoinPath(JoinPath(BinDir(), "..\\media\\media"), "clip.mp4"), JoinPath(data, "clip.mp4")))
        return false;
    std::string mp3;
    if (!ReadFile(JoinPath(media, "tone.mp3"), &mp3) ||
        !WriteFile(JoinPath(data, "cutmp3.mp3"), mp3.substr(0, 40)))
        return false;
    if (!WriteFile(JoinPath(data, "small.bin"), "twenty bytes of text"))
        return false;
    const std::string library = qscl == STAND_IN    ? JoinPath(BinDir(), "..\\..\\qscl\\qscl.dll")
                                : qscl == NO_EXPORT ? JoinPath(BinDir(), "noexport\\qscl.dll")
                                                    : "";
    return library.empty() || CopyFileTo(library, JoinPath(folder, "qscl.dll"));
}

struct AudioRun {
    Lines lines;
    std::string trace;
    int tempLeft = 0;
};

// The player's temporary files in the folder, by name.
Lines TempNames(const TempDir& tmp)
{
    Lines names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(JoinPath(tmp.Path(), "k4xMediaBuffer.*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

int TempFiles(const TempDir& tmp)
{
    return (int)TempNames(tmp).size();
}

// Runs the application's case; while it runs, during (when given) may
// look at it and its TMP folder.
AudioRun RunApp(const std::string& which, const std::string& settings, const char* mode,
                Library qscl = NO_LIBRARY,
                const std::function<void(e2e::AppRun&, const TempDir&)>& during = nullptr)
{
    AudioRun r;
    TempDir tmp;
    EXPECT_FALSE(tmp.Path().empty()) << "no temporary folder for the run";
    ScopedTempFolder tmpFolder(tmp.Path());
    e2e::AppRun app;
    EXPECT_TRUE(app.Start("audio_app",
                          " --test:case=" + which + " --k4x:StackSwitch=" + mode + " " + settings,
                          "audioapps", [qscl](const std::string& folder) { return Prepare(folder, qscl); }));
    if (during)
        during(app, tmp);
    RunResult result = app.Finish(90000, 20000);
    EXPECT_TRUE(result.finished) << "the application did not end";
    std::string text;
    ReadFile(app.RamFile("audio.txt"), &text);
    r.lines = SplitLines(text);
    r.trace = app.Trace();
    r.tempLeft = TempFiles(tmp);
    return r;
}

struct Tone {
    double hz = 0, db = -200, seconds = 0;
};

// The tone the sink played, in 10 ms pieces (ten periods of 1 kHz each):
// its length is the number of pieces that sound; its frequency and level
// come from the pieces that sound throughout, so that silence a loaded
// sink inserts counts for neither. The level is the 1 kHz component's
// (a single-bin DFT), the frequency the spacing of the rising zero
// crossings of the signal low-passed by an 11-sample mean (linear phase),
// so that the images a plain upsampler of 8000 Hz sound leaves at 7 and
// 9 kHz move neither. Both are the medians over those pieces.
Tone Measure(const std::vector<int16_t>& stereo)
{
    Tone t;
    const size_t piece = 441, frames = stereo.size() / 2, half = 5;
    std::vector<double> low(frames, 0.0);
    for (size_t i = half; i + half < frames; ++i) {
        double sum = 0;
        for (size_t j = i - half; j <= i + half; ++j)
            sum += stereo[2 * j];
        low[i] = sum / (2 * half + 1);
    }
    std::vector<double> levels, rates;
    long sounding = 0;
    for (size_t f = 0; f + piece <= frames; f += piece) {
        double sum = 0, re = 0, im = 0;
        size_t zeros = 0, longest = 0;
        for (size_t i = f; i < f + piece; ++i) {
            const int16_t v = stereo[2 * i];
            sum += (double)v * v;
            const double w = 2 * 3.14159265358979323846 * 1000.0 * (double)(i - f) / 44100.0;
            re += v * cos(w);
            im -= v * sin(w);
            zeros = v == 0 ? zeros + 1 : 0;
            longest = zeros > longest ? zeros : longest;
        }
        const double db = sum > 0 ? 10 * log10(sum / piece / (32768.0 * 32768.0)) : -200;
        if (db < -40)
            continue;
        ++sounding;
        if (longest >= 8)
            continue;
        const double amplitude = 2 * sqrt(re * re + im * im) / piece;
        levels.push_back(20 * log10(amplitude / sqrt(2.0) / 32768.0));
        double first = -1, last = -1;
        int crossings = 0;
        bool armed = false;
        for (size_t i = f + 1; i < f + piece; ++i) {
            if (low[i] < -1000)
                armed = true;
            if (armed && low[i - 1] < 0 && low[i] >= 0) {
                const double at = (double)(i - 1) + low[i - 1] / (low[i - 1] - low[i]);
                first = first < 0 ? at : first;
                last = at;
                ++crossings;
                armed = false;
            }
        }
        if (crossings >= 5)
            rates.push_back((crossings - 1) * 44100.0 / (last - first));
    }
    if (levels.size() < 10 || rates.size() < 10)
        return t;
    std::sort(levels.begin(), levels.end());
    std::sort(rates.begin(), rates.end());
    t.db = levels[levels.size() / 2];
    t.seconds = sounding * 0.01;
    t.hz = rates[rates.size() / 2];
    return t;
}

// Each file's own level (dB, full scale), as ffmpeg decodes it at build
// time (make_audio.sh); lossy encoders move it a little.
double FileLevel(const std::string& file)
{
    std::string text;
    ReadFile(JoinPath(JoinPath(BinDir(), "media"), "levels.txt"), &text);
    for (const std::string& line : SplitLines(text))
        if (line.compare(0, file.size() + 1, file + " ") == 0)
            return atof(line.c_str() + file.size() + 1);
    return 0;
}

const char kSound[] = "--SoundSampleRate=44100 --SoundStereo=true";
// QCP plays on a mixer channel at the converter's 8000 Hz: with the output
// at 8000 Hz too the mixer's step is exactly one sample (at 44100 its
// fixed-point step plays every 8000 Hz channel 3.4% slow).
const char kQcpSound[] = "--SoundSampleRate=8000 --SoundStereo=true";

TEST(AudioSystem, EachFormatPlaysItsToneAtItsFrequencyLevelAndLength)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    // AMR, a speech codec at 8000 Hz, comes out of the platform's decoder
    // and resampler under Wine 0.8 to 3.5 dB louder than the file decodes
    // to alone, from run to run: its level is not compared (0). Its first
    // 0.3 s may be lost.
    const struct {
        const char* file;
        std::string settings;
        double db, seconds;
    } cases[] = {
        {"tone.wav", "", 0.5, 0.2},
        {"tone.mp3", "", 0.5, 0.2},
        {"tone.aac", "", 0.5, 0.2},
        {"tone.m4a", "", 0.5, 0.2},
        {"tone.amr", "--k4x:SupportsAudioAMR=1", 0, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        e2e::InBothModes([&](const char* mode) {
            RetriedOnceOnUnderrun(capture, [&] {
                ASSERT_TRUE(capture.Start());
                AudioRun r = RunApp(
                    "play", std::string(kSound) + " --test:file=rom://" + c.file + " " + c.settings, mode);
                Tone t = Measure(capture.Stop());
                EXPECT_EQ("play r=0 err=0 detail=", r.lines.at(0)) << Joined(r.lines) << r.trace;
                EXPECT_TRUE(Has(r.lines, "playing=1 status=1")) << Joined(r.lines);
                EXPECT_TRUE(Has(r.lines, "rises=1")) << Joined(r.lines);
                EXPECT_TRUE(Has(r.lines, "after stopped=1 playing=0 status=0")) << Joined(r.lines);
                EXPECT_NEAR(1000, t.hz, 10);
                if (c.db > 0)
                    EXPECT_NEAR(FileLevel(c.file), t.db, c.db);
                else
                    EXPECT_GT(t.db, -20) << "no tone was heard";
                EXPECT_NEAR(2.0, t.seconds, c.seconds);
                EXPECT_EQ(0, r.tempLeft) << "temporary files left";
            });
        });
    }
}

// How long the sink sounded: its 10 ms pieces above the level (dB full
// scale).
double SoundingSeconds(const std::vector<int16_t>& stereo, double db)
{
    const size_t piece = 441;
    long sounding = 0;
    for (size_t f = 0; 2 * (f + piece) <= stereo.size(); f += piece) {
        double sum = 0;
        for (size_t i = f; i < f + piece; ++i)
            sum += (double)stereo[2 * i] * stereo[2 * i];
        if (sum > 0 && 10 * log10(sum / piece / (32768.0 * 32768.0)) > db)
            ++sounding;
    }
    return sounding * 0.01;
}

TEST(AudioSystem, AMidiTuneSoundsForItsLength)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    e2e::InBothModes([&](const char* mode) {
        RetriedOnceOnUnderrun(capture, [&] {
            ASSERT_TRUE(capture.Start());
            AudioRun r = RunApp("play", std::string(kSound) + " --test:file=rom://tune.mid", mode);
            const std::vector<int16_t> got = capture.Stop();
            const double seconds = SoundingSeconds(got, -60);
            EXPECT_EQ("play r=0 err=0 detail=", r.lines.at(0)) << Joined(r.lines) << r.trace;
            EXPECT_TRUE(Has(r.lines, "after stopped=1 playing=0 status=0")) << Joined(r.lines);
            // Four half-second organ notes (2 s); as with AMR the platform may
            // lose the first 0.3 s, and the synthesiser's release rings on.
            EXPECT_GT(seconds, 1.6) << "above -40 dB: " << SoundingSeconds(got, -40) << " s";
            EXPECT_LT(seconds, 3.0);
        });
    });
}

TEST(AudioSystem, WhileTheServiceIsDownOnlyAvailabilityAnswersQuietly)
{
    e2e::InBothModes([&](const char* mode) {
        AudioRun r = RunApp("down", std::string(kSound) + " --k4x:DisableAudio=1", mode);
        const Lines want = {"available=0 err=0",
                            "getint 0 r=-1 err=5 detail=", "play r=1 err=5 detail=", "playing=0",
                            "done down"};
        EXPECT_EQ(Joined(want), Joined(r.lines)) << r.trace;
    });
}

TEST(AudioSystem, Volume128IsSixDecibelsDownAndPausedPositionsHold)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    e2e::InBothModes([&](const char* mode) {
        RetriedOnceOnUnderrun(capture, [&] {
            double db[2];
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(capture.Start());
                AudioRun r =
                    RunApp("play",
                           std::string(kSound) + " --test:file=rom://tone.wav --test:pause=1 --test:volume=" +
                               (i == 0 ? "256" : "128"),
                           mode);
                db[i] = Measure(capture.Stop()).db;
                EXPECT_TRUE(Has(r.lines, "holds=1 status=2")) << Joined(r.lines);
                EXPECT_TRUE(
                    Has(r.lines,
                        "pause again r=1 err=1001 detail=Attempt to pause whilst audio is already paused."))
                    << Joined(r.lines);
                EXPECT_TRUE(Has(r.lines, "still status=2")) << Joined(r.lines);
                EXPECT_TRUE(Has(r.lines, "resume r=0 err=0 detail=")) << Joined(r.lines);
            }
            EXPECT_NEAR(-6.02, db[1] - db[0], 0.5);
        });
    });
}

// The ms from the play to the stop notification the application saw, or
// -1.
int StopMs(const Lines& lines)
{
    for (const std::string& l : lines)
        if (l.compare(0, 12, "stopped=1 ms") == 0)
            return atoi(l.c_str() + 13);
    return -1;
}

TEST(AudioSystem, RepeatsPlayThatOftenWithOneStopNotificationAndZeroLoopsUntilStopped)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    // The 2 s tone. The notification comes at the end of the last repeat;
    // its window is wide, as a loaded machine starts the sound late. With
    // repeat 0 the application stops it 5.8 s after the play (0.8 s of
    // positions, then 5 s), past two loops.
    const struct {
        const char* name;
        int repeats, stopAfter;
        double seconds, tolerance;
        int notifyMs;  // about when the notification comes
    } cases[] = {
        {"once", 1, 0, 2.0, 0.2, 2000},
        {"twice", 2, 0, 4.0, 0.3, 4000},
        {"until stopped", 0, 5000, 5.8, 0.6, 5800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::InBothModes([&](const char* mode) {
            RetriedOnceOnUnderrun(capture, [&] {
                ASSERT_TRUE(capture.Start());
                AudioRun r =
                    RunApp("play",
                           std::string(kSound) + " --test:file=rom://tone.wav --test:repeats=" +
                               std::to_string(c.repeats) + " --test:stopafter=" + std::to_string(c.stopAfter),
                           mode);
                Tone t = Measure(capture.Stop());
                if (c.stopAfter > 0) {
                    EXPECT_TRUE(Has(r.lines, "looping playing=1 status=1 stopped=0")) << Joined(r.lines);
                }
                EXPECT_TRUE(Has(r.lines, "after stopped=1 playing=0 status=0")) << Joined(r.lines);
                EXPECT_NEAR(c.seconds, t.seconds, c.tolerance);
                const int ms = StopMs(r.lines);
                EXPECT_GE(ms, c.notifyMs - 300) << Joined(r.lines);
                EXPECT_LE(ms, c.notifyMs + 1500) << Joined(r.lines);
            });
        });
    }
}

TEST(AudioSystem, ABufferPlaysThroughATemporaryFileOfItsFormatTakenAwayAfter)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    e2e::InBothModes([&](const char* mode) {
        RetriedOnceOnUnderrun(capture, [&] {
            Lines seen;
            ASSERT_TRUE(capture.Start());
            AudioRun r = RunApp(
                "buffer", std::string(kSound) + " --AudioMP3=true --AudioAAC=true --test:file=rom://tone.aac",
                mode, NO_LIBRARY, [&](e2e::AppRun& app, const TempDir& tmp) {
                    std::string text;
                    if (app.WaitForRamFile("bufplaying.txt", 60000, &text))
                        seen = TempNames(tmp);
                    WriteFile(app.RamFile("seen.txt"), "seen");
                });
            Tone t = Measure(capture.Stop());
            EXPECT_TRUE(Has(r.lines, "read=1")) << Joined(r.lines);
            EXPECT_TRUE(Has(r.lines, "buffer r=0 err=0 detail=")) << Joined(r.lines) << r.trace;
            EXPECT_TRUE(Has(r.lines, "playing=1 status=1")) << Joined(r.lines);
            EXPECT_EQ("k4xMediaBuffer.aac\n", Joined(seen));
            EXPECT_TRUE(Has(r.lines, "after stopped=1 playing=0 status=0")) << Joined(r.lines);
            EXPECT_NEAR(1000, t.hz, 10);
            EXPECT_NEAR(FileLevel("tone.aac"), t.db, 0.5);
            EXPECT_NEAR(2.0, t.seconds, 0.2);
            EXPECT_EQ(0, r.tempLeft) << "temporary files left";
        });
    });
}

TEST(AudioSystem, QcpPlaysOnChannelZeroAndGivesItBack)
{
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    e2e::InBothModes([&](const char* mode) {
        RetriedOnceOnUnderrun(capture, [&] {
            ASSERT_TRUE(capture.Start());
            AudioRun r =
                RunApp("qcp", std::string(kQcpSound) + " --k4x:SupportsAudioQCP=1 --test:file=rom://tone.qcp",
                       mode, STAND_IN);
            Tone t = Measure(capture.Stop());
            EXPECT_EQ("qcp r=0 err=0 detail=", r.lines.at(0)) << Joined(r.lines) << r.trace;
            EXPECT_TRUE(Has(r.lines, "channel0 status=1 volume=255 rate=8000 audioplaying=0"))
                << Joined(r.lines);
            EXPECT_TRUE(Has(r.lines, "after status=0 volume=1 restored=1")) << Joined(r.lines);
            EXPECT_NEAR(2.0, t.seconds, 0.1);
            EXPECT_NEAR(1000, t.hz, 10);

            ASSERT_TRUE(capture.Start());
            AudioRun three = RunApp("qcp",
                                    std::string(kQcpSound) +
                                        " --k4x:SupportsAudioQCP=1 --test:file=rom://tone.qcp "
                                        "--test:repeats=3",
                                    mode, STAND_IN);
            Tone t3 = Measure(capture.Stop());
            EXPECT_TRUE(Has(three.lines, "after status=0 volume=1 restored=1")) << Joined(three.lines);
            EXPECT_NEAR(6.0, t3.seconds, 0.3);

            AudioRun wav = RunApp(
                "qcp",
                std::string(kQcpSound) + " --k4x:SupportsAudioQCP=1 --test:file=rom://tone.qcp --test:wav=1",
                mode, STAND_IN);
            EXPECT_TRUE(Has(wav.lines, "wav r=0 err=0 detail=")) << Joined(wav.lines);
            EXPECT_TRUE(Has(wav.lines, "wav channel0 status=0 volume=256 rate=1")) << Joined(wav.lines);
        });
    });
}

TEST(AudioSystem, AudioAndVideoStopEachOther)
{
    e2e::InBothModes([&](const char* mode) {
        AudioRun r = RunApp("stopsvideo", kSound, mode);
        EXPECT_TRUE(Has(r.lines, "video r=0 err=0 detail=")) << Joined(r.lines) << r.trace;
        EXPECT_TRUE(Has(r.lines, "video stopped=1 playing=0 audio playing=1")) << Joined(r.lines);
        EXPECT_TRUE(Has(r.lines, "audio stopped=1 playing=0")) << Joined(r.lines);
    });
}

TEST(AudioSystem, BadInputIsRefusedWithItsText)
{
    const Lines want = {
        "null r=1 err=1 detail=",
        "buffer20 r=1 err=1 detail=",
        "missing r=1 err=4 detail=Path rom://missing.mp3 not found",
        "small.bin r=1 err=1000 detail=unable to determine file format",
        "small.bin playing=0 status=0",
        "amronly.3gp r=1 err=1000 detail=file format 8 is not supported",
        "amronly.3gp playing=0 status=0",
        "cutmp3.mp3 r=1 err=1000 detail=Failed to recognise the audio file format.",
        "cutmp3.mp3 playing=0 status=3",
        "tone.qcp r=1 err=6 detail=qscl.dll must be present to play qcp files.",
        "tone.qcp playing=0 status=0",
        "qcelp.qcp r=1 err=6 detail=qscl.dll must be present to play qcp files.",
        "qcelp.qcp playing=0 status=0",
        "cut.qcp r=1 err=6 detail=qscl.dll must be present to play qcp files.",
        "cut.qcp playing=0 status=0",
        "first r=0 err=0 detail=",
        "pause r=0 err=0 detail=",
        "pause twice r=1 err=1001 detail=Attempt to pause whilst audio is already paused.",
        "status=2",
        "recursive r=1 err=1001 detail=media play called recursively",
        "second r=0 err=0 detail=",
        "codec mp3=1 aac=1 amr=0 qcp=1 pcm=1 midi=1 none=0",
        "props volume=256 default=256 channel=0 channels=1 available=1 seven=0",
        "getint 8 r=-1 err=1 detail=",
        "setint 1 r=1 err=1 detail=It is not allowed to change the audio device status in this way.",
        "setint 4 0 r=0 err=0 detail=",
        "setint 4 1 r=1 err=1 detail=this platform only supports one audio channel.",
        "resume idle r=1 err=1001 detail=Attempt to resume while no audio is playing.",
        "done errors",
    };
    e2e::InBothModes([&](const char* mode) {
        AudioRun r = RunApp("errors", std::string(kSound) + " --k4x:SupportsAudioQCP=1", mode);
        EXPECT_EQ(Joined(want), Joined(r.lines)) << r.trace;
    });
    // With the stand-in: what it refuses.
    e2e::InBothModes([&](const char* mode) {
        AudioRun r = RunApp("errors", std::string(kSound) + " --k4x:SupportsAudioQCP=1", mode, STAND_IN);
        EXPECT_TRUE(Has(r.lines,
                        "qcelp.qcp r=1 err=6 detail=Qcp decode failed, getLastError reports QCELP-13K "
                        "cannot be decoded by this library"))
            << Joined(r.lines);
        EXPECT_TRUE(
            Has(r.lines, "cut.qcp r=1 err=6 detail=Qcp decode failed, getLastError reports truncated chunk"))
            << Joined(r.lines);
    });
    // A qscl.dll without the converter's export: traced, and refused as
    // no library.
    e2e::InBothModes([&](const char* mode) {
        AudioRun r = RunApp("errors", std::string(kSound) + " --k4x:SupportsAudioQCP=1", mode, NO_EXPORT);
        EXPECT_TRUE(Has(r.lines, "tone.qcp r=1 err=6 detail=qscl.dll must be present to play qcp files."))
            << Joined(r.lines);
        EXPECT_TRUE(Has(r.lines, "tone.qcp playing=0 status=0")) << Joined(r.lines);
        EXPECT_NE(std::string::npos, r.trace.find("qscl.dll does not include QsclCreateInstance."))
            << r.trace;
    });
}

// Run alone with the sound server pointing nowhere (the ctest entry
// test_audio_system_nodevice); skipped in the run with sound.
TEST(AudioSystem, WithoutAnAudioServerAPlayIsRefusedWithItsText)
{
    if (getenv("K4X_SOUND_NO_DEVICE") == nullptr)
        GTEST_SKIP() << "only in the no-device run";
    e2e::InBothModes([&](const char* mode) {
        AudioRun r = RunApp("play", std::string(kSound) + " --test:file=rom://tone.wav", mode);
        EXPECT_EQ("play r=1 err=6 detail=Audio device is not available for QuickTime.", r.lines.at(0))
            << Joined(r.lines) << r.trace;
        EXPECT_TRUE(Has(r.lines, "playing=0 status=3")) << Joined(r.lines);
        EXPECT_EQ(0, r.tempLeft) << "temporary files left";
    });
}

}  // namespace
