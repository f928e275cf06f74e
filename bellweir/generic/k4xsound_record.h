// Sound recording, the extension "SoundRecord": 16-bit mono from the
// host's default wave-in device into two alternating buffers (512 and 640
// samples), each block handed to the application's callback on a
// time-critical capture thread, at the recording volume. Its errors are
// recorded on the extension's own id (the hash of its name).
#ifndef K4XSOUND_RECORD_H
#define K4XSOUND_RECORD_H

#include "k4x/k4x_sound.h"
#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// One open capture: what the capture thread works with, in a block of its
// own that the thread can outlive a stop with (k4xsound_record.cpp).
typedef struct k4xSoundRecordCapture k4xSoundRecordCapture;

// The extension's global data (zeroed by the registry).
typedef struct k4xSoundRecordData {
    u8 recording;
    u8 stereo;                          // kept; the capture is always mono
    s32 frequency;                      // Hz
    s32 volume;                         // 256: as captured
    k4xSoundRecordCallbackFn callback;  // given to start
    void* userData;
    k4xSoundRecordCapture* capture;  // NULL while closed
    // Stopped captures whose thread was still in the callback.
    k4xSoundRecordCapture* lingering;
} k4xSoundRecordData;

// The registry's init: mono, 44100 Hz, volume 256; 1 (unavailable) while
// the device setting "SoundRecordEnabled" is off, else 0.
int k4xSoundRecordInit(void);
// Stops a recording (a stop without one is no error here).
void k4xSoundRecordTerminate(void);
// The end of the application's run: stops a recording and waits until no
// capture thread is left in the application's callback.
void k4xSoundRecordFinish(void);
// The per-yield update: the capture thread does the work.
void k4xSoundRecordUpdate(void);

// The extension's slots after its error text and code.
s32 k4xSoundRecordGetInt(s32 property);
k4xResult k4xSoundRecordSetInt(s32 property, s32 value);
k4xResult k4xSoundRecordStart(k4xSoundRecordCallbackFn callback, void* userData);
k4xResult k4xSoundRecordStop(void);

#ifdef __cplusplus
}
#endif

#endif
