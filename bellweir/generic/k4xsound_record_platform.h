// What sound recording (k4xsound_record.cpp) needs from its platform half:
// the host's default wave-in device capturing 16-bit mono into buffers
// the recording queues, the wake event its callback signals, and the
// time-critical capture thread. The Windows half is winmm's wave-in
// (bellweir/windows/k4xsound_record_platform.cpp). The device's
// completion callback runs on a thread of the system's and only signals
// the event; everything else runs on the device thread, except AddBuffer
// and Wait, which the capture thread calls.
#ifndef K4XSOUND_RECORD_PLATFORM_H
#define K4XSOUND_RECORD_PLATFORM_H

#include <stdint.h>

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One capture buffer, laid out as the host's wave-in header, which the
// device fills and marks done.
typedef struct k4xWaveInBuffer {
    char* data;
    u32 bufferLength;  // bytes
    u32 bytesRecorded;
    uintptr_t user;
    u32 flags;  // K4X_WAVEIN_DONE once filled
    u32 loops;
    struct k4xWaveInBuffer* next;
    uintptr_t reserved;
} k4xWaveInBuffer;

#define K4X_WAVEIN_DONE     0x1u
#define K4X_WAVEIN_PREPARED 0x2u

// The default device at frequency Hz, 16-bit mono, set to signal wake
// whenever a buffer is done; NULL when it cannot be opened.
void* k4xSoundRecordOpen_platform(s32 frequency, void* wake);
// Queues the buffer, preparing it first when it is not prepared yet.
bool k4xSoundRecordAddBuffer_platform(void* device, k4xWaveInBuffer* buffer);
bool k4xSoundRecordStart_platform(void* device);
// Stops the device and hands back every queued buffer (marked done).
void k4xSoundRecordReset_platform(void* device);
void k4xSoundRecordUnprepare_platform(void* device, k4xWaveInBuffer* buffer);
void k4xSoundRecordClose_platform(void* device);

// An auto-reset event.
void* k4xSoundRecordCreateEvent_platform(void);
void k4xSoundRecordSignal_platform(void* event);
void k4xSoundRecordWait_platform(void* event);
void k4xSoundRecordCloseEvent_platform(void* event);

// Starts body(argument) on a thread of time-critical priority; its handle,
// or NULL.
void* k4xSoundRecordStartThread_platform(void (*body)(void*), void* argument);
// Whether the thread ended within ms.
bool k4xSoundRecordJoinThread_platform(void* thread, u32 ms);
// Lets go of the handle; also from the thread itself, which runs on.
void k4xSoundRecordCloseThread_platform(void* thread);

#ifdef __cplusplus
}
#endif

#endif
