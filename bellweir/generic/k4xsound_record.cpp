// Sound recording: the extension's properties, start and stop, and the
// capture thread that hands each recorded block to the application.
//
// An open capture lives in a block of its own, shared by the recording
// (device thread) and the capture thread: a stop sets the thread's stop
// flag, wakes it and waits up to 500 ms for it; a thread still inside the
// application's callback after that keeps the block, with the buffers,
// and frees it as it ends, so a stop never hangs and never frees what the
// callback still reads. Such a capture stays listed until its thread has
// ended: the run's end waits for every one, as the callback is the
// application's code and must have returned before its library goes. The
// device is stopped and closed, and the buffers unprepared, before
// anything is freed; the thread queues a buffer only under the device
// lock and not once stopping, so never on a closed device.
#include "k4xsound_record.h"

#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <new>

#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xsound_mixer.h"
#include "k4xsound_record_platform.h"
#include "k4xstackswitch.h"
#include "qztrace.h"

struct k4xSoundRecordCapture {
    k4xSoundRecordCallbackFn callback;
    void* userData;
    s32 volume;                // 256: blocks as captured
    k4xSoundResampler scaler;  // the volume path; its crossing sample carries over
    void* device;
    s32 counter;  // buffers added; its low bit picks the one done next
    void* wake;
    void* thread;
    std::atomic<bool> stop{false};
    std::atomic<int> owners{1};  // the recording, and the thread while it runs
    std::mutex deviceLock;       // the thread's queueing against the close
    k4xSoundRecordCapture* nextLingering = nullptr;
    k4xWaveInBuffer buffers[2];
};

namespace {

const char kName[] = "SoundRecord";
const u32 kBufferSamples[2] = {512, 640};
const s32 PIECE_SAMPLES = 256;
const u32 STOP_WAIT_MS = 500;
const u32 WAIT_FOREVER = 0xFFFFFFFFu;
// The rates a host's wave-in device can be asked for: outside them the
// host's driver and sound server fail in their own ways (a division by
// zero, an abort), not with an error.
const s32 MIN_FREQUENCY = 1000;
const s32 MAX_FREQUENCY = 192000;

u32 Id()
{
    return k4xExtHashName(kName);
}

k4xSoundRecordData* Data()
{
    return static_cast<k4xSoundRecordData*>(k4xExtGetGlobalData(Id()));
}

const char* CodeName(s32 code)
{
    switch (code) {
    case K4X_SOUND_RECORD_ERR_PARAM: return "K4X_SOUND_RECORD_ERR_PARAM";
    case K4X_SOUND_RECORD_ERR_UNAVAIL: return "K4X_SOUND_RECORD_ERR_UNAVAIL";
    case K4X_SOUND_RECORD_ERR_DEVICE: return "K4X_SOUND_RECORD_ERR_DEVICE";
    default: return "K4X_SOUND_RECORD_ERR_STATE";
    }
}

// The extension's codes carry their names as the detail.
int Raise(s32 code)
{
    return k4xErrorRaise(Id(), code, K4X_ERROR_PRIORITY_NORMAL, "%s", CodeName(code));
}

u32 Flags(const k4xWaveInBuffer* b)
{
    return __atomic_load_n(&b->flags, __ATOMIC_ACQUIRE);
}

void Free(k4xSoundRecordCapture* c)
{
    for (k4xWaveInBuffer& b : c->buffers)
        free(b.data);
    if (c->wake)
        k4xSoundRecordCloseEvent_platform(c->wake);
    if (c->thread)
        k4xSoundRecordCloseThread_platform(c->thread);
    delete c;
}

// The last of the recording and the thread to let go frees the capture.
void Release(k4xSoundRecordCapture* c)
{
    if (c->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Free(c);
}

void Hand(k4xSoundRecordCapture* c, const s16* samples, u32 count)
{
    const k4xSoundRecordBlock block = {samples, count, 0};
    c->callback(&block, c->userData);
}

// One recorded block to the application, as captured at volume 256, else
// scaled in pieces of at most 256 samples. No callback starts once the
// capture is stopping.
void Deliver(k4xSoundRecordCapture* c, const s16* samples, u32 count)
{
    // API calls from the callback run on this thread's own stack.
    int mark;
    k4xStackSwitchMarkThreadStack(&mark);
    if (count == 0)
        return;
    if (c->volume == 256) {
        Hand(c, samples, count);
        return;
    }
    c->scaler.current = samples;
    c->scaler.end = samples + count;
    s16 piece[PIECE_SAMPLES];
    for (;;) {
        bool ended = false;
        const s32 n = k4xSoundResample(&c->scaler, piece, PIECE_SAMPLES, false, &ended);
        if (n > 0)
            Hand(c, piece, (u32)n);
        if (ended || c->stop.load(std::memory_order_acquire))
            return;
    }
}

bool Queue(k4xSoundRecordCapture* c, k4xWaveInBuffer* b)
{
    __atomic_store_n(&b->flags, Flags(b) & ~K4X_WAVEIN_DONE, __ATOMIC_RELEASE);
    if (!k4xSoundRecordAddBuffer_platform(c->device, b)) {
        QZ_TRACE(SOUNDRECORD, ("Couldn't add wavein buffer"));
        return false;
    }
    c->counter++;
    return true;
}

// Each wake hands over every buffer that is done, in the order they were
// queued, and queues it again.
void CaptureThread(void* argument)
{
    k4xSoundRecordCapture* c = static_cast<k4xSoundRecordCapture*>(argument);
    while (!c->stop.load(std::memory_order_acquire)) {
        k4xSoundRecordWait_platform(c->wake);
        while (!c->stop.load(std::memory_order_acquire)) {
            k4xWaveInBuffer* b = &c->buffers[c->counter & 1];
            if ((Flags(b) & K4X_WAVEIN_DONE) == 0)
                break;
            Deliver(c, reinterpret_cast<const s16*>(b->data), b->bytesRecorded / 2);
            std::lock_guard<std::mutex> hold(c->deviceLock);
            if (c->stop.load(std::memory_order_acquire))
                break;
            // A buffer that cannot go back is left out; the other goes on.
            if (!Queue(c, b))
                c->counter++;
        }
    }
    Release(c);
}

// Lets go of the listed captures whose thread has ended, or waits for
// each (ms: WAIT_FOREVER) first.
void ReapLingering(k4xSoundRecordData* d, u32 ms)
{
    k4xSoundRecordCapture** at = &d->lingering;
    while (*at != nullptr) {
        k4xSoundRecordCapture* c = *at;
        if (!k4xSoundRecordJoinThread_platform(c->thread, ms)) {
            at = &c->nextLingering;
            continue;
        }
        *at = c->nextLingering;
        Release(c);
    }
}

void CloseCapture(k4xSoundRecordData* d)
{
    k4xSoundRecordCapture* c = d->capture;
    if (c == nullptr)
        return;
    d->capture = nullptr;
    c->stop.store(true, std::memory_order_release);
    if (c->wake)
        k4xSoundRecordSignal_platform(c->wake);
    const bool ended = c->thread == nullptr || k4xSoundRecordJoinThread_platform(c->thread, STOP_WAIT_MS);
    if (c->device) {
        std::lock_guard<std::mutex> hold(c->deviceLock);
        k4xSoundRecordReset_platform(c->device);
        for (k4xWaveInBuffer& b : c->buffers)
            if (b.data)
                k4xSoundRecordUnprepare_platform(c->device, &b);
        k4xSoundRecordClose_platform(c->device);
        c->device = nullptr;
    }
    if (!ended) {
        QZ_TRACE(SOUNDRECORD, ("the record callback has not returned within %u ms", (unsigned)STOP_WAIT_MS));
        c->nextLingering = d->lingering;
        d->lingering = c;
        return;
    }
    Release(c);
}

int Refuse(k4xSoundRecordData* d, s32 code)
{
    CloseCapture(d);
    return Raise(code);
}

int OpenCapture(k4xSoundRecordData* d)
{
    if (!k4xEmulatorConfigGetInt("SoundRecordEnabled"))
        return Raise(K4X_SOUND_RECORD_ERR_UNAVAIL);
    if (d->frequency < MIN_FREQUENCY || d->frequency > MAX_FREQUENCY)
        return k4xErrorRaise(Id(), K4X_SOUND_RECORD_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL,
                             "Cannot record at %d Hz: the frequency must be %d to %d Hz", (int)d->frequency,
                             (int)MIN_FREQUENCY, (int)MAX_FREQUENCY);
    ReapLingering(d, 0);
    k4xSoundRecordCapture* c = new (std::nothrow) k4xSoundRecordCapture();
    if (c == nullptr)
        return Raise(K4X_SOUND_RECORD_ERR_DEVICE);
    c->callback = d->callback;
    c->userData = d->userData;
    c->volume = d->volume;
    c->scaler.step = K4X_SOUND_STEP_UNITY;
    // Its low 16 bits, signed: a negative volume is silence.
    c->scaler.volume = (s16)(d->volume & 0xFFFF);
    d->capture = c;
    c->wake = k4xSoundRecordCreateEvent_platform();
    if (c->wake)
        c->device = k4xSoundRecordOpen_platform(d->frequency, c->wake);
    if (c->device == nullptr)
        return Refuse(d, K4X_SOUND_RECORD_ERR_DEVICE);
    for (int i = 0; i < 2; ++i) {
        k4xWaveInBuffer& b = c->buffers[i];
        b.bufferLength = kBufferSamples[i] * 2;
        b.data = static_cast<char*>(malloc(b.bufferLength));
        if (b.data == nullptr)
            return Refuse(d, K4X_SOUND_RECORD_ERR_DEVICE);
    }
    for (k4xWaveInBuffer& b : c->buffers)
        if (!Queue(c, &b))
            return Refuse(d, K4X_SOUND_RECORD_ERR_DEVICE);
    c->owners.fetch_add(1, std::memory_order_acq_rel);
    c->thread = k4xSoundRecordStartThread_platform(CaptureThread, c);
    if (c->thread == nullptr) {
        c->owners.fetch_sub(1, std::memory_order_acq_rel);
        return Refuse(d, K4X_SOUND_RECORD_ERR_DEVICE);
    }
    if (!k4xSoundRecordStart_platform(c->device)) {
        CloseCapture(d);
        return k4xErrorRaise(Id(), K4X_SOUND_RECORD_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL,
                             "Failed to start recording using waveIn");
    }
    return 0;
}

}  // namespace

extern "C" {

int k4xSoundRecordInit(void)
{
    k4xSoundRecordData* d = Data();
    if (d == nullptr)
        return 1;
    d->recording = 0;
    d->stereo = 0;
    d->frequency = 44100;
    d->volume = 256;
    return k4xEmulatorConfigGetInt("SoundRecordEnabled") ? 0 : 1;
}

void k4xSoundRecordTerminate(void)
{
    k4xInternalCallBegin();
    k4xSoundRecordFinish();
    k4xInternalCallEnd();
}

void k4xSoundRecordFinish(void)
{
    k4xSoundRecordData* d = Data();
    if (d == nullptr)
        return;
    if (d->recording) {
        d->recording = 0;
        CloseCapture(d);
    }
    ReapLingering(d, WAIT_FOREVER);
}

void k4xSoundRecordUpdate(void)
{
    // The capture thread hands the blocks over: nothing is left for the
    // yield to do.
    (void)k4xExtIsInitialised(Id());
}

s32 k4xSoundRecordGetInt(s32 property)
{
    k4xSoundRecordData* d = Data();
    if (d == nullptr)
        return -1;
    switch (property) {
    case K4X_SOUND_RECORD_RECORDING: return d->recording;
    case K4X_SOUND_RECORD_VOLUME: return d->volume;
    case K4X_SOUND_RECORD_STEREO: return d->stereo;
    case K4X_SOUND_RECORD_FREQUENCY: return d->frequency;
    case K4X_SOUND_RECORD_AVAILABLE: return 1;
    default: Raise(K4X_SOUND_RECORD_ERR_PARAM); return -1;
    }
}

k4xResult k4xSoundRecordSetInt(s32 property, s32 value)
{
    k4xSoundRecordData* d = Data();
    if (d == nullptr)
        return 1;
    if (d->recording)
        return Raise(K4X_SOUND_RECORD_ERR_STATE);
    switch (property) {
    case K4X_SOUND_RECORD_VOLUME: d->volume = value; return 0;
    case K4X_SOUND_RECORD_STEREO: d->stereo = value != 0 ? 1 : 0; return 0;
    case K4X_SOUND_RECORD_FREQUENCY: d->frequency = value; return 0;
    default: return Raise(K4X_SOUND_RECORD_ERR_PARAM);
    }
}

k4xResult k4xSoundRecordStart(k4xSoundRecordCallbackFn callback, void* userData)
{
    k4xSoundRecordData* d = Data();
    if (d == nullptr)
        return 1;
    if (d->recording)
        return Raise(K4X_SOUND_RECORD_ERR_STATE);
    if (callback == nullptr)
        return Raise(K4X_SOUND_RECORD_ERR_PARAM);
    d->callback = callback;
    d->userData = userData;
    if (OpenCapture(d) != 0)
        return 1;
    d->recording = 1;
    QZ_TRACE(SOUNDRECORD, ("Started recording: stereo=%d freq=%d", d->stereo, d->frequency));
    return 0;
}

k4xResult k4xSoundRecordStop(void)
{
    k4xSoundRecordData* d = Data();
    if (d == nullptr)
        return 1;
    if (!d->recording)
        return Raise(K4X_SOUND_RECORD_ERR_STATE);
    d->recording = 0;
    CloseCapture(d);
    return 0;
}

}  // extern "C"
