// Sound recording on a fake wave-in device: the blocks and their volume
// path, every finished buffer handed over, a stop while the application's
// callback still runs, and the refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "record_fakes.h"
#include "sound_fakes.h"
#include "sound_reference.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the application's callback was handed, on which thread.
struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<s16>> blocks;
    std::vector<std::thread::id> threads;

    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m);
        return blocks.size();
    }
    // True once at least n blocks are there, counting those that came before the call, because the
    // predicate is tested under m before the first wait. Blocks beyond n pass too, so a test that
    // needs an exact count checks it separately.
    bool WaitFor(size_t n, int ms = 5000)
    {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, std::chrono::milliseconds(ms), [&] { return blocks.size() >= n; });
    }
    std::vector<s16> Joined()
    {
        std::lock_guard<std::mutex> hold(m);
        std::vector<s16> all;
        for (const auto& b : blocks)
            all.insert(all.end(), b.begin(), b.end());
        return all;
    }
};

// Runs on the capture thread with a Received as user, which has to outlive the recording. It
// copies the samples, because the tests read them after the callback has returned and the buffer
// has gone back to the device.
void Keep(const k4xSoundRecordBlock* block, void* user)
{
    Received* r = static_cast<Received*>(user);
    std::lock_guard<std::mutex> hold(r->m);
    EXPECT_EQ(0u, block->reserved);
    r->blocks.emplace_back(block->samples, block->samples + block->count);
    r->threads.push_back(std::this_thread::get_id());
    r->cv.notify_all();
}

// Polls every millisecond and tests done before the deadline, so a condition that already holds
// succeeds even with ms at 0. done is a plain function pointer: a lambda passed here can't capture
// anything, so a test that waits on a local needs a loop of its own.
bool WaitUntil(bool (*done)(), int ms = 5000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Number of buffers the fake device holds at the moment. It takes recordLock itself, so a caller
// must not already have that lock.
size_t Queued()
{
    std::lock_guard<std::mutex> hold(recordLock());
    return recordWorld().device.queue.size();
}

// The last error's code and detail (what follows " - ").
std::pair<s32, std::string> LastError()
{
    const k4xErrorInfo& e = recordWorld().error;
    std::string text = e.text;
    // With the text "E5 - Null" the dash is found at 2 and the detail starts at 2 + 3 = 5, giving
    // "Null". A text without the separator gives an empty detail.
    size_t dash = text.find(" - ");
    return {e.code, dash == std::string::npos ? "" : text.substr(dash + 3)};
}

class SoundRecord : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, RecordWorldReset()); }
    void TearDown() override
    {
        // The order matters: recording ends first, then the captures get time to be freed, since
        // their threads run on their own, and only then does the sound world go. The capture
        // thread writes to that world when it marks its stack.
        RecordWorldEnd();
        EXPECT_TRUE(WaitUntil(CapturesFreed)) << "a capture was never freed";
        WorldEnd();
    }

    // Feeds the stream buffer by buffer as the device would, each after
    // the previous one was handed over.
    void Feed(Received& got, const std::vector<s16>& stream, size_t expectedBlocks)
    {
        size_t pos = 0;
        while (pos < stream.size()) {
            // Two queued buffers mean the device has both back. Waiting for that before each
            // capture keeps the stream whole: without it the device could be asked to fill a
            // buffer it doesn't hold.
            ASSERT_TRUE(WaitUntil([] { return Queued() == 2; })) << "a buffer did not come back";
            long n = FakeCapture(stream.data() + pos, stream.size() - pos);
            ASSERT_GT(n, 0);
            pos += (size_t)n;
        }
        // An ASSERT in here only leaves Feed, which is why the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(got.WaitFor(expectedBlocks)) << got.Count() << " blocks";
        ASSERT_TRUE(WaitUntil([] { return Queued() == 2; }));
    }
};

TEST_F(SoundRecord, BlocksComeAtTheRecordingVolumeOnTheCaptureThread)
{
    // 512 + 640 + 512 + 640 + 512 samples.
    const std::vector<s16> stream = soundref::Noise(2816, 21);
    // A volume of 256 is unity and 512 doubles. The negative value counts as 0, and 0x10040 scales
    // by 0x40 = 64, so the bit at 0x10000 has no effect.
    const struct {
        s32 volume;
        s32 effective;  // what each sample is scaled by
    } cases[] = {{256, 256}, {128, 128}, {512, 512}, {-5, 0}, {0x10040, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        ASSERT_EQ(0, RecordWorldReset());
        Received got;
        ASSERT_EQ(0, k4xSoundRecordSetInt(K4X_SOUND_RECORD_VOLUME, c.volume));
        ASSERT_EQ(0, k4xSoundRecordStart(Keep, &got));
        EXPECT_EQ(44100, recordWorld().device.frequency);
        if (c.volume == 256) {
            // As captured, buffer by buffer.
            ASSERT_NO_FATAL_FAILURE(Feed(got, stream, 5));
            const size_t sizes[] = {512, 640, 512, 640, 512};
            ASSERT_EQ(5u, got.blocks.size());
            for (size_t i = 0; i < 5; ++i)
                EXPECT_EQ(sizes[i], got.blocks[i].size()) << i;
            EXPECT_EQ(stream, got.Joined());
        } else {
            // Scaled and saturated, in pieces of at most 256; the last
            // sample of each buffer is carried into the next.
            ASSERT_NO_FATAL_FAILURE(Feed(got, stream, 12));
            // The 12 blocks add up like this: the first buffer gives 512 - 1 = 511 samples in 2
            // pieces. From then on the carried sample makes up for the one held back, so 640 gives
            // 3 pieces (256 + 256 + 128) and 512 gives 2, hence 2 + 3 + 2 + 3 + 2.
            std::vector<s16> want;
            // Stops one short because the stream's last sample is still carried when feeding ends:
            // 2815 of the 2816 come out. The shift rounds down, so -3 at volume 128 is -384 >> 8 =
            // -2, while 20000 at 512 becomes 40000 and is clipped to the s16 range.
            for (size_t i = 0; i + 1 < stream.size(); ++i)
                want.push_back((s16)soundref::Clip((stream[i] * c.effective) >> 8));
            for (const auto& b : got.blocks)
                EXPECT_LE(b.size(), 256u);
            EXPECT_EQ(want, got.Joined());
        }
        for (std::thread::id t : got.threads)
            EXPECT_NE(std::this_thread::get_id(), t);
        EXPECT_EQ(got.threads.back(), world().markThread) << "the capture thread marks its stack";
        // got belongs to this turn of the loop and the capture thread writes to it, so the
        // recording has to end before got goes.
        ASSERT_EQ(0, k4xSoundRecordStop());
    }
}

TEST_F(SoundRecord, OneWakeHandsOverEveryFinishedBufferInOrder)
{
    Received got;
    ASSERT_EQ(0, k4xSoundRecordStart(Keep, &got));
    const std::vector<s16> stream = soundref::Noise(1152, 22);
    // Both buffers finish before the capture thread wakes once.
    ASSERT_EQ(512, FakeCapture(stream.data(), stream.size(), false));
    ASSERT_EQ(640, FakeCapture(stream.data() + 512, stream.size() - 512, false));
    FakeWake();
    // A thread that took one buffer per wake would deliver 512 samples and leave this wait to time
    // out.
    ASSERT_TRUE(got.WaitFor(2));
    EXPECT_EQ(stream, got.Joined());
    // Both are queued again.
    EXPECT_TRUE(WaitUntil([] { return Queued() == 2; }));
}

// The application's callback, held inside its first block until let go;
// then it reads every sample of that block once more.
struct Held {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, letGo = false;
    long sum = 0;
    int calls = 0;
};

void HoldFirst(const k4xSoundRecordBlock* block, void* user)
{
    Held* h = static_cast<Held*>(user);
    std::unique_lock<std::mutex> hold(h->m);
    // Counts each call but holds only the first, so the test can later tell whether another block
    // was delivered after the stop.
    if (h->calls++ > 0)
        return;
    h->inside = true;
    h->cv.notify_all();
    h->cv.wait(hold, [h] { return h->letGo; });
    // Reads the block after the stop has already returned, so the samples have to stay valid until
    // the callback is done, even though the device is closed by then.
    for (u32 i = 0; i < block->count; ++i)
        h->sum += block->samples[i];
}

TEST_F(SoundRecord, AStopWhileTheCallbackRunsLeavesTheBuffersToTheCaptureThread)
{
    const std::vector<s16> stream = soundref::Noise(512, 23);
    long want = 0;
    for (s16 s : stream)
        want += s;
    // Takes both volume paths: at 256 the callback holds the whole buffer of 512, at 128 the first
    // piece of 256 out of 511, with 255 samples still pending.
    for (s32 volume : {256, 128}) {
        SCOPED_TRACE(volume);
        ASSERT_EQ(0, RecordWorldReset());
        Held held;
        ASSERT_EQ(0, k4xSoundRecordSetInt(K4X_SOUND_RECORD_VOLUME, volume));
        ASSERT_EQ(0, k4xSoundRecordStart(HoldFirst, &held));
        ASSERT_EQ(512, FakeCapture(stream.data(), stream.size()));
        {
            std::unique_lock<std::mutex> hold(held.m);
            ASSERT_TRUE(held.cv.wait_for(hold, std::chrono::seconds(5), [&] { return held.inside; }));
        }
        const auto t0 = Clock::now();
        ASSERT_EQ(0, k4xSoundRecordStop());
        const long ms =
            (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        // The callback can't finish before letGo is set, so the stop returns only by giving up its
        // wait. The bounds show that it did wait and that the wait is limited.
        EXPECT_GE(ms, 450) << "the stop waits for the thread";
        EXPECT_LT(ms, 3000) << "the stop never hangs";
        {
            std::lock_guard<std::mutex> hold(recordLock());
            const FakeWaveIn& d = recordWorld().device;
            EXPECT_EQ(1, d.resets);
            EXPECT_EQ(2, d.unprepares);
            EXPECT_EQ(1, d.closes);
        }
        EXPECT_FALSE(CapturesFreed()) << "the held thread owns the capture";

        // A new recording meanwhile has a capture of its own.
        Received next;
        ASSERT_EQ(0, k4xSoundRecordStart(Keep, &next));
        ASSERT_TRUE(WaitUntil([] { return Queued() == 2; }));
        ASSERT_EQ(512, FakeCapture(stream.data(), stream.size()));
        ASSERT_TRUE(next.WaitFor(1));
        ASSERT_EQ(0, k4xSoundRecordStop());

        {
            std::lock_guard<std::mutex> hold(held.m);
            held.letGo = true;
            held.cv.notify_all();
        }
        // The run's end lets go of what the stop left to the thread.
        k4xSoundRecordFinish();
        ASSERT_TRUE(WaitUntil(CapturesFreed)) << "the thread frees what it kept";
        std::lock_guard<std::mutex> hold(held.m);
        // At 128 the second piece of 255 samples was still due when the callback was let go; a
        // count of 1 shows that the stop drops it.
        EXPECT_EQ(1, held.calls) << "nothing more after the stop";
        // Only at 256 does the block hold the captured samples unscaled and complete, so only
        // there does their sum match want.
        if (volume == 256) {
            EXPECT_EQ(want, held.sum);
        }
    }
}

// A callback that takes 800 ms over its first block, as an application
// that exits while recording may have.
struct Slow {
    std::atomic<bool> inside{false}, returned{false};
};

void SlowFirst(const k4xSoundRecordBlock*, void* user)
{
    Slow* s = static_cast<Slow*>(user);
    // exchange returns the old value: the first call gets false and goes on to sleep, later ones
    // get true and return at once.
    if (s->inside.exchange(true))
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    s->returned = true;
}

TEST_F(SoundRecord, TheRunsEndWaitsUntilNoCallbackRuns)
{
    const std::vector<s16> stream = soundref::Noise(512, 5);
    // Still recording at the end, or stopped by the application while its
    // callback ran on past the stop's wait.
    for (bool stoppedFirst : {false, true}) {
        SCOPED_TRACE(stoppedFirst ? "stopped first" : "recording");
        ASSERT_EQ(0, RecordWorldReset());
        Slow slow;
        ASSERT_EQ(0, k4xSoundRecordStart(SlowFirst, &slow));
        ASSERT_EQ(512, FakeCapture(stream.data(), stream.size()));
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!slow.inside && Clock::now() < end)
            std::this_thread::yield();
        ASSERT_TRUE(slow.inside);
        if (stoppedFirst) {
            ASSERT_EQ(0, k4xSoundRecordStop());
            ASSERT_FALSE(slow.returned) << "the stop's wait outlasted the callback";
        }
        k4xSoundRecordFinish();
        // slow dies at the end of this turn, so k4xSoundRecordFinish may return only after the
        // callback has stored returned.
        EXPECT_TRUE(slow.returned) << "the run ended with the callback still running";
        EXPECT_TRUE(CapturesFreed());
        std::lock_guard<std::mutex> hold(recordLock());
        // One close on both paths: after an earlier stop, the finish waits for the thread but does
        // not close the device again.
        EXPECT_EQ(1, recordWorld().device.closes);
    }
}

TEST_F(SoundRecord, AFrequencyTheHostCannotRecordAtFailsBeforeTheDeviceOpens)
{
    // The accepted range is 1000 to 192000 Hz with both ends included; 999 and 192001 sit just
    // outside.
    const struct {
        s32 hz;
        bool records;
    } cases[] = {{-1, false},  {0, false},     {1, false},      {10, false},     {999, false},
                 {1000, true}, {192000, true}, {192001, false}, {400000, false}, {2147483647, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        ASSERT_EQ(0, RecordWorldReset());
        // Setting the property takes every value in the table and returns 0; the range is tested
        // only at the start.
        ASSERT_EQ(0, k4xSoundRecordSetInt(K4X_SOUND_RECORD_FREQUENCY, c.hz));
        Received got;
        const k4xResult r = k4xSoundRecordStart(Keep, &got);
        if (c.records) {
            EXPECT_EQ(0, r);
            {
                std::lock_guard<std::mutex> hold(recordLock());
                EXPECT_EQ(c.hz, recordWorld().device.frequency);
            }
            EXPECT_EQ(0, k4xSoundRecordStop());
            continue;
        }
        EXPECT_EQ(1, r);
        {
            std::lock_guard<std::mutex> hold(recordLock());
            EXPECT_EQ(0, recordWorld().device.opens);
        }
        EXPECT_EQ(0, k4xSoundRecordGetInt(K4X_SOUND_RECORD_RECORDING));
        const std::pair<s32, std::string> e = LastError();
        EXPECT_EQ(K4X_SOUND_RECORD_ERR_DEVICE, e.first);
        EXPECT_NE(std::string::npos, e.second.find(std::to_string(c.hz) + " Hz")) << e.second;
    }
}

TEST_F(SoundRecord, PropertiesAndStatesRefuseWhatDoesNotFit)
{
    const s32 STATE = K4X_SOUND_RECORD_ERR_STATE, PARAM = K4X_SOUND_RECORD_ERR_PARAM;
    EXPECT_EQ(0, k4xSoundRecordGetInt(K4X_SOUND_RECORD_RECORDING));
    EXPECT_EQ(256, k4xSoundRecordGetInt(K4X_SOUND_RECORD_VOLUME));
    EXPECT_EQ(0, k4xSoundRecordGetInt(K4X_SOUND_RECORD_STEREO));
    EXPECT_EQ(44100, k4xSoundRecordGetInt(K4X_SOUND_RECORD_FREQUENCY));
    EXPECT_EQ(1, k4xSoundRecordGetInt(K4X_SOUND_RECORD_AVAILABLE));
    EXPECT_EQ(-1, k4xSoundRecordGetInt(5));
    EXPECT_EQ(std::make_pair(PARAM, std::string("K4X_SOUND_RECORD_ERR_PARAM")), LastError());
    for (s32 p : {K4X_SOUND_RECORD_RECORDING, K4X_SOUND_RECORD_AVAILABLE, 7}) {
        recordWorld().error.code = 0;
        EXPECT_EQ(1, k4xSoundRecordSetInt(p, 1)) << p;
        EXPECT_EQ(PARAM, LastError().first) << p;
    }
    EXPECT_EQ(0, k4xSoundRecordSetInt(K4X_SOUND_RECORD_STEREO, 7));
    EXPECT_EQ(1, k4xSoundRecordGetInt(K4X_SOUND_RECORD_STEREO));

    EXPECT_EQ(1, k4xSoundRecordStop());
    EXPECT_EQ(std::make_pair(STATE, std::string("K4X_SOUND_RECORD_ERR_STATE")), LastError());
    EXPECT_EQ(1, k4xSoundRecordStart(nullptr, nullptr));
    EXPECT_EQ(PARAM, LastError().first);

    Received got;
    ASSERT_EQ(0, k4xSoundRecordStart(Keep, &got));
    EXPECT_TRUE(world().Traced("Started recording: stereo=1 freq=44100"));
    EXPECT_EQ(1, k4xSoundRecordGetInt(K4X_SOUND_RECORD_RECORDING));
    recordWorld().error.code = 0;
    EXPECT_EQ(1, k4xSoundRecordStart(Keep, &got));
    EXPECT_EQ(STATE, LastError().first);
    recordWorld().error.code = 0;
    // While recording even an unknown property is the wrong state.
    EXPECT_EQ(1, k4xSoundRecordSetInt(9, 8000));
    EXPECT_EQ(STATE, LastError().first);
    EXPECT_EQ(1, k4xSoundRecordSetInt(K4X_SOUND_RECORD_FREQUENCY, 8000));
    EXPECT_EQ(44100, k4xSoundRecordGetInt(K4X_SOUND_RECORD_FREQUENCY));
    ASSERT_EQ(0, k4xSoundRecordStop());
    // Applied at the next start.
    ASSERT_EQ(0, k4xSoundRecordSetInt(K4X_SOUND_RECORD_FREQUENCY, 8000));
    ASSERT_EQ(0, k4xSoundRecordStart(Keep, &got));
    EXPECT_EQ(8000, recordWorld().device.frequency);
    // The end of the application stops it, recording no error.
    recordWorld().error.code = 0;
    k4xSoundRecordTerminate();
    EXPECT_EQ(0, k4xSoundRecordGetInt(K4X_SOUND_RECORD_RECORDING));
    // A second call with nothing left to end keeps the error code at 0, where k4xSoundRecordStop
    // in the same state records K4X_SOUND_RECORD_ERR_STATE.
    k4xSoundRecordTerminate();
    EXPECT_EQ(0, recordWorld().error.code);
}

TEST_F(SoundRecord, AFailingDeviceClosesEverythingItOpened)
{
    // Each breakIt makes one step of the start fail. detail is the text expected in the error,
    // which for two of the cases is just the code's own name, and a null traced skips the trace
    // check.
    const struct {
        const char* name;
        void (*breakIt)(FakeWaveIn&);
        const char* detail;
        const char* traced;
    } cases[] = {
        {"no device", [](FakeWaveIn& d) { d.openOk = false; }, "K4X_SOUND_RECORD_ERR_DEVICE", nullptr},
        {"no buffer taken", [](FakeWaveIn& d) { d.addOk = false; }, "K4X_SOUND_RECORD_ERR_DEVICE",
         "Couldn't add wavein buffer"},
        {"no start", [](FakeWaveIn& d) { d.startOk = false; }, "Failed to start recording using waveIn",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, RecordWorldReset());
        c.breakIt(recordWorld().device);
        Received got;
        EXPECT_EQ(1, k4xSoundRecordStart(Keep, &got));
        EXPECT_EQ(std::make_pair((s32)K4X_SOUND_RECORD_ERR_DEVICE, std::string(c.detail)), LastError());
        EXPECT_EQ(0, k4xSoundRecordGetInt(K4X_SOUND_RECORD_RECORDING));
        if (c.traced) {
            EXPECT_TRUE(world().Traced(c.traced));
        }
        std::lock_guard<std::mutex> hold(recordLock());
        EXPECT_EQ(recordWorld().device.opens, recordWorld().device.closes);
        EXPECT_FALSE(recordWorld().device.open);
    }
}

TEST_F(SoundRecord, WithRecordingSwitchedOffItIsUnavailable)
{
    world().config["SoundRecordEnabled"] = "0";
    // The init reads the setting, so the setting is changed first. The start then fails as
    // unavailable even though its callback is valid, and the device is never opened.
    EXPECT_EQ(1, k4xSoundRecordInit());
    Received got;
    EXPECT_EQ(1, k4xSoundRecordStart(Keep, &got));
    EXPECT_EQ(std::make_pair((s32)K4X_SOUND_RECORD_ERR_UNAVAIL, std::string("K4X_SOUND_RECORD_ERR_UNAVAIL")),
              LastError());
    EXPECT_EQ(0, recordWorld().device.opens);
}

}  // namespace
