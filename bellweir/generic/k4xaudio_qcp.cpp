// QCP playback: the memory streams the converter reads and writes, the
// conversion, the play on channel 0, and its end. The end handler runs on
// the thread that runs the mixer's callbacks, where only the mixer may act:
// it marks the sound ended (and, at the stop, that the mixer let go of the
// samples); the device thread gives channel 0 back and frees the samples.
#include "k4xaudio_qcp.h"

#include <string.h>

#include <atomic>

#include "k4x/k4x_sound.h"
#include "k4xerror.h"
#include "k4xfile.h"
#include "k4xaudio_qcp_platform.h"
#include "k4xmemory.h"
#include "k4xqscl.h"
#include "k4xsound.h"
#include "k4xsound_platform.h"
#include "k4xtimer.h"
#include "qztrace.h"

struct k4xQsclMemoryStream {
    u8* data;
    u32 size;
    u32 position;
    u32 capacity;  // bytes allocated: grows geometrically, size is exact
};

namespace {

const s32 QCP_RATE = 8000;  // the converter's output rate
const s32 CHANNEL = 0;
const s32 QCP_VOLUME = 255;
// How long a stop waits for the mixer to run it.
const u32 STOP_WAIT_MS = 1000;

struct QcpState {
    void* library;
    k4xQsclCreateInstanceFn create;
    s16* block;  // the samples on channel 0, NULL when none
    u32 bytes;
    s32 savedVolume;
    std::atomic<int> ended;    // past the last repeat
    std::atomic<int> stopped;  // the channel's stop ran: the mixer let go
};
QcpState s_qcp;

int Fail(const char* fmt, const char* arg = nullptr)
{
    return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_AUDIO_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL, fmt, arg);
}

u32 K4X_QSCL_CALL Stream(u32 operation, void* buffer, u32 offset, u32 length, k4xQsclMemoryStream* s)
{
    switch (operation) {
    case K4X_QSCL_READ: {
        u32 n = s->position < s->size ? s->size - s->position : 0;
        n = length < n ? length : n;
        memcpy(buffer, s->data + s->position, n);
        s->position += n;
        return n;
    }
    case K4X_QSCL_WRITE: {
        if ((u64)s->position + length > 0x7FFFFFFF)
            return 0;
        const u32 end = s->position + length;
        if (end > s->capacity) {
            u32 capacity = s->capacity < 4096 ? 4096 : s->capacity;
            while (capacity < end)
                capacity = capacity > 0x3FFFFFFF ? end : capacity * 2;
            u8* grown = (u8*)k4xMallocOS(capacity, false);
            if (grown == nullptr)
                return 0;
            if (s->data != nullptr)
                memcpy(grown, s->data, s->size);
            k4xFreeOS(s->data);
            s->data = grown;
            s->capacity = capacity;
        }
        if (end > s->size)
            s->size = end;
        memcpy(s->data + s->position, buffer, length);
        s->position = end;
        return length;
    }
    case K4X_QSCL_SEEK: s->position = offset < s->size ? offset : s->size; return s->position;
    case K4X_QSCL_SIZE: return s->size;
    case K4X_QSCL_TELL: return s->position;
    default: return 0;
    }
}

// End of sample (repeats left in the second word: play on) and stop: runs
// on the mixer's thread.
s32 EndHandler(void* data, void*)
{
    const s32* words = static_cast<const s32*>(data);
    if (words != nullptr && words[1] != 0)
        return 1;
    s_qcp.ended.exchange(1);
    return 0;
}

s32 StopHandler(void* data, void* user)
{
    EndHandler(data, user);
    s_qcp.stopped.exchange(1);
    return 0;
}

// The mixer has let go of the samples: its stop ran, or channel 0 plays
// nothing (also when the application took the stop callback away). The
// mixer marks a channel out of use after the fill that last read it.
bool MixerLetGo()
{
    if (s_qcp.stopped.load())
        return true;
    k4xInternalCallBegin();
    const bool inUse = k4xSoundChannelGetInt(CHANNEL, K4X_CHANNEL_STATUS) == 1;
    k4xInternalCallEnd();
    return !inUse;
}

void GiveChannelBack()
{
    k4xInternalCallBegin();
    k4xSoundChannelUnRegister(CHANNEL, K4X_SOUND_CHANNEL_END_OF_SAMPLE);
    k4xSoundChannelUnRegister(CHANNEL, K4X_SOUND_CHANNEL_STOP);
    k4xSoundChannelSetInt(CHANNEL, K4X_CHANNEL_VOLUME, s_qcp.savedVolume);
    k4xSoundChannelSetInt(CHANNEL, K4X_CHANNEL_RATE, k4xSoundGetInt(K4X_SOUND_DEFAULT_FREQ));
    k4xInternalCallEnd();
}

// Gives channel 0 back and frees the samples once the mixer let go.
void Finish()
{
    if (s_qcp.block == nullptr)
        return;
    const bool letGo = MixerLetGo();
    GiveChannelBack();
    if (letGo)
        k4xFreeOS(s_qcp.block);
    else
        QZ_TRACE(AUDIO, ("qcp: the mixer did not stop channel 0; its samples are kept"));
    s_qcp.block = nullptr;
    s_qcp.bytes = 0;
}

}  // namespace

extern "C" {

void k4xQcpLoad(void)
{
    s_qcp.library = k4xQcpLoadLibrary_platform("qscl.dll");
    s_qcp.create = nullptr;
    if (s_qcp.library == nullptr)
        return;
    s_qcp.create = (k4xQsclCreateInstanceFn)k4xQcpGetSymbol_platform(s_qcp.library, "QsclCreateInstance");
    if (s_qcp.create == nullptr) {
        QZ_TRACE(AUDIO, ("qscl.dll does not include QsclCreateInstance."));
        Fail("qscl.dll does not include QsclCreateInstance.");
        k4xQcpFreeLibrary_platform(s_qcp.library);
        s_qcp.library = nullptr;
    }
}

void k4xQcpUnload(void)
{
    k4xQcpStop();
    if (s_qcp.library != nullptr)
        k4xQcpFreeLibrary_platform(s_qcp.library);
    s_qcp.library = nullptr;
    s_qcp.create = nullptr;
}

bool k4xQcpPlaying(void)
{
    return s_qcp.block != nullptr;
}

s32 k4xQcpConvert(const void* data, u32 length, u8** samples, u32* bytes)
{
    *samples = nullptr;
    *bytes = 0;
    if (s_qcp.create == nullptr)
        return Fail("qscl.dll must be present to play qcp files.");
    const k4xQsclGuid clsid = K4X_QSCL_CLSID, convertIid = K4X_QSCL_IID_CONVERT,
                      errorIid = K4X_QSCL_IID_ERROR;
    k4xQsclConverter* converter = (k4xQsclConverter*)s_qcp.create(&clsid, &convertIid);
    if (converter == nullptr)
        return Fail("Could not create convert file interface.");
    k4xQsclErrorReport* report = (k4xQsclErrorReport*)s_qcp.create(&clsid, &errorIid);
    k4xQsclMemoryStream in = {(u8*)data, length, 0, length};
    k4xQsclMemoryStream out = {nullptr, 0, 0, 0};
    const k4xQsclStream input = {2, Stream, &in}, output = {2, Stream, &out};
    const k4xQsclGuid inputFormat[3] = {K4X_QSCL_INPUT_0, K4X_QSCL_INPUT_1, K4X_QSCL_INPUT_2};
    k4xQsclOutputFormat outputFormat;
    memset(&outputFormat, 0, sizeof outputFormat);
    outputFormat.guids[0] = K4X_QSCL_OUTPUT_0;
    outputFormat.guids[1] = K4X_QSCL_OUTPUT_1;
    outputFormat.rate = QCP_RATE;
    outputFormat.bits = 16;
    const bool converted =
        converter->vtbl->Convert(converter, &input, inputFormat, &output, &outputFormat, 0, 0);
    if (!converted || out.size < 2) {
        const char* text = "no samples";
        if (!converted && report != nullptr) {
            report->vtbl->Fetch(report);
            text = report->vtbl->Text(report);
        }
        Fail("Qcp decode failed, getLastError reports %s", text != nullptr ? text : "");
        if (report != nullptr)
            report->vtbl->Release(report);
        converter->vtbl->Release(converter);
        k4xFreeOS(out.data);
        return 1;
    }
    if (report != nullptr)
        report->vtbl->Release(report);
    converter->vtbl->Release(converter);
    *samples = out.data;
    *bytes = out.size;
    return 0;
}

s32 k4xQcpPlayBuffer(const void* data, u32 length, u32 repeats)
{
    u8* samples = nullptr;
    u32 bytes = 0;
    if (k4xQcpConvert(data, length, &samples, &bytes) != 0)
        return 1;
    s_qcp.block = (s16*)samples;
    s_qcp.bytes = bytes;
    s_qcp.ended.store(0);
    s_qcp.stopped.store(0);
    k4xInternalCallBegin();
    k4xSoundStopAllChannels();
    s_qcp.savedVolume = k4xSoundChannelGetInt(CHANNEL, K4X_CHANNEL_VOLUME);
    k4xSoundChannelRegister(CHANNEL, K4X_SOUND_CHANNEL_END_OF_SAMPLE, EndHandler, NULL);
    k4xSoundChannelRegister(CHANNEL, K4X_SOUND_CHANNEL_STOP, StopHandler, NULL);
    // The converter's output rate: 8000 Hz.
    k4xSoundChannelSetInt(CHANNEL, K4X_CHANNEL_RATE, QCP_RATE);
    k4xSoundChannelSetInt(CHANNEL, K4X_CHANNEL_VOLUME, QCP_VOLUME);
    const k4xResult played = k4xSoundChannelPlay(CHANNEL, s_qcp.block, s_qcp.bytes / 2, (s32)repeats, 0);
    k4xInternalCallEnd();
    if (played != 0) {
        // The mixer never took the samples (the sound service is off).
        GiveChannelBack();
        k4xFreeOS(s_qcp.block);
        s_qcp.block = nullptr;
        s_qcp.bytes = 0;
        return Fail("The qcp samples could not be played on sound channel 0.");
    }
    return 0;
}

s32 k4xQcpPlayFile(const char* hostPath, u32 repeats)
{
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpenInternal(hostPath, "rb", true);
    u8* data = nullptr;
    s32 size = -1;
    if (f != nullptr) {
        size = k4xFileGetSize(f);
        data = size >= 0 ? (u8*)k4xMallocOS((u32)size + 1, false) : nullptr;
        if (data != nullptr && k4xFileRead(data, 1, (u32)size, f) != (u32)size) {
            k4xFreeOS(data);
            data = nullptr;
        }
        k4xFileCloseInternal(f);
    }
    k4xInternalCallEnd();
    if (data == nullptr)
        return 1;
    s32 result = k4xQcpPlayBuffer(data, (u32)size, repeats);
    k4xFreeOS(data);
    return result;
}

void k4xQcpStop(void)
{
    if (s_qcp.block == nullptr)
        return;
    if (!s_qcp.stopped.load()) {
        k4xInternalCallBegin();
        k4xSoundChannelStop(CHANNEL);
        k4xInternalCallEnd();
        // The output thread runs the stop within its next block; with the
        // output stopped the paused step does.
        const u64 start = k4xTimerGetMsInternal();
        while (!MixerLetGo() && k4xTimerGetMsInternal() - start < STOP_WAIT_MS) {
            k4xSoundUpdate(k4xTimerGetMsInternal());
            k4xSoundSleep_platform(5);
        }
    }
    Finish();
}

void k4xQcpUpdate(void)
{
    if (s_qcp.block != nullptr && MixerLetGo())
        Finish();
}

}  // extern "C"
