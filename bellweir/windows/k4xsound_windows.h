// What the Windows half of the sound output offers the rest of the Windows
// half: the audio drivers loaded ahead of the SOUND service.
#ifndef K4XSOUND_WINDOWS_H
#define K4XSOUND_WINDOWS_H

#ifdef __cplusplus
extern "C" {
#endif

// Under Wine the first DirectSound call of a process loads and probes the
// audio drivers (connecting to the sound server), 100 ms and more that the
// start-up would wait for. Called when the device thread begins: a thread
// lists the audio devices meanwhile (which plays nothing and opens no
// device), so that the SOUND service's DirectSoundCreate finds the drivers
// loaded. That call waits for the thread first; so does the end of the
// device thread.
void k4xSoundLoadDrivers_platform(void);
void k4xSoundLoadDriversWait_platform(void);

#ifdef __cplusplus
}
#endif

#endif
