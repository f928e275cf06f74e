// The VIDEO service: the codec gate, the visibility test, play from a file
// or a buffer through the video player, JPEG pictures drawn into the
// application's surface, stop, pause, resume, the properties and the
// notifications.
#include "k4xvideo.h"

#include <stdio.h>
#include <string.h>

#include "k4xaudio.h"
#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xcopyup.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xfile.h"
#include "k4xmedia.h"
#include "k4xmedia_sniff.h"
#include "k4xmemory.h"
#include "k4xsurface.h"
#include "k4xvideo_platform.h"
#include "qzassert.h"
#include "qztrace.h"

// A play passes the recursion check, the visibility test, the format sniff and the codec switches,
// then ends either as a JPEG drawn at once into the surface or in PlayMedium, which creates the
// player object and starts it. That object and the play state live in g_k4xMediaGlobals, shared
// with the audio service, so the record here holds just the volumes. Stop, pause, resume and the
// queries reach the object through CurrentVideo, which ignores a medium of another kind. After a
// start, k4xVideoUpdate has to keep running for the end of the play to be noticed.
k4xVideoGlobals g_k4xVideoGlobals;

namespace {

const s32 NOTIFY_STARTED = K4X_VIDEO_NOTIFY_STARTED;
const s32 NOTIFY_STOPPED = K4X_VIDEO_NOTIFY_STOPPED;

bool Up()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_VIDEO);
}

// The text goes through "%s", so a percent sign in it is not read as a format. The result of
// k4xErrorRaise is handed on, and most callers return it directly as their own failure value.
int Fail(k4xErrorCode code, const char* detail, k4xErrorPriority priority = K4X_ERROR_PRIORITY_NORMAL)
{
    if (detail == nullptr)
        return k4xErrorRaise(K4X_DEVICE_VIDEO, code, priority, NULL);
    return k4xErrorRaise(K4X_DEVICE_VIDEO, code, priority, "%s", detail);
}

void Notify(s32 notification)
{
    k4xCallbacksDispatch(K4X_DEVICE_VIDEO, notification, NULL, 0, NULL, NULL, false);
}

// The slot can hold an audio medium as well, so the tag decides. NULL means no medium or not a
// video, which keeps k4xVideoStop and k4xVideoDoPause from acting on a sound.
CK4XWinMedia* CurrentVideo()
{
    CK4XWinMedia* m = g_k4xMediaGlobals.current;
    return m != nullptr && m->tag == K4X_MEDIA_TAG_VIDEO ? m : nullptr;
}

// Returns a reference, so that State() = ... writes the shared field itself.
s32& State()
{
    return g_k4xMediaGlobals.videoState;
}

// Holds the play guard shared with the audio service while a play runs.
class PlayGuard {
public:
    // The guard is a flag and not a counter. CheckPlay must refuse a nested play before a second
    // guard is built, or the inner destructor would clear the flag while the outer play still
    // runs.
    PlayGuard() { g_k4xMediaGlobals.playGuard = 1; }
    ~PlayGuard() { g_k4xMediaGlobals.playGuard = 0; }
};

// Acts on whatever medium is current without looking at its tag, and does nothing when the slot is
// empty.
void DestroyCurrent()
{
    CK4XWinMedia* m = g_k4xMediaGlobals.current;
    if (m != nullptr) {
        m->Close();
        CK4XSingletonDevice::DestroyInstance(&g_k4xMediaGlobals.current);
    }
}

// Sniffs the open file and checks its codecs: true when it may play.
bool SniffAndCheck(k4xFile* f, k4xMediaTypes* types)
{
    k4xMediaFileReader file = {f, 0};
    k4xInternalCallBegin();
    s32 size = k4xFileGetSize(f);
    k4xInternalCallEnd();
    // A failed size query gives a negative number, which becomes 0 here, so the sniffer sees an
    // empty medium and not a huge one.
    const k4xMediaReader reader = {k4xMediaFileReadAt, &file, size < 0 ? 0 : size};
    // The comparison turns the error result into false; it relies on k4xErrorRaise returning a
    // non-zero value.
    if (!k4xVideoSniff(&reader, types))
        return Fail(K4X_VIDEO_ERR_FILEFORMAT, "unable to determine file format") == 0;
    if (!k4xVideoTypesSupported(types->container, types->video, types->audio))
        return Fail(K4X_VIDEO_ERR_FILEFORMAT, "platform does not support this file format") == 0;
    return true;
}

// ---------------------------------------------------------------- JPEG

s32 ShowPicture(const void* data, u32 length, s32 x, s32 y)
{
    // On success the decoder hands over a block that belongs to this function, so each return
    // after the two failure tests has to free it.
    u32* pixels = nullptr;
    s32 pw = 0, ph = 0;
    int decoded = k4xVideoDecodePicture_platform(data, length, &pixels, &pw, &ph);
    if (decoded == K4X_VIDEO_DECODE_NO_STREAM)
        return Fail(K4X_VIDEO_ERR_DEVICE, "Couldn't create stream", K4X_ERROR_PRIORITY_MAJOR);
    if (decoded != K4X_VIDEO_DECODE_OK)
        return Fail(K4X_VIDEO_ERR_DEVICE, "Couldn't create IPicture object", K4X_ERROR_PRIORITY_MAJOR);

    k4xSurfaceGlobals& s = g_k4xSurfaceGlobals;
    // A copy of the surface record, so the pixel pointer can be replaced without touching the
    // global one.
    k4xSurfaceBuffer user = s.userSurface;
    user.pixels = k4xSurfacePtr();
    // The clipping runs in 64 bits, because negating or adding extreme s32 positions would
    // overflow.
    const s64 wd = user.width, hd = user.height;
    s64 srcX = 0, srcY = 0, destX = x, destY = y, w = pw, h = ph;
    // Clips the left edge: a picture 100 wide at x = -30 gives srcX = 30, w = 70 and destX = 0.
    // The top edge works the same way.
    if (destX < 0) {
        srcX = -destX;
        w += destX;
        destX = 0;
    }
    if (destY < 0) {
        srcY = -destY;
        h += destY;
        destY = 0;
    }
    // Clips the right edge. A picture starting beyond it gets a negative width, for example x =
    // 300 on a surface 240 wide gives -60, which the test for an empty rectangle below catches.
    if (w > wd - destX)
        w = wd - destX;
    if (h > hd - destY)
        h = hd - destY;
    if (w > pw - srcX)
        w = pw - srcX;
    if (h > ph - srcY)
        h = ph - srcY;
    // A picture with no part on the surface counts as success, but nothing is copied or presented.
    if (w <= 0 || h <= 0 || user.pixels == nullptr) {
        k4xFreeOS(pixels);
        return 0;
    }
    QZ_ASSERT_AS("K4X_INTERNAL", 0, srcX >= 0, "srcX >= 0", NULL, nullptr);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, srcY >= 0, "srcY >= 0", NULL, nullptr);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, w + srcX <= pw, "srcW + srcX <= wsp", NULL, nullptr);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, h + srcY <= ph, "srcH + srcY <= hsp", NULL, nullptr);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, destX >= 0, "destX >= 0", NULL, nullptr);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, destY >= 0, "destY >= 0", NULL, nullptr);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, w + destX <= wd, "destW + destX <= wd", NULL, nullptr);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, h + destY <= hd, "destH + destY <= hd", NULL, nullptr);

    // The pitch stays that of the full picture row, so the copy skips the clipped columns. With pw
    // = 100, srcX = 30 and srcY = 2 the first pixel read is number 230.
    k4xSurfaceBuffer from = {(u32)w, (u32)h, (u32)pw * 4, K4X_PIXELTYPE_RGB888,
                             pixels + (size_t)srcY * (size_t)pw + (size_t)srcX};
    k4xSurfaceBuffer to = user;
    to.width = (u32)w;
    to.height = (u32)h;
    // This offset is in bytes, unlike the source offset, which counts u32 pixels: whole rows by
    // the pitch, then columns by the size of the surface's pixel type.
    to.pixels =
        (u8*)user.pixels + (size_t)destY * user.pitch + (size_t)destX * k4xPixelTypeBytes(user.pixelType);
    k4xCopyup(&from, &to, K4X_BLITDIR_NORMAL);
    k4xFreeOS(pixels);

    // The whole user surface goes on to the device surface, and the blit direction is applied in
    // this second copy only. When both share the same pixels there is nothing to copy.
    const k4xSurfaceBuffer& device = s.deviceSurface;
    if (device.pixels != nullptr && device.pixels != user.pixels)
        k4xCopyup(&user, &device, s.blitDir & 3);
    k4xSurfaceRenderOutput_platform(0, false);
    k4xSurfacePresent_platform();
    return 0;
}

// Reads the whole file into memory, because ShowPicture decodes from a block. Its own errors name
// the host path.
s32 ShowPictureFile(const char* host, s32 x, s32 y)
{
    FILE* f = fopen(host, "rb");
    if (f == nullptr) {
        k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_VIDEO_ERR_DEVICE, K4X_ERROR_PRIORITY_MAJOR, "Can't open %s",
                      host);
        return 1;
    }
    u8* data = nullptr;
    long size = -1;
    // The chain stops at the first failing step and leaves data NULL. The extra byte keeps the
    // request above zero for an empty file.
    if (fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0)
        data = (u8*)k4xMallocOS((u32)size + 1, false);
    // A short read is a failure too, so a partly read picture never reaches the decoder.
    bool read = data != nullptr && fread(data, 1, (size_t)size, f) == (size_t)size;
    fclose(f);
    if (!read) {
        k4xFreeOS(data);
        k4xErrorRaise(K4X_DEVICE_VIDEO, K4X_VIDEO_ERR_DEVICE, K4X_ERROR_PRIORITY_MAJOR, "Failure reading %s",
                      host);
        return 1;
    }
    s32 result = ShowPicture(data, (u32)size, x, y);
    k4xFreeOS(data);
    return result;
}

// ---------------------------------------------------------------- play

struct OpenText {
    // The media result this row answers to; -1 matches any result.
    s32 result;
    k4xErrorCode code;
    const char* text;
};

// FailWith searches from the top, so the -1 row has to stay last: rows after it would never be
// reached. A result without a row of its own, such as K4X_MEDIA_COM here, gets that last text.
const OpenText kPathOpen[] = {
    {K4X_MEDIA_WINDOW, K4X_VIDEO_ERR_DEVICE, "Could not create and associate a window."},
    {K4X_MEDIA_ENGINE, K4X_VIDEO_ERR_DEVICE,
     "Could not initialise QuickTime. QuickTime Ver. 7.0.4 or later should be installed."},
    {K4X_MEDIA_FORMAT, K4X_VIDEO_ERR_FILEFORMAT, "Failed to recognise the video file format."},
    {-1, K4X_VIDEO_ERR_DEVICE, "Could not initialise the video device."},
};
const OpenText kBufferOpen[] = {
    {K4X_MEDIA_WINDOW, K4X_VIDEO_ERR_DEVICE,
     "Failed to create a window and associate it with the video device."},
    {K4X_MEDIA_COM, K4X_VIDEO_ERR_DEVICE, "Could not initialise COM."},
    {K4X_MEDIA_ENGINE, K4X_VIDEO_ERR_DEVICE,
     "Could not initialise QuickTime. QuickTime Ver. 7.0.4 or later should be installed."},
    {K4X_MEDIA_FORMAT, K4X_VIDEO_ERR_FILEFORMAT, "Failed to recognise the video file format."},
    {-1, K4X_VIDEO_ERR_DEVICE, "Could not initialise the video device."},
};
const OpenText kPathPlay[] = {
    {K4X_MEDIA_FILE, K4X_VIDEO_ERR_DEVICE, "Error when trying to open video file. File not found."},
    {K4X_MEDIA_NO_BUFFER, K4X_VIDEO_ERR_DEVICE, "Temporary file error when trying to play video."},
    {K4X_MEDIA_ENGINE, K4X_VIDEO_ERR_DEVICE, "QuickTime failed when trying to play video."},
    {K4X_MEDIA_FORMAT, K4X_VIDEO_ERR_FILEFORMAT, "Failed to recognise the video file format."},
    {K4X_MEDIA_WRITE, K4X_VIDEO_ERR_DEVICE, "Error when trying to write temporary video file."},
    {-1, K4X_VIDEO_ERR_DEVICE, "Could not play video."},
};
// K4X_MEDIA_NO_BUFFER is a parameter error here, while kPathPlay reports it as a device error with
// a temporary file text.
const OpenText kBufferPlay[] = {
    {K4X_MEDIA_FILE, K4X_VIDEO_ERR_DEVICE, "Error when trying to open temporary video file."},
    {K4X_MEDIA_NO_BUFFER, K4X_VIDEO_ERR_PARAM, "Video buffer is NULL"},
    {K4X_MEDIA_ENGINE, K4X_VIDEO_ERR_DEVICE, "QuickTime failed when trying to play video."},
    {K4X_MEDIA_FORMAT, K4X_VIDEO_ERR_FILEFORMAT,
     "Failed to recognise the video format when trying to play from buffer."},
    {K4X_MEDIA_WRITE, K4X_VIDEO_ERR_DEVICE, "Error when trying to write temporary video file."},
    {-1, K4X_VIDEO_ERR_DEVICE, "Could not play video."},
};

// The table length comes from the array type, so the tables must be passed as arrays and not as
// pointers. The final return serves a table that has no -1 row.
template <size_t N>
int FailWith(const OpenText (&table)[N], s32 result)
{
    for (const OpenText& t : table)
        if (t.result == result || t.result == -1)
            return Fail(t.code, t.text);
    return 1;
}

// Steps 7 to 9 of a play: the player made, opened and started. path or
// (data, length) names the medium.
template <size_t A, size_t B>
s32 PlayMedium(const char* path, const void* data, u32 length, u32 repeats, s32 x, s32 y, s32 width,
               s32 height, const OpenText (&openTexts)[A], const OpenText (&playTexts)[B])
{
    k4xMediaGlobals& g = g_k4xMediaGlobals;
    // Whatever medium is still in the slot, of either kind, is stopped and destroyed before the
    // new one takes its place.
    if (g.current != nullptr) {
        k4xMediaStopCurrent(g.current);
        CK4XSingletonDevice::DestroyInstance(&g.current);
    }
    s32 result = K4X_MEDIA_OK;
    // Creation fails in two ways: no object at all, or an object together with an error result.
    // The second kind still has to be destroyed, so it is put into the slot first, where
    // DestroyCurrent finds it.
    CK4XWinMedia* media = k4xMediaCreateVideo(path, data, length, repeats, x, y, width, height, &result);
    if (media == nullptr)
        return Fail(K4X_VIDEO_ERR_MEM, NULL);
    g.current = media;
    if (result != K4X_MEDIA_OK) {
        FailWith(openTexts, result);
        // An unrecognised format from a path leaves the state at STOPPED, while other open
        // failures, and any for a buffer, leave FAILED. The application sees this as
        // K4X_VIDEO_STATUS 0 or 3.
        State() =
            path != nullptr && result == K4X_MEDIA_FORMAT ? K4X_MEDIA_STATE_STOPPED : K4X_MEDIA_STATE_FAILED;
        DestroyCurrent();
        return 1;
    }
    result = path != nullptr ? media->PlayFromFile() : media->PlayFromBuffer(data, length);
    if (result != K4X_MEDIA_OK) {
        FailWith(playTexts, result);
        State() = K4X_MEDIA_STATE_STOPPED;
        DestroyCurrent();
        return 1;
    }
    media->SetPlaying();
    // The caller's PlayGuard is still held, so a play started by a callback run from here is
    // refused as recursive.
    Notify(NOTIFY_STARTED);
    return 0;
}

// Step 1 of a play: 0 when it may go on.
int CheckPlay()
{
    if (!Up())
        return Fail(K4X_VIDEO_ERR_UNAVAIL, NULL);
    if (g_k4xMediaGlobals.playGuard)
        return Fail(K4X_VIDEO_ERR_WRONG_STATE, "media play called recursively");
    return 0;
}

// A video placed offscreen is no error: the play returns 0, and the application gets the stopped
// notification without a started one before it.
bool Visible(s32 x, s32 y, s32 width, s32 height)
{
    if (k4xVideoIsVisible(x, y, width, height))
        return true;
    QZ_TRACE(VIDEO_VERBOSE, ("Video is not visible as it is drawn completely offscreen"));
    Notify(NOTIFY_STOPPED);
    return false;
}

// The application's path is opened just for the sniff; the player and the JPEG reader open the
// resolved host path themselves.
s32 Play(const char* path, u32 repeats, s32 x, s32 y, s32 width, s32 height)
{
    if (CheckPlay() != 0)
        return 1;
    PlayGuard guard;
    if (path == nullptr)
        return Fail(K4X_VIDEO_ERR_PARAM, NULL);
    QZ_TRACE(VIDEO, ("k4xVideoPlay %s", path));
    char host[256];
    if (k4xFileResolveSystemPath(host, path, K4X_FILE_ACCESS_R, sizeof host, K4X_DEVICE_VIDEO) != 0)
        return 1;
    // Comes before the sniff, so an offscreen play returns 0 even for a file whose format would be
    // refused.
    if (!Visible(x, y, width, height))
        return 0;
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpen(path, "rbU");
    k4xInternalCallEnd();
    if (f == nullptr)
        return Fail(K4X_VIDEO_ERR_DEVICE, NULL);
    k4xMediaTypes types;
    // The verdict is kept until the file is closed, so the close happens on success and failure
    // alike, and before the host path is opened again.
    bool ok = SniffAndCheck(f, &types);
    k4xInternalCallBegin();
    k4xFileClose(f);
    k4xInternalCallEnd();
    if (!ok)
        return 1;
    // A picture leaves here before audio or a current video is stopped, so both carry on. It is
    // drawn at its own size; repeats, width and height play no part.
    if (types.container == K4X_VIDEO_TYPE_JPEG)
        return ShowPictureFile(host, x, y);
    // Sound is stopped only after the medium has passed its checks, so a refused file does not
    // silence it.
    k4xInternalCallBegin();
    k4xAudioStop();
    k4xInternalCallEnd();
    return PlayMedium(host, nullptr, 0, repeats, x, y, width, height, kPathOpen, kPathPlay);
}

s32 PlayFromBuffer(void* data, u32 length, u32 repeats, s32 x, s32 y, s32 width, s32 height)
{
    QZ_TRACE(VIDEO, ("k4xVideoPlayFromBuffer: %p %u %u", data, length, repeats));
    if (CheckPlay() != 0)
        return 1;
    PlayGuard guard;
    if (data == nullptr || length == 0)
        return Fail(K4X_VIDEO_ERR_PARAM, NULL);
    if (!Visible(x, y, width, height))
        return 0;
    // The memory file serves the sniff alone and is closed before the play. The decoder and the
    // player are given the application's buffer itself.
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpenFromMemory(data, length);
    k4xInternalCallEnd();
    if (f == nullptr)
        return Fail(K4X_VIDEO_ERR_DEVICE, NULL);
    k4xMediaTypes types;
    bool ok = SniffAndCheck(f, &types);
    k4xInternalCallBegin();
    k4xFileClose(f);
    k4xInternalCallEnd();
    if (!ok)
        return 1;
    if (types.container == K4X_VIDEO_TYPE_JPEG)
        return ShowPicture(data, length, x, y);
    k4xInternalCallBegin();
    k4xAudioStop();
    k4xInternalCallEnd();
    return PlayMedium(nullptr, data, length, repeats, x, y, width, height, kBufferOpen, kBufferPlay);
}

// Closes and destroys the current video after a failed pause or resume.
int FailCurrent(const char* text)
{
    // The state is set before the notification, so a callback that asks for the status finds the
    // failure. It stays FAILED until a later play or stop changes it.
    State() = K4X_MEDIA_STATE_FAILED;
    DestroyCurrent();
    Notify(NOTIFY_STOPPED);
    return Fail(K4X_VIDEO_ERR_DEVICE, text);
}

}  // namespace

extern "C" {

bool k4xVideoIsVisible(s32 x, s32 y, s32 width, s32 height)
{
    k4xInternalCallBegin();
    const s64 w = k4xSurfaceGetInt(K4X_SURFACE_WIDTH), h = k4xSurfaceGetInt(K4X_SURFACE_HEIGHT);
    k4xInternalCallEnd();
    // Touching an edge counts as visible: on a surface 240 wide, x = 240 passes and x = 241 does
    // not, and x = -50 with width 50 passes. The sums are 64-bit so that large sizes cannot wrap.
    return x <= w && y <= h && (s64)x + width >= 0 && (s64)y + height >= 0;
}

bool k4xVideoTypesSupported(s32 container, s32 video, s32 audio)
{
    k4xInternalCallBegin();
    // An audio type of 0 is skipped, so a medium without one passes on its container and video
    // type alone.
    bool ok = k4xVideoIsCodecSupported(container) && k4xVideoIsCodecSupported(video) &&
              (audio == 0 || k4xVideoIsCodecSupported(audio));
    k4xInternalCallEnd();
    return ok;
}

k4xResult k4xVideoInit(void)
{
    k4xVideoGlobals& g = g_k4xVideoGlobals;
    k4xInitGlobals(K4X_GLOBALS_VIDEO, &g, sizeof g);
    g.effectiveVolume = k4xConfigGetK4XIntDefault("VideoVolumeDefault", 256);
    g.volumeScale = k4xConfigGetK4XIntDefault("VideoVolumeScale", 100);
    g.appVolume = g.effectiveVolume;
    State() = K4X_MEDIA_STATE_STOPPED;
    return 0;
}

void k4xVideoTerminate(void)
{
    k4xMediaShutdown();
    k4xTerminateGlobals(K4X_GLOBALS_VIDEO);
}

// A current audio medium is left alone here; the yield runs k4xAudioUpdate as well.
void k4xVideoUpdate(void)
{
    if (CurrentVideo() != nullptr)
        k4xMediaCheckEndOfPlay();
}

// Wraps Play so that one trace line covers all its return paths.
k4xResult k4xVideoPlay(const char* path, u32 repeats, s32 x, s32 y, s32 width, s32 height)
{
    s32 result = Play(path, repeats, x, y, width, height);
    QZ_TRACE(VIDEO, ("k4xVideoPlay done: %d", result));
    return result;
}

k4xResult k4xVideoPlayFromBuffer(void* data, u32 length, u32 repeats, s32 x, s32 y, s32 width, s32 height)
{
    s32 result = PlayFromBuffer(data, length, repeats, x, y, width, height);
    QZ_TRACE(VIDEO, ("k4xVideoPlayFromBuffer done: %d", result));
    return result;
}

void k4xVideoStop(void)
{
    QZ_TRACE(VIDEO_VERBOSE, ("k4xVideoStop"));
    if (!Up())
        return;
    CK4XWinMedia* m = CurrentVideo();
    // The notification is sent just for a video that was playing or paused, so a repeated stop is
    // silent.
    if (m != nullptr && (State() == K4X_MEDIA_STATE_PLAYING || State() == K4X_MEDIA_STATE_PAUSED)) {
        if (m->Stop() == K4X_MEDIA_OK)
            m->SetStopped();
        else
            State() = K4X_MEDIA_STATE_FAILED;
        DestroyCurrent();
        Notify(NOTIFY_STOPPED);
    }
    // Holds for every path with the service up. It also clears a FAILED state left by an earlier
    // play, so the status goes from 3 back to 0.
    State() = K4X_MEDIA_STATE_STOPPED;
}

k4xResult k4xVideoDoPause(void)
{
    CK4XWinMedia* m = CurrentVideo();
    if (m == nullptr || State() != K4X_MEDIA_STATE_PLAYING)
        return Fail(K4X_VIDEO_ERR_WRONG_STATE, "Attempt to pause while no video is palying.");
    // A failed pause ends the video: FailCurrent destroys it and sends the stopped notification.
    if (m->Pause() != K4X_MEDIA_OK)
        return FailCurrent("Video device failed when attempting to pause.");
    m->SetPaused();
    return 0;
}

k4xResult k4xVideoDoResume(void)
{
    CK4XWinMedia* m = CurrentVideo();
    if (State() != K4X_MEDIA_STATE_PAUSED)
        return Fail(K4X_VIDEO_ERR_WRONG_STATE, "Attempt to resume while video isn't paused.");
    // A paused state with no video to resume is handled like a device failure, not as a wrong
    // state.
    if (m == nullptr || m->Resume() != K4X_MEDIA_OK)
        return FailCurrent("Video device failed while attempting to resume after pause.");
    m->SetPlaying();
    return 0;
}

k4xResult k4xVideoPause(void)
{
    return k4xVideoDoPause();
}

k4xResult k4xVideoResume(void)
{
    return k4xVideoDoResume();
}

s32 k4xVideoIsPlaying(void)
{
    if (!Up()) {
        Fail(K4X_VIDEO_ERR_UNAVAIL, NULL);
        return 0;
    }
    return CurrentVideo() != nullptr && State() == K4X_MEDIA_STATE_PLAYING ? 1 : 0;
}

// The settings are read on each call. One switch covers a whole family, so container, video and
// audio types of the same family are enabled or refused together.
s32 k4xVideoIsCodecSupported(s32 type)
{
    if (!Up()) {
        Fail(K4X_VIDEO_ERR_UNAVAIL, NULL);
        return 0;
    }
    switch (type) {
    case K4X_VIDEO_TYPE_MPEG4:
    case K4X_VIDEO_TYPE_MPEG4_VIDEO:
    case K4X_VIDEO_TYPE_H264_MPEG4:
    case K4X_VIDEO_TYPE_AAC_MPEG4: return k4xEmulatorConfigGetInt("VideoMPEG4") != 0;
    case K4X_VIDEO_TYPE_JPEG: return k4xEmulatorConfigGetInt("VideoJPEG") != 0;
    case K4X_VIDEO_TYPE_3GPP:
    case K4X_VIDEO_TYPE_H263:
    case K4X_VIDEO_TYPE_H264_3GPP:
    case K4X_VIDEO_TYPE_AMR:
    case K4X_VIDEO_TYPE_AAC_3GPP: return k4xEmulatorConfigGetInt("Video3GPP") != 0;
    default: return 0;
    }
}

s32 k4xVideoGetInt(s32 property)
{
    // Answered before the service test, so asking for availability raises no error while the
    // service is down.
    if (property == K4X_VIDEO_AVAILABLE)
        return Up() ? 1 : 0;
    if (!Up()) {
        Fail(K4X_VIDEO_ERR_UNAVAIL, NULL);
        return 0;
    }
    switch (property) {
    case K4X_VIDEO_VOLUME: return g_k4xVideoGlobals.appVolume;
    case K4X_VIDEO_STATUS:
        switch (State()) {
        case K4X_MEDIA_STATE_PLAYING: return 1;
        case K4X_MEDIA_STATE_PAUSED: return 2;
        case K4X_MEDIA_STATE_FAILED: return 3;
        default: return 0;
        }
    case K4X_VIDEO_POSITION: {
        CK4XWinMedia* m = CurrentVideo();
        // The position is also 0 after a stop or failure, without asking the player.
        if (m == nullptr || State() == K4X_MEDIA_STATE_STOPPED || State() == K4X_MEDIA_STATE_FAILED)
            return 0;
        return (s32)m->GetPositionMs();
    }
    case K4X_VIDEO_VOLUME_DEFAULT: return k4xEmulatorConfigGetInt("VideoVolumeDefault");
    default: Fail(K4X_VIDEO_ERR_PARAM, NULL); return -1;
    }
}

k4xResult k4xVideoSetInt(s32 property, s32 value)
{
    if (!Up())
        return Fail(K4X_VIDEO_ERR_UNAVAIL, NULL);
    if (property != K4X_VIDEO_VOLUME)
        return Fail(K4X_VIDEO_ERR_PARAM, NULL);
    k4xVideoGlobals& g = g_k4xVideoGlobals;
    const s32 volume = value < 0 ? 0 : value > 256 ? 256 : value;
    g.appVolume = volume;
    // The product is taken in 64 bits before the division. With a scale of 50, a volume of 300 is
    // clamped to 256 and gives 128, while the application still reads back 256.
    g.effectiveVolume = (s32)((s64)g.volumeScale * volume / 100);
    CK4XWinMedia* m = CurrentVideo();
    // Both volumes are stored by now, so without a running movie the setting is simply kept for
    // later. If the player refuses it, the stored values stay changed.
    if (m != nullptr && g_k4xMediaGlobals.engineStarted && m->HasMovie() && m->ApplyVolume() != K4X_MEDIA_OK)
        return Fail(K4X_VIDEO_ERR_DEVICE, "Video device failed while setting volume level.");
    return 0;
}

}  // extern "C"
