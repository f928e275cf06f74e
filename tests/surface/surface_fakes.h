// The surface tests' surroundings: the real trace core, errors and
// lifecycle with a line sink and scripted boxes, and stand-ins for the
// services that are not in the tree yet (guarded memory, settings,
// callbacks, the clock, the debug properties), recording what the surface code asked for.
#ifndef SURFACE_FAKES_H
#define SURFACE_FAKES_H

#include <map>
#include <string>
#include <vector>

#include <k4x/k4x_types.h>

struct FakeRegistration {
    s32 device, notification;
    void* func;
    void* userData;
};

struct FakeServices {
    std::vector<std::string> traces;   // every trace line
    std::vector<std::string> asserts;  // every assert report
    std::vector<std::string> boxes;    // every error box
    u64 now = 0;
    std::map<std::string, int> k4xBools;
    std::map<std::string, int> config;  // device settings
    std::map<std::string, std::string> configText;
    std::map<std::string, void (*)(const char*)> handlers;
    std::map<std::string, int> prefs;
    std::map<s32, s32> debugInts;
    std::vector<std::string> prints;  // "x,y:text" of the debug printer
    std::vector<FakeRegistration> callbacks;
    std::vector<void*> blocks;  // guarded allocations alive
    bool failAllocations = false;
    std::vector<std::pair<void*, s32>> protects;  // address, mode

    bool Traced(const std::string& text) const;
};

extern FakeServices g_fake;

// Starts from nothing: state, trace core and error records; errors are
// recorded as while application code runs.
void FakeReset();
// Ends recording and frees what is left.
void FakeEnd();

// The surface device's last error: code (then cleared), its text and
// priority, and the detail of the last error site.
struct SurfaceError {
    s32 code;
    s32 priority;
    std::string text;
    std::string detail;
};
SurfaceError TakeSurfaceError();

#endif
