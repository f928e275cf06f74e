// The media players: one object at a time plays one medium through the
// media engine (k4xmedia_engine.h), reached through a temporary file
// "k4xMediaBuffer.<ext>" in the host's temporary folder. The audio and the
// video services create, drive and destroy them; the main window destroys
// the current one when it goes. Device thread only.
#ifndef K4XMEDIA_H
#define K4XMEDIA_H

#include "k4x/k4x_types.h"
#include "k4xmedia_engine.h"

// Player states, one for audio and one for video.
enum k4xMediaState {
    K4X_MEDIA_STATE_STOPPED = 1,
    K4X_MEDIA_STATE_PAUSED = 2,
    K4X_MEDIA_STATE_PLAYING = 3,
    K4X_MEDIA_STATE_FAILED = 4,
};

// Results of the player operations.
enum k4xWinMediaResult {
    K4X_MEDIA_OK = 0,
    K4X_MEDIA_NO_OUTPUT = 1,     // the output device is not available to the engine
    K4X_MEDIA_WINDOW = 3,        // window or rename failure
    K4X_MEDIA_COM = 5,           // COM failed to start
    K4X_MEDIA_FILE = 7,          // file not found, temporary file not opened
    K4X_MEDIA_NO_BUFFER = 10,    // no data
    K4X_MEDIA_NO_PAUSE = 11,     // pause impossible
    K4X_MEDIA_NO_STOP = 12,      // stop impossible
    K4X_MEDIA_NO_RESUME = 13,    // resume impossible
    K4X_MEDIA_ENGINE = 14,       // the engine failed
    K4X_MEDIA_DIRECTSOUND = 15,  // DirectSound failed
    K4X_MEDIA_FORMAT = 16,       // format not recognised
    K4X_MEDIA_WRITE = 18,        // temporary file write failed
};

// Device tags.
const s32 K4X_MEDIA_TAG_AUDIO = 3;
const s32 K4X_MEDIA_TAG_VIDEO = 8;
// Host paths are kept whole up to the host's limit.
const u32 K4X_MEDIA_PATH_SIZE = 260;

class CK4XSingletonDevice {
public:
    CK4XSingletonDevice(s32 deviceId, s32 notificationId, s32 tag)
        : deviceId(deviceId), notificationId(notificationId), tag(tag)
    {}
    virtual void Close() = 0;
    virtual void SetStopped() = 0;
    virtual ~CK4XSingletonDevice() {}

    // Deletes the instance; it and *caller become NULL.
    template <typename T>
    static void DestroyInstance(T** caller)
    {
        DestroyCurrent();
        *caller = nullptr;
    }
    static void DestroyCurrent();
    static CK4XSingletonDevice* Instance() { return s_instance; }

    s32 deviceId;        // for notifications
    s32 notificationId;  // sent when play ends
    s32 tag;             // 3 audio, 8 video

    // The one object (made by k4xMediaCreateAudio / k4xMediaCreateVideo).
    static CK4XSingletonDevice* s_instance;
};

class CK4XWinMedia : public CK4XSingletonDevice {
public:
    CK4XWinMedia(s32 deviceId, s32 notificationId, s32 tag, const char* path, u32 repeats);
    ~CK4XWinMedia() override;

    virtual void SetPlaying() = 0;
    virtual void SetPaused() = 0;
    virtual s32 Pause();
    virtual s32 Resume();
    virtual s32 Stop();
    virtual s32 GetState() { return K4X_MEDIA_STATE_STOPPED; }
    virtual s32 ResizeMediaWindow() = 0;
    virtual s32 MoveMediaWindow() = 0;
    virtual s32 ApplyVolume() = 0;
    virtual s32 WinMediaPlayFile() = 0;
    virtual s32 Open() = 0;

    s32 PlayFromFile();
    s32 PlayFromBuffer(const void* data, u32 length);
    s32 WriteTempFile(const void* data, u32 length);
    s32 OpenMovie();
    u32 GetPositionMs();
    bool HasMovie() const { return movie != nullptr; }
    // The source file read whole (k4xMallocOS); 0 or the failure.
    s32 ReadSource(void** data, u32* length);

    void* window = nullptr;
    u32 creatingWindow = 0;
    u32 movieOpened = 0;
    char sourcePath[K4X_MEDIA_PATH_SIZE] = "";
    char tempBase[K4X_MEDIA_PATH_SIZE] = "";
    char tempPath[K4X_MEDIA_PATH_SIZE] = "";
    s32 repeatCount;  // -1 forever
    s32 candidateCount = 0;
    char candidates[5][5] = {"3gp"};  // in the object itself: nothing to allocate
    u8 classRegistered = 0;
    k4xMediaMovie* movie = nullptr;
    k4xMediaController* controller = nullptr;
    // The pass before a repeat's next one, its output playing out.
    k4xMediaMovie* drainingMovie = nullptr;
    u8 portAssociated = 0;
    u8 windowReady = 0;

protected:
    // Sets the volume from the device's effective volume when this is the
    // current object of its tag: 0, or 3.
    s32 ApplyVolumeFrom(s32 volume);
    void AddCandidate(const char* extension, const char* setting);
    // The engine start-up check of an open: 0, or the result that closed
    // the object.
    s32 CheckEngine();
};

class CK4XWinMediaAudio : public CK4XWinMedia {
public:
    CK4XWinMediaAudio(const char* path, u32 repeats);
    void Close() override;
    void SetStopped() override;
    void SetPlaying() override;
    void SetPaused() override;
    s32 GetState() override;
    s32 ResizeMediaWindow() override { return 0; }
    s32 MoveMediaWindow() override { return 0; }
    s32 ApplyVolume() override;
    s32 WinMediaPlayFile() override;
    s32 Open() override;

    u8 directSoundTested = 0;
    void* audioContext = nullptr;
};

class CK4XWinMediaVideo : public CK4XWinMedia {
public:
    CK4XWinMediaVideo(const char* path, const void* data, u32 length, u32 repeats, s32 x, s32 y, s32 width,
                      s32 height);
    void Close() override;
    void SetStopped() override;
    void SetPlaying() override;
    void SetPaused() override;
    s32 GetState() override;
    s32 ResizeMediaWindow() override;
    s32 MoveMediaWindow() override;
    s32 ApplyVolume() override;
    s32 WinMediaPlayFile() override;
    s32 Open() override;

    void CreateMediaWindow(void* parent);
    // The window rectangle from the requested one and the main window's
    // client size against the surface's.
    void ComputeWindowRect();

    s32 requested[4];   // x, y, width, height in surface pixels
    s32 windowRect[4];  // x, y, width, height in client pixels
    s32 naturalWidth = 0;
    s32 naturalHeight = 0;
    const void* buffer;
    u32 bufferLength;
};

// The shared state of the players.
struct k4xMediaGlobals {
    CK4XWinMedia* current;  // the object the audio and video services work on
    u8 comStarted;
    u8 engineStarted;
    u8 moviesStarted;
    u8 versionAccepted;
    u8 playGuard;    // a play call of the audio or the video service runs
    s32 audioState;  // k4xMediaState
    s32 videoState;
};
extern k4xMediaGlobals g_k4xMediaGlobals;
// Back to the state before the first open (tests).
void k4xMediaResetGlobals(void);
// The audio service's effective volume (0..256), which its player applies.
extern "C" s32 k4xAudioEffectiveVolume(void);

// The sniffer's reader over an open file: the state, and its read
// function (k4xMediaReader's) given the state as its user pointer.
struct k4xMediaFileReader {
    struct k4xFile* file;
    s64 position;
};
u32 k4xMediaFileReadAt(void* user, s64 at, void* out, u32 n);

// The player made and opened, unless an instance exists: that one comes
// back with result 0. NULL when no object could be made.
CK4XWinMedia* k4xMediaCreateAudio(const char* path, u32 repeats, s32* result);
CK4XWinMedia* k4xMediaCreateVideo(const char* path, const void* data, u32 length, u32 repeats, s32 x, s32 y,
                                  s32 width, s32 height, s32* result);
// Stops the object when it plays or is paused (and dispatches its
// notification), then closes it; it is not deleted.
void k4xMediaStopCurrent(CK4XWinMedia* media);
// The per-yield end-of-play step of the current object.
void k4xMediaCheckEndOfPlay(void);
// Starts COM and the engine on the stack of the call the loader sets
// (k4xGLStackCall, the GL trampoline's large stack; NULL: the current
// stack): true when all four steps are done.
bool k4xMediaStartQuickTime(void);
typedef intptr_t (*k4xMediaStackCallFn)(const void* function, ...);
void k4xMediaSetStackCall(k4xMediaStackCallFn call);
// The terminate of the audio or the video service: stops and closes the
// current object, shuts the engine and COM down.
void k4xMediaShutdown(void);
// WM_DESTROY of the main window: the current object closed and destroyed.
void k4xMediaMainWindowDestroyed(void);

#endif
