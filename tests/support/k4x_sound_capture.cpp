/*
 * Records what the sound sink plays by exchanging small files with a recorder script. Start writes
 * a fresh token into a request file and waits for a state file to repeat it; Stop deletes the
 * request, waits for the matching answer and only then reads the samples. The size of the sound
 * log noted at Start lets Stop count the underruns of that recording alone. The free functions
 * below compare samples and repeat a test body whose failure came with underruns.
 */
#include "k4x_sound_capture.h"

#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "k4x_systest.h"

namespace k4xtest {

namespace {

// What the file holds from offset on ("" when it cannot be read).
std::string ReadFrom(const std::string& path, size_t offset)
{
    std::string text;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    LARGE_INTEGER size, at;
    at.QuadPart = (LONGLONG)offset;
    // A file no longer than offset gives an empty text, so a log without new lines since Start
    // yields nothing to count.
    if (GetFileSizeEx(h, &size) && size.QuadPart > at.QuadPart && SetFilePointerEx(h, at, NULL, FILE_BEGIN)) {
        text.resize((size_t)(size.QuadPart - at.QuadPart));
        DWORD got = 0;
        if (!::ReadFile(h, &text[0], (DWORD)text.size(), &got, NULL))
            got = 0;
        // Cut to the bytes really read, so that no zero filling from the first resize is taken for
        // content.
        text.resize(got);
    }
    CloseHandle(h);
    return text;
}

size_t FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (size_t)(((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow);
}

// PulseAudio's debug lines from the pipe sink's thread for a stream that
// ran dry (the sink played silence in its place) and for what the sink
// dropped because the tap did not read it in time.
int UnderrunLines(const std::string& log)
{
    // Each matching line counts once, even if it holds both phrases; lines of other parts of
    // PulseAudio's log lack the "[pipe-sink]" mark and are passed over.
    int n = 0;
    for (const std::string& line : SplitLines(log))
        if (line.find("[pipe-sink]") != std::string::npos &&
            (line.find("Implicit underrun of") != std::string::npos ||
             line.find("continuously dropped") != std::string::npos))
            ++n;
    return n;
}

}  // namespace

// scripts/sound-tap records while capture.on holds a token and answers in
// capture.state; the pulse folder of the headless environment holds both,
// the recording and PulseAudio's log.
SoundCapture::SoundCapture()
{
    std::string run = FolderFromEnv("K4X_HEADLESS_DIR");
    if (!run.empty() && FileExists(JoinPath(run, "pulse")))
        dir_ = JoinPath(run, "pulse");
}

SoundCapture::~SoundCapture()
{
    if (recording_)
        Stop();
}

bool SoundCapture::Answered(const std::string& state, unsigned long timeoutMs)
{
    std::string text;
    // The whole state must match, token included, so an answer left over from an earlier recording
    // does not end the wait. The last text read stays in text for the failure message.
    if (WaitUntil([&] { return ReadFile(JoinPath(dir_, "capture.state"), &text) && text == state; },
                  "scripts/sound-tap to answer \"" + state + "\"", timeoutMs))
        return true;
    failure_ = "sound capture is not running: scripts/sound-tap did not answer \"" + state + "\" within " +
               std::to_string(Scaled(timeoutMs)) + " ms (it says \"" + text + "\")";
    ADD_FAILURE() << failure_;
    return false;
}

bool SoundCapture::Start()
{
    failure_.clear();
    if (dir_.empty()) {
        failure_ = "sound capture is not running: no headless environment (run in scripts/headless)";
        return false;
    }
    // A recording still running is ended first and its samples are discarded; its underruns still
    // count.
    if (recording_)
        Stop();
    static LONG counter;
    // Process id and counter, such as "1234-2", keep requests apart both within one test process
    // and between processes that share the folder.
    token_ = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(InterlockedIncrement(&counter));
    // Taken before the request is made, so that underruns logged from the very start of the
    // recording fall behind this offset.
    logFrom_ = FileSize(JoinPath(dir_, "log"));
    // Written whole, then renamed: the tap never reads half a token.
    const std::string request = JoinPath(dir_, "capture.on");
    if (!WriteFile(request + ".tmp", token_) ||
        !MoveFileExA((request + ".tmp").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        failure_ = "sound capture is not running: cannot write " + request;
        ADD_FAILURE() << failure_;
        return false;
    }
    recording_ = true;
    if (Answered("recording " + token_, answerMs_))
        return true;
    // The request is taken back, and with recording_ false neither Stop nor the destructor waits
    // for a tap that never answered.
    recording_ = false;
    DeleteFileA(request.c_str());
    return false;
}

// Whole stereo frames of the recording file.
static std::vector<int16_t> Recorded(const std::string& path)
{
    std::vector<int16_t> samples;
    const std::string raw = ReadFrom(path, 0);
    // A frame is 4 bytes, two samples of 2 bytes. With 10 bytes read so far, 10 / 4 * 2 gives 4
    // samples, and the 2 bytes of the unfinished frame are left out.
    samples.resize(raw.size() / 4 * 2);
    memcpy(samples.data(), raw.data(), samples.size() * sizeof(int16_t));
    return samples;
}

std::vector<int16_t> SoundCapture::SoFar() const
{
    return recording_ ? Recorded(JoinPath(dir_, "capture.raw")) : std::vector<int16_t>();
}

bool SoundCapture::WaitFor(const std::function<bool(const std::vector<int16_t>&)>& heard,
                           unsigned long timeoutMs) const
{
    // Nothing more comes without a recording.
    if (!recording_)
        return heard(SoFar());
    return WaitUntil([&] { return heard(SoFar()); }, "what the test listens for in the recording", timeoutMs);
}

std::vector<int16_t> SoundCapture::Stop()
{
    std::vector<int16_t> samples;
    if (!recording_)
        return samples;
    // Cleared before the wait, so that a Stop that fails is not repeated by the destructor.
    recording_ = false;
    DeleteFileA(JoinPath(dir_, "capture.on").c_str());
    if (!Answered("stopped " + token_, answerMs_))
        return samples;
    samples = Recorded(JoinPath(dir_, "capture.raw"));
    DeleteFileA(JoinPath(dir_, "capture.raw").c_str());
    // Underruns are added only once the tap has confirmed the stop; a caller sees them in
    // Underruns() after Stop, not while the recording runs.
    underruns_ += UnderrunLines(ReadFrom(JoinPath(dir_, "log"), logFrom_));
    return samples;
}

void RetriedOnceOnUnderrun(SoundCapture& capture, const std::function<void()>& body)
{
    const int before = capture.Underruns();
    testing::TestPartResultArray failures;
    {
        // Failures of the first run are held back from the real test result while this object
        // lives; the inner block ends its life before anything is reported again. Failures raised
        // on other threads are not held.
        testing::ScopedFakeTestPartResultReporter held(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
    }
    const int underruns = capture.Underruns() - before;
    bool failed = false;
    for (int i = 0; i < failures.size(); ++i)
        failed = failed || failures.GetTestPartResult(i).failed();
    if (!failed)
        return;
    if (underruns == 0) {
        for (int i = 0; i < failures.size(); ++i) {
            // Each held result is reported anew with its own file, line and type, so the log
            // points at the check that failed and not at this function.
            const testing::TestPartResult& r = failures.GetTestPartResult(i);
            GTEST_MESSAGE_AT_(r.file_name() != NULL ? r.file_name() : "", r.line_number(), r.message(),
                              r.type());
        }
        return;
    }
    printf("The run saw %d underrun(s) of the sound sink and failed; it runs once more. Its failures:\n",
           underruns);
    for (int i = 0; i < failures.size(); ++i) {
        const testing::TestPartResult& r = failures.GetTestPartResult(i);
        if (r.failed())
            printf("%s:%d: %s\n", r.file_name() != NULL ? r.file_name() : "", r.line_number(), r.message());
    }
    fflush(stdout);
    const int again = capture.Underruns();
    SCOPED_TRACE("the run before this one saw " + std::to_string(underruns) + " underrun(s)");
    // Run without the interceptor, so its failures go straight to the test result, with the trace
    // above attached to them. There is no third run.
    body();
    if (capture.Underruns() != again)
        printf("The second run saw %d underrun(s) too.\n", capture.Underruns() - again);
}

long FirstSoundFrame(const std::vector<int16_t>& stereo, long from)
{
    // Frame f is samples 2f and 2f + 1, and sound in either channel is enough: for 0 0 0 5 the
    // answer is frame 1.
    for (size_t f = (size_t)from; 2 * f + 1 < stereo.size(); ++f)
        if (stereo[2 * f] != 0 || stereo[2 * f + 1] != 0)
            return (long)f;
    return -1;
}

long MatchedFrames(const std::vector<int16_t>& got, long g0, const std::vector<int16_t>& want, long w0,
                   long last, long* inserted)
{
    // Example: got holds frames A 0 0 B, want holds A B, last is 2. A matches, the two silent
    // frames are skipped and B matches, so the result is 2 and *inserted is 2.
    long g = g0, w = w0;
    *inserted = 0;
    while (w < last && 2 * g + 1 < (long)got.size()) {
        if (got[2 * g] == want[2 * w] && got[2 * g + 1] == want[2 * w + 1]) {
            ++g;
            ++w;
            continue;
        }
        // Equal frames were taken above, so silence that want itself holds counts as matched. Here
        // the frames differ, and a difference that is not silence ends the match.
        if (got[2 * g] != 0 || got[2 * g + 1] != 0)
            break;
        long z = g;
        while (2 * z + 1 < (long)got.size() && got[2 * z] == 0 && got[2 * z + 1] == 0)
            ++z;
        *inserted += z - g;
        // The frame at g was silent, so z is past it and the loop moves on. Either the next frame
        // has sound or got is at its end.
        g = z;
    }
    return w - w0;
}

}  // namespace k4xtest
