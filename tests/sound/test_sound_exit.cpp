// The end of an application's run with sound still busy, by the launcher
// in both stack modes: an exit while the record callback runs and one
// during a QCP play beside a generate callback end cleanly and the queued
// application runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_run.h"

using namespace k4xtest;

namespace {

struct ExitRun {
    std::string lines, trace;
    RunResult result;
};

ExitRun RunApp(const std::string& settings, const char* mode)
{
    ExitRun r;
    e2e::AppRun app;
    EXPECT_TRUE(app.Start(
        "snd_exit", " --k4x:StackSwitch=" + std::string(mode) + " " + settings, "exitapps",
        [](const std::string& folder) {
            const std::string audio = JoinPath(BinDir(), "..\\audio");
            const std::string data = JoinPath(folder, "data");
            return CopyFileTo(JoinPath(audio, "media\\tone.qcp"), JoinPath(data, "tone.qcp")) &&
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
            ASSERT_TRUE(r.result.finished) << "the launcher did not end";
            EXPECT_EQ(0u, r.result.exitCode) << r.trace;
            EXPECT_EQ(c.want, r.lines) << r.trace;
        });
    }
}

}  // namespace
