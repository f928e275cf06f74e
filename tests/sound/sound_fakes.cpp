/*
 * Stands in for what the sound code needs from its surroundings, with one global world behind
 * every fake. WorldReset fills that world, hooks up traces, errors and the sound service, and
 * StartMixer then brings the service up. From there the sound code's platform calls change the
 * fake output device or read the results the test has set in it. Time, write cursor and settings
 * move only as the test or these calls move them, so a run does not depend on real audio hardware.
 */
#include "sound_fakes.h"

#include "../support/fake_settings.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <thread>

#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmetrics.h"
#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "k4xsound_platform.h"
#include "qztrace.h"

namespace {

SoundWorld g_world;
// Guards only the three mark fields of the world, which capture threads also write; the other
// fields are used without it.
std::mutex g_markLock;
// True between WorldReset and WorldEnd. It makes a second WorldEnd, or the one inside the first
// WorldReset, do nothing.
bool g_recording;

void Sink(const char* line)
{
    g_world.traces.push_back(line);
}

int AssertBox(int, const char* text)
{
    g_world.asserts.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

// [trace] settings: the verbose sound channel is on.
int TraceSettings(const char* group, const char* name, int* out)
{
    // Any other setting returns 1 and leaves out untouched; 0 means a value was stored.
    if (strcmp(group, "trace") != 0 || strcmp(name, "SOUND_VERBOSE") != 0)
        return 1;
    *out = 1;
    return 0;
}

}  // namespace

SoundWorld& world()
{
    return g_world;
}

bool SoundWorld::Traced(const std::string& text) const
{
    return FakeLinesHave(traces, text);
}

// Counts reports, not occurrences: a report holding the text twice counts once.
int SoundWorld::AssertCount(const std::string& text) const
{
    int n = 0;
    for (const std::string& a : asserts)
        if (a.find(text) != std::string::npos)
            ++n;
    return n;
}

void WorldReset(s32 rate, bool stereo)
{
    // The old world must be shut down before it is overwritten, since stopping the mixer still
    // uses its device and settings.
    WorldEnd();
    g_world = SoundWorld();
    g_world.config = {{"SoundEnabled", "1"},
                      {"SoundStereo", stereo ? "1" : "0"},
                      {"SoundSampleRate", std::to_string(rate)},
                      {"SoundLatency", "100"},
                      {"SoundVolumeDefault", "256"}};
    QzTraceStateInit();
    QzTraceSetConfigReader(TraceSettings);
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, AssertBox);
    k4xErrorInit();
    k4xErrorEnable();
    k4xDeviceFindService(K4X_DEVICE_INIT_SOUND)->init = k4xSoundInit;
    k4xDeviceFindService(K4X_DEVICE_INIT_SOUND)->terminate = k4xSoundTerminate;
    g_k4xDeviceGlobals.appRunning = 1;
    g_recording = true;
}

void WorldEnd()
{
    if (!g_recording)
        return;
    // Comes first, while the sink and error record are still up, so that traces of the shutdown
    // are recorded too. They stay readable until the next reset.
    StopMixer();
    g_k4xDeviceGlobals.appRunning = 0;
    k4xErrorDisable();
    QzTraceSetLineSink(nullptr);
    QzTraceSetConfigReader(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceStateTerminate();
    g_recording = false;
}

CAudioMixer* StartMixer()
{
    k4xDeviceInit(K4X_DEVICE_INIT_SOUND);
    g_k4xSoundGlobals.mixer->SetMasterVolume(256);
    return g_k4xSoundGlobals.mixer;
}

void ChangeSetting(const std::string& name, const std::string& value)
{
    // Stored before the handler runs, so a handler that reads the setting back gets the new value.
    g_world.config[name] = value;
    auto h = g_world.handlers.find(name);
    if (h != g_world.handlers.end() && h->second != nullptr)
        h->second(name.c_str());
}

void StopMixer()
{
    k4xDeviceTerminate(K4X_DEVICE_INIT_SOUND);
}

extern "C" {

int k4xEmulatorConfigGetInt(const char* name)
{
    return FakeSettingInt(FakeSettingFind(g_world.config, name));
}

void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_world.handlers[name] = handler;
}

bool k4xMetricsIsEnabled(void)
{
    return g_world.metricsOn;
}
void k4xMetricsSetInt(const char* name, s64 value)
{
    g_world.metrics[name] = std::to_string(value);
}
void k4xMetricsSetString(const char* name, const char* value)
{
    g_world.metrics[name] = value;
}

k4xResult k4xConfigGetK4XInt(const char* name, int* out)
{
    const char* v = FakeSettingFind(g_world.k4x, name);
    // A missing name returns 1 and leaves out as the caller set it.
    if (v == NULL)
        return 1;
    *out = FakeSettingInt(v);
    return 0;
}

u64 k4xTimerGetMsInternal(void)
{
    return g_world.now;
}

void k4xStackSwitchMarkThreadStack(void* stackPosition)
{
    // Also from the capture threads of the recording tests.
    std::lock_guard<std::mutex> hold(g_markLock);
    g_world.marks++;
    g_world.lastMark = stackPosition;
    g_world.markThread = std::this_thread::get_id();
}

void k4xDevicePumpMessages(unsigned)
{
    // Counted before onPump runs, so the hook sees its own pump included.
    ++g_world.pumps;
    if (g_world.onPump)
        g_world.onPump();
}

// ---- the output device

bool k4xSoundCreateDevice_platform(void)
{
    FakeOutputDevice& d = g_world.out;
    if (!d.deviceOk)
        return false;
    d.deviceExists = true;
    d.devicesCreated++;
    return true;
}

bool k4xSoundCreateBuffer_platform(s32 channels, s32 rate, u32 bytes)
{
    FakeOutputDevice& d = g_world.out;
    // A failed buffer also drops the device, so the device must be created again before another
    // try.
    if (!d.bufferOk || !d.deviceExists) {
        d.deviceExists = false;
        return false;
    }
    d.channels = channels;
    d.rate = rate;
    d.buffer.assign(bytes, 0xAA);  // not silence: a clear must show
    d.writeCursor = 0;
    return true;
}

void k4xSoundRelease_platform(void)
{
    FakeOutputDevice& d = g_world.out;
    d.buffer.clear();
    d.playing = false;
    d.deviceExists = false;
}

bool k4xSoundHasBuffer_platform(void)
{
    return !g_world.out.buffer.empty();
}

s32 k4xSoundPlay_platform(void)
{
    FakeOutputDevice& d = g_world.out;
    d.plays++;
    // Frames to bytes at two bytes a sample: a lead of 100 frames in stereo gives 400. The cursor
    // is set even when playResult reports a failure.
    d.writeCursor = d.playLead * 2u * (u32)d.channels;
    if (d.playResult == 0)
        d.playing = true;
    return d.playResult;
}

void k4xSoundStop_platform(void)
{
    g_world.out.stops++;
    g_world.out.playing = false;
}

s32 k4xSoundLock_platform(u32 offset, u32 bytes, bool entire, void** first, u32* firstBytes, void** second,
                          u32* secondBytes)
{
    FakeOutputDevice& d = g_world.out;
    // Logged before any check, so refused locks show up too, with the offset and size as the
    // caller passed them.
    d.locks.push_back({offset, bytes, entire});
    *first = *second = nullptr;
    *firstBytes = *secondBytes = 0;
    const u32 size = (u32)d.buffer.size();
    if (d.lockResult != 0)
        return d.lockResult;
    if (entire) {
        offset = 0;
        bytes = size;
    }
    if (size == 0 || offset >= size || bytes > size)
        return -2;
    *first = d.buffer.data() + offset;
    *firstBytes = bytes <= size - offset ? bytes : size - offset;
    // The range wraps at the end of the buffer: with 1000 bytes, offset 900 and length 300, the
    // first part is 100 bytes and the second is 200 from the start.
    if (*firstBytes < bytes) {
        *second = d.buffer.data();
        *secondBytes = bytes - *firstBytes;
    }
    return 0;
}

// Nothing to copy back: the lock hands out pointers into the buffer itself.
void k4xSoundUnlock_platform(void*, u32, void*, u32)
{}

bool k4xSoundGetWriteCursor_platform(u32* bytes)
{
    if (g_world.out.buffer.empty())
        return false;
    *bytes = g_world.out.writeCursor;
    return true;
}

// The tests run the fill themselves: the thread is only recorded.
bool k4xSoundStartThread_platform(void (*body)(void))
{
    FakeOutputDevice& d = g_world.out;
    d.threadBody = body;
    d.threadRunning = true;
    d.threadStarts++;
    return true;
}

void k4xSoundJoinThread_platform(void)
{
    g_world.out.threadRunning = false;
    g_world.out.threadJoins++;
    g_world.out.joinedFrom = std::this_thread::get_id();
}

// Returns at once and does not advance the world's clock.
void k4xSoundSleep_platform(u32)
{}

}  // extern "C"
