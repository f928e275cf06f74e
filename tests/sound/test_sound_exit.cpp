// The end of an application's run with sound still busy, by the launcher
// in both stack modes: an exit while the record callback runs and one
// during a QCP play beside a generate callback end cleanly and the queued
// application runs; recording frequencies the host cannot open fail with
// their error and the process lives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_run.h"

using namespace k4xtest;

namespace {

// Kept together so that a failed check can print the run's trace beside the lines the application
// wrote to exit.txt.
struct ExitRun {
    std::string lines, trace;
    RunResult result;
};

// Starts snd_exit in the given stack mode, waits for its end and only then reads exit.txt and the
// trace. A failed start is recorded by EXPECT_TRUE but does not leave the function, so the callers
// assert result.finished before they compare any lines.
ExitRun RunApp(const std::string& settings, const char* mode)
{
    ExitRun r;
    e2e::AppRun app;
    EXPECT_TRUE(app.Start(
        "snd_exit", " --k4x:StackSwitch=" + std::string(mode) + " " + settings, "exitapps",
        [](const std::string& folder) {
            const std::string audio = JoinPath(BinDir(), "..\\audio");
            const std::string data = JoinPath(folder, "data");
            // The copies are chained with &&: the first one that fails leaves out the rest and
            // hands false back to Start.
            return CopyFileTo(JoinPath(audio, "media\\tone.qcp"), JoinPath(data, "tone.qcp")) &&
                   CopyFileTo(JoinPath(audio, "media\\tone.wav"), JoinPath(data, "tone.wav")) &&
                   CopyFileTo(JoinPath(BinDir(), "exitapps\\snd_exit_after.k86"),
                              JoinPath(data, "snd_exit_after.k86")) &&
                   CopyFileTo(JoinPath(BinDir(), "..\\..\\qscl\\qscl.dll"), JoinPath(folder, "qscl.dll"));
        }));
    r.result = app.Finish(60000, 10000);
    ReadFile(app.RamFile("exit.txt"), &r.lines);
    r.trace = app.Trace();
    return r;
}

TEST(SoundExit, TheRunEndsCleanlyAndTheQueuedApplicationRuns)
{
    // want is compared with the whole of exit.txt, so a missing, extra or reordered line fails as
    // well as a wrong value.
    const struct {
        const char* name;
        std::string settings, want;
    } cases[] = {
        {"while the record callback runs", "--test:case=recexit",
         "inside=1\nreturning recexit\ndone after\n"},
        {"during a QCP play beside a generate callback",
         "--test:case=qcpexit --k4x:SupportsAudioQCP=1 --test:file=rom://tone.qcp",
         "qcp r=0\nchannel0 status=1\nreturning qcpexit\ndone after\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::InBothModes([&](const char* mode) {
            ExitRun r = RunApp(c.settings, mode);
            // An ASSERT inside the lambda returns from the lambda alone, so a failure in one mode
            // does not by itself end the test function.
            ASSERT_TRUE(r.result.finished) << "the launcher did not end";
            EXPECT_EQ(0u, r.result.exitCode) << r.trace;
            EXPECT_EQ(c.want, r.lines) << r.trace;
        });
    }
}

TEST(SoundExit, AFrequencyTheHostCannotOpenFailsWithItsError)
{
    // What the host opens inside the range is its own: such a frequency
    // records or fails on the device.
    const struct {
        const char* hz;
        bool inRange;
    } cases[] = {{"-1", false},  {"0", false},     {"1", false},      {"10", false},        {"999", false},
                 {"1000", true}, {"192000", true}, {"400000", false}, {"2147483647", false}};
    // Joined with commas into one argument, "-1,0,1,10" and so on, so that a single run of the
    // application goes through the whole table.
    std::string list;
    for (const auto& c : cases)
        list += (list.empty() ? "" : ",") + std::string(c.hz);
    const std::string failed = " r=1 err=6";  // K4X_SOUND_RECORD_ERR_DEVICE
    e2e::InBothModes([&](const char* mode) {
        ExitRun r = RunApp("--test:case=freq --test:list=" + list, mode);
        ASSERT_TRUE(r.result.finished) << "the launcher did not end";
        EXPECT_EQ(0u, r.result.exitCode) << r.trace;
        std::vector<std::string> lines = SplitLines(r.lines);
        // Nine frequencies give nine lines and two more follow, so eleven are expected. The size
        // is asserted first because the loop below indexes lines by the table.
        ASSERT_EQ(sizeof cases / sizeof cases[0] + 2, lines.size()) << r.lines << r.trace;
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            const std::string head = std::string("freq ") + cases[i].hz;
            if (cases[i].inRange)
                EXPECT_TRUE(lines[i] == head + " r=0 err=0" || lines[i] == head + failed) << lines[i];
            else
                EXPECT_EQ(head + failed, lines[i]);
        }
        EXPECT_EQ("done after", lines.back());
    });
}

TEST(SoundExit, MasterVolumeZeroFromAnOutputCallbackStopsWithoutHanging)
{
    e2e::InBothModes([&](const char* mode) {
        ExitRun r = RunApp("--test:case=volume0", mode);
        // A hang shows as a run that does not finish, which is why this is asserted before the
        // lines are compared.
        ASSERT_TRUE(r.result.finished) << "the launcher did not end";
        EXPECT_EQ(0u, r.result.exitCode) << r.trace;
        EXPECT_EQ("second call returned volume=0\nback on volume=256\nreturning volume0\ndone after\n",
                  r.lines)
            << r.trace;
    });
}

TEST(SoundExit, AQcpPlayWithTheSoundServiceOffFailsAndTheNextPlayDoesNotWait)
{
    e2e::InBothModes([&](const char* mode) {
        ExitRun r = RunApp("--test:case=qcpoff --k4x:SupportsAudioQCP=1 --k4x:DisableSound=1", mode);
        ASSERT_TRUE(r.result.finished) << "the launcher did not end";
        // The wav line carries the second half of the test: it comes after the failed QCP play in
        // the same run.
        EXPECT_EQ("qcp r=1 err=6\nwav r=0 at once\nreturning qcpoff\ndone after\n", r.lines) << r.trace;
    });
}

}  // namespace
