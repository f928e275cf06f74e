// The applications of the sound service's end-of-run tests, run by the
// launcher. In snd_exit [test] case picks what it leaves running as it
// returns, after queueing snd_exit_after (built from this file with
// EXIT_APP_AFTER, a library of its own at its own address: it writes
// "done after" 1.5 s on); both leave their lines in ram://exit.txt.
//   recexit: the record callback sleeps 800 ms over its first block
//   qcpexit: a QCP play with a generate callback on channel 1
//   freq:    a recording at each frequency of [test] list
//   volume0: a generate callback sets the master volume to 0, twice
//   qcpoff:  a QCP play with the sound service off, then a WAV play
#include "k4x.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "../support/k4x_testapp.h"

namespace {

template <class... Args>
void Line(const char* fmt, Args... args)
{
    k4xtestapp::AppendLine("ram://exit.txt", fmt, args...);
}

void YieldFor(int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (k4xTimerGetMs() < end)
        k4xDeviceYield(10);
}

volatile int g_inside;

void SleepOverFirst(const k4xSoundRecordBlock*, void*)
{
    if (__atomic_exchange_n(&g_inside, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    Sleep(800);
}

void RecExit()
{
    k4xExtSoundRecordTable t;
    if (k4xExtGet(K4X_EXT_SOUND_RECORD, &t, sizeof t) != 0 || t.start(SleepOverFirst, NULL) != 0) {
        Line("rec start failed");
        return;
    }
    // Not by yielding: the callback's block is waited for with the device
    // thread's own sleep, so that the return comes while it still runs.
    for (int i = 0; i < 10000 && !__atomic_load_n(&g_inside, __ATOMIC_ACQUIRE); ++i)
        Sleep(1);
    Line("inside=%d", (int)__atomic_load_n(&g_inside, __ATOMIC_ACQUIRE));
}

// Silence for as long as the channel plays.
s32 Generate(void* data, void*)
{
    k4xSoundChannelGenerateData* g = static_cast<k4xSoundChannelGenerateData*>(data);
    if (!g->mix)
        memset(g->target, 0, (size_t)g->framesWanted * 2 * (g->stereo ? 2 : 1));
    return g->framesWanted;
}

void QcpExit()
{
    static s16 quiet[8000];
    k4xSoundChannelRegister(1, K4X_SOUND_CHANNEL_GENERATE, Generate, NULL);
    k4xSoundChannelPlay(1, quiet, sizeof quiet / sizeof quiet[0], 0, 0);
    Line("qcp r=%d", (int)k4xAudioPlay("rom://tone.qcp", 1));
    YieldFor(300);
    Line("channel0 status=%d", (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_STATUS));
}

volatile int g_volumeMs = -1;

// On the output thread: the first call stops the output, the second finds
// it stopping.
s32 VolumeToZero(void* data, void*)
{
    static int calls;
    if (calls++ == 0) {
        k4xSoundSetInt(K4X_SOUND_VOLUME, 0);
        const u64 t0 = k4xTimerGetMs();
        k4xSoundSetInt(K4X_SOUND_VOLUME, 0);
        __atomic_store_n(&g_volumeMs, (int)(k4xTimerGetMs() - t0), __ATOMIC_RELEASE);
    }
    return Generate(data, NULL);
}

void Volume0()
{
    static s16 quiet[8000];
    k4xSoundChannelRegister(1, K4X_SOUND_CHANNEL_GENERATE, VolumeToZero, NULL);
    k4xSoundChannelPlay(1, quiet, sizeof quiet / sizeof quiet[0], 0, 0);
    const u64 end = k4xTimerGetMs() + 10000;
    while (__atomic_load_n(&g_volumeMs, __ATOMIC_ACQUIRE) < 0 && k4xTimerGetMs() < end)
        k4xDeviceYield(10);
    const int ms = __atomic_load_n(&g_volumeMs, __ATOMIC_ACQUIRE);
    Line("second call %s volume=%d",
         ms < 0     ? "never returned"
         : ms < 100 ? "returned"
                    : "slow",
         (int)k4xSoundGetInt(K4X_SOUND_VOLUME));
    k4xSoundSetInt(K4X_SOUND_VOLUME, 256);
    YieldFor(200);
    Line("back on volume=%d", (int)k4xSoundGetInt(K4X_SOUND_VOLUME));
}

void QcpOff()
{
    const s32 r = k4xAudioPlay("rom://tone.qcp", 1);
    Line("qcp r=%d err=%d", (int)r, (int)k4xAudioGetError());
    const u64 t0 = k4xTimerGetMs();
    const s32 wav = k4xAudioPlay("rom://tone.wav", 1);
    const u64 ms = k4xTimerGetMs() - t0;
    // The play's own open takes a few hundred ms at most; the stop time a
    // kept QCP play waits for is a second.
    Line("wav r=%d %s", (int)wav, ms < 900 ? "at once" : "after a wait");
    k4xAudioStop();
}

void Ignore(const k4xSoundRecordBlock*, void*)
{}

void Freq()
{
    k4xExtSoundRecordTable t;
    if (k4xExtGet(K4X_EXT_SOUND_RECORD, &t, sizeof t) != 0) {
        Line("freq noext");
        return;
    }
    char list[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "list", list);
    for (char* p = strtok(list, ","); p != NULL; p = strtok(NULL, ",")) {
        const s32 hz = (s32)strtol(p, NULL, 10);
        t.setInt(K4X_SOUND_RECORD_FREQUENCY, hz);
        const s32 r = t.start(Ignore, NULL);
        const s32 err = t.getError();
        if (r == 0) {
            YieldFor(200);
            t.stop();
        }
        Line("freq %d r=%d err=%d", (int)hz, (int)r, (int)err);
    }
}

}  // namespace

void k4xAppMain(void)
{
#ifdef EXIT_APP_AFTER
    // Long enough for what the last run left behind to fail meanwhile.
    YieldFor(1500);
    Line("done after");
    return;
#endif
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {
        {"recexit", RecExit}, {"qcpexit", QcpExit}, {"freq", Freq}, {"volume0", Volume0}, {"qcpoff", QcpOff}};
    for (const Case& c : cases)
        if (strcmp(which, c.name) == 0) {
            k4xDeviceExecPushNext("snd_exit_after", NULL, NULL);
            c.run();
            Line("returning %s", which);
            return;
        }
    Line("no case '%s'", which);
}
