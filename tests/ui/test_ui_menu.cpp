// The main window's menu and its commands through the real launcher and
// runtime, in both stack modes: the application's driver thread works the
// window (ui_app.cpp) and reports what it saw; the test reads that, the
// application's own lines, the trace and the run's settings files.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e_run.h"

using namespace k4xtest;
using e2e::InBothModes;
using e2e::SplitLines;

namespace {

// Runs the menu test application under the launcher once per case and checks what it leaves
// behind. RunCase names the case on the command line, waits for the run to end and gathers the
// results into a CaseRun, so a test body mostly compares finished text. The driver thread's lines
// tell what the window showed, the application's own lines tell what reached its code, and the
// trace backs both up and is printed when most checks fail. Case names, command ids and line
// formats must match those in ui_app.cpp. All tests but the clicking one repeat in both stack
// modes.
typedef std::vector<std::string> Lines;

// Only app is usable while the run goes on, as in a during callback; the lines and texts are
// filled once Finish has returned.
struct CaseRun {
    e2e::AppRun app;
    Lines driver, own;
    std::string trace, config, prefs;
};

// Hands back the text alone: the result of the read is dropped, so trouble with the file shows
// only in the caller's checks of the contents.
std::string DataFile(const e2e::AppRun& app, const char* name)
{
    std::string text;
    ReadFile(JoinPath(app.Dir() / "data", name), &text);
    return text;
}

// Runs the case to its end (the driver ends every case by Exit, or the
// test by its clicks) and collects what it left.
void RunCase(CaseRun& run, const std::string& which, const char* mode, const std::string& extra = "",
             const std::function<void(CaseRun&)>& during = nullptr,
             const std::function<bool(const std::string&)>& adjust = nullptr)
{
    // With which "menu" and mode "1" the options become " --test:case=menu --k4x:StackSwitch=1 "
    // followed by extra. A failed assertion here leaves RunCase only; the calling test goes on
    // with empty results.
    ASSERT_TRUE(run.app.Start("ui_app", " --test:case=" + which + " --k4x:StackSwitch=" + mode + " " + extra,
                              "uiapps", adjust));
    // Called between start and finish because a case like "click" waits for input and would not
    // end by itself.
    if (during)
        during(run);
    RunResult result = run.app.Finish(60000, 10000);
    // An expectation and not an assertion, so that the files and the trace are still collected to
    // explain a run that hung.
    EXPECT_TRUE(result.finished) << "the application did not end";
    std::string text;
    ReadFile(JoinPath(run.app.Dir() / "data", "ui_driver.txt"), &text);
    run.driver = SplitLines(text);
    // Emptied so that driver lines cannot pass for the application's own if the next read leaves
    // the string as it was.
    text.clear();
    ReadFile(run.app.RamFile("ui.txt"), &text);
    run.own = SplitLines(text);
    run.trace = run.app.Trace();
    run.config = DataFile(run.app, "development.vfg");
    run.prefs = DataFile(run.app, "preferences.vfg");
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Whether the trace holds the help line of the context for the path (or
// for as much of its start as the trace line holds).
bool TracedHelp(const std::string& trace, int context, const std::string& path)
{
    const std::string head = "help: context " + std::to_string(context) + ": ";
    for (const std::string& line : SplitLines(trace)) {
        // When the head is not found, at is npos and the second search, starting there, finds
        // nothing either, so both tests below reject the line.
        size_t at = line.find(head), forAt = line.find(" for ", at);
        if (at == std::string::npos || forAt == std::string::npos)
            continue;
        // The 5 is the length of " for ", which leaves the path alone.
        std::string traced = line.substr(forAt + 5);
        if (!traced.empty() && traced.back() == '\r')
            traced.pop_back();
        // Accepts a path cut short by the trace, but only beyond 20 characters, since a very short
        // or empty rest would match almost any path. A traced text longer than the path never
        // compares equal.
        if (traced.size() > 20 && path.compare(0, traced.size(), traced) == 0)
            return true;
    }
    return false;
}

// One expected menu entry. Position -1 marks the popup's own title in the bar, and id 0 stands for
// a title or a separator.
struct Item {
    int popup, position;
    const char* text;
    unsigned id;
};

/* clang-format off */
const Item kMenu[] = {
    {0, -1, "&File", 0},
    {0, 0, "&Restart Application", 40032}, {0, 1, "E&xit", 40020},
    {1, -1, "&Configuration", 0},
    {1, 0, "Accelerometer...", 40049}, {1, 1, "Audio...", 40021}, {1, 2, "Contacts...", 40055},
    {1, 3, "Compass...", 40057}, {1, 4, "Device...", 40022}, {1, 5, "File...", 40030},
    {1, 6, "GL...", 40031}, {1, 7, "Keyboard...", 40023}, {1, 8, "Location...", 40051},
    {1, 9, "Memory...", 40035}, {1, 10, "Pointer...", 40050}, {1, 11, "SMS...", 40056},
    {1, 12, "Sound...", 40025}, {1, 13, "Socket...", 40047}, {1, 14, "Surface...", 40026},
    {1, 15, "Vibra...", 40027}, {1, 16, "Video...", 40028}, {1, 17, "-", 0},
    {1, 18, "&All Settings...", 40018}, {1, 19, "Reset to Default", 40029},
    {2, -1, "&Preferences", 0},
    {2, 0, "&Display...", 40019}, {2, 1, "&Keyboard...", 40034},
    {3, -1, "Events", 0},
    {3, 0, "Simulate Suspend", 40036}, {3, 1, "Simulate Resume", 40037},
    {4, -1, "Remote Control", 0},
    {4, 0, "Remote Control...", 40052},
    {5, -1, "Metrics", 0},
    {5, 0, "Enable Metrics", 40054}, {5, 1, "Display Metrics...", 40038},
    {6, -1, "Help", 0},
    {6, 0, "Device Simulator Help..", 40043}, {6, 1, "SDK Help...", 40044},
};
/* clang-format on */

// The commands this build carries out; the other items open windows it
// does not have (and Display Metrics... is greyed while metrics are off).
bool Acts(unsigned id)
{
    for (unsigned a : {40032u, 40020u, 40029u, 40036u, 40037u, 40054u, 40043u, 40044u, 40049u, 40057u, 40056u,
                       40034u, 40052u})
        if (a == id)
            return true;
    // The configuration dialogs, Display Preferences and the Settings Editor.
    for (unsigned a : {40021u, 40055u, 40022u, 40030u, 40031u, 40023u, 40051u, 40035u, 40050u, 40025u, 40047u,
                       40026u, 40027u, 40028u, 40018u, 40019u})
        if (a == id)
            return true;
    // Of the ids in kMenu only 40038 gets here, besides the 0 of titles and separators.
    return false;
}

TEST(UiMenu, TheMenuHasEveryPopupItemAndIdInOrderAndGreysWhatIsNotBuilt)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "menu", mode);
        Lines expected;
        // Builds the lines in the driver's format, in table order. The separator gives
        // "1|17|-|0|-", a title such as "&File" is enabled whatever Acts says, and 40038 gives
        // "5|1|Display Metrics...|40038|greyed".
        for (const Item& i : kMenu)
            expected.push_back(std::to_string(i.popup) + "|" + std::to_string(i.position) + "|" + i.text +
                               "|" + std::to_string(i.id) + "|" +
                               (i.id == 0 && i.position >= 0   ? "-"
                                : i.position < 0 || Acts(i.id) ? "enabled"
                                                               : "greyed"));
        EXPECT_EQ(expected, run.driver);
        EXPECT_EQ((Lines{"start", "end"}), run.own);
        EXPECT_TRUE(Has(run.trace, "menu: Exit")) << run.trace;
    });
}

TEST(UiMenu, TheMetricsToggleSwitchesTheMenuAndThePreferenceAndBack)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        // Saved preferences stay in the data folder only when a file is there.
        RunCase(run, "metrics", mode, "", nullptr, [](const std::string& folder) {
            return WriteFile(JoinPath(JoinPath(folder, "data"), "preferences.vfg"),
                             "MetricsEnable = Type=bool, Default=\"false\", Value = \"false\"\n");
        });
        // Three reports: before the first toggle, after it and after the second. Asserted because
        // the lines are indexed below.
        ASSERT_EQ(3u, run.driver.size()) << run.trace;
        // The item names what a click would do next, so it reads "Enable Metrics" while metrics
        // are off.
        EXPECT_TRUE(Has(run.driver[0], "metrics 'Enable Metrics' display greyed")) << run.driver[0];
        EXPECT_TRUE(Has(run.driver[1], "metrics 'Disable Metrics' display enabled")) << run.driver[1];
        EXPECT_TRUE(Has(run.driver[1], "Value = \"true\"")) << run.driver[1];
        EXPECT_TRUE(Has(run.driver[2], "metrics 'Enable Metrics' display greyed")) << run.driver[2];
        EXPECT_TRUE(Has(run.driver[2], "Value = \"false\"")) << run.driver[2];
    });
}

TEST(UiMenu, SuspendBringsThePauseAndResumeEndsIt)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "events", mode);
        // The driver posts suspend, resume and exit a second apart; the middle lines come from the
        // application's device callbacks.
        EXPECT_EQ((Lines{"start", "pause", "unpause", "end"}), run.own) << run.trace;
    });
}

TEST(UiMenu, RestartRunsTheApplicationAgain)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "restart", mode);
        // The restart ends the first run where it yields.
        EXPECT_EQ((Lines{"start", "start", "end"}), run.own) << run.trace;
        EXPECT_TRUE(Has(run.trace, "menu: Restart Application")) << run.trace;
    });
}

TEST(UiMenu, ResetToDefaultRewritesTheDeviceConfiguration)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        // The option makes the setting 30 before the reset, so that the later 0 can only come from
        // the command.
        RunCase(run, "reset", mode, "--BacklightTimeout=30");
        ASSERT_EQ(2u, run.driver.size()) << run.trace;
        EXPECT_TRUE(Has(run.driver[0], "Value = \"30\"")) << run.driver[0];
        EXPECT_TRUE(Has(run.driver[1], "Value = \"0\"")) << run.driver[1];
    });
}

TEST(UiMenu, HelpUnderWineTracesThePathAndReturnsAtOnce)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "help", mode);
        // Compared as plain text, so the ".." parts stay unresolved, just as the trace holds them.
        const std::string chm = run.app.Dir().Path() + "\\..\\..\\docs\\QuorvexSDK.chm";
        EXPECT_TRUE(TracedHelp(run.trace, 100, chm)) << run.trace;
        EXPECT_TRUE(TracedHelp(run.trace, 0, chm)) << run.trace;
        ASSERT_EQ(2u, run.driver.size());
        // The number after the last space is the time in milliseconds: "help 40043 took 12" gives
        // 12.
        for (const std::string& line : run.driver)
            EXPECT_LT(atoi(line.substr(line.rfind(' ') + 1).c_str()), 3000) << line;
    });
}

// The test runs with hhctrl.ocx overridden native-then-builtin (its
// environment, which Wine reads when a process starts): a stand-in beside
// the launcher is taken, elsewhere Wine's own.
TEST(UiMenu, HelpAsksHtmlHelpForTheContextOfEachCommand)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        const std::string log = run.app.Dir() / "help.txt";
        // Set before the start, because a process gets its environment when it is created.
        SetEnvironmentVariableA("K4X_TEST_HELP_LOG", log.c_str());
        RunCase(run, "help", mode, "", nullptr, [](const std::string& folder) {
            return CopyFileTo(JoinPath(JoinPath(BinDir(), "uiapps"), "hhctrl.ocx"),
                              JoinPath(folder, "hhctrl.ocx"));
        });
        // NULL removes the variable, so later runs do not inherit it. This is reached even when
        // RunCase gives up early.
        SetEnvironmentVariableA("K4X_TEST_HELP_LOG", NULL);
        std::string calls;
        ReadFile(log, &calls);
        const std::string chm = run.app.Dir().Path() + "\\..\\..\\docs\\QuorvexSDK.chm";
        // Context 100 comes first because the driver sends 40043 before 40044.
        EXPECT_EQ((Lines{"owner 15 100 " + chm, "owner 15 0 " + chm}), SplitLines(calls)) << run.trace;
    });
}

TEST(UiMenu, TheHookLeavesOtherWindowsAloneAndServesTheMainOne)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "hook", mode);
        // The hook returns 1 for both windows, so the result alone proves nothing. That the other
        // window's commands had no effect shows in the missing "pause" line and in quit=0 after
        // twenty yields.
        EXPECT_EQ((Lines{"start", "hook other exit=1", "hook other suspend=1", "after other quit=0",
                         "hook main exit=1", "end"}),
                  run.own)
            << run.trace;
    });
}

TEST(UiMenu, ClickingFileExitEndsTheRunByTheQuitPath)
{
    CaseRun run;
    RunCase(run, "click", "1", "", [](CaseRun& r) {
        std::string text;
        // Polls the driver's report for a line beginning with head and returns the rest: "file 24
        // 31" gives "24 31", ready for xdotool. On a timeout the result stays empty.
        auto waitFor = [&](const char* head) {
            std::string found;
            WaitUntil(
                [&] {
                    ReadFile(JoinPath(r.app.Dir() / "data", "ui_driver.txt"), &text);
                    for (const std::string& line : SplitLines(text))
                        if (line.rfind(head, 0) == 0)
                            return found = line.substr(strlen(head)), true;
                    return false;
                },
                std::string("the driver's \"") + head + "\"", 20000);
            return found;
        };
        // An assertion that fails in this lambda ends only the lambda; RunCase still goes on to
        // Finish.
        std::string file = waitFor("file ");
        ASSERT_NE("", file);
        std::string out;
        EXPECT_EQ(0, e2e::RunShell("xdotool mousemove " + file + " click 1", r.app.Dir(), 20000, &out))
            << out;
        // Must follow the first click: the driver can measure Exit only once the popup is open,
        // and writes "no popup" otherwise.
        std::string exitItem = waitFor("exit ");
        ASSERT_NE("", exitItem);
        EXPECT_EQ(0, e2e::RunShell("xdotool mousemove " + exitItem + " click 1", r.app.Dir(), 20000, &out))
            << out;
    });
    // The "end" line shows that the application left its loop on the quit request and was not cut
    // off.
    EXPECT_EQ((Lines{"start", "end"}), run.own) << run.trace;
    EXPECT_TRUE(Has(run.trace, "menu: Exit")) << run.trace;
}

}  // namespace
