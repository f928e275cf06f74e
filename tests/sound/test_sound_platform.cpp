// The mixer and the output layer on real DirectSound (Wine's, into the
// headless PulseAudio pipe sink, which the test records): the output is
// bit for bit the reference mix at 44100 Hz stereo, the latency stays
// queued ahead, the position keeps rising, a restart starts from silence,
// the callbacks' threads, and the no-device case.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "k4x_sound_capture.h"
#include "k4x_systest.h"
#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "k4xsound_output.h"
#include "k4xsound_platform.h"
#include "k4xstackswitch.h"
#include "k4xsurface.h"
#include "k4xtimer.h"
#include "qztrace.h"
#include "sound_reference.h"

namespace {

using soundref::Square;
using soundref::Voice;

std::mutex g_lock;
std::vector<std::string> g_lines;

void Sink(const char* line)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back(line);
}

int Box(int, const char* text)
{
    Sink(text);
    return QZ_ASSERT_CONTINUE;
}

bool Traced(const std::string& text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const std::string& l : g_lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

bool NoDeviceRun()
{
    return getenv("K4X_SOUND_NO_DEVICE") != nullptr;
}

k4xSoundOutputStatus Status()
{
    k4xSoundOutputStatus s;
    SND1_GetStatus(&s);
    return s;
}

class SoundPlatform : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        k4xMemoryBootstrap();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "k4xSoundTestWindow";
        RegisterClassA(&wc);
        s_window = CreateWindowA(wc.lpszClassName, "sound test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        s_profiles = new k4xtest::TempDir();
        ASSERT_TRUE(k4xtest::CopyFileTo(k4xtest::KitDir() + "\\emulator\\profiles\\configdb.vfg",
                                        *s_profiles / "configdb.vfg"));
        ASSERT_TRUE(k4xtest::WriteFile(*s_profiles / "preferencesdb.vfg",
                                       "WindowTitle = Type=string, Default=\"Sim\"\n"));
    }
    static void TearDownTestSuite()
    {
        delete s_profiles;
        DestroyWindow(s_window);
    }

    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> hold(g_lock);
            g_lines.clear();
        }
        QzTraceStateInit();
        QzTraceSetLineSink(Sink);
        QzTraceSetBoxes(Box, Box);
        k4xEmulatorConfigTerminate();
        ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(s_profiles->Path().c_str()));
        k4xEmulatorConfigDisableSave(true);
        k4xDeviceFindService(K4X_DEVICE_INIT_TIMER)->init = k4xTimerInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_TIMER)->terminate = k4xTimerTerminate;
        k4xDeviceFindService(K4X_DEVICE_INIT_CONFIG)->init = k4xConfigInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_CONFIG)->terminate = k4xConfigTerminate;
        k4xDeviceFindService(K4X_DEVICE_INIT_SOUND)->init = k4xSoundInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_SOUND)->terminate = k4xSoundTerminate;
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_ERROR | K4X_DEVICE_INIT_TIMER | K4X_DEVICE_INIT_CONFIG));
        memset(&g_k4xSurfaceGlobals, 0, sizeof g_k4xSurfaceGlobals);
        g_k4xSurfaceGlobals.mainWindow = s_window;
        g_k4xDeviceGlobals.appRunning = 1;
    }

    void TearDown() override
    {
        g_k4xDeviceGlobals.appRunning = 0;
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        k4xEmulatorConfigTerminate();
        QzTraceSetBoxes(nullptr, nullptr);
        QzTraceSetLineSink(nullptr);
        QzTraceStateTerminate();
    }

    // The sound service up with these device settings; master volume 256.
    CAudioMixer* Start(const char* rate, const char* latency = "100", const char* stereo = "true")
    {
        k4xEmulatorConfigSet("SoundSampleRate", rate, true);
        k4xEmulatorConfigSet("SoundLatency", latency, true);
        k4xEmulatorConfigSet("SoundStereo", stereo, true);
        EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_SOUND));
        CAudioMixer* m = g_k4xSoundGlobals.mixer;
        if (m)
            m->SetMasterVolume(256);
        return m;
    }

    // v's samples must outlive the play.
    void Play(CAudioMixer* m, const Voice& v)
    {
        if (v.volume != 256)
            m->SetVolume(v.volume, v.channel);
        m->SetRate(v.rate, v.channel);
        ASSERT_EQ(v.channel,
                  m->PlaySample(v.data.data(), v.data.data() + v.data.size(), v.repeat, v.channel, 0));
    }

    static HWND s_window;
    static k4xtest::TempDir* s_profiles;
};

HWND SoundPlatform::s_window;
k4xtest::TempDir* SoundPlatform::s_profiles;

long FirstSound(const std::vector<s16>& stereo)
{
    return k4xtest::FirstSoundFrame(stereo);
}


TEST_F(SoundPlatform, PausedPlaysResumedAreHeardBitForBit)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    k4xtest::SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    const struct {
        const char* name;
        std::vector<Voice> voices;
    } cases[] = {
        {"44100 Hz and 11025 Hz at volume 128",
         {Voice(0, soundref::Noise(22050, 11, 20000), 44100, 256),
          Voice(1, soundref::Noise(5512, 12, 20000), 11025, 128)}},
        {"loud channels clip",
         {Voice(0, Square(20000, 30000, 50), 44100, 256), Voice(1, Square(20000, 28000, 50), 44100, 256),
          Voice(2, Square(5000, 25000, 50), 11025, 256)}},
    };
    for (const auto& c : cases) {
        k4xtest::RetriedOnceOnUnderrun(capture, [&] {
            SCOPED_TRACE(c.name);
            // A latency with room for a busy machine: nothing may be lost.
            CAudioMixer* m = Start("44100", "300");
            ASSERT_NE(nullptr, m);
            ASSERT_TRUE(Status().open);
            ASSERT_TRUE(m->Stereo());
            ASSERT_EQ(44100, m->OutputRate());
            std::vector<s16> want = soundref::Mix(c.voices, 44100, 30000, true, 256);
            long last = (long)want.size() / 2;
            while (last > 0 && want[2 * last - 2] == 0)
                --last;
            long w0 = FirstSound(want);
            SND1_PauseOutput();
            for (const Voice& v : c.voices)
                Play(m, v);
            ASSERT_TRUE(capture.Start());
            SND1_ResumeOutput();
            // Until the sink has played the mix and a second after it, in the
            // stream's own time (it may insert silence meanwhile).
            capture.WaitFor(
                [&](const std::vector<s16>& so) {
                    const long g = FirstSound(so);
                    return g >= 0 && (long)so.size() / 2 >= g + (last - w0) + 44100;
                },
                30000);
            std::vector<s16> got = capture.Stop();
            k4xDeviceTerminate(K4X_DEVICE_INIT_SOUND);

            long g0 = FirstSound(got);
            ASSERT_GE(g0, 0) << "nothing was heard in " << got.size() / 2 << " frames";
            ASSERT_LE((size_t)(g0 + last - w0) * 2, got.size()) << "the capture ends too early";
            long inserted = 0;
            long same = k4xtest::MatchedFrames(got, g0, want, w0, last, &inserted);
            EXPECT_EQ(last - w0, same) << "first difference at frame " << same;
            // The sink may insert silence when the machine is busy; nothing of
            // the mix may be lost or changed.
            EXPECT_LT(inserted, 22050) << "silence inserted: " << inserted << " frames";
            g0 += inserted;
            // Silence after the mix, and both sides the same throughout.
            EXPECT_EQ(-1, k4xtest::FirstSoundFrame(got, g0 + last - w0));
            for (size_t i = 0; i + 1 < got.size(); i += 2)
                ASSERT_EQ(got[i], got[i + 1]) << "frame " << i / 2;
            if (std::string(c.name) == "loud channels clip") {
                EXPECT_NE(got.end(), std::find(got.begin(), got.end(), 32767));
                EXPECT_NE(got.end(), std::find(got.begin(), got.end(), -32768));
            }
        });
    }
}

TEST_F(SoundPlatform, KeepsTheLatencyQueuedAheadOfTheWriteCursor)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    // 22050 Hz, 100 ms: 2205 frames ahead, less what played since the last
    // fill (the thread tops up every 10 ms).
    CAudioMixer* m = Start("22050", "100", "false");
    ASSERT_NE(nullptr, m);
    ASSERT_TRUE(Status().open);
    ASSERT_EQ(2205, Status().latency);
    Sleep(100);
    std::vector<s32> leads;
    for (int i = 0; i < 100; ++i) {
        Sleep(7);
        u32 cursor;
        ASSERT_TRUE(k4xSoundGetWriteCursor_platform(&cursor));
        u32 written = Status().framesWritten;
        leads.push_back((s32)(u16)(written - cursor / 2));
    }
    std::sort(leads.begin(), leads.end());
    EXPECT_LE(leads.back(), 2205);                          // never more
    EXPECT_GE(leads[leads.size() / 2], 2205 - 22050 / 50);  // mostly within 20 ms of it
}

TEST_F(SoundPlatform, PositionKeepsRisingPastTheEndOfTheBuffer)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    CAudioMixer* m = Start("44100");
    ASSERT_NE(nullptr, m);
    u32 last = 0;
    for (int i = 0; i < 45; ++i) {
        Sleep(50);
        u32 p = Status().position;
        ASSERT_GE(p, last) << i;
        last = p;
    }
    // 2.25 s at 44100 Hz is more than the 65536 frames of the buffer.
    EXPECT_GT(last, 65536u);
    EXPECT_GE(Status().wrapCount, 1);
}

TEST_F(SoundPlatform, ResumeRestartsFromSilence)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    k4xtest::SoundCapture capture;
    ASSERT_TRUE(capture.Available()) << "run in scripts/headless";
    // A second queued ahead: without the restart's silence that much of
    // the loud loop would still be heard after it.
    CAudioMixer* m = Start("44100", "1000");
    ASSERT_NE(nullptr, m);
    const Voice loop(0, Square(4410, 20000, 50), 44100, 256, 0);
    Play(m, loop);
    Sleep(1200);
    ASSERT_TRUE(capture.Start());
    const DWORD t0 = GetTickCount();
    Sleep(300);
    m->Push0(AUDIO_CMD_STOP, 0);
    const DWORD heard = GetTickCount() - t0;
    SND1_ResumeOutput();
    EXPECT_LT(Status().framesWritten, 44100u + 2000u);
    // 1.5 s past the stop in the stream's own time.
    const size_t frames = (heard + 1500) * 441 / 10;
    capture.WaitFor([&](const std::vector<s16>& so) { return so.size() / 2 >= frames; }, 30000);
    std::vector<s16> got = capture.Stop();
    ASSERT_GT(got.size(), 44100u * 2);
    long lastLoud = -1;
    for (size_t f = 0; 2 * f < got.size(); ++f)
        if (got[2 * f] != 0)
            lastLoud = (long)f;
    ASSERT_GT(lastLoud, 0) << "the loop was never heard";
    const double loudMs = lastLoud * 1000.0 / 44100;
    EXPECT_LT(loudMs, heard + 400.0) << "heard for " << loudMs << " ms after " << heard << " ms";
}

// What the generate callback saw: its thread and that thread's priority,
// and whether an API call from it would be switched.
std::atomic<DWORD> g_cbThread{0};
std::atomic<int> g_cbPriority{0};
std::atomic<int> g_cbMode{-1};
std::atomic<int> g_cbCalls{0};

s32 Generate(void* data, void*)
{
    auto* d = static_cast<k4xSoundChannelGenerateData*>(data);
    g_cbThread = GetCurrentThreadId();
    g_cbPriority = GetThreadPriority(GetCurrentThread());
    g_cbMode = k4xStackSwitchGetMode();
    g_cbCalls++;
    memset(d->target, 0, (size_t)d->framesWanted * (d->stereo ? 4 : 2));
    return d->framesWanted;
}

TEST_F(SoundPlatform, CallbacksRunOnTheOutputThreadAndInThePausedPumpOnTheCaller)
{
    if (NoDeviceRun())
        GTEST_SKIP() << "the no-device run";
    CAudioMixer* m = Start("44100");
    ASSERT_NE(nullptr, m);
    static const s16 dummy[16] = {};
    ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_GENERATE, 3, (CAudioMixerWord)Generate, 0));
    ASSERT_EQ(3, m->PlaySample(dummy, dummy + 16, 0, 3, 0));
    // A loaded machine may start the output thread's refills late.
    ASSERT_TRUE(
        k4xtest::WaitUntil([] { return g_cbCalls.load() > 0; }, "a callback on the output thread", 5000));
    EXPECT_NE(GetCurrentThreadId(), g_cbThread.load());
    EXPECT_EQ(THREAD_PRIORITY_TIME_CRITICAL, g_cbPriority.load());
    EXPECT_EQ(2, g_cbMode.load());

    m->SetMasterVolume(0);
    ASSERT_TRUE(Status().stopped);
    g_cbCalls = 0;
    ASSERT_TRUE(k4xtest::WaitUntil(
        [] {
            k4xSoundUpdate(k4xTimerGetMsInternal());
            return g_cbCalls.load() > 0;
        },
        "a callback in the paused pump", 5000));
    EXPECT_EQ(GetCurrentThreadId(), g_cbThread.load());
}

// Run with PULSE_SERVER pointing at no server (its own ctest entry).
std::atomic<int> g_stops{0};
s32 Stopped(void*, void*)
{
    g_stops++;
    return 0;
}

TEST_F(SoundPlatform, WithoutADeviceThePausedPumpRunsTheMixer)
{
    if (!NoDeviceRun())
        GTEST_SKIP() << "only in the no-device run";
    CAudioMixer* m = Start("44100");
    ASSERT_NE(nullptr, m);
    EXPECT_FALSE(Status().open);
    EXPECT_TRUE(Status().stopped);
    EXPECT_FALSE(m->Stereo());
    EXPECT_EQ(22050, m->OutputRate());
    EXPECT_TRUE(Traced("stereo sound requested but not available"));
    // 0.3 s at 22050 Hz; the first step makes up 100 ms at once.
    const Voice voice(0, soundref::Noise(6615, 5), 22050, 256);
    ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_STOP, 0, (CAudioMixerWord)Stopped, 0));
    Play(m, voice);
    const DWORD t0 = GetTickCount();
    while (g_stops.load() == 0 && GetTickCount() - t0 < 3000) {
        Sleep(10);
        k4xSoundUpdate(k4xTimerGetMsInternal());
    }
    const DWORD took = GetTickCount() - t0;
    EXPECT_EQ(1, g_stops.load());
    EXPECT_GE(took, 150u);
    EXPECT_LE(took, 1000u);
}

}  // namespace
