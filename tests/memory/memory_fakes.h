// Stand-ins for the services the memory modules call whose code is not in
// the tree yet; they record what the memory service asks of them.
#ifndef MEMORY_FAKES_H
#define MEMORY_FAKES_H

#include <map>
#include <string>
#include <vector>

namespace fakes {

struct Line {
    std::string channel;
    std::string text;
};

struct Error {
    int code = 0;
    int priority = -1;
    std::string detail;
};

extern std::vector<Line> traces;                   // every line, channels on or off
extern std::vector<std::string> boxes;             // error boxes shown
extern std::vector<Line> asserts;                  // channel, expression + message
extern std::map<unsigned, Error> errors;           // last error per device
extern std::map<std::string, std::string> config;  // "GROUP:name" (group upper-cased)
extern std::map<std::string, int> emulatorConfig;
extern std::map<std::string, void (*)(const char*)> emulatorHandlers;
extern std::map<std::string, long long> metrics;
extern std::map<std::string, std::string> metricStrings;
extern bool metricsEnabled;
extern unsigned initialised;  // service bits that are up
extern int freeRam;
extern bool traceAll;
extern int gameStackCalls;  // calls run "on the application's stack"
extern int thunksMade;      // every channel on (else each its default)

void Reset();
// Traces whose text starts with prefix.
int CountTraces(const std::string& prefix);
bool HasBox(const std::string& text);

}  // namespace fakes

#endif
