// Stand-ins for the services the configuration store calls that are not
// part of this build yet, recording what the store asked of them.
#ifndef CONFIG_FAKES_H
#define CONFIG_FAKES_H

#include <map>
#include <string>
#include <vector>

#include "k4xconfig_deps.h"

struct FakeAssert {
    std::string channel;
    unsigned id;
    std::string expression;
    std::string message;
};

struct FakeError {
    u32 device;
    s32 code;
    s32 priority;
    std::string detail;
};

struct FakeWorld {
    std::vector<FakeAssert> asserts;
    std::vector<FakeError> errors;
    std::vector<std::string> traces;
    std::map<std::string, std::string> metrics;   // value as text, "i:" for integers
    std::map<std::string, std::string> files;     // path -> contents for k4xFileOpen
    std::map<std::string, int> emulatorInts;      // k4xEmulatorConfigGetInt
    bool configUp = true;
    bool errorsEnabled = true;
    s32 osVersion = (6 << 16) | 0;
    std::string idString = "SIM-0001";
    int assertAnswer = 0;                         // what QzAssertFailure answers
    bool mallocFails = false;
};

FakeWorld& fake();
void fakeReset();
bool fakeHasAssert(unsigned id);
const FakeAssert* fakeLastAssert(unsigned id);

#endif
