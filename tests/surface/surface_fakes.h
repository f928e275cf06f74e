// Stand-ins for the services the surface code calls, recording what it
// asked for, until those services are merged in.
#ifndef SURFACE_FAKES_H
#define SURFACE_FAKES_H

#include <map>
#include <string>
#include <vector>

#include <k4x/k4x_types.h>

struct FakeError {
    s32 device = -1, code = 0, priority = -1;
    std::string detail;
};

struct FakeRegistration {
    s32 device, notification;
    void* func;
    void* userData;
};

struct FakeServices {
    std::vector<std::string> traces;    // "CHANNEL: text"
    std::vector<std::string> asserts;   // "expression|message"
    std::vector<FakeError> errors;
    std::string detail;
    int internalDepth = 0;
    u64 now = 0;
    std::map<std::string, int> k4xBools;
    std::map<std::string, int> config;  // device settings
    std::map<std::string, int> prefs;
    std::vector<FakeRegistration> callbacks;
    std::vector<void*> blocks;  // guarded allocations alive
    std::vector<std::pair<void*, s32>> protects;  // address, mode
    int globalsClaims = 0;
    int globalsReleases = 0;
    std::vector<std::string> boxes;
    std::map<std::string, std::string> configText;
    std::map<std::string, void (*)(const char*)> handlers;

    bool Traced(const std::string& text) const;
};

extern FakeServices g_fake;
void FakeReset();
void FakeFreeAll();

#endif
