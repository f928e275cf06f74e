// The media players: the one-object rule, the temporary file and the
// candidate-extension loop by which every medium reaches the engine, the
// engine's start-up and shut-down, the end of play with its repeats, and
// the audio and video players' open, play and close.
#include "k4xmedia.h"

#include <stdio.h>
#include <new>
#include <string.h>

#include "k4xcallback.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xfile.h"
#include "k4xmedia_platform.h"
#include "k4xmemory.h"
#include "k4xsurface.h"
#include "k4xvideo.h"
#include "qzassert.h"
#include "qztrace.h"


namespace {

// An engine set here takes the place of the platform's; null selects the platform's. Engine() asks
// again at each use, so a swap takes effect at the very next call, even for a player that already
// holds movies.
k4xMediaEngine* s_engine = nullptr;

// The default stack call: it runs the function on the caller's own stack, without arguments, and
// drops any extra ones passed to it.
intptr_t CallHere(const void* function, ...)
{
    return ((intptr_t(*)(void))function)();
}

k4xMediaStackCallFn s_stackCall = CallHere;

const char kTempName[] = "k4xMediaBuffer";
const u32 VIDEO_CONTROLLER_FLAG = 1u << 8;
const u32 CONTROLLER_FLAGS = 10;

k4xMediaEngine* Engine()
{
    return k4xMediaGetEngine();
}

// Strictly less, because the terminator needs a byte too: a text of 7 characters fits a buffer of
// 8, one of 8 does not.
bool Fits(const char* text, u32 size)
{
    return strlen(text) < size;
}

// a + b + c into out, whole or not at all.
bool Join(char* out, u32 size, const char* a, const char* b, const char* c)
{
    int n = snprintf(out, size, "%s%s%s", a, b, c);
    // snprintf returns the length it wanted without the terminator, so n equal to size already
    // means a cut text. The output is emptied then, and no caller can go on with half a path.
    if (n < 0 || (u32)n >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool IsMainWindow(void* window)
{
    return window != nullptr && window == g_k4xSurfaceGlobals.mainWindow;
}

void Dispatch(s32 device, s32 notification)
{
    k4xCallbacksDispatch(device, notification, NULL, 0, NULL, NULL, false);
}

// Brings the engine up step by step, each step guarded by its own flag in the globals, so a later
// call repeats just the steps that failed. A COM failure does not stop the engine's start, but it
// makes the result 0. Movies need a started engine, and the version is asked for once movies are
// entered.
intptr_t StartOnStack(void)
{
    k4xMediaGlobals& g = g_k4xMediaGlobals;
    k4xMediaEngine* e = Engine();
    if (e == nullptr)
        return 0;
    // Started only when COM says so, so that the shut-down balances it.
    if (!g.comStarted)
        g.comStarted = e->StartCom();
    if (!g.engineStarted)
        g.engineStarted = e->Initialise();
    if (g.engineStarted && !g.moviesStarted)
        g.moviesStarted = e->EnterMovies();
    if (g.moviesStarted && !g.versionAccepted) {
        u32 version = 0;
        g.versionAccepted = e->Version(&version) && version >= K4X_MEDIA_ENGINE_MIN_VERSION;
    }
    return g.comStarted && g.engineStarted && g.moviesStarted && g.versionAccepted;
}

}  // namespace

// ---------------------------------------------------------------- engine

k4xMediaEngine* k4xMediaGetEngine(void)
{
    return s_engine != nullptr ? s_engine : k4xMediaPlatformEngine_platform();
}

k4xMediaEngine* k4xMediaSetEngine(k4xMediaEngine* engine)
{
    k4xMediaEngine* previous = s_engine;
    s_engine = engine;
    return previous;
}

void k4xMediaSetStackCall(k4xMediaStackCallFn call)
{
    s_stackCall = call != nullptr ? call : CallHere;
}

// True when all four start-up flags are set. StartOnStack goes through the replaceable stack call,
// so it must keep the plain form without arguments that CallHere casts to.
bool k4xMediaStartQuickTime(void)
{
    return s_stackCall((const void*)&StartOnStack) != 0;
}

// ---------------------------------------------------------------- base

CK4XWinMedia::CK4XWinMedia(s32 deviceId, s32 notificationId, s32 tag, const char* path, u32 repeats)
    : CK4XSingletonDevice(deviceId, notificationId, tag), repeatCount(repeats == 0 ? -1 : (s32)repeats)
{
    // A path that does not fit stays empty: its open fails as a missing
    // file, never opens a cut name.
    if (path != nullptr && Fits(path, sizeof sourcePath))
        strcpy(sourcePath, path);
}

// Removes the files that share tempBase, whatever extension OpenMovie left them with; an empty
// tempBase means no temporary file was ever named. Engine objects and windows are not released in
// this body, so Close has to run before the deletion, as the end of play and the shut-down do.
CK4XWinMedia::~CK4XWinMedia()
{
    if (tempBase[0] != '\0')
        k4xMediaDeleteMatching_platform(tempBase);
}

// Adds an extension when its setting is on; the order of the calls is the order OpenMovie tries
// them in. Duplicates are kept: with both AudioAAC and AudioAACPlus on, "aac" is listed twice. The
// five slots just hold the audio player's five calls.
void CK4XWinMedia::AddCandidate(const char* extension, const char* setting)
{
    if (candidateCount < 5 && k4xEmulatorConfigGetInt(setting) != 0)
        strcpy(candidates[candidateCount++], extension);
}

s32 CK4XWinMedia::Pause()
{
    if (movie == nullptr)
        return K4X_MEDIA_NO_PAUSE;
    Engine()->Stop(movie);
    return K4X_MEDIA_OK;
}

// A movie that has played out is refused here, since its end belongs to k4xMediaCheckEndOfPlay.
// The volume is applied before the start so that the first sound already has the present level.
s32 CK4XWinMedia::Resume()
{
    if (movie == nullptr || Engine()->IsDone(movie))
        return K4X_MEDIA_NO_RESUME;
    ApplyVolume();
    Engine()->Start(movie);
    return K4X_MEDIA_OK;
}

s32 CK4XWinMedia::Stop()
{
    if (movie == nullptr)
        return K4X_MEDIA_NO_STOP;
    Engine()->Stop(movie);
    return K4X_MEDIA_OK;
}

// Reads the whole source into a block the caller releases with k4xFreeOS; on failure *data stays
// null. Everything after k4xInternalCallBegin runs down to the single k4xInternalCallEnd, so a new
// early return in between would leave the pair unbalanced.
s32 CK4XWinMedia::ReadSource(void** data, u32* length)
{
    *data = nullptr;
    *length = 0;
    if (sourcePath[0] == '\0')
        return K4X_MEDIA_FILE;
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpenInternal(sourcePath, "rb", true);
    s32 result = K4X_MEDIA_FILE;
    if (f != nullptr) {
        s32 size = k4xFileGetSize(f);
        // The extra byte keeps the request above zero for an empty file, which then counts as read
        // with length 0. A negative size skips the allocation and fails as a missing file.
        u8* block = size >= 0 ? (u8*)k4xMallocOS((u32)size + 1, false) : nullptr;
        if (block != nullptr && k4xFileRead(block, 1, (u32)size, f) == (u32)size) {
            *data = block;
            *length = (u32)size;
            result = K4X_MEDIA_OK;
        } else if (block != nullptr) {
            k4xFreeOS(block);
        }
        k4xFileCloseInternal(f);
    }
    k4xInternalCallEnd();
    return result;
}

s32 CK4XWinMedia::PlayFromFile()
{
    if (candidateCount == 0)
        return K4X_MEDIA_FORMAT;
    void* data = nullptr;
    u32 length = 0;
    s32 result = ReadSource(&data, &length);
    if (result != K4X_MEDIA_OK)
        return result;
    // The movie plays from the temporary file and not from this block, so the block can be
    // released as soon as the call returns.
    result = PlayFromBuffer(data, length);
    k4xFreeOS(data);
    return result;
}

s32 CK4XWinMedia::PlayFromBuffer(const void* data, u32 length)
{
    if (data == nullptr)
        return K4X_MEDIA_NO_BUFFER;
    s32 result = WriteTempFile(data, length);
    return result != K4X_MEDIA_OK ? result : WinMediaPlayFile();
}

// Writes the medium under the first candidate's extension, for example k4xMediaBuffer.mp3 in the
// temporary folder. Join puts no separator between folder and name, so the folder must come with
// its own. tempBase is kept without the extension for OpenMovie's renames and the destructor's
// clean-up.
s32 CK4XWinMedia::WriteTempFile(const void* data, u32 length)
{
    char folder[K4X_MEDIA_PATH_SIZE];
    if (!k4xMediaTempFolder_platform(folder, sizeof folder) ||
        !Join(tempBase, sizeof tempBase, folder, kTempName, "") ||
        !Join(tempPath, sizeof tempPath, tempBase, ".", candidates[0]))
        return K4X_MEDIA_FILE;
    FILE* f = fopen(tempPath, "wb");
    if (f == nullptr)
        return K4X_MEDIA_FILE;
    bool written = fwrite(data, 1, length, f) == length;
    // Buffered bytes may reach the disk only at the close, so a failing fclose counts as a failed
    // write, and the partial file is deleted below.
    if (fclose(f) != 0)
        written = false;
    if (!written) {
        k4xMediaDeleteFile_platform(tempPath);
        return K4X_MEDIA_WRITE;
    }
    return K4X_MEDIA_OK;
}

// Tries the temporary file under one extension after another, renaming it in between. With mp3,
// aac and aac listed, it opens k4xMediaBuffer.mp3, renames it to k4xMediaBuffer.aac and opens
// that, then tries the same name once more. On success tempPath keeps the name that worked, so a
// later open starts with it. Without candidates the loop does not run and the result is
// K4X_MEDIA_FORMAT.
s32 CK4XWinMedia::OpenMovie()
{
    k4xMediaEngine* e = Engine();
    // The video player's first open, made to learn the picture size, comes before its window
    // exists and therefore passes a null port.
    void* port = windowReady ? window : nullptr;
    // The tag is what makes this downcast valid: the audio player is constructed with
    // K4X_MEDIA_TAG_AUDIO, the video player with its own tag.
    void* audio = tag == K4X_MEDIA_TAG_AUDIO ? static_cast<CK4XWinMediaAudio*>(this)->audioContext : nullptr;
    for (s32 i = 1; i <= candidateCount; ++i) {
        movie = e->OpenMovie(tempPath, port, audio);
        // The engine can hand back a movie whose status is failed; it is disposed of and treated
        // like one that did not open, so the next extension gets its turn.
        if (movie != nullptr && e->MovieStatus(movie) == K4X_MEDIA_MOVIE_STATUS_FAILED) {
            e->DisposeMovie(movie);
            movie = nullptr;
        }
        if (movie != nullptr) {
            movieOpened = 1;
            return K4X_MEDIA_OK;
        }
        // i counts from 1, so candidates[i] is the extension after the one just tried.
        if (candidateCount > i) {
            char next[K4X_MEDIA_PATH_SIZE];
            if (!Join(next, sizeof next, tempBase, ".", candidates[i]))
                return K4X_MEDIA_WINDOW;
            if (strcmp(next, tempPath) != 0) {
                // Clears away a file already bearing the next name, so that the rename finds the
                // name free.
                k4xMediaDeleteFile_platform(next);
                if (!k4xMediaRename_platform(tempPath, next))
                    return K4X_MEDIA_WINDOW;
                strcpy(tempPath, next);
            }
        }
    }
    return K4X_MEDIA_FORMAT;
}

u32 CK4XWinMedia::GetPositionMs()
{
    if (movie == nullptr)
        return 0;
    // The time comes in units of 1/scale seconds. Whole seconds and remainder are converted apart:
    // value 1500 at scale 600 gives 2 x 1000 plus 300 x 1000 / 600, that is 2500 ms. A scale of 0
    // reports position 0 instead of dividing by it.
    u64 value = 0;
    u32 scale = 0;
    Engine()->Time(movie, &value, &scale);
    if (scale == 0)
        return 0;
    // 64 bits: value x 1000 passes 32 bits within minutes.
    return (u32)(value / scale * 1000 + value % scale * 1000 / scale);
}

// Sets the volume for the current player while its movie is open. Values run from -256 to 256
// inclusive; one outside is refused and not clamped, which leaves the movie at its former volume.
s32 CK4XWinMedia::ApplyVolumeFrom(s32 volume)
{
    if (g_k4xMediaGlobals.current != this || !g_k4xMediaGlobals.engineStarted || movie == nullptr)
        return K4X_MEDIA_WINDOW;
    if (volume < -256 || volume > 256)
        return K4X_MEDIA_WINDOW;
    Engine()->SetVolume(movie, volume);
    return K4X_MEDIA_OK;
}

// The first step of both players' Open: passes at once when all four flags are set, else tries the
// start-up again, so a failure is not final for the run.
s32 CK4XWinMedia::CheckEngine()
{
    k4xMediaGlobals& g = g_k4xMediaGlobals;
    if (g.comStarted && g.engineStarted && g.moviesStarted && g.versionAccepted)
        return K4X_MEDIA_OK;
    if (k4xMediaStartQuickTime())
        return K4X_MEDIA_OK;
    // Static, so the message appears once per run however many players fail to open.
    static bool reported = false;
    if (!reported) {
        reported = true;
        QZ_ASSERT_AS(
            "K4X_INTERNAL", 0, false, "rs", NULL,
            "QuickTime initialisation failed.\n QuickTime 7.5 or above should be installed. Note that "
            "QuickTime 7.3 and 7.4 are not supported");
    }
    // An engine or movie failure takes precedence over a COM failure. When all three have started
    // and the version alone was refused, the last branch gives K4X_MEDIA_ENGINE.
    s32 result = !g.engineStarted || !g.moviesStarted ? K4X_MEDIA_ENGINE
                 : !g.comStarted                      ? K4X_MEDIA_COM
                                                      : K4X_MEDIA_ENGINE;
    Close();
    return result;
}

// ---------------------------------------------------------------- audio

CK4XWinMediaAudio::CK4XWinMediaAudio(const char* path, u32 repeats)
    : CK4XWinMedia(K4X_DEVICE_AUDIO, 2, K4X_MEDIA_TAG_AUDIO, path, repeats)
{
    // Fills slot 0 without counting it, so WriteTempFile has an extension even when every audio
    // setting is off. The first enabled format overwrites it.
    strcpy(candidates[0], "mp3");
    AddCandidate("mp3", "AudioMP3");
    AddCandidate("aac", "AudioAAC");
    AddCandidate("mid", "AudioMIDI");
    AddCandidate("aac", "AudioAACPlus");
    AddCandidate("qcp", "AudioQCP");
}

// Releases users before what they use: the controller before its movie, the port before its
// window, the window before its class, and the audio context after both movies opened on it. Each
// field is cleared after its release, so Close works from any half-finished Open and a second call
// finds nothing left to release.
void CK4XWinMediaAudio::Close()
{
    k4xMediaEngine* e = Engine();
    movieOpened = 0;
    if (drainingMovie != nullptr)
        e->DisposeMovie(drainingMovie);
    drainingMovie = nullptr;
    if (controller != nullptr)
        e->DisposeController(controller);
    controller = nullptr;
    if (movie != nullptr)
        e->DisposeMovie(movie);
    movie = nullptr;
    if (portAssociated)
        e->DissociatePort(window);
    portAssociated = 0;
    if (window != nullptr && !IsMainWindow(window))
        k4xMediaDestroyWindow_platform(window);
    window = nullptr;
    if (classRegistered)
        k4xMediaUnregisterClass_platform();
    classRegistered = 0;
    if (audioContext != nullptr)
        e->ReleaseAudioContext(audioContext);
    audioContext = nullptr;
}

// The state lives in the globals and not in the object, so it outlasts the player's deletion.
void CK4XWinMediaAudio::SetStopped()
{
    g_k4xMediaGlobals.audioState = K4X_MEDIA_STATE_STOPPED;
}

void CK4XWinMediaAudio::SetPlaying()
{
    g_k4xMediaGlobals.audioState = K4X_MEDIA_STATE_PLAYING;
}

void CK4XWinMediaAudio::SetPaused()
{
    g_k4xMediaGlobals.audioState = K4X_MEDIA_STATE_PAUSED;
}

s32 CK4XWinMediaAudio::GetState()
{
    return g_k4xMediaGlobals.audioState;
}

s32 CK4XWinMediaAudio::ApplyVolume()
{
    return ApplyVolumeFrom(k4xAudioEffectiveVolume());
}

// Prepares the output and the window but opens no movie; that happens in WinMediaPlayFile. Each
// flag or handle is recorded as soon as its step succeeds, because Close goes by them to undo
// exactly the steps taken.
s32 CK4XWinMediaAudio::Open()
{
    s32 result = CheckEngine();
    if (result != K4X_MEDIA_OK)
        return result;
    k4xMediaEngine* e = Engine();
    char device[40];
    if (!e->FindAudioDevice(device) || (audioContext = e->NewAudioContext(device)) == nullptr) {
        Close();
        return K4X_MEDIA_NO_OUTPUT;
    }
    if (!e->TestAudioDevice(device)) {
        Close();
        return K4X_MEDIA_DIRECTSOUND;
    }
    directSoundTested = 1;
    if (!k4xMediaRegisterClass_platform(false)) {
        Close();
        return K4X_MEDIA_WINDOW;
    }
    classRegistered = 1;
    window = k4xMediaCreateAudioWindow_platform(g_k4xSurfaceGlobals.mainWindow);
    // The window is stored before the port is associated, so when the association fails Close
    // still destroys the window.
    if (window == nullptr || !e->AssociatePort(window)) {
        Close();
        return K4X_MEDIA_WINDOW;
    }
    portAssociated = 1;
    return K4X_MEDIA_OK;
}

// On failure the movie may stay open in the object; it is disposed of by the next Close.
s32 CK4XWinMediaAudio::WinMediaPlayFile()
{
    s32 result = OpenMovie();
    if (result != K4X_MEDIA_OK)
        return result;
    controller = Engine()->NewController(movie, CONTROLLER_FLAGS);
    if (controller == nullptr)
        return K4X_MEDIA_ENGINE;
    ApplyVolume();
    Engine()->Start(movie);
    return K4X_MEDIA_OK;
}

// ---------------------------------------------------------------- video

CK4XWinMediaVideo::CK4XWinMediaVideo(const char* path, const void* data, u32 length, u32 repeats, s32 x,
                                     s32 y, s32 width, s32 height)
    : CK4XWinMedia(K4X_DEVICE_VIDEO, 2, K4X_MEDIA_TAG_VIDEO, path, repeats), requested{x, y, width, height},
      windowRect{0, 0, 0, 0}, buffer(data), bufferLength(length)
{
    ComputeWindowRect();
    AddCandidate("3gp", "Video3GPP");
    AddCandidate("mp4", "VideoMPEG4");
    AddCandidate("jpg", "VideoJPEG");
}

// Scales the requested rectangle from surface to client pixels, cutting fractions. A surface 240
// wide in a client area 480 wide gives sx 2.0, so x 10 and width 100 become 20 and 200. A surface
// size of 0 or less counts as scale 1.
void CK4XWinMediaVideo::ComputeWindowRect()
{
    s32 clientW = 0, clientH = 0;
    k4xMediaClientSize_platform(g_k4xSurfaceGlobals.mainWindow, &clientW, &clientH);
    k4xInternalCallBegin();
    s32 surfaceW = k4xSurfaceGetInt(K4X_SURFACE_WIDTH);
    s32 surfaceH = k4xSurfaceGetInt(K4X_SURFACE_HEIGHT);
    k4xInternalCallEnd();
    double sx = surfaceW > 0 ? (double)clientW / surfaceW : 1.0;
    double sy = surfaceH > 0 ? (double)clientH / surfaceH : 1.0;
    windowRect[0] = (s32)(requested[0] * sx);
    windowRect[1] = (s32)(requested[1] * sy);
    windowRect[2] = (s32)(requested[2] * sx);
    windowRect[3] = (s32)(requested[3] * sy);
}

// Clearing windowReady makes the next OpenMovie pass a null port. The temporary file, its path and
// the natural size survive, which Open relies on when it closes between its two halves. There is
// no draining movie to release, as StartNextPass is used for audio alone.
void CK4XWinMediaVideo::Close()
{
    k4xMediaEngine* e = Engine();
    movieOpened = 0;
    windowReady = 0;
    if (controller != nullptr)
        e->DisposeController(controller);
    controller = nullptr;
    if (movie != nullptr)
        e->DisposeMovie(movie);
    movie = nullptr;
    if (portAssociated)
        e->DissociatePort(window);
    portAssociated = 0;
    if (window != nullptr && !IsMainWindow(window))
        k4xMediaDestroyWindow_platform(window);
    window = nullptr;
    if (classRegistered)
        k4xMediaUnregisterClass_platform();
    classRegistered = 0;
}

void CK4XWinMediaVideo::SetStopped()
{
    g_k4xMediaGlobals.videoState = K4X_MEDIA_STATE_STOPPED;
}

void CK4XWinMediaVideo::SetPlaying()
{
    g_k4xMediaGlobals.videoState = K4X_MEDIA_STATE_PLAYING;
}

void CK4XWinMediaVideo::SetPaused()
{
    g_k4xMediaGlobals.videoState = K4X_MEDIA_STATE_PAUSED;
}

s32 CK4XWinMediaVideo::GetState()
{
    return g_k4xMediaGlobals.videoState;
}

s32 CK4XWinMediaVideo::ApplyVolume()
{
    return ApplyVolumeFrom(g_k4xVideoGlobals.effectiveVolume);
}

// Works in two halves. The first writes the temporary file and opens it without a window, just to
// read the natural size; the second, after a Close, registers the class and creates the window.
// WinMediaPlayFile later opens the file again on that window.
s32 CK4XWinMediaVideo::Open()
{
    s32 result = CheckEngine();
    if (result != K4X_MEDIA_OK)
        return result;
    if (buffer == nullptr) {
        void* data = nullptr;
        u32 length = 0;
        result = candidateCount == 0 ? K4X_MEDIA_FORMAT : ReadSource(&data, &length);
        if (result == K4X_MEDIA_OK)
            result = WriteTempFile(data, length);
        k4xFreeOS(data);
    } else {
        // The caller's buffer is neither copied by the constructor nor freed here, so it must
        // still be valid when Open writes it out.
        result = WriteTempFile(buffer, bufferLength);
    }
    if (result == K4X_MEDIA_OK)
        result = OpenMovie();
    if (result != K4X_MEDIA_OK) {
        Close();
        return result;
    }
    Engine()->Box(movie, &naturalWidth, &naturalHeight);
    Close();
    if (!k4xMediaRegisterClass_platform(true)) {
        Close();
        return K4X_MEDIA_WINDOW;
    }
    classRegistered = 1;
    ComputeWindowRect();
    CreateMediaWindow(g_k4xSurfaceGlobals.mainWindow);
    // Success is judged by the flags that k4xMediaVideoWindowCreated sets, since CreateMediaWindow
    // returns nothing.
    if (!portAssociated || !windowReady) {
        Close();
        return K4X_MEDIA_WINDOW;
    }
    return K4X_MEDIA_OK;
}

// The platform gets this object along with the rectangle; window, portAssociated and windowReady
// are filled in by k4xMediaVideoWindowCreated, not from the returned handle. creatingWindow is set
// for the length of the call.
void CK4XWinMediaVideo::CreateMediaWindow(void* parent)
{
    creatingWindow = 1;
    QZ_TRACE(SURFACE, ("CreateMediaWindow called"));
    void* created = k4xMediaCreateVideoWindow_platform(parent, this, windowRect[0], windowRect[1],
                                                       windowRect[2], windowRect[3]);
    if (created == nullptr && window == nullptr)
        portAssociated = windowReady = 0;
    creatingWindow = 0;
}

s32 CK4XWinMediaVideo::WinMediaPlayFile()
{
    k4xMediaEngine* e = Engine();
    s32 result = OpenMovie();
    if (result != K4X_MEDIA_OK)
        return result;
    controller = e->NewController(movie, CONTROLLER_FLAGS);
    if (controller == nullptr)
        return K4X_MEDIA_ENGINE;
    // The present flags are read first and the video bit is added to them, so that the
    // controller's other flags stay as they are.
    u32 flags = e->ControllerAction(controller, K4X_MEDIA_ACTION_GET_FLAGS, 0);
    e->ControllerAction(controller, K4X_MEDIA_ACTION_SET_FLAGS, flags | VIDEO_CONTROLLER_FLAG);
    e->SetControllerClip(controller, windowRect[2], windowRect[3]);
    if (movie == nullptr)
        return K4X_MEDIA_ENGINE;
    ApplyVolume();
    e->Start(movie);
    QZ_TRACE(SURFACE, ("WinMediaPlayFile called"));
    // Resizing sets the movie's box and rewinds it, so the window is shown with the movie placed
    // and at its start.
    ResizeMediaWindow();
    QZ_TRACE(SURFACE, ("WinMediaPlayFile called 2"));
    k4xMediaShowWindow_platform(window);
    QZ_TRACE(SURFACE, ("WinMediaPlayFile called 3"));
    k4xMediaUpdateWindow_platform(window);
    QZ_TRACE(SURFACE, ("WinMediaPlayFile called 4"));
    return K4X_MEDIA_OK;
}

// Computes the rectangle afresh, for the main window may have changed size since, then fits
// controller, movie and window to it. The movie's box starts at its own window's corner, so it
// takes width and height alone. The movie also goes back to its start, which MoveMediaWindow does
// not do.
s32 CK4XWinMediaVideo::ResizeMediaWindow()
{
    k4xMediaEngine* e = Engine();
    ComputeWindowRect();
    if (controller != nullptr)
        e->SetControllerBounds(controller, windowRect[2], windowRect[3]);
    if (movie != nullptr) {
        e->ClearGraphicsWorld(movie);
        e->SetBox(movie, windowRect[2], windowRect[3]);
    }
    QZ_TRACE(SURFACE, ("ResizeMediaWindow called"));
    k4xMediaMoveWindow_platform(window, windowRect[0], windowRect[1], windowRect[2], windowRect[3]);
    QZ_TRACE(SURFACE, ("ResizeMediaWindow called 2"));
    if (movie != nullptr) {
        e->Rewind(movie);
        e->Task(movie, 0);
    }
    return K4X_MEDIA_OK;
}

// Uses the rectangle as last computed; a change of the client size shows up after
// ResizeMediaWindow.
s32 CK4XWinMediaVideo::MoveMediaWindow()
{
    QZ_TRACE(SURFACE, ("MoveMediaWindow called"));
    if (movie != nullptr)
        Engine()->SetBox(movie, windowRect[2], windowRect[3]);
    k4xMediaMoveWindow_platform(window, windowRect[0], windowRect[1], windowRect[2], windowRect[3]);
    return K4X_MEDIA_OK;
}

void k4xMediaVideoWindowCreated(CK4XWinMediaVideo* video, void* window)
{
    k4xMediaEngine* e = Engine();
    // Stored even when the association below fails, so that Close can destroy the window.
    video->window = window;
    bool ok = e->AssociatePort(window);
    if (ok)
        e->SetCurrentPort(window);
    video->portAssociated = video->windowReady = ok ? 1 : 0;
}

void k4xMediaForwardEvent(CK4XWinMedia* media, void* window, u32 message, uintptr_t wParam, intptr_t lParam)
{
    k4xMediaEngine* e = Engine();
    // Events of a window the engine has no port for are dropped, as are those that arrive while
    // the player has no controller.
    if (e == nullptr || !e->HasPort(window))
        return;
    k4xMediaEvent event = {window, message, wParam, lParam, 0, 0};
    if (media != nullptr && media->controller != nullptr)
        e->ControllerEvent(media->controller, event);
}

// ---------------------------------------------------------------- creation

CK4XWinMedia* k4xMediaCreateAudio(const char* path, u32 repeats, s32* result)
{
    *result = K4X_MEDIA_OK;
    // One player at a time, audio or video: an existing one is returned unchanged with
    // K4X_MEDIA_OK and the new path is ignored, so the caller has to tell the two cases apart.
    if (CK4XSingletonDevice::Instance() != nullptr)
        return static_cast<CK4XWinMedia*>(CK4XSingletonDevice::Instance());
    CK4XWinMedia* media = new (std::nothrow) CK4XWinMediaAudio(path, repeats);
    // A null return leaves *result at K4X_MEDIA_OK, so the pointer must be checked as well as the
    // result.
    if (media == nullptr)
        return nullptr;
    CK4XSingletonDevice::s_instance = media;
    g_k4xMediaGlobals.current = media;
    *result = media->Open();
    return media;
}

CK4XWinMedia* k4xMediaCreateVideo(const char* path, const void* data, u32 length, u32 repeats, s32 x, s32 y,
                                  s32 width, s32 height, s32* result)
{
    *result = K4X_MEDIA_OK;
    if (CK4XSingletonDevice::Instance() != nullptr)
        return static_cast<CK4XWinMedia*>(CK4XSingletonDevice::Instance());
    CK4XWinMedia* media =
        new (std::nothrow) CK4XWinMediaVideo(path, data, length, repeats, x, y, width, height);
    if (media == nullptr)
        return nullptr;
    // The player is registered before Open and stays registered when Open fails; the caller then
    // gets both the object and the error code.
    CK4XSingletonDevice::s_instance = media;
    g_k4xMediaGlobals.current = media;
    *result = media->Open();
    return media;
}

// ---------------------------------------------------------------- life

void k4xMediaStopCurrent(CK4XWinMedia* media)
{
    if (media == nullptr)
        return;
    s32 state = media->GetState();
    // The notification goes out just for a movie that was playing or paused; stopping an idle
    // player is silent. The state is set first, so it already reads stopped when the notification
    // is dispatched.
    if (media->movie != nullptr && (state == K4X_MEDIA_STATE_PLAYING || state == K4X_MEDIA_STATE_PAUSED)) {
        Engine()->Stop(media->movie);
        media->SetStopped();
        Dispatch(media->deviceId, media->notificationId);
    }
    media->SetStopped();
    media->Close();
}

namespace {

// Counts passes, the current one included: 3 becomes 2 and then 1, with a repeat each time, and at
// 1 the play ends after three passes. -1, which the constructor makes of a repeat count of 0,
// repeats without end.
bool RepeatsAgain(CK4XWinMedia* media)
{
    if (media->repeatCount != -1 && media->repeatCount <= 1)
        return false;
    if (media->repeatCount > 1)
        media->repeatCount--;
    return true;
}

// A sound's next pass opens as the last one's end leaves the engine and
// plays while the output plays that end out: a rewind would have to wait
// for it, and the next pass would only be heard the output's latency after
// that. False when the file does not open again.
bool StartNextPass(CK4XWinMedia* media)
{
    k4xMediaEngine* e = Engine();
    void* audio = static_cast<CK4XWinMediaAudio*>(media)->audioContext;
    k4xMediaMovie* next = e->OpenMovie(media->tempPath, nullptr, audio);
    // Until the new movie and its controller both exist the player is left untouched, so on
    // failure the caller can still fall back on rewinding the old movie.
    if (next == nullptr)
        return false;
    k4xMediaController* controller = e->NewController(next, CONTROLLER_FLAGS);
    if (controller == nullptr) {
        e->DisposeMovie(next);
        return false;
    }
    e->DisposeController(media->controller);
    media->controller = controller;
    // The old movie moves to drainingMovie to sound out. There is one such slot, so it must be
    // empty on entry, which k4xMediaCheckEndOfPlay checks. The volume is applied after the swap
    // because it acts on the player's current movie.
    media->drainingMovie = media->movie;
    media->movie = next;
    media->ApplyVolume();
    e->Start(next);
    return true;
}

}  // namespace

// Meant to be called repeatedly. IsEnded tells that the engine has reached the end, IsDone that
// the output has played it out. A repeating sound starts its next pass between the two; video, a
// late call or a failed StartNextPass waits for IsDone and rewinds instead.
void k4xMediaCheckEndOfPlay(void)
{
    k4xMediaGlobals& g = g_k4xMediaGlobals;
    CK4XWinMedia* media = g.current;
    if (!g.engineStarted || media == nullptr || media->movie == nullptr)
        return;
    k4xMediaEngine* e = Engine();
    if (media->drainingMovie != nullptr && e->IsDone(media->drainingMovie)) {
        e->DisposeMovie(media->drainingMovie);
        media->drainingMovie = nullptr;
    }
    const bool repeats = media->repeatCount == -1 || media->repeatCount > 1;
    // StartNextPass stands last because it acts and does not merely test. The repeat is counted
    // once it has succeeded, so a failed attempt does not use up a pass.
    if (media->tag == K4X_MEDIA_TAG_AUDIO && repeats && media->drainingMovie == nullptr &&
        !e->IsDone(media->movie) && e->IsEnded(media->movie) && StartNextPass(media)) {
        RepeatsAgain(media);
        return;
    }
    if (!e->IsDone(media->movie))
        return;
    if (RepeatsAgain(media)) {
        e->Rewind(media->movie);
        media->ApplyVolume();
        e->Start(media->movie);
        return;
    }
    media->repeatCount = 0;
    // Copied out because the player is deleted before the notification is dispatched.
    const s32 device = media->deviceId, notification = media->notificationId;
    media->SetStopped();
    media->Close();
    CK4XSingletonDevice::DestroyInstance(&g.current);
    Dispatch(device, notification);
}

// Undoes the start-up in reverse order, each part by its own flag, so a start that got halfway is
// undone just as far. Movies need no check at the top, as they start after the engine. Clearing
// the flags lets a later start run every step again.
void k4xMediaShutdown(void)
{
    k4xMediaGlobals& g = g_k4xMediaGlobals;
    if (!g.engineStarted && !g.comStarted)
        return;
    k4xMediaEngine* e = Engine();
    if (g.current != nullptr) {
        k4xMediaStopCurrent(g.current);
        // Deleted too, so that no object outlives the engine and its
        // temporary files go with it.
        CK4XSingletonDevice::DestroyInstance(&g.current);
    }
    if (g.moviesStarted)
        e->ExitMovies();
    if (g.engineStarted)
        e->Terminate();
    if (g.comStarted)
        e->StopCom();
    g.comStarted = g.engineStarted = g.moviesStarted = g.versionAccepted = 0;
}

// Reads at an absolute offset, remembering where the last read ended so that consecutive reads
// need no seek: 100 bytes at 0 leave position 100, and a read at 100 goes straight on. This holds
// as long as nothing else moves the file's position. A failed seek returns 0 bytes, just like the
// end of the file.
u32 k4xMediaFileReadAt(void* user, s64 at, void* out, u32 n)
{
    k4xMediaFileReader* r = static_cast<k4xMediaFileReader*>(user);
    if (at != r->position) {
        // k4xFileSeek takes a signed 32-bit offset, so anything beyond 0x7FFFFFFF is refused
        // before the cast could cut it.
        if (at < 0 || at > 0x7FFFFFFF || k4xFileSeek(r->file, (s32)at, K4X_FILE_SEEK_SET) != 0)
            return 0;
        r->position = at;
    }
    u32 got = k4xFileRead(out, 1, n, r->file);
    r->position += got;
    return got;
}
