// The real trace core, errors and lifecycle run under these tests; what
// is recorded here are their outputs (lines, boxes) and the stand-ins for
// services whose code is not in the tree yet.
#ifndef DEBUG_FAKES_H
#define DEBUG_FAKES_H

#include <map>
#include <string>
#include <vector>

#include "k4x/k4x_types.h"

namespace fakes {

// An assert report as the core built it, split into its lines' values.
struct AssertReport {
    std::string channel;
    std::string expression;
    std::string message;
    std::string report;
};
extern std::vector<AssertReport> asserts;
extern int assertAnswer;  // what the assert box answers
// Lines handed to the recording sink, without their time stamp.
extern std::vector<std::string> traces;
extern std::vector<std::string> errorBoxes;

// Stand-ins.
extern std::map<std::string, int> prefs;  // integer preferences
extern std::map<std::string, void (*)(const char*)> prefHandlers;
extern std::map<std::string, int> config;           // [k4x] integers
extern std::map<std::string, std::string> strings;  // [k4x] texts
extern std::map<s32, s32> deviceInts;               // device properties (absent: -1)
extern std::map<s32, std::string> deviceStrings;
extern std::map<std::string, std::string> drives;
extern std::vector<s32> enqueued;  // device ids of queued events
extern std::vector<std::string> debuggerOutput;
extern bool debugCallbackRegistered;
extern int debugCallbackAnswer;
extern std::vector<std::string> debugCallbackTexts;
extern int dialogsShown;
extern int dialogAnswer;

// Fresh state: the core's trace and assert state emptied, its sink and
// boxes pointed at the recorders, the device globals zeroed, errors on.
void Reset();
// Points the core's sink and boxes at the recorders again (after the
// debug service installed its own).
void InstallRecorders();
// The thunk the stand-in stack switch makes for a function.
void* ThunkOf(void* function);
// The recording sink (the debug service installs its own over it).
void RecordLine(const char* line);

}  // namespace fakes

#endif
