// Stand-ins for services whose code is not in the tree yet; they record
// what the modules under test ask of them.
#ifndef DEBUG_FAKES_H
#define DEBUG_FAKES_H

#include <map>
#include <string>
#include <vector>

namespace fakes {

struct AssertReport {
    std::string channel;
    std::string expression;
    std::string message;
};

// Every assert that reached QzAssertFailure, oldest first.
extern std::vector<AssertReport> asserts;
// What QzAssertFailure answers (0 continue).
extern int assertAnswer;
// Integer preferences by name.
extern std::map<std::string, int> prefs;
extern std::map<std::string, void (*)(const char*)> prefHandlers;

void Reset();

}  // namespace fakes

#endif
