// The world a generic service runs in natively: the lifecycle with the
// services under test started, errors enabled, every trace line and
// assert report kept, and stand-ins that record what is asked of them.
#ifndef NATIVE_SERVICES_H
#define NATIVE_SERVICES_H

#include <map>
#include <string>
#include <vector>

#include "k4x/k4x_types.h"

namespace nsvc {

// Starts ERROR and the given service bits (registering the services'
// init and terminate functions); traces every channel when traceAll.
void Start(unsigned services, bool traceAll = true);
// Stops everything that Start started.
void Stop();

// Every trace line since Start; lines containing text.
std::vector<std::string>& Lines();
bool HasLine(const std::string& text);
// Assert reports since Start (the report's text).
std::vector<std::string>& Asserts();
bool HasAssert(const std::string& text);

struct Error {
    s32 code;
    s32 priority;
    std::string text;    // "<name> in <function>[ - <detail>]"
    std::string detail;  // after " - ", or ""
};
// The device's last error (not cleared); ClearErrors empties every record.
Error LastError(u32 device);
void ClearErrors();

// The application's heap behind k4xMalloc/k4xRealloc/k4xFree: live blocks
// and the requests that fail (0: none; n: every request from the nth on).
struct AppHeap {
    int live = 0;
    long long liveBytes = 0;
    int calls = 0;
    int failFrom = 0;
    std::vector<s32> reallocSizes;  // sizes asked of k4xRealloc, in order
};
AppHeap& Heap();
// Frees every block still live, as the loader does with the heaps when an
// application has ended.
void DestroyAppHeap();
// Host allocations (k4xMallocOS family) from the nth on fail; 0 none.
void FailHostAllocationsFrom(int n);
int HostBlocksLive();

// Calls k4xStackSwitchCallOnGameStack ran (directly).
int& GameStackCalls();

// The random sources the CRYPTO service's platform half would give.
struct RandomSources {
    bool providerWorks = true;
    bool fallbackWorks = true;
    u32 providerValue = 0x11223344;
    u32 fallbackValue = 0x55667788;
    int providerCalls = 0;
    int fallbackCalls = 0;
};
RandomSources& Random();

// The device file system behind the file API: name -> bytes.
struct Files {
    std::map<std::string, std::string> data;
    bool openFails = false;
    bool writeShort = false;
    bool deleteFails = false;
    bool renameFails = false;
    int open = 0;  // handles not closed
};
Files& FileSystem();

// ---- native_tools.cpp (tests only: reports through GoogleTest)

// Runs a shell command with input on its standard input and gives its
// standard output; a test failure (and "") when it does not succeed. The
// tests' oracles: gzip, xz, python3, openssl.
std::string RunTool(const std::string& command, const std::string& input);
// A folder of this test process for such files, removed at exit.
std::string ScratchDir();

}  // namespace nsvc

#endif
