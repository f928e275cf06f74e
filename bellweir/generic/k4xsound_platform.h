// What the sound output layer (k4xsound_output.cpp) needs from its
// platform half: the output device with one looping buffer of 16-bit PCM,
// and the output thread. The Windows half is DirectSound
// (bellweir/windows/k4xsound_platform.cpp). Every function runs on the
// device thread, except Lock, Unlock, GetWriteCursor and Sleep, which the
// output thread's fill calls while the device thread leaves the buffer
// alone.
#ifndef K4XSOUND_PLATFORM_H
#define K4XSOUND_PLATFORM_H

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The default output device, at priority level on the main window, with
// its primary buffer set to 44100 Hz, 2 channels, 16 bits. False when no
// device could be made.
bool k4xSoundCreateDevice_platform(void);
// The looping output buffer of bytes bytes in the given format (16 bits),
// able to report its write cursor. False when it could not be made; the
// device is released then.
bool k4xSoundCreateBuffer_platform(s32 channels, s32 rate, u32 bytes);
// Stops and releases the buffer, then the device.
void k4xSoundRelease_platform(void);
bool k4xSoundHasBuffer_platform(void);

// Plays the buffer looping from its start: 0, or the device's error code.
s32 k4xSoundPlay_platform(void);
void k4xSoundStop_platform(void);
// Locks bytes at offset (the whole buffer when entire is set): one or two
// regions (*second NULL when one). 0, or the device's error code.
s32 k4xSoundLock_platform(u32 offset, u32 bytes, bool entire, void** first, u32* firstBytes, void** second,
                          u32* secondBytes);
void k4xSoundUnlock_platform(void* first, u32 firstBytes, void* second, u32 secondBytes);
// The buffer's write cursor in bytes; false when it cannot be read.
bool k4xSoundGetWriteCursor_platform(u32* bytes);

// Starts the output thread at time-critical priority running body(); false
// when it could not be made.
bool k4xSoundStartThread_platform(void (*body)(void));
// Waits for the output thread to end (its body returns once asked to) and
// closes it.
void k4xSoundJoinThread_platform(void);
void k4xSoundSleep_platform(u32 ms);

#ifdef __cplusplus
}
#endif

#endif
