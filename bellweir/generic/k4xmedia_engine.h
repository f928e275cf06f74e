// The media engine under the players (k4xmedia.h): every call the players
// make of the platform's media framework, named by its role. The Windows
// half is DirectShow (bellweir/windows/k4xmedia_dshow.cpp); tests install
// a fake engine. All of it runs on the device thread.
#ifndef K4XMEDIA_ENGINE_H
#define K4XMEDIA_ENGINE_H

#include "k4x/k4x_types.h"

// An open movie and its controller (the engine's own records).
struct k4xMediaMovie;
struct k4xMediaController;

// A window message handed to the engine (event conversion).
struct k4xMediaEvent {
    void* window;
    u32 message;
    uintptr_t wParam;
    intptr_t lParam;
    u32 time;
    u32 position;
};

// The lowest engine version the players accept.
const u32 K4X_MEDIA_ENGINE_MIN_VERSION = 0x07600000;
// A movie status that counts as a failed open.
const s32 K4X_MEDIA_MOVIE_STATUS_FAILED = 13;
// Controller actions: read and set the controller's flags.
const s32 K4X_MEDIA_ACTION_GET_FLAGS = 39;
const s32 K4X_MEDIA_ACTION_SET_FLAGS = 38;

class k4xMediaEngine {
public:
    virtual ~k4xMediaEngine() {}

    // Start-up and shut-down, in this order and back.
    virtual bool StartCom() = 0;  // true when COM was started (or already was)
    virtual void StopCom() = 0;
    virtual bool Initialise() = 0;
    virtual void Terminate() = 0;
    virtual bool EnterMovies() = 0;
    virtual void ExitMovies() = 0;
    // The engine's version; false when the query fails.
    virtual bool Version(u32* version) = 0;

    // The sound output device: the GUID text (39 characters) of the last
    // DirectSound device that has one; false when there is none.
    virtual bool FindAudioDevice(char text[40]) = 0;
    // The engine's audio context on that device; NULL when refused.
    virtual void* NewAudioContext(const char* device) = 0;
    virtual void ReleaseAudioContext(void* context) = 0;
    // Whether a DirectSound object can be made on the device.
    virtual bool TestAudioDevice(const char* device) = 0;

    // The drawing port of a window.
    virtual bool AssociatePort(void* window) = 0;
    virtual void DissociatePort(void* window) = 0;
    virtual bool HasPort(void* window) = 0;
    virtual void SetCurrentPort(void* window) = 0;

    // Opens the file as a movie that draws into the window's port (video;
    // NULL for sound only) and plays its sound through the audio context
    // (NULL: the default device). NULL when the engine refuses the file.
    virtual k4xMediaMovie* OpenMovie(const char* path, void* window, void* audioContext) = 0;
    virtual s32 MovieStatus(k4xMediaMovie* movie) = 0;
    virtual void DisposeMovie(k4xMediaMovie* movie) = 0;

    virtual void Start(k4xMediaMovie* movie) = 0;
    // Halts the movie where it is (its picture stays).
    virtual void Stop(k4xMediaMovie* movie) = 0;
    // Back to the start, halted.
    virtual void Rewind(k4xMediaMovie* movie) = 0;
    // Done: played out, the output's last sound heard.
    virtual bool IsDone(k4xMediaMovie* movie) = 0;
    // The end has left the engine while its output may still play the
    // last of it: the moment a repeat starts its next pass alongside.
    virtual bool IsEnded(k4xMediaMovie* movie) { return IsDone(movie); }
    // -256..256: 256 full, 0 and below silent.
    virtual void SetVolume(k4xMediaMovie* movie, s32 volume) = 0;
    // The current time in units of the time scale (per second).
    virtual void Time(k4xMediaMovie* movie, u64* value, u32* scale) = 0;
    // The natural picture size (0 x 0 for sound only).
    virtual void Box(k4xMediaMovie* movie, s32* width, s32* height) = 0;
    // The picture's rectangle in its window.
    virtual void SetBox(k4xMediaMovie* movie, s32 width, s32 height) = 0;
    virtual void ClearGraphicsWorld(k4xMediaMovie* movie) = 0;
    virtual void Task(k4xMediaMovie* movie, s32 ms) = 0;

    // A controller with an empty rectangle; NULL when refused.
    virtual k4xMediaController* NewController(k4xMediaMovie* movie, u32 flags) = 0;
    virtual void DisposeController(k4xMediaController* controller) = 0;
    virtual u32 ControllerAction(k4xMediaController* controller, s32 action, u32 value) = 0;
    virtual void SetControllerClip(k4xMediaController* controller, s32 width, s32 height) = 0;
    virtual void SetControllerBounds(k4xMediaController* controller, s32 width, s32 height) = 0;
    virtual void ControllerEvent(k4xMediaController* controller, const k4xMediaEvent& event) = 0;
};

// The engine the players use: the platform's unless one was set. Set
// returns the previous one (NULL for the platform's); NULL restores it.
k4xMediaEngine* k4xMediaGetEngine(void);
k4xMediaEngine* k4xMediaSetEngine(k4xMediaEngine* engine);
// The platform half's engine (NULL where there is none).
k4xMediaEngine* k4xMediaPlatformEngine_platform(void);

#endif
