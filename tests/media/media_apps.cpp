// The video test application, run by the launcher. [test] case picks what
// it does with [test] file (a path on rom://) and the rectangle [test] x,
// y, w, h; it leaves what it saw as lines in ram://video.txt. It waits for
// the test at ram://go files where the test looks at the screen.
//   play:    plays [test] repeats times; the notifications with the times
//            and the positions the video reported
//   pause:   plays, pauses, waits for the test, resumes, waits, stops
//   click:   plays and writes the pointer buttons it receives
//   jpeg:    draws the picture, waits for the test
//   errors:  the refusals and their error texts
#include "k4x.h"

#include <stdio.h>
#include <string.h>

#include "../support/k4x_testapp.h"

namespace {

template <class... Args>
void Line(const char* fmt, Args... args)
{
    k4xtestapp::AppendLine("ram://video.txt", fmt, args...);
}

int Param(const char* name, int fallback)
{
    int v = fallback;
    k4xConfigGetInt("test", name, &v);
    return v;
}

const char* Detail(const char* text)
{
    const char* dash = text != NULL ? strstr(text, " - ") : NULL;
    return dash != NULL ? dash + 3 : "";
}

void Result(const char* what, s32 result)
{
    const s32 code = k4xVideoGetError();
    Line("%s r=%d err=%d detail=%s", what, (int)result, (int)code,
         code != 0 ? Detail(k4xVideoGetErrorString()) : "");
}

struct Seen {
    int started = 0, stopped = 0;
    u64 startMs = 0, stopMs = 0;
};
Seen g_seen;

s32 OnStarted(void*, void*)
{
    g_seen.started++;
    g_seen.startMs = k4xTimerGetMs();
    return 0;
}

s32 OnStopped(void*, void*)
{
    g_seen.stopped++;
    g_seen.stopMs = k4xTimerGetMs();
    return 0;
}

// Yields until the test writes ram://<name> (at most ms).
bool WaitFor(const char* name, int ms)
{
    char path[64];
    snprintf(path, sizeof path, "ram://%s", name);
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (k4xTimerGetMs() < end) {
        if (k4xFileCheckExists(path) == 1)
            return true;
        k4xDeviceYield(20);
    }
    return false;
}

void Ready(const char* name)
{
    char path[64];
    snprintf(path, sizeof path, "ram://%s", name);
    k4xtestapp::Append(path, "1");
}

char g_file[K4X_CONFIG_VALUE_SIZE];

s32 PlayParam(u32 repeats)
{
    return k4xVideoPlay(g_file, repeats, Param("x", 10), Param("y", 20), Param("w", 100), Param("h", 50));
}

void Play()
{
    const s32 r = PlayParam((u32)Param("repeats", 1));
    Result("play", r);
    Ready("playing");
    // The positions the video reports until it ends: the last before the
    // end, and how often it went back (a repeat).
    s32 last = 0, lastAt = 0, restarts = 0, maxPos = 0;
    const u64 end = k4xTimerGetMs() + 20000;
    while (g_seen.stopped == 0 && k4xTimerGetMs() < end) {
        k4xDeviceYield(10);
        if (g_seen.stopped != 0)
            break;
        const s32 pos = k4xVideoGetInt(K4X_VIDEO_POSITION);
        if (pos + 500 < last)
            restarts++;
        last = pos;
        lastAt = (s32)(k4xTimerGetMs() - g_seen.startMs);
        maxPos = pos > maxPos ? pos : maxPos;
    }
    Line("notified started=%d stopped=%d", g_seen.started, g_seen.stopped);
    Line("end ms=%d lastpos=%d lastat=%d maxpos=%d restarts=%d", (int)(g_seen.stopMs - g_seen.startMs),
         (int)last, (int)lastAt, (int)maxPos, (int)restarts);
    Line("after playing=%d status=%d", (int)k4xVideoIsPlaying(), (int)k4xVideoGetInt(K4X_VIDEO_STATUS));
}

void Pause()
{
    Result("play", PlayParam(0));
    WaitFor("go1", 30000);
    Result("pause", k4xVideoPause());
    Line("paused status=%d", (int)k4xVideoGetInt(K4X_VIDEO_STATUS));
    Result("pause again", k4xVideoPause());
    Ready("paused");
    WaitFor("go2", 30000);
    Result("resume", k4xVideoResume());
    Line("resumed status=%d", (int)k4xVideoGetInt(K4X_VIDEO_STATUS));
    Ready("resumed");
    WaitFor("go3", 30000);
    k4xVideoStop();
    Line("stopped status=%d playing=%d notified=%d", (int)k4xVideoGetInt(K4X_VIDEO_STATUS),
         (int)k4xVideoIsPlaying(), g_seen.stopped);
    Ready("stopped");
    WaitFor("go4", 30000);
}

s32 OnButton(void* systemData, void*)
{
    const k4xPointerButtonData* b = (const k4xPointerButtonData*)systemData;
    Line("button %u %u %d %d", (unsigned)b->button, (unsigned)b->pressed, (int)b->x, (int)b->y);
    return 0;
}

void Click()
{
    k4xPointerRegister(K4X_POINTER_NOTIFY_BUTTON, (void*)OnButton, NULL);
    Result("play", PlayParam(0));
    Ready("playing");
    WaitFor("go1", 30000);
    k4xVideoStop();
}

void Volume()
{
    k4xVideoSetInt(K4X_VIDEO_VOLUME, Param("volume", 256));
    Line("volume=%d", (int)k4xVideoGetInt(K4X_VIDEO_VOLUME));
    Result("play", PlayParam(1));
    const u64 end = k4xTimerGetMs() + 20000;
    while (g_seen.stopped == 0 && k4xTimerGetMs() < end)
        k4xDeviceYield(10);
    Line("notified stopped=%d", g_seen.stopped);
}

void Jpeg()
{
    Result("jpeg", PlayParam(0));
    Line("jpeg notified started=%d stopped=%d playing=%d", g_seen.started, g_seen.stopped,
         (int)k4xVideoIsPlaying());
    Ready("drawn");
    WaitFor("go1", 30000);
}

s32 PlayFromCallback(void*, void*)
{
    Result("recursive", PlayParam(1));
    return 0;
}

void Errors()
{
    Result("null", k4xVideoPlay(NULL, 1, 0, 0, 10, 10));
    Result("buffer null", k4xVideoPlayFromBuffer(NULL, 10, 1, 0, 0, 10, 10));
    char bytes[16] = "0123456789";
    Result("buffer empty", k4xVideoPlayFromBuffer(bytes, 0, 1, 0, 0, 10, 10));
    Result("missing", k4xVideoPlay("rom://missing.mp4", 1, 0, 0, 10, 10));
    // Off screen: nothing is read (a text would be refused), the stop
    // notification comes at once.
    g_seen.stopped = 0;
    Result("offscreen", k4xVideoPlay("rom://text.txt", 1, -100, 0, 99, 10));
    Line("offscreen notified=%d", g_seen.stopped);
    const char* files[] = {"text.txt", "size0.mp4",     "size1.mp4",   "size7.mp4",  "beyond.mp4",
                           "cut.mp4",  "empty100k.mp4", "corrupt.jpg", "broken.mp4", "clip.3gp"};
    for (const char* f : files) {
        char path[64];
        snprintf(path, sizeof path, "rom://%s", f);
        const u64 t0 = k4xTimerGetMs();
        const s32 r = k4xVideoPlay(path, 1, 0, 0, 50, 50);
        const s32 ms = (s32)(k4xTimerGetMs() - t0);
        Result(f, r);
        Line("%s playing=%d status=%d slow=%d", f, (int)k4xVideoIsPlaying(),
             (int)k4xVideoGetInt(K4X_VIDEO_STATUS), ms > 30000 ? 1 : 0);
        k4xVideoStop();
    }
    // A play from the start notification, which comes while the play runs.
    k4xVideoUnRegister(K4X_VIDEO_NOTIFY_STARTED, (void*)OnStarted);
    k4xVideoRegister(K4X_VIDEO_NOTIFY_STARTED, (void*)PlayFromCallback, NULL);
    snprintf(g_file, sizeof g_file, "rom://clip.mp4");
    Result("first", PlayParam(1));
    k4xVideoStop();
    Line("codec mp4=%d 3gp=%d jpeg=%d h263=%d none=%d", (int)k4xVideoIsCodecSupported(K4X_VIDEO_TYPE_MPEG4),
         (int)k4xVideoIsCodecSupported(K4X_VIDEO_TYPE_3GPP),
         (int)k4xVideoIsCodecSupported(K4X_VIDEO_TYPE_JPEG),
         (int)k4xVideoIsCodecSupported(K4X_VIDEO_TYPE_H263), (int)k4xVideoIsCodecSupported(12));
    Result("getint 4", k4xVideoGetInt(4));
    Result("setint 1", k4xVideoSetInt(K4X_VIDEO_STATUS, 1));
    Line("volume default=%d volume=%d", (int)k4xVideoGetInt(K4X_VIDEO_VOLUME_DEFAULT),
         (int)k4xVideoGetInt(K4X_VIDEO_VOLUME));
    Result("setint 0 300", k4xVideoSetInt(K4X_VIDEO_VOLUME, 300));
    Line("volume now=%d", (int)k4xVideoGetInt(K4X_VIDEO_VOLUME));
    Result("pause idle", k4xVideoPause());
    Result("resume idle", k4xVideoResume());
}

}  // namespace

void k4xAppMain(void)
{
    k4xConfigGetString("test", "file", g_file);
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    k4xVideoRegister(K4X_VIDEO_NOTIFY_STARTED, (void*)OnStarted, NULL);
    k4xVideoRegister(K4X_VIDEO_NOTIFY_STOPPED, (void*)OnStopped, NULL);
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {{"play", Play},     {"pause", Pause}, {"click", Click},
                          {"volume", Volume}, {"jpeg", Jpeg},   {"errors", Errors}};
    for (const Case& c : cases)
        if (strcmp(which, c.name) == 0) {
            c.run();
            Line("done %s", which);
            return;
        }
    Line("unknown case %s", which);
}
