// Runs of the service-discovery test application (zc_apps.cpp) by the
// real launcher: with the real dnssd.dll beside it, a given file in its
// place or none; the steps the test tells it; the lines it leaves.
#ifndef ZC_RUN_H
#define ZC_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "e2e_run.h"

namespace zctest {

typedef std::vector<std::string> Lines;

// What lies beside the launcher as dnssd.dll.
enum class Dnssd { kReal, kNone, kNotDnssd };

class ZcRun {
public:
    // Starts case which (with [test] settings "--test:k=v ..." in extra) in
    // the stack mode.
    bool Start(const std::string& which, const char* stackSwitch, Dnssd dnssd = Dnssd::kReal,
               const std::string& extra = "");
    // The lines of ram://zc.txt so far.
    Lines Seen();
    // Waits for a line starting with prefix; the line, or "" at the time-out.
    std::string WaitForLine(const std::string& prefix, DWORD timeoutMs);
    // Puts the step's file into the data folder.
    void Tell(const std::string& step);
    // Tells quit (unless ending by itself) and waits for the end; true when
    // the application ended by itself.
    bool Finish(bool tellQuit = true, DWORD timeoutMs = 60000);
    std::string Trace() { return app_.Trace(); }
    const k4xtest::TempDir& Dir() const { return app_.Dir(); }

private:
    e2e::AppRun app_;
};

// body once with StackSwitch 0 and once with 1.
void InBothModes(const std::function<void(const char* stackSwitch)>& body);

// Lines starting with prefix.
Lines Starting(const Lines& lines, const std::string& prefix);

}  // namespace zctest

#endif
