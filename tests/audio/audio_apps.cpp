// The audio test application, run by the launcher. [test] case picks what
// it does with [test] file (a path on rom://); it leaves what it saw as
// lines in ram://audio.txt.
//   play:   plays [test] repeats times at [test] volume until the stop
//           notification (or stops it after [test] stopafter ms);
//           positions while playing and paused
//   buffer: plays the file from a buffer; holds it paused with
//           ram://bufplaying.txt until ram://seen.txt (the test's look)
//   qcp:    plays a QCP file; channel 0 while it plays and after it ended
//   errors: the refusals and their error texts
//   stopsvideo: an audio play while a video plays
//   down:   the calls while the service is not running
#include "k4x.h"

#include <stdio.h>
#include <string.h>

#include "../support/k4x_testapp.h"

namespace {

// The cases report through this one function, so the order of lines in the file is the order in
// which things happened.
template <class... Args>
void Line(const char* fmt, Args... args)
{
    k4xtestapp::AppendLine("ram://audio.txt", fmt, args...);
}

// v starts as the fallback, so a lookup that writes nothing yields it.
int Param(const char* name, int fallback)
{
    int v = fallback;
    k4xConfigGetInt("test", name, &v);
    return v;
}

// The part of an error text after its first " - ": "a - b" gives "b". A null text or one without
// the separator gives an empty string.
const char* Detail(const char* text)
{
    const char* dash = text != NULL ? strstr(text, " - ") : NULL;
    return dash != NULL ? dash + 3 : "";
}

// The call under test is written as the argument, so it has finished before the error is read
// here. The error text is fetched only for a code other than 0.
void Result(const char* what, s32 result)
{
    const s32 code = k4xAudioGetError();
    Line("%s r=%d err=%d detail=%s", what, (int)result, (int)code,
         code != 0 ? Detail(k4xAudioGetErrorString()) : "");
}

// Counts and not flags, so that a notification sent twice shows in the output.
int g_stopped, g_videoStopped;
u64 g_stopMs;

s32 OnStopped(void*, void*)
{
    g_stopped++;
    g_stopMs = k4xTimerGetMs();
    return 0;
}

s32 OnVideoStopped(void*, void*)
{
    g_videoStopped++;
    return 0;
}

char g_file[K4X_CONFIG_VALUE_SIZE];

// Yields in steps of 10 ms instead of blocking, so the device gets its turn during the wait. The
// wait may run slightly over ms.
void YieldFor(int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (k4xTimerGetMs() < end)
        k4xDeviceYield(10);
}

void WaitStopped(u64 t0);

void Play()
{
    k4xAudioSetInt(K4X_AUDIO_VOLUME, Param("volume", 256));
    const u64 t0 = k4xTimerGetMs();
    const s32 result = k4xAudioPlay(g_file, (u32)Param("repeats", 1));
    Result("play", result);
    Line("playing=%d status=%d", (int)k4xAudioIsPlaying(), (int)k4xAudioGetInt(K4X_AUDIO_STATUS));
    // A refused play has nothing to measure, and waiting for its stop could use up the whole limit
    // in WaitStopped.
    if (result != 0)
        return;
    // Gives the sound time to get going; then two positions read 300 ms apart show whether it
    // advances.
    YieldFor(500);
    const s32 p1 = k4xAudioGetInt(K4X_AUDIO_POSITION);
    YieldFor(300);
    const s32 p2 = k4xAudioGetInt(K4X_AUDIO_POSITION);
    Line("rises=%d", p2 > p1 ? 1 : 0);
    if (Param("pause", 0)) {
        // While paused, two positions 400 ms apart must be equal for holds=1. The second pause
        // records how a repeated call is answered and whether it changes the status.
        Result("pause", k4xAudioPause());
        const s32 q1 = k4xAudioGetInt(K4X_AUDIO_POSITION);
        YieldFor(400);
        const s32 q2 = k4xAudioGetInt(K4X_AUDIO_POSITION);
        Line("holds=%d status=%d", q1 == q2 ? 1 : 0, (int)k4xAudioGetInt(K4X_AUDIO_STATUS));
        Result("pause again", k4xAudioPause());
        Line("still status=%d", (int)k4xAudioGetInt(K4X_AUDIO_STATUS));
        Result("resume", k4xAudioResume());
    }
    if (Param("stopafter", 0) > 0) {
        // Counted from here and not from the start of the play: with stopafter 1000 and no pause,
        // the stop comes about 500 + 300 + 1000 = 1800 ms after the play.
        YieldFor(Param("stopafter", 0));
        // Written before the stop, so a stopped count of 0 shows that repeating the file has sent
        // no stop notification so far.
        Line("looping playing=%d status=%d stopped=%d", (int)k4xAudioIsPlaying(),
             (int)k4xAudioGetInt(K4X_AUDIO_STATUS), g_stopped);
        k4xAudioStop();
    }
    WaitStopped(t0);
}

bool RamFileExists(const char* path)
{
    k4xFile* f = k4xFileOpen(path, "rb");
    if (f != NULL)
        k4xFileClose(f);
    return f != NULL;
}

void Buffer()
{
    k4xFile* f = k4xFileOpen(g_file, "rb");
    const s32 size = f != NULL ? k4xFileGetSize(f) : -1;
    void* data = size > 0 ? k4xMalloc(size) : NULL;
    const bool read = data != NULL && k4xFileRead(data, 1, (u32)size, f) == (u32)size;
    if (f != NULL)
        k4xFileClose(f);
    Line("read=%d", read ? 1 : 0);
    const u64 t0 = k4xTimerGetMs();
    Result("buffer", k4xAudioPlayFromBuffer(data, (u32)size, 1));
    Line("playing=%d status=%d", (int)k4xAudioIsPlaying(), (int)k4xAudioGetInt(K4X_AUDIO_STATUS));
    // Held while the test looks for the temporary file: a play that ended
    // before the test got to look has taken it away already.
    const bool paused = k4xAudioPause() == 0;
    k4xtestapp::AppendLine("ram://bufplaying.txt", "playing");
    // The wait is limited to 20 s, so the case still ends when seen.txt never appears.
    const u64 end = k4xTimerGetMs() + 20000;
    while (!RamFileExists("ram://seen.txt") && k4xTimerGetMs() < end)
        k4xDeviceYield(10);
    if (paused)
        k4xAudioResume();
    WaitStopped(t0);
    // Freed only after the wait for the stop, because the play may still be reading from this
    // memory.
    k4xFree(data);
}

// Waits up to 30 s for the first stop notification and logs its time since t0. That time means
// something only when stopped is not 0, since g_stopMs is set by the notification alone.
void WaitStopped(u64 t0)
{
    const u64 end = k4xTimerGetMs() + 30000;
    while (g_stopped == 0 && k4xTimerGetMs() < end)
        k4xDeviceYield(10);
    Line("stopped=%d ms=%d", g_stopped, (int)(g_stopMs - t0));
    // Another half second, so that a second notification would raise the count in the next line.
    YieldFor(500);
    Line("after stopped=%d playing=%d status=%d", g_stopped, (int)k4xAudioIsPlaying(),
         (int)k4xAudioGetInt(K4X_AUDIO_STATUS));
}

void Qcp()
{
    // The channel's volume and the default rate from before the play, against which the later
    // lines compare what the channel reports.
    const s32 rate = k4xSoundGetInt(K4X_SOUND_DEFAULT_FREQ);
    const s32 volume = k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME);
    Result("qcp", k4xAudioPlay(g_file, (u32)Param("repeats", 1)));
    YieldFor(300);
    Line("channel0 status=%d volume=%d rate=%d audioplaying=%d",
         (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_STATUS), (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME),
         (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_RATE), (int)k4xAudioIsPlaying());
    // Starts a WAV file while the QCP file may still be playing and logs what that does to channel
    // 0. Here rate is 1 or 0, for equal to the default or not, while the line above gives the rate
    // itself.
    if (Param("wav", 0)) {
        Result("wav", k4xAudioPlay("rom://tone.wav", 1));
        Line("wav channel0 status=%d volume=%d rate=%d", (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_STATUS),
             (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME),
             (int)(k4xSoundChannelGetInt(0, K4X_CHANNEL_RATE) == rate));
        k4xAudioStop();
        return;
    }
    const u64 end = k4xTimerGetMs() + 20000;
    // Status 1 counts as still playing. After at most 20 s the case goes on and logs whatever the
    // channel shows.
    while (k4xSoundChannelGetInt(0, K4X_CHANNEL_STATUS) == 1 && k4xTimerGetMs() < end)
        k4xDeviceYield(10);
    YieldFor(200);
    Line("after status=%d volume=%d restored=%d", (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_STATUS),
         (int)(k4xSoundChannelGetInt(0, K4X_CHANNEL_VOLUME) == volume),
         (int)(k4xSoundChannelGetInt(0, K4X_CHANNEL_RATE) == rate));
}

// Tries both directions: audio started over a playing video, then video started over the playing
// audio. The two counters show which side was notified of a stop.
void StopsVideo()
{
    k4xVideoRegister(K4X_VIDEO_NOTIFY_STOPPED, (void*)OnVideoStopped, NULL);
    Result("video", k4xVideoPlay("rom://clip.mp4", 0, 0, 0, 50, 50));
    YieldFor(500);
    Result("audio", k4xAudioPlay("rom://tone.wav", 1));
    Line("video stopped=%d playing=%d audio playing=%d", g_videoStopped, (int)k4xVideoIsPlaying(),
         (int)k4xAudioIsPlaying());
    Result("video again", k4xVideoPlay("rom://clip.mp4", 0, 0, 0, 50, 50));
    Line("audio stopped=%d playing=%d", g_stopped, (int)k4xAudioIsPlaying());
    k4xVideoStop();
}

// Stands in for OnStopped in Errors to start a play from inside a stop notification. Its
// "recursive" line comes before the "second" line when the notification arrives during that play,
// as Result logs only once the play has returned.
s32 PlayFromCallback(void*, void*)
{
    Result("recursive", k4xAudioPlay("rom://tone.wav", 1));
    return 0;
}

void Errors()
{
    Result("null", k4xAudioPlay(NULL, 1));
    // 19 digits and the terminator fill the 20 bytes exactly.
    char bytes[20] = "0123456789012345678";
    Result("buffer20", k4xAudioPlayFromBuffer(bytes, sizeof bytes, 1));
    Result("missing", k4xAudioPlay("rom://missing.mp3", 1));
    const char* files[] = {"small.bin", "amronly.3gp", "cutmp3.mp3", "tone.qcp", "qcelp.qcp", "cut.qcp"};
    for (const char* f : files) {
        char path[64];
        snprintf(path, sizeof path, "rom://%s", f);
        Result(f, k4xAudioPlay(path, 1));
        Line("%s playing=%d status=%d", f, (int)k4xAudioIsPlaying(), (int)k4xAudioGetInt(K4X_AUDIO_STATUS));
        YieldFor(200);
        // Stops whatever the file started, so each file is tried without the one before it still
        // playing.
        k4xAudioStop();
    }
    Result("first", k4xAudioPlay("rom://tone.wav", 1));
    Result("pause", k4xAudioPause());
    Result("pause twice", k4xAudioPause());
    Line("status=%d", (int)k4xAudioGetInt(K4X_AUDIO_STATUS));
    // The next play stops the paused sound first: its stop notification
    // comes while that play runs.
    k4xAudioUnRegister(K4X_AUDIO_NOTIFY_STOPPED, (void*)OnStopped);
    k4xAudioRegister(K4X_AUDIO_NOTIFY_STOPPED, (void*)PlayFromCallback, NULL);
    Result("second", k4xAudioPlay("rom://tone.wav", 1));
    // Taken out before the stop below, which could otherwise call it and start yet another play.
    k4xAudioUnRegister(K4X_AUDIO_NOTIFY_STOPPED, (void*)PlayFromCallback);
    k4xAudioStop();
    Line("codec mp3=%d aac=%d amr=%d qcp=%d pcm=%d midi=%d none=%d", (int)k4xAudioIsCodecSupported(2),
         (int)k4xAudioIsCodecSupported(3), (int)k4xAudioIsCodecSupported(8), (int)k4xAudioIsCodecSupported(5),
         (int)k4xAudioIsCodecSupported(6), (int)k4xAudioIsCodecSupported(1),
         (int)k4xAudioIsCodecSupported(9));
    Line("props volume=%d default=%d channel=%d channels=%d available=%d seven=%d", (int)k4xAudioGetInt(0),
         (int)k4xAudioGetInt(3), (int)k4xAudioGetInt(4), (int)k4xAudioGetInt(5), (int)k4xAudioGetInt(6),
         (int)k4xAudioGetInt(7));
    Result("getint 8", k4xAudioGetInt(8));
    Result("setint 1", k4xAudioSetInt(1, 1));
    Result("setint 4 0", k4xAudioSetInt(4, 0));
    Result("setint 4 1", k4xAudioSetInt(4, 1));
    // Comes after the k4xAudioStop above, so there is no running or paused sound to resume.
    Result("resume idle", k4xAudioResume());
}

void Down()
{
    // Read into a variable first: the order in which call arguments are evaluated is not fixed,
    // and the error must be the one left by this call.
    const s32 available = k4xAudioGetInt(K4X_AUDIO_AVAILABLE);
    Line("available=%d err=%d", (int)available, (int)k4xAudioGetError());
    Result("getint 0", k4xAudioGetInt(K4X_AUDIO_VOLUME));
    Result("play", k4xAudioPlay("rom://tone.wav", 1));
    Line("playing=%d", (int)k4xAudioIsPlaying());
}

}  // namespace

void k4xAppMain(void)
{
    k4xConfigGetString("test", "file", g_file);
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    // Registered before the case is chosen, so even a play that ends at once is counted.
    k4xAudioRegister(K4X_AUDIO_NOTIFY_STOPPED, (void*)OnStopped, NULL);
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {{"play", Play},     {"buffer", Buffer},         {"qcp", Qcp},
                          {"errors", Errors}, {"stopsvideo", StopsVideo}, {"down", Down}};
    for (const Case& c : cases)
        if (strcmp(which, c.name) == 0) {
            c.run();
            // Written only once the case has returned, so a file without this line means the case
            // did not finish or its name was unknown.
            Line("done %s", which);
            return;
        }
    Line("unknown case %s", which);
}
