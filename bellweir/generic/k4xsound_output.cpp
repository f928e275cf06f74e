// The sound output layer: states, the buffer geometry and the fill
// arithmetic over the platform half's device, buffer and thread.
#include "k4xsound_output.h"

#include <string.h>

#include <atomic>

#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xsound_platform.h"
#include "qztrace.h"

namespace {

struct OutputState {
    bool open = false;
    k4xSoundOutputCallback callback = {nullptr, nullptr};
    bool threadRunning = false;
    std::atomic<bool> stopRequest{false};
    bool stopped = true;
    s32 latency = 1500;  // frames
    s32 rate = 22050;
    s32 channels = 1;
    // Written by the output thread while it runs, read by status queries.
    std::atomic<u32> framesWritten{0};
    std::atomic<u32> position{0};
    s32 lastWriteCursor = 0;
    std::atomic<s32> wrapCount{0};
    // The next fill starts at the write cursor it finds (after a restart).
    bool resync = false;
    bool lockFailing = false;  // traced once per run of failures
    // Asked for on the output thread, for the device thread's next step:
    // the thread's end joined, and the restart after it.
    std::atomic<bool> selfStop{false};
    std::atomic<bool> resumePending{false};
};

OutputState s;

// Set on the output thread: a stop asked for from there (a callback that
// sets the master volume to 0) cannot wait for the thread to end.
thread_local bool t_outputThread = false;

// The device thread sets it around the application's run.
bool AppRunning()
{
    return __atomic_load_n(&g_k4xDeviceGlobals.appRunning, __ATOMIC_RELAXED) != 0;
}

u32 FrameBytes()
{
    return 2u * (u32)s.channels;
}

// Frames the buffer is played up to: the write cursor, with its wraps.
u32 Position()
{
    u32 cursor;
    if (!k4xSoundGetWriteCursor_platform(&cursor))
        cursor = (u32)s.lastWriteCursor;
    s32 wraps = s.wrapCount.load(std::memory_order_relaxed);
    if ((s32)cursor < s.lastWriteCursor)
        s.wrapCount.store(++wraps, std::memory_order_relaxed);
    s.lastWriteCursor = (s32)cursor;
    return cursor / FrameBytes() + ((u32)wraps << 16);
}

void ZeroBuffer()
{
    void* a;
    void* b;
    u32 an, bn;
    if (k4xSoundLock_platform(0, 0, true, &a, &an, &b, &bn) != 0)
        return;
    memset(a, 0, an);
    if (b)
        memset(b, 0, bn);
    k4xSoundUnlock_platform(a, an, b, bn);
}

// The buffer from silence, played from its start. The next fill starts at
// the write cursor it finds, so that what the mixer makes next is heard
// next (the cursor has moved on by the time the thread fills).
void RestartPlayback()
{
    s.lastWriteCursor = 0;
    s.wrapCount.store(0, std::memory_order_relaxed);
    u32 start = 0;
    if (k4xSoundHasBuffer_platform()) {
        k4xSoundStop_platform();
        ZeroBuffer();
        s32 code = k4xSoundPlay_platform();
        if (code != 0)
            QZ_TRACE(SOUND, ("DirectSoundBuffer Play failed with code %d", code));
        start = Position();
    }
    s.framesWritten.store(start, std::memory_order_relaxed);
    s.position.store(start, std::memory_order_relaxed);
    s.resync = true;
}

void ThreadBody()
{
    t_outputThread = true;
    while (!s.stopRequest.load(std::memory_order_acquire)) {
        SND1_Fill();
        k4xSoundSleep_platform(10);
    }
}

void StartThread()
{
    s.stopRequest.store(false, std::memory_order_relaxed);
    if (!k4xSoundStartThread_platform(ThreadBody)) {
        QZ_TRACE(SOUND, ("SND1: the output thread could not be started"));
        return;
    }
    s.threadRunning = true;
    s.stopped = false;
}

// On the output thread itself only the stop is marked: the thread ends
// after the fill it is in, and the device thread's next step joins it.
void StopThread()
{
    if (s.threadRunning) {
        s.stopRequest.store(true, std::memory_order_release);
        if (t_outputThread) {
            s.selfStop.store(true, std::memory_order_release);
            return;
        }
        k4xSoundJoinThread_platform();
        s.threadRunning = false;
        s.selfStop.store(false, std::memory_order_relaxed);
    }
    s.stopped = true;
}

bool Open(bool stereo)
{
    if (!k4xSoundCreateDevice_platform())
        return false;
    s.channels = stereo ? 2 : 1;
    s.rate = k4xEmulatorConfigGetInt("SoundSampleRate");
    s64 latency = (s64)k4xEmulatorConfigGetInt("SoundLatency") * s.rate / 1000;
    if (latency > K4X_SOUND_MAX_LATENCY_FRAMES) {
        // More than the looping buffer can keep ahead of the cursor: the
        // fill would never find room and the output would stay silent.
        QZ_TRACE(SOUND, ("SND1: latency of %lld frames does not fit the buffer, using %d", (long long)latency,
                         K4X_SOUND_MAX_LATENCY_FRAMES));
        latency = K4X_SOUND_MAX_LATENCY_FRAMES;
    }
    s.latency = (s32)latency;
    QZ_TRACE(SOUND_VERBOSE, ("channels %d, samplespersec %d, bitspersample %d", s.channels, s.rate, 16));
    if (!k4xSoundCreateBuffer_platform(s.channels, s.rate, (u32)s.channels << 17))
        return false;
    s.open = true;
    RestartPlayback();
    return true;
}

}  // namespace

extern "C" {

bool SND1_Start(const k4xSoundOutputCallback* callback, bool stereo)
{
    if (s.open)
        return false;
    if (stereo && !k4xEmulatorConfigGetInt("SoundStereo"))
        return false;
    s.callback = callback ? *callback : k4xSoundOutputCallback{nullptr, nullptr};
    if (!k4xEmulatorConfigGetInt("SoundEnabled"))
        return true;
    if (!Open(stereo))
        return false;
    StartThread();
    return true;
}

void SND1_Shutdown(void)
{
    if (s.open) {
        StopThread();
        QZ_TRACE(SOUND_VERBOSE, ("SND1_Shutdown"));
        k4xSoundRelease_platform();
        s.open = false;
    }
    // Also when nothing was opened: the callback's mixer goes with it.
    s.callback = k4xSoundOutputCallback{nullptr, nullptr};
}

void SND1_PauseOutput(void)
{
    // The buffer is stopped and cleared by the step that joins the thread,
    // not under the fill this call comes from.
    if (t_outputThread) {
        StopThread();
        s.resumePending.store(false, std::memory_order_relaxed);
        return;
    }
    s.resumePending.store(false, std::memory_order_relaxed);
    if (s.threadRunning)
        StopThread();
    if (s.open) {
        k4xSoundStop_platform();
        ZeroBuffer();
    }
    s.stopped = true;
}

void SND1_ResumeOutput(void)
{
    if (!s.open)
        return;
    // From the output thread the restart waits for the device thread's
    // next step: it must not change the counters under this fill.
    if (t_outputThread) {
        if (s.selfStop.load(std::memory_order_acquire))
            s.resumePending.store(true, std::memory_order_release);
        return;
    }
    s.resumePending.store(false, std::memory_order_relaxed);
    // A running thread is stopped first, so that the restart never
    // changes the counters under a fill.
    if (s.threadRunning)
        StopThread();
    RestartPlayback();
    StartThread();
}

void SND1_PausedPump(u64 now)
{
    if (!t_outputThread && s.selfStop.load(std::memory_order_acquire)) {
        const bool resume = s.resumePending.exchange(false, std::memory_order_acq_rel);
        StopThread();
        if (resume) {
            SND1_ResumeOutput();
            return;
        }
        if (s.open) {
            k4xSoundStop_platform();
            ZeroBuffer();
        }
    }
    if (s.stopped && s.callback.fill != nullptr)
        k4xSoundPausedStep(now);
}

s32 SND1_GetOutputRate(void)
{
    return s.rate;
}

void SND1_GetStatus(k4xSoundOutputStatus* out)
{
    out->open = s.open;
    out->stopped = s.stopped;
    out->callbackInstalled = s.callback.fill != nullptr;
    out->channels = s.channels;
    out->rate = s.rate;
    out->latency = s.latency;
    out->framesWritten = s.framesWritten.load(std::memory_order_relaxed);
    out->position = s.position.load(std::memory_order_relaxed);
    out->wrapCount = s.wrapCount.load(std::memory_order_relaxed);
}

void SND1_Fill(void)
{
    if (!s.open || s.callback.fill == nullptr || !AppRunning() || !k4xSoundHasBuffer_platform())
        return;
    u32 position = Position();
    s.position.store(position, std::memory_order_relaxed);
    u32 written = s.resync ? position : s.framesWritten.load(std::memory_order_relaxed);
    s.resync = false;
    // Frames needed to be latency ahead of the write cursor.
    s32 n = (s32)((u32)s.latency - written + position);
    if (n == 0)
        return;
    if (n < 0) {
        s.framesWritten.store(position, std::memory_order_relaxed);
        return;
    }
    const u32 frameBytes = FrameBytes();
    void* a = nullptr;
    void* b = nullptr;
    u32 an = 0, bn = 0;
    s32 code =
        k4xSoundLock_platform((written & 0xFFFF) * frameBytes, (u32)n * frameBytes, false, &a, &an, &b, &bn);
    if (code == 0) {
        s.lockFailing = false;
        s.callback.fill(s.callback.userData, (s16*)a, (s32)(an / frameBytes));
        if (b != nullptr && bn != 0)
            s.callback.fill(s.callback.userData, (s16*)b, (s32)(bn / frameBytes));
    } else if (!s.lockFailing) {
        s.lockFailing = true;
        QZ_TRACE(SOUND, ("DirectSoundBuffer Lock of %d frames failed with code %d", n, code));
    }
    s.framesWritten.store(written + (u32)n, std::memory_order_relaxed);
    if (code == 0)
        k4xSoundUnlock_platform(a, an, b, bn);
}

}  // extern "C"
