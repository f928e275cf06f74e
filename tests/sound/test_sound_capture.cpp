// The tests' sound capture against a stand-in tap in a folder of the
// test's own: it says when no tap answers, hands back what the tap
// recorded only once the tap has closed it, counts the sink's underruns
// from the log written while it recorded, and retries a failed run that
// saw underruns once.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "k4x_sound_capture.h"
#include "k4x_systest.h"

using namespace k4xtest;

namespace {

const char kUnderrun[] = "D: [pipe-sink] protocol-native.c: Implicit underrun of 'audio stream #1'\n";

// The request as the tap reads it: a Unix process's open file holds up
// neither the rename nor the removal of the request.
std::string Request(const std::string& path)
{
    std::string text;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[256];
    DWORD got = 0;
    if (::ReadFile(h, buffer, sizeof buffer, &got, NULL))
        text.assign(buffer, got);
    CloseHandle(h);
    return text;
}

void Append(const std::string& path, const std::string& text)
{
    std::string old;
    ReadFile(path, &old);
    WriteFile(path, old + text);
}

// Answers as scripts/sound-tap does: a fresh recording and the log's
// lines for each token, "stopped" once the request
// is gone, unless told to stay silent about the stop.
class StandInTap {
public:
    StandInTap(const TempDir& dir, bool answersStops) : dir_(dir), answersStops_(answersStops)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~StandInTap()
    {
        done_ = true;
        thread_.join();
    }
    // What the sink's log gets during each recording.
    void SetLog(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock_);
        log_ = text;
    }
    // What each recording holds: four frames.
    static std::string Frames() { return std::string(16, '\x01'); }

private:
    void Run()
    {
        std::string token;
        while (!done_) {
            const std::string wanted = Request(dir_ / "capture.on");
            if (!token.empty() && wanted != token) {
                if (answersStops_)
                    WriteFile(dir_ / "capture.state", "stopped " + token);
                token.clear();
            }
            if (token.empty() && !wanted.empty()) {
                token = wanted;
                WriteFile(dir_ / "capture.raw", Frames());
                std::lock_guard<std::mutex> hold(lock_);
                Append(dir_ / "log", log_);
                WriteFile(dir_ / "capture.state", "recording " + token);
            }
            Sleep(5);
        }
    }

    const TempDir& dir_;
    const bool answersStops_;
    std::mutex lock_;
    std::string log_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(SoundCapture, SaysSoWhenNoTapAnswers)
{
    TempDir dir;
    SoundCapture capture(dir.Path(), 300);
    bool started = true;
    EXPECT_NONFATAL_FAILURE(started = capture.Start(), "sound capture is not running");
    EXPECT_FALSE(started);
    EXPECT_NE(std::string::npos, capture.Failure().find("did not answer \"recording "));
    EXPECT_FALSE(FileExists(dir / "capture.on")) << "a request left for a tap that comes later";
}

TEST(SoundCapture, HandsBackARecordingOnlyOnceTheTapHasClosedIt)
{
    TempDir dir;
    {
        StandInTap tap(dir, true);
        SoundCapture capture(dir.Path(), 10000);
        ASSERT_TRUE(capture.Start());
        const std::vector<int16_t> got = capture.Stop();
        EXPECT_EQ(std::vector<int16_t>(8, 0x0101), got);
        EXPECT_FALSE(FileExists(dir / "capture.raw"));
    }
    StandInTap mute(dir, false);
    SoundCapture capture(dir.Path(), 300);
    ASSERT_TRUE(capture.Start());
    std::vector<int16_t> got;
    EXPECT_NONFATAL_FAILURE(got = capture.Stop(), "did not answer \"stopped ");
    EXPECT_TRUE(got.empty()) << "a recording the tap may still be writing";
}

TEST(SoundCapture, CountsThePipeSinksUnderrunsLoggedWhileItRecorded)
{
    TempDir dir;
    WriteFile(dir / "log", kUnderrun);  // before the recording
    StandInTap tap(dir, true);
    tap.SetLog(std::string(kUnderrun) + kUnderrun +
               "D: [null-sink] protocol-native.c: Implicit underrun of 'audio stream #2'\n"
               "D: [pipe-sink] module-pipe-sink.c: Pipe-sink continuously dropped 8192 bytes\n"
               "D: [pipe-sink] protocol-native.c: Requesting rewind due to end of underrun.\n");
    SoundCapture capture(dir.Path(), 10000);
    ASSERT_TRUE(capture.Start());
    capture.Stop();
    EXPECT_EQ(3, capture.Underruns());
}

TEST(SoundCapture, RetriesAFailedRunOnceOnlyWhenItSawUnderruns)
{
    TempDir dir;
    StandInTap tap(dir, true);
    SoundCapture capture(dir.Path(), 10000);
    int runs = 0;
    // Underruns in each run: the first run's failure gives way to the
    // second run, whose failure stands.
    tap.SetLog(kUnderrun);
    EXPECT_NONFATAL_FAILURE(RetriedOnceOnUnderrun(capture,
                                                  [&] {
                                                      ++runs;
                                                      ASSERT_TRUE(capture.Start());
                                                      capture.Stop();
                                                      ADD_FAILURE() << "run " << runs;
                                                  }),
                            "run 2");
    EXPECT_EQ(2, runs);
    runs = 0;
    RetriedOnceOnUnderrun(capture, [&] {
        ++runs;
        ASSERT_TRUE(capture.Start());
        capture.Stop();
        EXPECT_GT(runs, 1) << "the first run";
    });
    EXPECT_EQ(2, runs);
    // No underruns: the failure stands at once.
    tap.SetLog("");
    runs = 0;
    EXPECT_NONFATAL_FAILURE(RetriedOnceOnUnderrun(capture,
                                                  [&] {
                                                      ++runs;
                                                      ASSERT_TRUE(capture.Start());
                                                      capture.Stop();
                                                      ADD_FAILURE() << "without underruns";
                                                  }),
                            "without underruns");
    EXPECT_EQ(1, runs);
}

}  // namespace
