// The AUDIO service: the format sniffer, the codec gate, the properties,
// play from a file or a buffer through the audio player (or the QCP
// player), stop, pause, resume and the stop notification.
#include "k4xaudio.h"

#include <string.h>

#include "k4xaudio_qcp.h"
#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xfile.h"
#include "k4xmedia.h"
#include "k4xmedia_sniff.h"
#include "k4xvideo.h"
#include "qztrace.h"

// Plays one sound at a time, from a file or a buffer. A play request first stops the current
// audio, then sniffs the format, checks that the codec is enabled, stops video and starts either
// the QCP player or a media object. The current media object and the audio state live in the
// shared media globals, while this record holds just the volumes. Pause, resume and stop act on
// that object according to the state, and stopping a playing or paused sound notifies the
// application.
k4xAudioGlobals g_k4xAudioGlobals;

namespace {

// Also the shortest buffer that may be played. The signature checks read fixed offsets up to byte
// 15 and rely on this minimum.
const u32 SNIFF_BYTES = 32;

bool Up()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_AUDIO);
}

int Fail(k4xErrorCode code, const char* detail)
{
    if (detail == nullptr)
        return k4xErrorRaise(K4X_DEVICE_AUDIO, code, K4X_ERROR_PRIORITY_NORMAL, NULL);
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    return k4xErrorRaise(K4X_DEVICE_AUDIO, code, K4X_ERROR_PRIORITY_NORMAL, "%s", detail);
}

s32& State()
{
    return g_k4xMediaGlobals.audioState;
}

// The current media is shared with other kinds, so the tag must match before audio calls may act
// on it. Null means that no audio object exists, even if something else is playing.
CK4XWinMedia* CurrentAudio()
{
    CK4XWinMedia* m = g_k4xMediaGlobals.current;
    return m != nullptr && m->tag == K4X_MEDIA_TAG_AUDIO ? m : nullptr;
}

void Notify()
{
    k4xCallbacksDispatch(K4X_DEVICE_AUDIO, K4X_AUDIO_NOTIFY_STOPPED, NULL, 0, NULL, NULL, false);
}

// Ignores the tag, so call it only when the current media is the audio one or there is none.
void DestroyCurrent()
{
    CK4XWinMedia* m = g_k4xMediaGlobals.current;
    if (m != nullptr) {
        m->Close();
        CK4XSingletonDevice::DestroyInstance(&g_k4xMediaGlobals.current);
    }
}

// Marks a play in progress until the function returns, by whichever path. The stop at the start of
// a play can run the application's callback, and a play requested from there is refused by
// CheckPlay instead of nesting.
class PlayGuard {
public:
    PlayGuard() { g_k4xMediaGlobals.playGuard = 1; }
    ~PlayGuard() { g_k4xMediaGlobals.playGuard = 0; }
};

bool Is(const u8* p, const char* text)
{
    return memcmp(p, text, strlen(text)) == 0;
}

void Found(const char* name)
{
    QZ_TRACE(AUDIO_VERBOSE, ("Audio DetermineFileFormat: --- %s --- ", name));
}

// The format of the open file: its first bytes, else the MP4 box walk.
s32 Sniff(k4xFile* f)
{
    k4xInternalCallBegin();
    u8 head[SNIFF_BYTES];
    u32 got = k4xFileRead(head, 1, sizeof head, f);
    s32 format = k4xAudioDetermineFileFormat(head, got);
    // The first read moved the position, so the file is rewound before the box walk. An MP4 holds
    // its audio type inside its boxes: an AMR or AAC track decides the format, and other tracks
    // leave it unknown.
    if (format == K4X_AUDIO_FORMAT_UNKNOWN && k4xFileSeek(f, 0, K4X_FILE_SEEK_SET) == 0) {
        k4xMediaFileReader file = {f, 0};
        s32 size = k4xFileGetSize(f);
        const k4xMediaReader reader = {k4xMediaFileReadAt, &file, size < 0 ? 0 : size};
        k4xMediaTypes types = {0, 0, 0};
        k4xMediaWalkMp4(&reader, &types);
        if (types.audio == K4X_VIDEO_TYPE_AMR)
            format = K4X_AUDIO_FORMAT_AMR;
        else if (types.audio == K4X_VIDEO_TYPE_AAC_3GPP || types.audio == K4X_VIDEO_TYPE_AAC_MPEG4)
            format = K4X_AUDIO_FORMAT_AAC;
    }
    // The file is closed here whatever was found, so the caller must not use it after Sniff.
    k4xFileClose(f);
    k4xInternalCallEnd();
    return format;
}

// The format checks of a play: 0 when the format may play.
int CheckFormat(s32 format)
{
    if (format == K4X_AUDIO_FORMAT_UNKNOWN)
        return Fail(K4X_AUDIO_ERR_FILEFORMAT, "unable to determine file format");
    k4xInternalCallBegin();
    s32 supported = k4xAudioIsCodecSupported(format);
    k4xInternalCallEnd();
    if (!supported)
        return k4xErrorRaise(K4X_DEVICE_AUDIO, K4X_AUDIO_ERR_FILEFORMAT, K4X_ERROR_PRIORITY_NORMAL,
                             "file format %d is not supported", format);
    return 0;
}

// Ends a play that did not start: the state becomes failed and the media object goes, but no stop
// notification is sent, unlike in FailCurrent.
int AudioFail()
{
    State() = K4X_MEDIA_STATE_FAILED;
    DestroyCurrent();
    return 1;
}

// One row maps a media result to the error code and text to raise, with separate wording for a
// file and for a buffer.
struct Text {
    s32 result;
    k4xErrorCode code;
    const char* path;
    const char* buffer;
};

// Results of creating the media object. The row with -1 matches everything, so it must stay last.
const Text kOpen[] = {
    {K4X_MEDIA_NO_OUTPUT, K4X_AUDIO_ERR_DEVICE, "Audio device is not available for QuickTime.",
     "Audio device is not available for QuickTime."},
    {K4X_MEDIA_WINDOW, K4X_AUDIO_ERR_DEVICE,
     "Failed to create a window and associate it with the audio device.",
     "Failed to create a window and associate it with the audio device."},
    {K4X_MEDIA_COM, K4X_AUDIO_ERR_DEVICE, "Could not initialise audio device.", "Could not initialise COM."},
    {K4X_MEDIA_ENGINE, K4X_AUDIO_ERR_DEVICE,
     "Could not initialise QuickTime. QuickTime Ver. 7.0.4 or later should be installed.",
     "Could not initialise QuickTime. QuickTime Ver. 7.0.4 or later should be installed."},
    {K4X_MEDIA_DIRECTSOUND, K4X_AUDIO_ERR_DEVICE, "Could not initialise DirectSound.",
     "Could not initialise DirectSound."},
    {-1, K4X_AUDIO_ERR_DEVICE, "Could not initialise audio device.",
     "Could not initialise the audio device."},
};

// Results of starting playback. The null buffer text in the first row is deliberate data: FailWith
// replaces it with a message and a code of its own.
const Text kPlay[] = {
    {K4X_MEDIA_FILE, K4X_AUDIO_ERR_NOT_FOUND, "Error when trying to open audio file. File not found.",
     nullptr},
    {K4X_MEDIA_NO_BUFFER, K4X_AUDIO_ERR_DEVICE, "Temporary file error when trying to play audio.",
     "Audio buffer is empty or not defined."},
    {K4X_MEDIA_ENGINE, K4X_AUDIO_ERR_DEVICE, "QuickTime failed when trying to play audio.",
     "QuickTime failed when trying to play audio."},
    {K4X_MEDIA_FORMAT, K4X_AUDIO_ERR_FILEFORMAT, "Failed to recognise the audio file format.",
     "Failed to recognise the audio format when trying to play from buffer."},
    {K4X_MEDIA_WRITE, K4X_AUDIO_ERR_DEVICE, "Error when trying to write temporary audio file.",
     "Error when trying to write temporary audio file."},
    {-1, K4X_AUDIO_ERR_DEVICE, "Could not play audio.", "Could not play audio."},
};

template <size_t N>
void FailWith(const Text (&table)[N], s32 result, bool buffer)
{
    // The first match wins and raises exactly one error; the -1 row catches results that have no
    // row.
    for (const Text& t : table)
        if (t.result == result || t.result == -1) {
            // A buffer's temporary file that cannot be opened is a device failure.
            if (buffer && t.buffer == nullptr)
                Fail(K4X_AUDIO_ERR_DEVICE, "Error when trying to open temporary audio file.");
            else
                Fail(t.code, buffer ? t.buffer : t.path);
            return;
        }
}

// Plays the host path or the buffer in the format.
s32 Playing(const char* path, const void* data, u32 length, u32 repeats, s32 format)
{
    k4xMediaGlobals& g = g_k4xMediaGlobals;
    if (g.current != nullptr) {
        // Audio was already stopped by the caller, so what is still current here is stopped and
        // destroyed whatever its tag, which leaves the shared pointer free for the new object.
        k4xMediaStopCurrent(g.current);
        CK4XSingletonDevice::DestroyInstance(&g.current);
    }
    k4xQcpStop();
    // QCP data bypasses the media object: its own player takes the file or the buffer, and its
    // result is returned as it is.
    if (format == K4X_AUDIO_FORMAT_QCP)
        return path != nullptr ? k4xQcpPlayFile(path, repeats) : k4xQcpPlayBuffer(data, length, repeats);
    s32 result = K4X_MEDIA_OK;
    // Creation can fail in two ways: no object at all, or an object along with a failing result.
    // Hence the two separate checks.
    CK4XWinMedia* media = k4xMediaCreateAudio(path, repeats, &result);
    if (media == nullptr) {
        Fail(K4X_AUDIO_ERR_MEM, NULL);
        return AudioFail();
    }
    // Stored before the result is examined, so that AudioFail can close and destroy a half-opened
    // object through the shared pointer.
    g.current = media;
    const bool buffer = path == nullptr;
    if (result != K4X_MEDIA_OK) {
        FailWith(kOpen, result, buffer);
        return AudioFail();
    }
    result = buffer ? media->PlayFromBuffer(data, length) : media->PlayFromFile();
    if (result != K4X_MEDIA_OK) {
        FailWith(kPlay, result, buffer);
        return AudioFail();
    }
    // The state turns to playing only after playback has really started.
    media->SetPlaying();
    return 0;
}

// Must run before the PlayGuard is made, since the guard sets the very flag tested here.
int CheckPlay()
{
    if (!Up())
        return Fail(K4X_AUDIO_ERR_UNAVAIL, NULL);
    if (g_k4xMediaGlobals.playGuard)
        return Fail(K4X_AUDIO_ERR_WRONG_STATE, "media play called recursively");
    return 0;
}

s32 Play(const char* path, u32 repeats)
{
    if (CheckPlay() != 0)
        return 1;
    PlayGuard guard;
    // Comes before the argument check, so even a null path stops the sound that is playing.
    k4xAudioStop();
    if (path == nullptr)
        return Fail(K4X_AUDIO_ERR_PARAM, NULL);
    QZ_TRACE(AUDIO, ("k4xAudioPlay: %s %u", path, repeats));
    // The resolved host path is for the player; the sniffer opens the application's own path
    // through the file service.
    char host[256];
    if (k4xFileResolveSystemPath(host, path, K4X_FILE_ACCESS_R, sizeof host, K4X_DEVICE_AUDIO) != 0)
        return 1;
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpen(path, "rb");
    k4xInternalCallEnd();
    if (f == nullptr)
        return Fail(K4X_AUDIO_ERR_DEVICE, NULL);
    const s32 format = Sniff(f);
    if (CheckFormat(format) != 0)
        return 1;
    // Video is stopped only once the format has passed, so a file that is refused leaves it
    // running, although the previous audio has already been stopped.
    k4xVideoStop();
    s32 result = Playing(host, nullptr, 0, repeats, format);
    QZ_TRACE(AUDIO, ("k4xAudioPlay: done %s %d", host, result));
    return result;
}

s32 PlayFromBuffer(void* data, u32 length, u32 repeats)
{
    if (CheckPlay() != 0)
        return 1;
    PlayGuard guard;
    k4xAudioStop();
    QZ_TRACE(AUDIO, ("k4xAudioPlayFromBuffer: %p %u %u", data, length, repeats));
    // A buffer of 32 bytes is accepted and one of 31 is refused, as the sniffer could not judge
    // it.
    if (data == nullptr || length < SNIFF_BYTES)
        return Fail(K4X_AUDIO_ERR_PARAM, NULL);
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpenFromMemory(data, length);
    k4xInternalCallEnd();
    if (f == nullptr)
        return Fail(K4X_AUDIO_ERR_DEVICE, NULL);
    const s32 format = Sniff(f);
    if (CheckFormat(format) != 0)
        return 1;
    k4xVideoStop();
    s32 result = Playing(nullptr, data, length, repeats, format);
    QZ_TRACE(AUDIO, ("k4xAudioPlayFromBuffer done: %d", result));
    return result;
}

// Ends a sound whose pause or resume failed. The object is gone and the state is failed before the
// application is notified, so its callback does not find the broken object as current audio.
int FailCurrent(const char* text)
{
    State() = K4X_MEDIA_STATE_FAILED;
    DestroyCurrent();
    Notify();
    return Fail(K4X_AUDIO_ERR_DEVICE, text);
}

// A [k4x] Supports<name> setting when present: its low byte decides.
bool Override(const char* name, bool* supported)
{
    int v = 0;
    // A non-zero return means the setting is absent, and supported is then left alone. When
    // present, 256 counts as off because its low byte is 0, and 257 as on.
    if (k4xConfigGetK4XInt(name, &v) != 0)
        return false;
    *supported = (v & 0xFF) != 0;
    return true;
}

}  // namespace

extern "C" {

s32 k4xAudioEffectiveVolume(void)
{
    return g_k4xAudioGlobals.effectiveVolume;
}

s32 k4xAudioDetermineFileFormat(const u8* d, u32 n)
{
    if (n < SNIFF_BYTES) {
        QZ_TRACE(AUDIO_VERBOSE, ("Audio DetermineFileFormat: File too small"));
        return K4X_AUDIO_FORMAT_UNKNOWN;
    }
    // Either an ID3 tag or the start of a bare MPEG layer III frame: the second byte carries the
    // version and whether a checksum follows.
    if (Is(d, "ID3") || (d[0] == 0xFF && (d[1] == 0xF2 || d[1] == 0xF3 || d[1] == 0xFA || d[1] == 0xFB))) {
        Found("mp3");
        return K4X_AUDIO_FORMAT_MP3;
    }
    // Bytes 4 to 7 hold the RIFF size and are skipped. WAV and QCP share this container and differ
    // in the form type at byte 8.
    if (Is(d, "RIFF") && Is(d + 8, "WAVE") && Is(d + 12, "fmt ")) {
        Found("wav");
        return K4X_AUDIO_FORMAT_PCM;
    }
    if (Is(d, "MThd")) {
        Found("midi");
        return K4X_AUDIO_FORMAT_MIDI;
    }
    if (Is(d, "RIFF") && Is(d + 8, "QLCM") && Is(d + 12, "fmt ")) {
        Found("qcp");
        return K4X_AUDIO_FORMAT_QCP;
    }
    if (Is(d, "#!AMR\n")) {
        Found("amr");
        return K4X_AUDIO_FORMAT_AMR;
    }
    if (Is(d, "MMMD")) {
        Found("spf");
        return K4X_AUDIO_FORMAT_SPF;
    }
    // The mask drops the MPEG version and checksum bits and demands layer 0, so 0xF0, 0xF1, 0xF8
    // and 0xF9 pass. An MP3 second byte such as 0xFB gives 0xF2 and fails. The third byte must not
    // have both top bits set, nor a rate index of 0.
    if (d[0] == 0xFF && (d[1] & 0xF6) == 0xF0 && d[2] < 0xC0 && (d[2] & 0x3C) != 0) {
        Found("aac (ADTS)");
        return K4X_AUDIO_FORMAT_AAC;
    }
    if (Is(d, "ADIF")) {
        Found("aac (ADIF)");
        return K4X_AUDIO_FORMAT_AAC;
    }
    return K4X_AUDIO_FORMAT_UNKNOWN;
}

k4xResult k4xAudioInit(void)
{
    k4xAudioGlobals& g = g_k4xAudioGlobals;
    k4xInitGlobals(K4X_GLOBALS_AUDIO, &g, sizeof g);
    g.appVolume = k4xConfigGetK4XIntDefault("AudioVolumeDefault", 256);
    g.volumeScale = k4xConfigGetK4XIntDefault("AudioVolumeScale", 100);
    // Until the application sets a volume, the effective one comes straight from the device
    // configuration, not from appVolume and the scale.
    g.effectiveVolume = k4xEmulatorConfigGetInt("AudioVolumeDefault");
    // The state is kept in the media globals, so initialising the audio record does not reset it.
    State() = K4X_MEDIA_STATE_STOPPED;
    k4xQcpLoad();
    return 0;
}

void k4xAudioTerminate(void)
{
    // Both players are shut down before the record that holds the volumes is released.
    k4xQcpUnload();
    k4xMediaShutdown();
    k4xTerminateGlobals(K4X_GLOBALS_AUDIO);
}

void k4xAudioUpdate(void)
{
    k4xQcpUpdate();
    // Only audio is checked for its end here; current media of another kind is left alone.
    if (CurrentAudio() != nullptr)
        k4xMediaCheckEndOfPlay();
}

k4xResult k4xAudioPlay(const char* path, u32 repeats)
{
    return Play(path, repeats);
}

k4xResult k4xAudioPlayFromBuffer(void* data, u32 length, u32 repeats)
{
    return PlayFromBuffer(data, length, repeats);
}

void k4xAudioStop(void)
{
    if (!Up()) {
        Fail(K4X_AUDIO_ERR_UNAVAIL, NULL);
        return;
    }
    QZ_TRACE(AUDIO, ("k4xAudioStop"));
    CK4XWinMedia* m = CurrentAudio();
    if (m != nullptr && (State() == K4X_MEDIA_STATE_PLAYING || State() == K4X_MEDIA_STATE_PAUSED)) {
        // A failed stop still closes and destroys the object and still notifies; the difference is
        // that the state stays failed instead of stopped.
        if (m->Stop() != K4X_MEDIA_OK) {
            State() = K4X_MEDIA_STATE_FAILED;
            m->Close();
        } else {
            m->SetStopped();
            m->Close();
        }
        CK4XSingletonDevice::DestroyInstance(&g_k4xMediaGlobals.current);
        // Sent after the object is destroyed, so the callback already sees no current audio.
        // Stopping when nothing plays or is paused sends nothing.
        Notify();
    } else if (m == nullptr || State() != K4X_MEDIA_STATE_STOPPED) {
        // Clears a failed state left by an earlier play, pause or resume.
        State() = K4X_MEDIA_STATE_STOPPED;
    }
}

// Does not check that the service is up; k4xAudioPause adds that check for the application.
k4xResult k4xAudioDoPause(void)
{
    CK4XWinMedia* m = CurrentAudio();
    if (m != nullptr && State() == K4X_MEDIA_STATE_PLAYING) {
        if (m->Pause() != K4X_MEDIA_OK)
            return FailCurrent("Audio device failed when trying to pause");
        m->SetPaused();
        return 0;
    }
    // The state is consulted only when an audio object exists, as it means nothing for pausing
    // without one.
    const char* detail = m != nullptr && State() == K4X_MEDIA_STATE_PAUSED
                             ? "Attempt to pause whilst audio is already paused."
                         : m != nullptr && State() == K4X_MEDIA_STATE_FAILED
                             ? "Attempt to pause after audio device has failed."
                             : "Attempt to pause while no audio is playing.";
    return Fail(K4X_AUDIO_ERR_WRONG_STATE, detail);
}

k4xResult k4xAudioDoResume(void)
{
    CK4XWinMedia* m = CurrentAudio();
    if (m != nullptr && State() == K4X_MEDIA_STATE_PAUSED) {
        if (m->Resume() != K4X_MEDIA_OK)
            return FailCurrent("Audio device failed when attempting to resume after pause.");
        m->SetPlaying();
        return 0;
    }
    // The null test comes first, so the later cases can go by the state alone.
    const char* detail = m == nullptr                         ? "Attempt to resume while no audio is playing."
                         : State() == K4X_MEDIA_STATE_PLAYING ? "Attempt to resume whilst audio is playing."
                         : State() == K4X_MEDIA_STATE_FAILED
                             ? "Attempt to resume after audio device has failed."
                             : "Attempt to resume while no audio is paused.";
    return Fail(K4X_AUDIO_ERR_WRONG_STATE, detail);
}

k4xResult k4xAudioPause(void)
{
    if (!Up())
        return Fail(K4X_AUDIO_ERR_UNAVAIL, NULL);
    return k4xAudioDoPause();
}

k4xResult k4xAudioResume(void)
{
    if (!Up())
        return Fail(K4X_AUDIO_ERR_UNAVAIL, NULL);
    return k4xAudioDoResume();
}

s32 k4xAudioIsPlaying(void)
{
    if (!Up()) {
        Fail(K4X_AUDIO_ERR_UNAVAIL, NULL);
        return 0;
    }
    return State() == K4X_MEDIA_STATE_PLAYING && CurrentAudio() != nullptr ? 1 : 0;
}

s32 k4xAudioIsCodecSupported(s32 format)
{
    // Answers 0 without raising an error, unlike the other queries.
    if (!Up())
        return 0;
    static const struct {
        s32 format;
        const char* supports;
        const char* device;  // NULL: unsupported unless the [k4x] setting says
    } kCodecs[] = {
        {K4X_AUDIO_FORMAT_MIDI, "SupportsAudioMIDI", "AudioMIDI"},
        {K4X_AUDIO_FORMAT_MP3, "SupportsAudioMP3", "AudioMP3"},
        {K4X_AUDIO_FORMAT_AAC, "SupportsAudioAAC", "AudioAAC"},
        {K4X_AUDIO_FORMAT_AACPLUS, "SupportsAudioAACPLUS", "AudioAACPlus"},
        {K4X_AUDIO_FORMAT_QCP, "SupportsAudioQCP", nullptr},
        {K4X_AUDIO_FORMAT_PCM, "SupportsAudioPCM", "AudioPCM"},
        {K4X_AUDIO_FORMAT_SPF, "SupportsAudioSPF", nullptr},
        {K4X_AUDIO_FORMAT_AMR, "SupportsAudioAMR", nullptr},
    };
    for (const auto& c : kCodecs) {
        if (c.format != format)
            continue;
        bool supported = false;
        // A present [k4x] setting wins in both directions. Without one, MP3 follows the device's
        // AudioMP3 setting, while QCP, SPF and AMR have no device setting and are unsupported.
        if (Override(c.supports, &supported))
            return supported ? 1 : 0;
        return c.device != nullptr && k4xEmulatorConfigGetInt(c.device) != 0 ? 1 : 0;
    }
    return 0;
}

s32 k4xAudioGetInt(s32 property)
{
    // Answered before the service check, so asking for availability while the service is down
    // gives 0 and no error.
    if (property == K4X_AUDIO_AVAILABLE)
        return Up() ? 1 : 0;
    if (!Up()) {
        Fail(K4X_AUDIO_ERR_UNAVAIL, NULL);
        return -1;
    }
    switch (property) {
    case K4X_AUDIO_VOLUME: return g_k4xAudioGlobals.appVolume;
    case K4X_AUDIO_STATUS:
        switch (State()) {
        case K4X_MEDIA_STATE_PLAYING: return 1;
        case K4X_MEDIA_STATE_PAUSED: return 2;
        case K4X_MEDIA_STATE_FAILED: return 3;
        default: return 0;
        }
    case K4X_AUDIO_POSITION: {
        CK4XWinMedia* m = CurrentAudio();
        // A position is meaningful only while playing or paused.
        if (m == nullptr || State() == K4X_MEDIA_STATE_STOPPED || State() == K4X_MEDIA_STATE_FAILED)
            return 0;
        return (s32)m->GetPositionMs();
    }
    case K4X_AUDIO_VOLUME_DEFAULT: return k4xEmulatorConfigGetInt("AudioVolumeDefault");
    case K4X_AUDIO_CHANNEL: return 0;
    case K4X_AUDIO_NUM_CHANNELS: return 1;
    case K4X_AUDIO_RESERVED: return 0;
    default: Fail(K4X_AUDIO_ERR_PARAM, NULL); return -1;
    }
}

k4xResult k4xAudioSetInt(s32 property, s32 value)
{
    if (!Up())
        return Fail(K4X_AUDIO_ERR_UNAVAIL, NULL);
    switch (property) {
    case K4X_AUDIO_VOLUME: {
        k4xAudioGlobals& g = g_k4xAudioGlobals;
        const s32 volume = value < 0 ? 0 : value > 256 ? 256 : value;
        g.appVolume = volume;
        // With a scale of 50, a value of 300 is held to 256 and gives 128. The product is formed
        // in 64 bits because the scale comes from the configuration and is not limited.
        g.effectiveVolume = (s32)((s64)g.volumeScale * volume / 100);
        CK4XWinMedia* m = CurrentAudio();
        // Without a running engine and a loaded movie, only the stored values change. If applying
        // the volume fails, the new values stay stored all the same.
        if (m != nullptr && g_k4xMediaGlobals.engineStarted && m->HasMovie() &&
            m->ApplyVolume() != K4X_MEDIA_OK)
            return Fail(K4X_AUDIO_ERR_DEVICE, "Audio device failed while setting volume level.");
        return 0;
    }
    case K4X_AUDIO_STATUS:
        return Fail(K4X_AUDIO_ERR_PARAM, "It is not allowed to change the audio device status in this way.");
    case K4X_AUDIO_CHANNEL:
        // Channel 0 is the single one, so selecting it succeeds without doing anything.
        if (value == 0)
            return 0;
        return Fail(K4X_AUDIO_ERR_PARAM, "this platform only supports one audio channel.");
    default: return Fail(K4X_AUDIO_ERR_PARAM, NULL);
    }
}

}  // extern "C"
