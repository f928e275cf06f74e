// The sound tests' surroundings: the real trace core (lines and assert
// reports recorded, boxes answered "continue"), lifecycle and errors; a
// fake output device behind the sound platform seam (a buffer in memory
// whose write cursor the test moves); stand-ins for the settings, the
// clock, the message pump, the stack mark and the metrics store. The SOUND service is the
// real one.
#ifndef SOUND_FAKES_H
#define SOUND_FAKES_H

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <k4x/k4x_types.h>

class CAudioMixer;

struct FakeOutputDevice {
    bool deviceOk = true;  // k4xSoundCreateDevice_platform succeeds
    bool bufferOk = true;  // k4xSoundCreateBuffer_platform succeeds
    bool deviceExists = false;
    s32 channels = 0, rate = 0;
    std::vector<u8> buffer;  // empty while there is no buffer
    u32 writeCursor = 0;     // bytes
    u32 playLead = 0;        // frames of the write cursor's lead after a play
    bool playing = false;
    s32 playResult = 0;
    s32 lockResult = 0;
    int plays = 0, stops = 0, devicesCreated = 0;
    struct Lock {
        u32 offset, bytes;
        bool entire;
    };
    std::vector<Lock> locks;
    bool threadRunning = false;
    void (*threadBody)(void) = nullptr;
    int threadStarts = 0, threadJoins = 0;
    std::thread::id joinedFrom;  // the thread of the last join
};

struct SoundWorld {
    std::map<std::string, std::string> k4x;                 // [k4x] configuration
    std::map<std::string, std::string> config;              // device settings
    std::map<std::string, void (*)(const char*)> handlers;  // their change handlers
    bool metricsOn = false;
    std::map<std::string, std::string> metrics;  // published metrics, as text
    std::vector<std::string> traces, asserts;
    u64 now = 1000;  // k4xTimerGetMsInternal
    int pumps = 0;
    int marks = 0;  // k4xStackSwitchMarkThreadStack calls
    void* lastMark = nullptr;
    std::thread::id markThread;    // of the last mark
    std::function<void()> onPump;  // runs in k4xDevicePumpMessages
    FakeOutputDevice out;

    bool Traced(const std::string& text) const;
    int AssertCount(const std::string& text) const;
};

SoundWorld& world();

// Fresh world with these device settings (output rate 22050, mono unless
// stereo), trace core with sinks, errors enabled, the application
// running. No mixer yet.
void WorldReset(s32 rate = 22050, bool stereo = false);
// Shuts the mixer down (when there is one) and the world.
void WorldEnd();
// Changes a device setting and runs its change handler.
void ChangeSetting(const std::string& name, const std::string& value);
// The SOUND service up (master volume "SoundVolumeDefault", 256), then
// master 256.
CAudioMixer* StartMixer();
void StopMixer();

#endif
