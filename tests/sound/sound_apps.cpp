// The sound test application, run by the launcher. [test] case picks what
// it does; it leaves what it saw as lines in ram://sound.txt and, when it
// records, the recorded samples in ram://rec.raw.
//   api:     properties, refusals and their error texts, the recording
//            extension's refusals
//   noext:   asks for the recording extension (switched off by the test)
//   threads: which thread each callback runs on, with the output running
//            and at master volume 0; API calls deep inside a callback
//   offthread: a callback calling a function other threads may not call
//   mix:     two channels started together from master volume 0
//   loop:    ends with a sample looping; a quiet run of it follows
//   rec:     records at [test] volume; a second recording at 8000 Hz
#include "k4x.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "../support/k4x_testapp.h"
#include "sound_reference.h"

namespace {

template <class... Args>
void Line(const char* fmt, Args... args)
{
    k4xtestapp::AppendLine("ram://sound.txt", fmt, args...);
}

// The detail of an error text, "" without one.
const char* Detail(const char* text)
{
    const char* dash = text != NULL ? strstr(text, " - ") : NULL;
    return dash != NULL ? dash + 3 : "";
}

// The sound device's last error as "r=<result> err=<code> detail=<detail>"
// ("r=<result> err=0" without one).
void SoundResult(const char* what, s32 result)
{
    const s32 code = k4xSoundGetError();
    if (code == 0)
        Line("%s r=%d err=0", what, (int)result);
    else
        Line("%s r=%d err=%d detail=%s", what, (int)result, (int)code, Detail(k4xSoundGetErrorString()));
}

int Param(const char* name, int fallback)
{
    int v = fallback;
    k4xConfigGetInt("test", name, &v);
    return v;
}

void YieldFor(int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (k4xTimerGetMs() < end)
        k4xDeviceYield(10);
}

template <class Done>
bool YieldUntil(Done done, int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (!done()) {
        if (k4xTimerGetMs() >= end)
            return false;
        k4xDeviceYield(10);
    }
    return true;
}

s16 g_sample[11000];
DWORD g_main;

s32 Count(void*, void* user)
{
    __atomic_add_fetch(static_cast<int*>(user), 1, __ATOMIC_RELAXED);
    return 0;
}

void Ignore(const k4xSoundRecordBlock*, void*)
{}

void Api()
{
    // In use: channels 0 and 3 playing, every bit from 24 up.
    k4xSoundChannelPlay(0, g_sample, 11000, 0, 0);
    k4xSoundChannelPlay(3, g_sample, 11000, 0, 0);
    Line("used=%08x free=%d", (unsigned)k4xSoundGetInt(K4X_SOUND_USED_CHANNELS),
         (int)k4xSoundGetFreeChannel());
    k4xSoundStopAllChannels();
    k4xSoundChannelSetInt(1, K4X_CHANNEL_PITCH, 0x8000);
    Line("pitch rate=%d pitch=%d", (int)k4xSoundChannelGetInt(1, K4X_CHANNEL_RATE),
         (int)k4xSoundChannelGetInt(1, K4X_CHANNEL_PITCH));
    k4xSoundSetInt(K4X_SOUND_VOLUME, 300);
    k4xSoundChannelSetInt(2, K4X_CHANNEL_VOLUME, 300);
    Line("volume=%d channel=%d channels=%d", (int)k4xSoundGetInt(K4X_SOUND_VOLUME),
         (int)k4xSoundChannelGetInt(2, K4X_CHANNEL_VOLUME), (int)k4xSoundGetInt(K4X_SOUND_NUM_CHANNELS));

    SoundResult("channel24", k4xSoundChannelPlay(24, g_sample, 10, 1, 0));
    SoundResult("getint8", k4xSoundGetInt(8));
    SoundResult("setint1", k4xSoundSetInt(K4X_SOUND_OUTPUT_FREQ, 8000));
    SoundResult("channelgetint6", k4xSoundChannelGetInt(0, 6));
    SoundResult("freq262145", k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, 262145));
    // The detail of the error before is not carried into these.
    SoundResult("playnull", k4xSoundChannelPlay(0, NULL, 10, 1, 0));
    SoundResult("playcount0", k4xSoundChannelPlay(0, g_sample, 0, 1, 0));
    SoundResult("loopfrom", k4xSoundChannelPlay(0, g_sample, 10, 1, 10));
    SoundResult("registernull", k4xSoundChannelRegister(0, K4X_SOUND_CHANNEL_STOP, NULL, NULL));
    SoundResult("register4", k4xSoundChannelRegister(0, 4, Count, NULL));
    SoundResult("unregister4", k4xSoundChannelUnRegister(0, 4));
    SoundResult("freq262144", k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, 262144));
    k4xSoundSetInt(K4X_SOUND_DEFAULT_FREQ, 11000);

    // A stereo generate callback before a mono one is not registered: the
    // channel plays its sample without calling it.
    static int stereoCalls;
    SoundResult("stereofirst",
                k4xSoundChannelRegister(5, K4X_SOUND_CHANNEL_GENERATE_STEREO, Count, &stereoCalls));
    k4xSoundChannelPlay(5, g_sample, 2000, 1, 0);
    YieldUntil([] { return k4xSoundChannelGetInt(5, K4X_CHANNEL_STATUS) == 0; }, 3000);
    Line("stereofirst calls=%d", __atomic_load_n(&stereoCalls, __ATOMIC_RELAXED));

    struct Table {
        const char* (*getErrorString)(void);
        s32 (*getError)(void);
        s32 (*getInt)(s32);
        k4xResult (*setInt)(s32, s32);
        k4xResult (*start)(k4xSoundRecordCallbackFn, void*);
        k4xResult (*stop)(void);
        void* seventh;
    } t;
    const s32 tooLarge = k4xExtGet(K4X_EXT_SOUND_RECORD, &t, sizeof t);
    Line("ext7 r=%d err=%d detail=%s", (int)tooLarge, (int)k4xExtGetError(), Detail(k4xExtGetErrorString()));
    memset(&t, 0, sizeof t);
    Line("ext6 r=%d seventh=%d", (int)k4xExtGet(K4X_EXT_SOUND_RECORD, &t, sizeof(k4xExtSoundRecordTable)),
         t.seventh != NULL);
    if (t.stop == NULL)
        return;
    auto rec = [&](const char* what, s32 result) {
        const s32 code = t.getError();
        const char* detail = code != 0 ? Detail(t.getErrorString()) : "";
        const s32 then = t.getError();
        Line("rec %s r=%d err=%d detail=%s then=%d", what, (int)result, (int)code, detail, (int)then);
    };
    rec("stopidle", t.stop());
    rec("startnull", t.start(NULL, NULL));
    rec("getint9", t.getInt(9));
    rec("setint0", t.setInt(K4X_SOUND_RECORD_RECORDING, 1));
    Line("rec props available=%d freq=%d volume=%d", (int)t.getInt(K4X_SOUND_RECORD_AVAILABLE),
         (int)t.getInt(K4X_SOUND_RECORD_FREQUENCY), (int)t.getInt(K4X_SOUND_RECORD_VOLUME));
    s32 started = t.start(Ignore, NULL);
    rec("start", started);
    if (started == 0) {
        rec("starttwice", t.start(Ignore, NULL));
        rec("setwhile", t.setInt(K4X_SOUND_RECORD_FREQUENCY, 8000));
        rec("stop", t.stop());
    }
}

// The thread a callback ran on and what it read deep inside.
struct Seen {
    DWORD thread;
    u64 at;
    s32 channels, rate, reads;
};

Seen g_stop, g_generate;

s32 OnStop(void*, void*)
{
    g_stop.thread = GetCurrentThreadId();
    g_stop.at = k4xTimerGetMs();
    return 0;
}

// Reads the three calls open to other threads under depth frames of stack.
s32 ReadDeep(int depth, volatile char* pad)
{
    char frame[2048];
    frame[0] = pad != NULL ? pad[0] : 0;
    if (depth > 0)
        return ReadDeep(depth - 1, frame) + frame[0];
    s32 ok = k4xSoundGetInt(K4X_SOUND_NUM_CHANNELS) == 24;
    ok += k4xSoundChannelGetInt(2, K4X_CHANNEL_RATE) == 11000;
    ok += k4xTimerGetMs() > 0;
    return ok;
}

s32 OnGenerate(void* data, void*)
{
    k4xSoundChannelGenerateData* g = static_cast<k4xSoundChannelGenerateData*>(data);
    if (g_generate.thread == 0) {
        g_generate.thread = GetCurrentThreadId();
        g_generate.reads = ReadDeep(16, NULL);
    }
    // Silence for a while, then the end of the sample.
    if (!g->mix)
        memset(g->target, 0, (size_t)g->framesWanted * 2 * (g->stereo ? 2 : 1));
    g->endOfSample = 1;
    return g->framesWanted;
}

const char* ThreadName(DWORD thread)
{
    return thread == 0 ? "none" : thread == g_main ? "device" : "other";
}

void Threads()
{
    // 5500 samples at 11000 Hz: half a second.
    for (int volume : {256, 0}) {
        k4xSoundSetInt(K4X_SOUND_VOLUME, volume);
        memset(&g_stop, 0, sizeof g_stop);
        k4xSoundChannelRegister(0, K4X_SOUND_CHANNEL_STOP, OnStop, NULL);
        const u64 start = k4xTimerGetMs();
        k4xSoundChannelPlay(0, g_sample, 5500, 1, 0);
        YieldUntil([] { return g_stop.thread != 0; }, 3000);
        Line("stop volume=%d thread=%s ms=%d", volume, ThreadName(g_stop.thread), (int)(g_stop.at - start));
    }
    k4xSoundSetInt(K4X_SOUND_VOLUME, 256);
    k4xSoundChannelRegister(2, K4X_SOUND_CHANNEL_GENERATE, OnGenerate, NULL);
    k4xSoundChannelPlay(2, g_sample, 1000, 1, 0);
    YieldUntil([] { return g_generate.thread != 0; }, 3000);
    Line("generate thread=%s reads=%d", ThreadName(g_generate.thread), (int)g_generate.reads);
}

volatile LONG g_offThreadDone;

s32 OnGenerateOffThread(void* data, void*)
{
    k4xSoundChannelGenerateData* g = static_cast<k4xSoundChannelGenerateData*>(data);
    if (g_offThreadDone == 0) {
        k4xDeviceGetInt(K4X_DEVICE_STATE);
        InterlockedExchange(&g_offThreadDone, 1);
    }
    g->endOfSample = 1;
    return 0;
}

void OffThread()
{
    k4xSoundChannelRegister(2, K4X_SOUND_CHANNEL_GENERATE, OnGenerateOffThread, NULL);
    k4xSoundChannelPlay(2, g_sample, 1000, 1, 0);
    YieldUntil([] { return g_offThreadDone != 0; }, 3000);
    Line("offthread ran=%d", (int)g_offThreadDone);
}

// The two voices of the mix test (the test mixes the same).
std::vector<int16_t> g_voice0 = soundref::Noise(22050, 11, 20000);
std::vector<int16_t> g_voice1 = soundref::Noise(5512, 12, 20000);

void Mix()
{
    k4xSoundSetInt(K4X_SOUND_VOLUME, 0);
    k4xSoundChannelSetInt(0, K4X_CHANNEL_RATE, 44100);
    k4xSoundChannelSetInt(1, K4X_CHANNEL_RATE, 11025);
    k4xSoundChannelSetInt(1, K4X_CHANNEL_VOLUME, 128);
    k4xSoundChannelPlay(0, g_voice0.data(), (u32)g_voice0.size(), 1, 0);
    k4xSoundChannelPlay(1, g_voice1.data(), (u32)g_voice1.size(), 1, 0);
    // No yield in between: the paused step would play the start unheard.
    k4xSoundSetInt(K4X_SOUND_VOLUME, 256);
    Line("mix stereo=%d rate=%d", (int)k4xSoundGetInt(K4X_SOUND_STEREO_ENABLED),
         (int)k4xSoundGetInt(K4X_SOUND_OUTPUT_FREQ));
    YieldFor(1500);
}

void Loop()
{
    static std::vector<int16_t> tone = soundref::Square(4410, 12000, 50);
    k4xSoundChannelSetInt(0, K4X_CHANNEL_RATE, 44100);
    k4xSoundChannelPlay(0, tone.data(), (u32)tone.size(), 0, 0);
    YieldFor(500);
    Line("loop playing=%d", (int)k4xSoundChannelGetInt(0, K4X_CHANNEL_STATUS));
    // A quiet run of this application follows.
    k4xDeviceExecPushNext(NULL, "[test]\nafter=1\n", NULL);
}

// What the recording callback was handed.
const int MAX_SAMPLES = 44100 * 4;
const int MAX_BLOCKS = 2048;
s16 g_rec[MAX_SAMPLES];
int g_recCount;
u32 g_sizes[MAX_BLOCKS];
int g_blocks;
DWORD g_recThread;

void OnBlock(const k4xSoundRecordBlock* b, void*)
{
    g_recThread = GetCurrentThreadId();
    int n = __atomic_load_n(&g_recCount, __ATOMIC_RELAXED);
    for (u32 i = 0; i < b->count && n < MAX_SAMPLES; ++i)
        g_rec[n++] = b->samples[i];
    __atomic_store_n(&g_recCount, n, __ATOMIC_RELEASE);
    int k = g_blocks;
    if (k < MAX_BLOCKS)
        g_sizes[k] = b->count;
    __atomic_store_n(&g_blocks, k + 1, __ATOMIC_RELEASE);
}

void Rec()
{
    k4xExtSoundRecordTable t;
    if (k4xExtGet(K4X_EXT_SOUND_RECORD, &t, sizeof t) != 0) {
        Line("rec noext");
        return;
    }
    t.setInt(K4X_SOUND_RECORD_VOLUME, Param("volume", 256));
    if (t.start(OnBlock, NULL) != 0) {
        Line("rec start failed err=%d", (int)t.getError());
        return;
    }
    YieldFor(Param("ms", 1500));
    s32 setWhile = t.setInt(K4X_SOUND_RECORD_FREQUENCY, 8000);
    s32 code = t.getError();
    t.stop();
    const int blocks = __atomic_load_n(&g_blocks, __ATOMIC_ACQUIRE);
    const int count = __atomic_load_n(&g_recCount, __ATOMIC_ACQUIRE);
    char sizes[256] = "";
    for (int i = 0; i < blocks && i < 8; ++i)
        snprintf(sizes + strlen(sizes), sizeof sizes - strlen(sizes), " %u", (unsigned)g_sizes[i]);
    u32 largest = 0;
    for (int i = 0; i < blocks && i < MAX_BLOCKS; ++i)
        largest = g_sizes[i] > largest ? g_sizes[i] : largest;
    Line("rec thread=%s blocks=%d largest=%u first%s", ThreadName(g_recThread), blocks, (unsigned)largest,
         sizes);
    Line("rec setwhile r=%d err=%d freq=%d", (int)setWhile, (int)code,
         (int)t.getInt(K4X_SOUND_RECORD_FREQUENCY));
    k4xFile* f = k4xFileOpen("ram://rec.raw", "wb");
    if (f != NULL) {
        k4xFileWrite(g_rec, 2, (u32)count, f);
        k4xFileClose(f);
    }

    // The frequency set after the stop is the next recording's.
    Line("rec set8000 r=%d", (int)t.setInt(K4X_SOUND_RECORD_FREQUENCY, 8000));
    __atomic_store_n(&g_recCount, 0, __ATOMIC_RELEASE);
    const s32 again = t.start(OnBlock, NULL);
    const u64 from = k4xTimerGetMs();
    YieldFor(1000);
    const int n = __atomic_load_n(&g_recCount, __ATOMIC_ACQUIRE);
    const u64 ms = k4xTimerGetMs() - from;
    t.stop();
    Line("rec again r=%d freq=%d persecond=%d", (int)again, (int)t.getInt(K4X_SOUND_RECORD_FREQUENCY),
         (int)((u64)n * 1000 / (ms ? ms : 1)));
}

}  // namespace

void k4xAppMain(void)
{
    g_main = GetCurrentThreadId();
    for (int i = 0; i < 11000; ++i)
        g_sample[i] = (s16)((i % 100) * 200 - 10000);
    if (Param("after", 0) != 0) {
        YieldFor(1000);
        Line("done after");
        return;
    }
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {{"api", Api},
                          {"threads", Threads},
                          {"offthread", OffThread},
                          {"mix", Mix},
                          {"loop", Loop},
                          {"rec", Rec},
                          {"noext", [] {
                               k4xExtSoundRecordTable t;
                               Line("noext r=%d", (int)k4xExtGet(K4X_EXT_SOUND_RECORD, &t, sizeof t));
                           }}};
    for (const Case& c : cases)
        if (strcmp(which, c.name) == 0) {
            c.run();
            Line("done %s", which);
            return;
        }
    Line("no case '%s'", which);
}
