/*
 * Replaces the wave-in device, events and threads under the sound recording service, so that a
 * test can play the device by hand. Buffers the service adds wait in a queue until FakeCapture
 * fills the front one or a reset hands them all back; both mark them done and can signal the wake
 * event given at open. Device state and counters live in one RecordWorld under one lock, while
 * each event and thread has its own. RecordWorldReset begins a test and RecordWorldEnd shuts the
 * service down.
 */
#include "record_fakes.h"

#include <gtest/gtest.h>

#include <string.h>

#include <condition_variable>
#include <memory>
#include <thread>

#include "k4xext.h"
#include "qzstdlib.h"
#include "sound_fakes.h"

namespace {

RecordWorld g_world;
// Not recursive: a test holding it through recordLock() must not call a function here that takes
// it.
std::mutex g_lock;

const char kName[] = "SoundRecord";

k4xErrorInfo* ErrorRecord(u32 hash)
{
    return hash == k4xExtHashName(kName) ? &g_world.error : nullptr;
}

// The flag outlasts the call that sets it, so a signal sent before the wait is not lost; several
// before one wait count as one.
struct FakeEvent {
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
};

struct FakeThread {
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool running = false;  // the handle is set: the body may start
    bool ended = false;
};

}  // namespace

RecordWorld& recordWorld()
{
    return g_world;
}
std::mutex& recordLock()
{
    return g_lock;
}

// Also true when no thread was ever started.
bool CapturesFreed()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_world.threadsClosed == g_world.threadsStarted;
}

int RecordWorldReset()
{
    // Comes first, because it terminates the previous service while that world's device and data
    // still exist.
    RecordWorldEnd();
    WorldReset();
    world().config["SoundRecordEnabled"] = "1";
    k4xErrorSetExtLookup(ErrorRecord);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_world = RecordWorld();
        // Set before the init call, since k4xExtGetGlobalData returns null without it.
        g_world.initialised = true;
    }
    return k4xSoundRecordInit();
}

void RecordWorldEnd()
{
    // The flag stays set during the terminate call, so the global data can still be found, and
    // clearing it afterwards keeps a second call from terminating again.
    if (g_world.initialised)
        k4xSoundRecordTerminate();
    g_world.initialised = false;
    k4xErrorSetExtLookup(nullptr);
}

long FakeCapture(const s16* samples, size_t count, bool signal)
{
    void* wake;
    size_t n;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        FakeWaveIn& d = g_world.device;
        if (d.queue.empty())
            return -1;
        k4xWaveInBuffer* b = d.queue.front();
        d.queue.pop_front();
        // bufferLength is in bytes: a buffer of 1280 takes 640 samples, so of 700 offered 60 are
        // dropped and 640 is returned.
        n = count < b->bufferLength / 2 ? count : b->bufferLength / 2;
        memcpy(b->data, samples, n * sizeof(s16));
        b->bytesRecorded = (u32)(n * sizeof(s16));
        // Set last and with release order, so that a reader who sees the flag with acquire order
        // also sees the samples and their size.
        __atomic_or_fetch(&b->flags, K4X_WAVEIN_DONE, __ATOMIC_RELEASE);
        wake = d.wake;
    }
    if (signal)
        k4xSoundRecordSignal_platform(wake);
    return (long)n;
}

// Wakes the waiter without completing a buffer.
void FakeWake()
{
    void* wake;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        wake = g_world.device.wake;
    }
    k4xSoundRecordSignal_platform(wake);
}

extern "C" {

u32 k4xExtHashName(const char* name)
{
    return QzHashNoCase(QZ_HASH_START, name);
}

bool k4xExtIsInitialised(unsigned hash)
{
    return hash == k4xExtHashName(kName) && g_world.initialised;
}

void* k4xExtGetGlobalData(unsigned hash)
{
    return k4xExtIsInitialised(hash) ? &g_world.data : nullptr;
}

// ---- the wave-in device

void* k4xSoundRecordOpen_platform(s32 frequency, void* wake)
{
    std::lock_guard<std::mutex> hold(g_lock);
    FakeWaveIn& d = g_world.device;
    if (!d.openOk)
        return nullptr;
    d.opens++;
    d.open = true;
    d.frequency = frequency;
    d.wake = wake;
    return &d;
}

bool k4xSoundRecordAddBuffer_platform(void* device, k4xWaveInBuffer* buffer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    FakeWaveIn& d = *static_cast<FakeWaveIn*>(device);
    EXPECT_TRUE(d.open) << "a buffer queued on a closed device";
    // A refused buffer is neither marked prepared nor queued.
    if (!d.addOk)
        return false;
    __atomic_or_fetch(&buffer->flags, K4X_WAVEIN_PREPARED, __ATOMIC_RELEASE);
    d.queue.push_back(buffer);
    return true;
}

bool k4xSoundRecordStart_platform(void* device)
{
    std::lock_guard<std::mutex> hold(g_lock);
    FakeWaveIn& d = *static_cast<FakeWaveIn*>(device);
    d.starts++;
    return d.startOk;
}

void k4xSoundRecordReset_platform(void* device)
{
    void* wake;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        FakeWaveIn& d = *static_cast<FakeWaveIn*>(device);
        d.resets++;
        for (k4xWaveInBuffer* b : d.queue) {
            // Buffers handed back unfilled count as done with 0 bytes.
            b->bytesRecorded = 0;
            __atomic_or_fetch(&b->flags, K4X_WAVEIN_DONE, __ATOMIC_RELEASE);
        }
        d.queue.clear();
        wake = d.wake;
    }
    k4xSoundRecordSignal_platform(wake);
}

void k4xSoundRecordUnprepare_platform(void* device, k4xWaveInBuffer* buffer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    static_cast<FakeWaveIn*>(device)->unprepares++;
    __atomic_and_fetch(&buffer->flags, ~K4X_WAVEIN_PREPARED, __ATOMIC_RELEASE);
}

void k4xSoundRecordClose_platform(void* device)
{
    std::lock_guard<std::mutex> hold(g_lock);
    FakeWaveIn& d = *static_cast<FakeWaveIn*>(device);
    d.closes++;
    d.open = false;
    // The event may be deleted after the close; a later FakeWake then signals null, which is
    // ignored.
    d.wake = nullptr;
}

// ---- events and threads

void* k4xSoundRecordCreateEvent_platform(void)
{
    return new FakeEvent();
}

void k4xSoundRecordSignal_platform(void* event)
{
    if (event == nullptr)
        return;
    FakeEvent* e = static_cast<FakeEvent*>(event);
    std::lock_guard<std::mutex> hold(e->m);
    e->signalled = true;
    e->cv.notify_one();
}

void k4xSoundRecordWait_platform(void* event)
{
    FakeEvent* e = static_cast<FakeEvent*>(event);
    std::unique_lock<std::mutex> hold(e->m);
    // The condition guards against spurious wakeups, and clearing the flag makes each signal
    // release one wait.
    e->cv.wait(hold, [e] { return e->signalled; });
    e->signalled = false;
}

void k4xSoundRecordCloseEvent_platform(void* event)
{
    delete static_cast<FakeEvent*>(event);
}

void* k4xSoundRecordStartThread_platform(void (*body)(void*), void* argument)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_world.threadsStarted++;
    }
    auto* handle = new std::shared_ptr<FakeThread>(std::make_shared<FakeThread>());
    std::shared_ptr<FakeThread> t = *handle;
    t->thread = std::thread([t, body, argument] {
        {
            std::unique_lock<std::mutex> hold(t->m);
            // Holds the body back until t->thread has been assigned; a body that closes its own
            // thread compares that id.
            t->cv.wait(hold, [&] { return t->running; });
        }
        body(argument);
        std::lock_guard<std::mutex> hold(t->m);
        t->ended = true;
        t->cv.notify_all();
    });
    std::lock_guard<std::mutex> hold(t->m);
    t->running = true;
    t->cv.notify_all();
    return handle;
}

bool k4xSoundRecordJoinThread_platform(void* thread, u32 ms)
{
    std::shared_ptr<FakeThread> t = *static_cast<std::shared_ptr<FakeThread>*>(thread);
    std::unique_lock<std::mutex> hold(t->m);
    // Waits for the body's end without joining; false means it was still running after ms.
    return t->cv.wait_for(hold, std::chrono::milliseconds(ms), [&] { return t->ended; });
}

void k4xSoundRecordCloseThread_platform(void* thread)
{
    auto* handle = static_cast<std::shared_ptr<FakeThread>*>(thread);
    // The copy keeps the FakeThread alive once the handle is deleted; the thread's lambda holds
    // another for a thread that closes itself.
    std::shared_ptr<FakeThread> t = *handle;
    delete handle;
    // From the thread itself it runs on to its end.
    if (t->thread.get_id() == std::this_thread::get_id())
        t->thread.detach();
    else
        t->thread.join();
    std::lock_guard<std::mutex> hold(g_lock);
    // Counted after the join, so a thread closed from outside has ended by the time CapturesFreed
    // counts it.
    g_world.threadsClosed++;
}

}  // extern "C"
