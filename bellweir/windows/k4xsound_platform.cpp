// The sound output's Windows half: DirectSound on the default device with
// one looping secondary buffer, and the time-critical output thread.
#include <winsock2.h>
#include <windows.h>

#include <mmsystem.h>
#include <dsound.h>

#include "k4xsound_platform.h"
#include "k4xsound_windows.h"
#include "k4xsurface.h"

namespace {

// Holds one DirectSound device, its primary buffer and one looping secondary buffer in globals
// that the functions below share. The device is created first, then the buffer; playback then
// loops while the caller locks a region, fills it and unlocks it, using the write cursor to stay
// ahead. A separate thread runs the caller's output body. Calls that need the secondary buffer
// check for it first, so without one they do nothing or report failure.
IDirectSound* g_DirectSound;
IDirectSoundBuffer* g_Primary;
IDirectSoundBuffer* g_Secondary;
HANDLE g_Thread;
DWORD g_ThreadId;
void (*g_ThreadBody)(void);

// Lets go of the primary buffer before the device that made it. Cleared pointers make a second
// call harmless.
void ReleaseDevice()
{
    if (g_Primary) {
        g_Primary->Release();
        g_Primary = NULL;
    }
    if (g_DirectSound) {
        g_DirectSound->Release();
        g_DirectSound = NULL;
    }
}

DWORD WINAPI OutputThread(LPVOID)
{
    g_ThreadBody();
    return 0;
}

// Non-null from the start of the driver listing until someone has waited for it; the wait closes
// and clears it, so a second wait returns at once.
HANDLE g_DriverLoader;

BOOL CALLBACK SeenDevice(LPGUID, LPCSTR, LPCSTR, LPVOID)
{
    // TRUE keeps the enumeration going through the remaining devices.
    return TRUE;
}

DWORD WINAPI LoadDrivers(LPVOID)
{
    DirectSoundEnumerateA(SeenDevice, NULL);
    return 0;
}

}  // namespace

extern "C" {

void k4xSoundLoadDrivers_platform(void)
{
    if (g_DriverLoader == NULL)
        g_DriverLoader = CreateThread(NULL, 0, LoadDrivers, NULL, 0, NULL);
}

void k4xSoundLoadDriversWait_platform(void)
{
    if (g_DriverLoader == NULL)
        return;
    WaitForSingleObject(g_DriverLoader, INFINITE);
    CloseHandle(g_DriverLoader);
    g_DriverLoader = NULL;
}

bool k4xSoundCreateDevice_platform(void)
{
    k4xSoundLoadDriversWait_platform();
    if (DirectSoundCreate(NULL, &g_DirectSound, NULL) != DS_OK) {
        g_DirectSound = NULL;
        return false;
    }
    // Priority level is what permits SetFormat on the primary buffer below.
    g_DirectSound->SetCooperativeLevel((HWND)g_k4xSurfaceGlobals.mainWindow, DSSCL_PRIORITY);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (g_DirectSound->CreateSoundBuffer(&desc, &g_Primary, NULL) == DS_OK) {
        // The device always runs at 44100 Hz stereo; the secondary buffer
        // is converted to it.
        WAVEFORMATEX f = {};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = 2;
        // The derived fields must agree: 2 channels of 2 bytes make a 4-byte block, and 44100
        // blocks a second make 176400 bytes.
        f.nSamplesPerSec = 44100;
        f.nAvgBytesPerSec = 176400;
        f.nBlockAlign = 4;
        f.wBitsPerSample = 16;
        g_Primary->SetFormat(&f);
    } else {
        // Not fatal: without a primary buffer the device keeps its own format, and creation still
        // succeeds.
        g_Primary = NULL;
    }
    return true;
}

bool k4xSoundCreateBuffer_platform(s32 channels, s32 rate, u32 bytes)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = (WORD)channels;
    f.nSamplesPerSec = (DWORD)rate;
    // Two bytes per 16-bit sample: stereo at 22050 Hz gives a block of 4 bytes and 88200 bytes a
    // second.
    f.nBlockAlign = (WORD)(2 * channels);
    f.nAvgBytesPerSec = f.nBlockAlign * (DWORD)rate;
    f.wBitsPerSample = 16;
    f.cbSize = 0;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &f;
    if (g_DirectSound == NULL || g_DirectSound->CreateSoundBuffer(&desc, &g_Secondary, NULL) != DS_OK) {
        g_Secondary = NULL;
        // Failure drops the device as well, so the caller must create the device again before
        // another attempt.
        ReleaseDevice();
        return false;
    }
    return true;
}

void k4xSoundRelease_platform(void)
{
    if (g_Secondary) {
        g_Secondary->Stop();
        g_Secondary->Release();
        g_Secondary = NULL;
    }
    ReleaseDevice();
}

bool k4xSoundHasBuffer_platform(void)
{
    return g_Secondary != NULL;
}

s32 k4xSoundPlay_platform(void)
{
    if (g_Secondary == NULL)
        return (s32)DSERR_UNINITIALIZED;
    // Playback starts from the beginning of the buffer, not from where an earlier stop left it.
    g_Secondary->SetCurrentPosition(0);
    HRESULT hr = g_Secondary->Play(0, 0, DSBPLAY_LOOPING);
    return hr == DS_OK ? 0 : (s32)hr;
}

void k4xSoundStop_platform(void)
{
    if (g_Secondary)
        g_Secondary->Stop();
}

s32 k4xSoundLock_platform(u32 offset, u32 bytes, bool entire, void** first, u32* firstBytes, void** second,
                          u32* secondBytes)
{
    *first = *second = NULL;
    *firstBytes = *secondBytes = 0;
    if (g_Secondary == NULL)
        return (s32)DSERR_UNINITIALIZED;
    DWORD n1 = 0, n2 = 0;
    // A region running past the end comes back in two parts: in a 1000-byte buffer, 200 bytes at
    // offset 900 give 100 at the end and 100 at the start. With the entire flag, DirectSound
    // ignores the byte count. Both parts go back to the unlock call.
    HRESULT hr = g_Secondary->Lock(offset, bytes, first, &n1, second, &n2, entire ? DSBLOCK_ENTIREBUFFER : 0);
    if (hr != DS_OK) {
        *first = *second = NULL;
        return (s32)hr;
    }
    *firstBytes = n1;
    *secondBytes = n2;
    return 0;
}

void k4xSoundUnlock_platform(void* first, u32 firstBytes, void* second, u32 secondBytes)
{
    if (g_Secondary)
        g_Secondary->Unlock(first, firstBytes, second, secondBytes);
}

bool k4xSoundGetWriteCursor_platform(u32* bytes)
{
    DWORD play, write;
    if (g_Secondary == NULL || g_Secondary->GetCurrentPosition(&play, &write) != DS_OK)
        return false;
    *bytes = write;
    return true;
}

bool k4xSoundStartThread_platform(void (*body)(void))
{
    // Set before the thread is created, because the thread reads it as soon as it runs.
    g_ThreadBody = body;
    g_Thread = CreateThread(NULL, 0, OutputThread, NULL, 0, &g_ThreadId);
    if (g_Thread == NULL)
        return false;
    SetThreadPriority(g_Thread, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

void k4xSoundJoinThread_platform(void)
{
    if (g_Thread == NULL)
        return;
    DWORD code;
    // Polls every 10 ms until the body returns, so the caller must already have told it to finish.
    // The thread's exit code is 0, which can't be mistaken for STILL_ACTIVE.
    while (GetExitCodeThread(g_Thread, &code) && code == STILL_ACTIVE)
        Sleep(10);
    CloseHandle(g_Thread);
    g_Thread = NULL;
    g_ThreadId = 0;
}

void k4xSoundSleep_platform(u32 ms)
{
    Sleep(ms);
}

}  // extern "C"
