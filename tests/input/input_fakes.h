// The input tests' surroundings: the real trace core, errors and lifecycle
// with a line sink and scripted boxes; stand-ins for the settings stores,
// the callbacks queue, the device, timer and backlight calls and the
// surface record, recording what the keyboard and pointer asked of them.
#ifndef INPUT_FAKES_H
#define INPUT_FAKES_H

#include <map>
#include <string>
#include <vector>

#include <k4x/k4x_types.h>

struct InputEvent {
    s32 device;
    s32 notification;
    std::vector<u8> data;
    bool queued;  // false: dispatched at once
};

struct InputWorld {
    std::map<std::string, std::string> k4x;     // [k4x] configuration
    std::map<std::string, std::string> config;  // device settings
    std::map<std::string, std::string> prefs;
    std::map<std::string, void (*)(const char*)> configHandlers, prefHandlers;
    std::vector<std::string> traces, asserts;
    std::vector<InputEvent> events;
    std::vector<int> volumeKeys;  // 1 up, 0 down
    s32 displayRotation = 0;
    s32 lskIsBack = 0;
    int backlightRestarts = 0, pumps = 0;
    std::vector<std::pair<s32, s32>> registrations;  // device, notification

    bool Traced(const std::string& text) const;
    bool Asserted(const std::string& text) const;
    std::vector<InputEvent> Events(s32 device, s32 notification) const;
};

InputWorld& world();

// Fresh settings, trace core with sinks, errors enabled, the services
// wired into the lifecycle table; the surface record at width x height.
void WorldReset(u32 width = 240, u32 height = 320);
void WorldEnd();

void SetConfig(const char* name, const char* value);
void SetPref(const char* name, const char* value);

// The key events (key, pressed) of the keyboard, in order; cleared after.
std::vector<std::pair<u32, u32>> TakeKeys();

#endif
