/*
 * Runs one case of the test application and gathers what it leaves for the tests to check. Test
 * and driver talk through files in the run's data folder: the driver's report is read again on
 * each poll, and a go- file releases a gate. RunCase starts the application, lets the callback act
 * while it runs, then waits for its end and fills the CaseRun. WaitLine and ServeGates therefore
 * belong inside the callback, Line after RunCase.
 */
#include "svcwin_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

using namespace k4xtest;

namespace svcwin {

namespace {

std::string DataFile(const e2e::AppRun& app, const char* name)
{
    std::string text;
    ReadFile(JoinPath(app.Dir() / "data", name), &text);
    return text;
}

Lines DriverLines(const e2e::AppRun& app)
{
    return e2e::SplitLines(DataFile(app, "svcwin_driver.txt"));
}

}  // namespace

std::string CaseRun::WaitLine(const std::string& head, unsigned ms)
{
    std::string found;
    WaitUntil(
        [&] {
            // The comma expression stores the rest of the line and still yields true; without a
            // match found stays empty.
            for (const std::string& line : DriverLines(app))
                if (line.compare(0, head.size(), head) == 0)
                    return found = line.substr(head.size()), true;
            return false;
        },
        "the driver's \"" + head + "\"", ms);
    return found;
}

void CaseRun::Go(const std::string& name)
{
    WriteFile(JoinPath(app.Dir() / "data", "go-" + name), "go\n");
}

// Searches the lines RunCase stored at the end. A missing line gives a text naming the head, so a
// failed comparison shows which report was absent.
std::string CaseRun::Line(const std::string& head) const
{
    for (const std::string& line : driver)
        if (line.compare(0, head.size(), head) == 0)
            return line.substr(head.size());
    return "<no line '" + head + "'>";
}

void CaseRun::ServeGates(const std::function<void(const std::string&, const std::string&)>& act, unsigned ms)
{
    // Kept across polls, so rereading the whole report doesn't serve a gate twice.
    size_t seen = 0;
    std::string view;
    WaitUntil(
        [&] {
            Lines lines = DriverLines(app);
            for (; seen < lines.size(); ++seen) {
                const std::string& line = lines[seen];
                if (line == "done")
                    return true;
                if (line.compare(0, 5, "view ") == 0) {
                    // Skips the word after "view ": "view main 120 45" leaves "120 45".
                    size_t name = line.find(' ', 5);
                    view = name != std::string::npos ? line.substr(name + 1) : "";
                } else if (line.compare(0, 5, "wait ") == 0) {
                    act(line.substr(5), view);
                    // Only after act returns, so what it does or measures happens while the driver
                    // is held.
                    Go(line.substr(5));
                }
            }
            return false;
        },
        "the driver's \"done\"", ms);
}

void RunCase(CaseRun& run, const std::string& which, const char* stackSwitch, const std::string& extra,
             const std::function<void(CaseRun&)>& during)
{
    ASSERT_TRUE(run.app.Start("svcwin_app",
                              " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch +
                                  " --SurfaceUseDirectDraw=false --SurfacePixelType=RGB565 " + extra,
                              "svcwinapps", [](const std::string& folder) {
                                  return WriteFile(
                                      JoinPath(JoinPath(folder, "data"), "preferences.vfg"),
                                      "RemoteEnabled = Type=bool, Default=\"false\", Value = \"false\"\n");
                              }));
    if (during)
        during(run);
    RunResult result = run.app.Finish(240000, 10000);
    // Not fatal, so the reports are still collected after a timeout.
    EXPECT_TRUE(result.finished) << "the application did not end";
    run.driver = DriverLines(run.app);
    std::string text;
    ReadFile(run.app.RamFile("svcwin.txt"), &text);
    run.own = e2e::SplitLines(text);
    run.trace = run.app.Trace();
    run.config = DataFile(run.app, "development.vfg");
    run.prefs = DataFile(run.app, "preferences.vfg");
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace svcwin
