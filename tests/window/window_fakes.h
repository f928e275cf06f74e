// The window tests' surroundings: the real trace core, errors, lifecycle,
// surface, copy-up and backlight; stand-ins for the settings stores, guarded
// memory, the callbacks queue, the window extension's mode and the services
// the window procedure calls that are not in the tree yet, recording what
// was asked of them.
#ifndef WINDOW_FAKES_H
#define WINDOW_FAKES_H

#include <map>
#include <string>
#include <vector>

#include <k4x/k4x_types.h>

struct FakeEvent {
    s32 device;
    s32 notification;
    std::vector<u8> data;
    bool queued;
};

struct WindowWorld {
    std::map<std::string, std::string> config;  // device settings
    std::map<std::string, std::string> prefs;
    std::map<std::string, std::string> commandLine;
    std::map<std::string, std::string> k4x;
    std::map<std::string, void (*)(const char*)> configHandlers, prefHandlers;
    std::vector<std::string> traces, asserts, boxes;
    std::vector<FakeEvent> events;
    std::vector<unsigned> uiMessages;  // what the menu hook saw
    int yieldUpdates = 0, queueRuns = 0, quitRequests = 0, socketUpdates = 0;
    int prefSaves = 0, configSaves = 0;
    s32 displayRotation = 0;
    // The window extension's mode.
    bool windowModeSet = false;
    s32 windowModeWidth = 0, windowModeHeight = 0;

    bool Traced(const std::string& text) const;
    bool Boxed(const std::string& text) const;
    // The events of one device and notification, in order.
    std::vector<FakeEvent> Events(s32 device, s32 notification) const;
};

WindowWorld& world();

// Fresh settings (the schema defaults the window reads), trace core with a
// line sink and scripted boxes, errors enabled.
void WorldReset();
void WorldEnd();

// A setting changed as the user or a dialog would: the handler runs when
// the value differs.
void SetConfig(const char* name, const char* value);
void SetPref(const char* name, const char* value);

#endif
