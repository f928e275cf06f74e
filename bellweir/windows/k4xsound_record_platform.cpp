// Sound recording's Windows half: winmm's wave-in on the default device
// (the wave mapper, 16-bit mono PCM at the recording frequency, no format
// conversion), an auto-reset event its callback signals, and the
// time-critical capture thread.
#include <winsock2.h>
#include <windows.h>

#include <mmsystem.h>

#include <stddef.h>

#include "k4xsound_record_platform.h"

// Records through winmm by passing capture buffers back and forth. The caller creates an event,
// opens the device with it, queues buffers and starts; each filled buffer signals the event, which
// wakes the capture thread to read and requeue it. To shut down, the device is reset, its buffers
// unprepared, then it is closed, and the event must outlive it. These checks let a k4xWaveInBuffer
// be handed to winmm as a WAVEHDR without copying.
static_assert(sizeof(k4xWaveInBuffer) == sizeof(WAVEHDR), "a capture buffer is a WAVEHDR");
static_assert(offsetof(k4xWaveInBuffer, data) == offsetof(WAVEHDR, lpData), "lpData");
static_assert(offsetof(k4xWaveInBuffer, bufferLength) == offsetof(WAVEHDR, dwBufferLength), "length");
static_assert(offsetof(k4xWaveInBuffer, bytesRecorded) == offsetof(WAVEHDR, dwBytesRecorded), "recorded");
static_assert(offsetof(k4xWaveInBuffer, user) == offsetof(WAVEHDR, dwUser), "dwUser");
static_assert(offsetof(k4xWaveInBuffer, flags) == offsetof(WAVEHDR, dwFlags), "dwFlags");
static_assert(offsetof(k4xWaveInBuffer, next) == offsetof(WAVEHDR, lpNext), "lpNext");
static_assert(K4X_WAVEIN_DONE == WHDR_DONE && K4X_WAVEIN_PREPARED == WHDR_PREPARED, "flags");

namespace {

WAVEHDR* Header(k4xWaveInBuffer* b)
{
    return reinterpret_cast<WAVEHDR*>(b);
}

// The device's own thread: only the wake-up.
void CALLBACK WaveInProc(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    // Open and close messages are ignored. The instance value is the event given when the device
    // was opened; winmm forbids calling its wave functions from here, so requeueing is left to the
    // thread that wakes.
    if (message == WIM_DATA)
        SetEvent(reinterpret_cast<HANDLE>(instance));
}

struct ThreadStart {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI CaptureThread(LPVOID p)
{
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.body(start.argument);
    return 0;
}

}  // namespace

extern "C" {

void* k4xSoundRecordOpen_platform(s32 frequency, void* wake)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = (DWORD)frequency;
    // One 16-bit channel takes 2 bytes a sample, so 16000 Hz makes 32000 bytes a second.
    f.nAvgBytesPerSec = 2 * (DWORD)frequency;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    HWAVEIN device = NULL;
    if (waveInOpen(&device, WAVE_MAPPER, &f, (DWORD_PTR)WaveInProc, (DWORD_PTR)wake,
                   CALLBACK_FUNCTION | WAVE_FORMAT_DIRECT) != MMSYSERR_NOERROR)
        return NULL;
    return device;
}

bool k4xSoundRecordAddBuffer_platform(void* device, k4xWaveInBuffer* buffer)
{
    HWAVEIN h = static_cast<HWAVEIN>(device);
    // winmm sets the prepared flag itself, so a buffer is prepared on its first use and only
    // queued on later ones. It must stay in place until winmm marks it done.
    if ((buffer->flags & WHDR_PREPARED) == 0 &&
        waveInPrepareHeader(h, Header(buffer), sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return false;
    return waveInAddBuffer(h, Header(buffer), sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool k4xSoundRecordStart_platform(void* device)
{
    return waveInStart(static_cast<HWAVEIN>(device)) == MMSYSERR_NOERROR;
}

// Stops capture and returns the pending buffers marked done. Without it, unpreparing a queued
// buffer or closing the device would fail.
void k4xSoundRecordReset_platform(void* device)
{
    waveInReset(static_cast<HWAVEIN>(device));
}

void k4xSoundRecordUnprepare_platform(void* device, k4xWaveInBuffer* buffer)
{
    if (buffer->flags & WHDR_PREPARED)
        waveInUnprepareHeader(static_cast<HWAVEIN>(device), Header(buffer), sizeof(WAVEHDR));
}

void k4xSoundRecordClose_platform(void* device)
{
    waveInClose(static_cast<HWAVEIN>(device));
}

void* k4xSoundRecordCreateEvent_platform(void)
{
    // Auto-reset and initially unsignalled. Signals don't add up: two buffers finishing before a
    // wait release it once, so the woken thread should check each buffer's done flag.
    return CreateEventA(NULL, FALSE, FALSE, NULL);
}

void k4xSoundRecordSignal_platform(void* event)
{
    SetEvent(static_cast<HANDLE>(event));
}

void k4xSoundRecordWait_platform(void* event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
}

void k4xSoundRecordCloseEvent_platform(void* event)
{
    CloseHandle(static_cast<HANDLE>(event));
}

void* k4xSoundRecordStartThread_platform(void (*body)(void*), void* argument)
{
    ThreadStart* start = new ThreadStart{body, argument};
    HANDLE thread = CreateThread(NULL, 0, CaptureThread, start, 0, NULL);
    if (thread == NULL) {
        delete start;
        return NULL;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    // The caller keeps this handle for joining and must close it separately.
    return thread;
}

bool k4xSoundRecordJoinThread_platform(void* thread, u32 ms)
{
    // False means the thread was still running after ms milliseconds, or the wait failed. The
    // handle stays open either way, so the join can be repeated.
    return WaitForSingleObject(static_cast<HANDLE>(thread), ms) == WAIT_OBJECT_0;
}

void k4xSoundRecordCloseThread_platform(void* thread)
{
    CloseHandle(static_cast<HANDLE>(thread));
}

}  // extern "C"
