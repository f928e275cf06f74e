// The configuration tests' world: the real trace core, errors and
// lifecycle with their boxes and sink captured, and stand-ins for the
// services this build does not have yet (files, device properties, the
// surface's quantiser) or whose failures a test must cause (loader heap).
#ifndef CONFIG_FAKES_H
#define CONFIG_FAKES_H

#include <map>
#include <string>
#include <vector>

#include "k4xconfig_deps.h"

struct FakeAssert {
    std::string channel;
    unsigned id;
    std::string expression;  // reports without an id only
    std::string message;     // without the "Message: " head and its newline
};

struct FakeError {
    s32 code;
    s32 priority;
    std::string detail;  // the text after " - "
};

struct FakeWorld {
    std::vector<FakeAssert> asserts;
    std::vector<std::string> traces;
    std::vector<std::string> errorBoxes;       // QzErrorShow texts
    std::map<std::string, std::string> files;  // path -> contents for k4xFileOpen
    s32 osVersion = (6 << 16) | 0;
    std::string idString = "SIM-0001";
    bool mallocFails = false;
    std::string romFolder, ramFolder, kitDir;  // host folders
    int restartAnswer = -1;                    // natively: what the box answers
};

FakeWorld& fake();
// Starts a fresh world: trace and assert state, errors enabled and
// recorded, the CONFIG service bit set.
void fakeReset();
bool fakeHasAssert(unsigned id);
const FakeAssert* fakeLastAssert(unsigned id);
// The CONFIG device's error record since the last call (code 0: none).
FakeError fakeTakeError();
void fakeSetConfigUp(bool up);

#endif
