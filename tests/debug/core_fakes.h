// Stand-ins for the lifecycle, errors, trace, memory, callbacks, stack
// switching and file services while their code is not in the tree.
#ifndef CORE_FAKES_H
#define CORE_FAKES_H

#include <map>
#include <string>
#include <vector>

#include "k4x/k4x_types.h"

namespace fakes {

struct ErrorCall {
    u32 id;
    s32 code;
    s32 priority;
    std::string detail;
};
extern std::vector<ErrorCall> errors;
extern std::vector<std::string> traces;     // "CHANNEL: text"
extern std::vector<std::string> errorBoxes;
extern std::map<std::string, int> config;   // [k4x] ints
extern std::map<std::string, std::string> drives;
extern std::vector<s32> enqueued;           // device ids
extern int internalDepth;
extern void* (*extLookup)(u32);

void ResetCore();
// The thunk the fake stack switch makes for a function: its address + 1.
void* ThunkOf(void* function);

}  // namespace fakes

#endif
