// The sound service and sound recording end to end: the launcher runs the
// sound test application (sound_apps.cpp) in both stack modes; the test
// reads the lines it left on its writable drive, the trace of the run,
// what the headless sink played and what it recorded from the "mic" sink,
// which the test feeds with a noise file made at build time.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_run.h"
#include "k4x_sound_capture.h"
#include "sound_reference.h"

using namespace k4xtest;

namespace {

typedef std::vector<std::string> Lines;

// What one run of the application left behind, copied out so that it outlives the AppRun in
// RunApp. The fields are filled whether or not the run went well, so a failing test can print
// them.
struct AppResult {
    Lines lines;
    std::string trace;
    std::string recorded;  // ram://rec.raw
};

// Cuts at each newline and drops it. A newline at the very end adds no empty element, so "a\nb\n"
// gives two lines, while a blank line in the middle is kept. Empty text gives an empty vector.
Lines SplitLines(const std::string& text)
{
    Lines out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Runs one case of the application to its end and gathers its output. The checks are EXPECT
// because a gtest ASSERT can't be used in a function that returns a value; after a failed start or
// a timeout the caller still gets whatever could be read. settings goes at the end of the command
// line as it stands, so it may hold several switches parted by spaces.
AppResult RunApp(const std::string& which, const std::string& settings, const char* stackSwitch)
{
    AppResult r;
    e2e::AppRun app;
    EXPECT_TRUE(app.Start("snd_app",
                          " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + " " + settings,
                          "sndapps"));
    // Waiting comes before the reads below, since until the application has ended its files may be
    // half written.
    RunResult result = app.Finish(60000, 10000);
    EXPECT_TRUE(result.finished) << "the application did not end";
    std::string text;
    ReadFile(app.RamFile("sound.txt"), &text);
    r.lines = SplitLines(text);
    ReadFile(app.RamFile("rec.raw"), &r.recorded);
    r.trace = app.Trace();
    return r;
}

// Calls body twice, with "0" and then "1", and names the mode in each failure. An ASSERT inside
// body leaves only that call, so the second mode still runs after a fatal failure in the first.
// For the same reason the tests call GTEST_SKIP outside body, where it ends the whole test.
void InBothModes(const std::function<void(const char* stackSwitch)>& body)
{
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        body(mode);
    }
}

// Compares whole lines: a line that merely begins with the text doesn't count.
bool Has(const Lines& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// Ends every line with a newline, the last one too, so expected texts must end with "\n".
// Comparing the joined text catches missing, extra and reordered lines at once and shows them in
// one message.
std::string Joined(const Lines& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// The run of the test with PULSE_SERVER pointing at no server.
bool NoDeviceRun()
{
    // Only the presence of the variable counts; set to an empty value, it still selects the
    // no-device run.
    return getenv("K4X_SOUND_NO_DEVICE") != nullptr;
}

// Shared by two tests: one demands that the trace lacks this text, the other that it holds it. If
// the wording changes in the library, the first would go on passing without checking a thing, and
// only the second would tell.
const char kOffThread[] = "was called from outside the main thread";

TEST(SoundSystem, PropertiesAndRefusalsAnswerWithTheirErrorTexts)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    // The whole report in the order the application writes it. Several lines stand in pairs around
    // a limit: frequency 262144 is taken and 262145 refused, and with 24 channels numbered from 0,
    // channel 24 is the first invalid one.
    const Lines expected = {
        "used=ff000009 free=1",
        "pitch rate=5500 pitch=32768",
        "volume=256 channel=256 channels=24",
        "channel24 r=1 err=1 detail=Invalid channel: 24 (num channels=24)",
        "getint8 r=-1 err=1 detail=",
        "setint1 r=1 err=1 detail=",
        "channelgetint6 r=-1 err=1 detail=",
        "freq262145 r=1 err=1 detail=Frequency 262145 is too large",
        "playnull r=1 err=1 detail=",
        "playcount0 r=1 err=1 detail=",
        "loopfrom r=1 err=1 detail=Mixer Error: Play Sample didn't work correctly",
        "registernull r=1 err=1 detail=Null fn pointer.",
        "register4 r=1 err=1 detail=Invalid callback ID",
        "unregister4 r=1 err=1 detail=Invalid callback ID",
        "freq262144 r=0 err=0",
        "stereofirst r=0 err=0",
        "stereofirst calls=0",
        "ext7 r=1 err=1 detail=size 56 is too large, maximum is 48",
        "ext6 r=0 seventh=0",
        "rec stopidle r=1 err=14 detail=K4X_SOUND_RECORD_ERR_STATE then=0",
        "rec startnull r=1 err=1 detail=K4X_SOUND_RECORD_ERR_PARAM then=0",
        "rec getint9 r=-1 err=1 detail=K4X_SOUND_RECORD_ERR_PARAM then=0",
        "rec setint0 r=1 err=1 detail=K4X_SOUND_RECORD_ERR_PARAM then=0",
        "rec props available=1 freq=44100 volume=256",
        "rec start r=0 err=0 detail= then=0",
        "rec starttwice r=1 err=14 detail=K4X_SOUND_RECORD_ERR_STATE then=0",
        "rec setwhile r=1 err=14 detail=K4X_SOUND_RECORD_ERR_STATE then=0",
        "rec stop r=0 err=0 detail= then=0",
        "done api",
    };
    InBothModes([&](const char* mode) {
        AppResult r = RunApp("api", "", mode);
        EXPECT_EQ(Joined(expected), Joined(r.lines)) << r.trace;
        // The lines alone don't explain this case: registering reports success (r=0 err=0) and yet
        // no call comes (calls=0). The reason is found only in the trace.
        EXPECT_NE(std::string::npos,
                  r.trace.find("you must register a mono callback before registering a stereo one"));
        EXPECT_NE(std::string::npos,
                  r.trace.find("requested extension size (56) is too large, maximum is 48"));
    });
}

TEST(SoundSystem, WithRecordingSwitchedOffTheExtensionIsNotHandedOut)
{
    InBothModes([&](const char* mode) {
        AppResult off = RunApp("noext", "--SoundRecordEnabled=false", mode);
        EXPECT_EQ("noext r=1\ndone noext\n", Joined(off.lines)) << off.trace;
    });
}

// The no-device run (PULSE_SERVER pointing at no server): no wave-in
// device, and the service plays on by wall-clock time without an output.
TEST(SoundSystem, WithoutADeviceRecordingFailsAndTheServiceStillAnswers)
{
    if (!NoDeviceRun())
        GTEST_SKIP() << "only in the no-device run";
    // Single lines are looked for instead of comparing the full list, because once the start is
    // refused the recording lines after it need not match those of a run with a device.
    InBothModes([&](const char* mode) {
        AppResult none = RunApp("api", "", mode);
        EXPECT_TRUE(Has(none.lines, "rec start r=1 err=6 detail=K4X_SOUND_RECORD_ERR_DEVICE then=0"))
            << Joined(none.lines);
        EXPECT_TRUE(Has(none.lines, "used=ff000009 free=1")) << Joined(none.lines);
        EXPECT_TRUE(Has(none.lines, "stereofirst calls=0")) << Joined(none.lines);
        EXPECT_TRUE(Has(none.lines, "done api"));
    });
}

TEST(SoundSystem, CallbacksRunOnTheOutputThreadOrTheDeviceThreadAndMayReadTheSound)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    InBothModes([&](const char* mode) {
        AppResult r = RunApp("threads", "", mode);
        // Fatal, because the checks below index the lines.
        ASSERT_EQ(4u, r.lines.size()) << Joined(r.lines);
        // A find result of 0 means that the line begins with this text; what follows "thread=other
        // " is left open.
        EXPECT_EQ(0u, r.lines[0].find("stop volume=256 thread=other ")) << r.lines[0];
        int ms = -1;
        // The literal words of the format are checked too: another volume or thread name stops
        // sscanf before the number, and it returns 0 instead of 1. The time may then lie from 400
        // to 600 ms.
        ASSERT_EQ(1, sscanf(r.lines[1].c_str(), "stop volume=0 thread=device ms=%d", &ms)) << r.lines[1];
        EXPECT_NEAR(500, ms, 100);
        EXPECT_EQ("generate thread=other reads=3", r.lines[2]);
        EXPECT_EQ(std::string::npos, r.trace.find(kOffThread)) << r.trace;
    });
}

TEST(SoundSystem, ACallbackCallingAnotherFunctionIsReportedAndRunsOn)
{
    // Without an output the callbacks run on the device thread.
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    InBothModes([&](const char* mode) {
        AppResult r = RunApp("offthread", "", mode);
        // The lines show that the callback ran on to its end after the refused call; the trace
        // below shows that the call was reported, with the function's name.
        EXPECT_EQ("offthread ran=1\ndone offthread\n", Joined(r.lines));
        EXPECT_NE(std::string::npos,
                  r.trace.find("K4X API function (k4xDeviceGetInt) " + std::string(kOffThread)))
            << r.trace;
    });
}

// The reference mix is computed for the same rate and for stereo, so a change here needs the same
// change in the call of soundref::Mix.
const char kMixSettings[] = "--SoundSampleRate=44100 --SoundStereo=true --SoundLatency=300";

TEST(SoundSystem, TwoChannelsStartedFromMasterZeroAreHeardAsTheReferenceMix)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    InBothModes([&](const char* mode) {
        // Each attempt starts the capture anew and stops it only after RunApp has returned, so the
        // whole run lies inside what was captured.
        RetriedOnceOnUnderrun(capture, [&] {
            ASSERT_TRUE(capture.Start());
            AppResult r = RunApp("mix", kMixSettings, mode);
            std::vector<int16_t> got = capture.Stop();
            ASSERT_EQ("mix stereo=1 rate=44100\ndone mix\n", Joined(r.lines));
            // The voices have different rates but nearly the same length: 22050 samples at 44100
            // last half a second, and 5512 at 11025 become 5512 * 4 = 22048 frames of output.
            const std::vector<soundref::Voice> voices = {
                soundref::Voice(0, soundref::Noise(22050, 11, 20000), 44100, 256),
                soundref::Voice(1, soundref::Noise(5512, 12, 20000), 11025, 128)};
            std::vector<int16_t> want = soundref::Mix(voices, 44100, 30000, true, 256);
            // The samples are interleaved, left then right, so the frame count is half the size.
            // The loop cuts the silent tail by looking at the left sample of frame last - 1: with
            // four frames it reads want[6], and if that is 0, want[4]. Afterwards last is one past
            // the final sounding frame.
            long last = (long)want.size() / 2;
            while (last > 0 && want[2 * last - 2] == 0)
                --last;
            // Both sides are lined up at their first sounding frame, so the silence before the
            // output starts plays no part in the comparison.
            long w0 = FirstSoundFrame(want), g0 = FirstSoundFrame(got);
            ASSERT_GE(g0, 0) << "nothing was heard";
            long inserted = 0;
            // Every reference frame from w0 up to last must be matched. Frames that stand in the
            // capture without belonging to the mix are counted in inserted and must stay under
            // half a second. They also shift the end: with g0 = 1000, inserted = 200 and 22050
            // matched frames, silence is demanded from frame 23250 on.
            EXPECT_EQ(last - w0, MatchedFrames(got, g0, want, w0, last, &inserted));
            EXPECT_LT(inserted, 22050);
            EXPECT_EQ(-1, FirstSoundFrame(got, g0 + inserted + last - w0)) << "sound after the mix";
        });
    });
}

TEST(SoundSystem, AnApplicationEndingWithALoopingSampleLeavesSilence)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    InBothModes([&](const char* mode) {
        RetriedOnceOnUnderrun(capture, [&] {
            ASSERT_TRUE(capture.Start());
            AppResult r = RunApp("loop", "--SoundSampleRate=44100", mode);
            std::vector<int16_t> got = capture.Stop();
            EXPECT_EQ("loop playing=1\ndone loop\ndone after\n", Joined(r.lines));
            long first = FirstSoundFrame(got);
            ASSERT_GE(first, 0) << "nothing was heard";
            // The quiet run after it takes a second: its last half is silent.
            const long frames = (long)got.size() / 2;
            // Makes sure that the half second checked next (22050 frames at 44100) lies wholly
            // after the first sound; otherwise its silence would prove nothing.
            ASSERT_GT(frames, first + 22050);
            EXPECT_EQ(-1, FirstSoundFrame(got, frames - 22050));
        });
    });
}

// The samples of the noise file the "mic" sink is fed with.
std::vector<int16_t> MicSamples()
{
    std::string wav;
    EXPECT_TRUE(ReadFile(JoinPath(BinDir(), "mic.wav"), &wav));
    // In a WAV file the name "data" is followed by a four-byte size and then the samples, hence
    // the 8. The size isn't read: everything up to the end of the file is taken, so with "data" at
    // 36 a file of 1044 bytes gives 500 samples. The check below also keeps the unsigned
    // subtraction from wrapping.
    size_t at = wav.find("data");
    std::vector<int16_t> s;
    if (at == std::string::npos || at + 8 > wav.size())
        return s;
    s.resize((wav.size() - at - 8) / 2);
    memcpy(s.data(), wav.data() + at + 8, s.size() * 2);
    return s;
}

// Where the stretch got[from, from + n) stands in the file after the
// volume path, or -1.
long Locate(const std::vector<int16_t>& file, const std::vector<int16_t>& got, size_t from, size_t n,
            const std::function<int16_t(int16_t)>& volume)
{
    // Tries each start in turn and returns the first that fits. The sum on the left lets a file
    // shorter than n end the loop at once, where file.size() - n would wrap. The caller must see
    // to it that got holds n samples from from on.
    for (size_t j = 0; j + n <= file.size(); ++j) {
        size_t k = 0;
        while (k < n && volume(file[j + k]) == got[from + k])
            ++k;
        if (k == n)
            return (long)j;
    }
    return -1;
}

TEST(SoundSystem, RecordingHandsOverTheMicrophoneAtItsVolume)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    const std::vector<int16_t> file = MicSamples();
    // An absent or unusable mic.wav gives no samples and stops the test here.
    ASSERT_GT(file.size(), 44100u * 5);
    const struct {
        int volume;
        std::function<int16_t(int16_t)> scale;
    } cases[] = {
        {256, [](int16_t s) { return s; }},
        {128, [](int16_t s) { return (int16_t)((s * 128) >> 8); }},
        {512, [](int16_t s) { return (int16_t)soundref::Clip((s * 512) >> 8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.volume));
        InBothModes([&](const char* mode) {
            TempDir feed;
            std::string out;
            // One feed at a time: two would be mixed in the sink.
            const std::string pid = e2e::UnixPath(feed / "paplay.pid");
            // The player runs in the background for as long as the application records. All its
            // streams are redirected so that it holds none of the shell's, and its process id goes
            // to a file for the kill below.
            ASSERT_EQ(0, e2e::RunShell("paplay --device=mic --latency-msec=10 '" +
                                           e2e::UnixPath(JoinPath(BinDir(), "mic.wav")) +
                                           "' </dev/null >/dev/null 2>&1 & echo $! >'" + pid + "'",
                                       feed, 10000, &out))
                << out;
            AppResult r =
                RunApp("rec", "--test:volume=" + std::to_string(c.volume) + " --test:ms=2500", mode);
            // Stands before the checks, because a failing ASSERT would leave the lambda with the
            // player still running, and the next round would then have two feeds.
            e2e::RunShell("kill $(cat '" + pid + "')", feed, 10000, &out);
            ASSERT_EQ(5u, r.lines.size()) << Joined(r.lines);
            unsigned blocks = 0, largest = 0;
            char first[128] = "";
            // The set "[ 0-9]" takes spaces as well, so first keeps its leading space, as the text
            // compared below does. The width 127 leaves room for the terminator.
            ASSERT_EQ(3, sscanf(r.lines[0].c_str(), "rec thread=other blocks=%u largest=%u first%127[ 0-9]",
                                &blocks, &largest, first))
                << r.lines[0];
            if (c.volume == 256) {
                EXPECT_STREQ(" 512 640 512 640 512 640 512 640", first);
                EXPECT_EQ(640u, largest);
            } else {
                EXPECT_LE(largest, 256u);
            }
            EXPECT_EQ("rec setwhile r=1 err=14 freq=44100", r.lines[1]);
            EXPECT_EQ("rec set8000 r=0", r.lines[2]);
            int again = -1, freq = 0, perSecond = 0;
            ASSERT_EQ(3, sscanf(r.lines[3].c_str(), "rec again r=%d freq=%d persecond=%d", &again, &freq,
                                &perSecond));
            EXPECT_EQ(0, again);
            EXPECT_EQ(8000, freq);
            EXPECT_NEAR(8000, perSecond, 3000);

            std::vector<int16_t> got(r.recorded.size() / 2);
            memcpy(got.data(), r.recorded.data(), got.size() * 2);
            // Silence from before the feed was heard is skipped. A recording of nothing but zeros
            // leaves from at the end and fails the size check.
            size_t from = 0;
            while (from < got.size() && got[from] == 0)
                ++from;
            ASSERT_GE(got.size(), from + 8192) << "too little of the file was recorded";
            // Wine's wave-in drops what comes while neither buffer is queued, and
            // the feed leaves silence in the sink when the machine is busy, so
            // the recording is runs of the file in its order, each bit for bit,
            // with silence between.
            size_t unmatched = 0, runs = 0, longest = 0;
            // The place in the file behind the last matched run. Searching only from there on is
            // what enforces the order of the runs.
            long at = 0;
            // Eight samples of the noise locate themselves.
            for (size_t pos = from; pos + 8 <= got.size();) {
                std::vector<int16_t> tail(file.begin() + at, file.end());
                // The result counts from the start of tail, so it is added to at: with at = 1000
                // and found = 200 the run begins at 1200, and after 512 equal samples at is 1712.
                const long found = Locate(tail, got, pos, 8, c.scale);
                if (found < 0) {
                    // Zeros pass as silence; other samples are counted. Besides foreign samples
                    // these can be the rest of a run too short to fill eight samples, which is why
                    // a few are allowed at the end.
                    unmatched += got[pos] != 0;
                    ++pos;
                    continue;
                }
                at += found;
                size_t same = 0;
                // Stretches the match to the first difference or to the end of either side. The
                // eight samples just located match again, so pos moves on by at least eight.
                while (pos + same < got.size() && at + same < file.size() &&
                       c.scale(file[at + same]) == got[pos + same])
                    ++same;
                ++runs;
                longest = same > longest ? same : longest;
                pos += same;
                at += (long)same;
            }
            EXPECT_LE(unmatched, 64u) << "samples that are not the file's";
            // 1152 is 512 + 640, the sizes of two neighbouring blocks at volume 256.
            EXPECT_GE(longest, 1152u) << "no two blocks joined unbroken (" << runs << " runs)";
        });
    }
}

}  // namespace
