// Runs of the service-discovery test application.
#include "zc_run.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace k4xtest;

namespace zctest {

bool ZcRun::Start(const std::string& which, const char* stackSwitch, Dnssd dnssd, const std::string& extra)
{
    // The installed deliverables hold the real dnssd.dll.
    auto adjust = [dnssd](const std::string& folder) {
        // DeleteFileA also fails when no file is there, so kNone reports false if the folder never
        // held the DLL.
        const std::string beside = JoinPath(folder, "dnssd.dll");
        if (dnssd == Dnssd::kNone)
            return DeleteFileA(beside.c_str()) != 0;
        // A library that is no DNS-SD library: one of the test's applications.
        if (dnssd == Dnssd::kNotDnssd)
            return CopyFileTo(JoinPath(JoinPath(BinDir(), "zcapps"), "zc_app.k86"), beside);
        return FileExists(beside);
    };
    return app_.Start("zc_app", " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + " " + extra,
                      "zcapps", adjust);
}

// Reads the whole file afresh on each call, so lines from earlier steps come back too.
Lines ZcRun::Seen()
{
    std::string text;
    ReadFile(app_.RamFile("zc.txt"), &text);
    Lines out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The earliest match wins, even one written before the call. The prefix "publish 1" also matches
// "publish 10 ok", so end it with a space where numbers follow.
std::string ZcRun::WaitForLine(const std::string& prefix, DWORD timeoutMs)
{
    std::string found;
    WaitUntil(
        [&] {
            for (const std::string& l : Seen())
                if (l.compare(0, prefix.size(), prefix) == 0)
                    return found = l, true;
            return false;
        },
        "the application's \"" + prefix + "\"", timeoutMs);
    return found;
}

void ZcRun::Tell(const std::string& step)
{
    // The application tests only that the file exists, so empty content will do. Nothing here
    // removes it: a step once told stays told.
    WriteFile(JoinPath(app_.Dir() / "data", step), "");
}

bool ZcRun::Finish(bool tellQuit, DWORD timeoutMs)
{
    if (tellQuit)
        Tell("quit");
    return app_.Finish(timeoutMs, 10000).finished;
}

// A fatal assertion inside body returns from body alone, so mode 1 still runs after a failure in
// mode 0.
void InBothModes(const std::function<void(const char* stackSwitch)>& body)
{
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        body(mode);
    }
}

// Order and duplicates are kept; an empty prefix keeps every line.
Lines Starting(const Lines& lines, const std::string& prefix)
{
    Lines out;
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

}  // namespace zctest
