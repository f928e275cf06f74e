// QCP playback: a QCP voice file converted whole to 16-bit PCM by
// qscl.dll (loaded at run time; the project builds a stand-in, qscl/) and
// played on sound channel 0, which is given back as it was when the sound
// ends. Device thread only, except the end handler, which runs where the
// mixer runs its callbacks and only marks the sound ended.
#ifndef K4XAUDIO_QCP_H
#define K4XAUDIO_QCP_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Loads qscl.dll (k4xAudioInit); nothing when it is missing.
void k4xQcpLoad(void);
// Stops a QCP sound and frees the library (k4xAudioTerminate).
void k4xQcpUnload(void);
// Converts the QCP data whole to 8000 Hz 16-bit PCM (freed by k4xFreeOS):
// 0, or 1 with the AUDIO error set and nothing kept.
s32 k4xQcpConvert(const void* data, u32 length, u8** samples, u32* bytes);
// Plays the QCP data (repeats times, 0 forever) on channel 0: 0, or 1 with
// the AUDIO error set and channel 0 untouched.
s32 k4xQcpPlayBuffer(const void* data, u32 length, u32 repeats);
// The same from a host file; 1 without an error when it cannot be read.
s32 k4xQcpPlayFile(const char* hostPath, u32 repeats);
// Stops a QCP sound, gives channel 0 back and frees the samples once the
// mixer has let go of them.
void k4xQcpStop(void);
// The per-yield step: a QCP sound that ended gives channel 0 back.
void k4xQcpUpdate(void);
// Whether a QCP sound holds channel 0.
bool k4xQcpPlaying(void);

#ifdef __cplusplus
}
#endif

#endif
