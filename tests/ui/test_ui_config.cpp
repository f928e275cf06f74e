// The configuration dialogs and the Settings Editor through the real
// launcher and runtime, in both stack modes: each run seeds its own
// settings files, the application's driver thread opens the dialogs from
// the main window's menu and reports (config_app.cpp), and the test checks
// what it reported, the application's own lines, the trace and the files
// against the dialogs' lists (config_cases.h) and the kit's schemas.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config_cases.h"
#include "config_fakes.h"
#include "e2e_run.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"

using namespace k4xtest;
using namespace configcases;
using e2e::InBothModes;
using e2e::SplitLines;

namespace {

typedef std::vector<std::string> Lines;

// Returns the fields between separators and keeps empty ones: "a||b" gives "a", "" and "b". An
// empty line gives one empty field, so the result is never empty and callers may read field 0
// unchecked.
std::vector<std::string> Split(const std::string& line, char by = '|')
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = line.find(by, start);
        parts.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Writes each newline as a backslash and an n. The driver reports one item a line, so a label or
// message of several lines has to be flattened the same way before it is compared.
std::string Flat(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Only the type word depends on the kind here: both string lists are stored as plain strings, and
// kInt and kIntList both fall to the default, "int".
const char* TypeWord(Kind k)
{
    switch (k) {
    case kCheck: return "bool";
    case kFloat: return "float";
    case kStringList:
    case kEditableList:
    case kString: return "string";
    default: return "int";
    }
}

// The seeded values files: every bound setting at its row's seed, and
// DeviceLSKIsBack (which no dialog shows) away from its default.
bool Seed(const std::string& folder)
{
    std::string config = "DeviceLSKIsBack = Type=bool, Value=\"true\"\n", prefs;
    for (const Dialog& d : kDialogs)
        for (int i = 0; i < d.count; ++i) {
            // A row of a preference dialog goes to the preferences text and one of the other
            // dialogs to the configuration text, in the form: Name = Type=int, Value="40".
            const Row& r = d.rows[i];
            (d.pref ? prefs : config) +=
                std::string(r.setting) + " = Type=" + TypeWord(r.kind) + ", Value=\"" + r.seed + "\"\n";
        }
    const std::string data = JoinPath(folder, "data");
    // True only if both files were written; when the first write fails the second is not tried.
    return WriteFile(JoinPath(data, "development.vfg"), config) &&
           WriteFile(JoinPath(data, "preferences.vfg"), prefs);
}

// The kit's schemas, as the runtime reads them.
class KitStores {
public:
    // Points the faked environment at the kit folder under K4X_SOURCE_DIR and leaves the rom
    // folder empty, then loads the stores. The variable must be set, since getenv's result goes
    // straight into a std::string. A failed load shows only in Ok(), which the tests assert before
    // they ask for a schema.
    KitStores()
    {
        fakeReset();
        fake().kitDir = std::string(getenv("K4X_SOURCE_DIR")) + "/k4x";
        fake().romFolder.clear();
        ok_ = k4xEmulatorConfigInit() == 0;
    }
    ~KitStores() { k4xEmulatorConfigTerminate(); }
    bool Ok() const { return ok_; }
    // The two stores are separate, so pref must say which one holds the setting; a dialog's own
    // pref flag is what the test passes.
    std::string Allowed(const char* setting, bool pref) const
    {
        return pref ? k4xEmulatorPrefGetAllowed(setting) : k4xEmulatorConfigGetAllowed(setting);
    }

private:
    bool ok_;
};

// One run and what it left behind. The members after app are filled by RunCase once the
// application has finished, so a callback that runs earlier must read the files itself. own comes
// from the ram folder's own.txt and ownRom from the data folder's, which tells apart the two runs
// of the restart case.
struct CaseRun {
    e2e::AppRun app;
    Lines driver, own, ownRom;
    std::string trace, config, prefs;
};

// The result of ReadFile is not checked, so a file that cannot be read raises no failure here. The
// tests notice it through their own checks, such as the driver's last line having to be "done".
std::string DataFile(const e2e::AppRun& app, const char* name)
{
    std::string text;
    ReadFile(JoinPath(app.Dir() / "data", name), &text);
    return text;
}

// An ASSERT in here leaves this function and not the test that called it. Each test therefore
// checks for the driver's closing "done" first, before it looks at reports that may not be there.
void RunCase(CaseRun& run, const std::string& which, const char* mode,
             const std::function<void(CaseRun&)>& during = nullptr, const std::string& extra = "")
{
    // The options are joined as they stand, so extra has to bring its own leading space. Seed is
    // handed over to write the settings files for this run.
    ASSERT_TRUE(run.app.Start("config_app", " --test:case=" + which + " --k4x:StackSwitch=" + mode + extra,
                              "uiapps", Seed));
    // Runs while the application is alive, between Start and Finish. A failed ASSERT inside the
    // callback ends the callback only; the run is still finished and its files are read.
    if (during)
        during(run);
    RunResult result = run.app.Finish(240000, 10000);
    // An EXPECT, not an ASSERT: when the application hangs, the lines and the trace are still
    // collected, and the tests print the trace with their failures.
    EXPECT_TRUE(result.finished) << "the application did not end";
    run.driver = SplitLines(DataFile(run.app, "config_driver.txt"));
    std::string text;
    ReadFile(run.app.RamFile("own.txt"), &text);
    run.own = SplitLines(text);
    run.ownRom = SplitLines(DataFile(run.app, "own.txt"));
    run.trace = run.app.Trace();
    run.config = DataFile(run.app, "development.vfg");
    run.prefs = DataFile(run.app, "preferences.vfg");
}

// The driver's lines that start with head (its fields after it).
std::vector<std::vector<std::string>> Reported(const CaseRun& run, const std::string& head)
{
    // The bar is part of the comparison, so "file" does not match a line that starts with
    // "files|". A line with no bar, such as "done", is not found by any head.
    std::vector<std::vector<std::string>> found;
    for (const std::string& l : run.driver)
        if (l.compare(0, head.size() + 1, head + "|") == 0)
            found.push_back(Split(l.substr(head.size() + 1)));
    return found;
}

// The first matching line only, and unsplit. The placeholder for a missing line makes a comparison
// fail with a text that says why.
std::string ReportedLine(const CaseRun& run, const std::string& head)
{
    for (const std::string& l : run.driver)
        if (l.compare(0, head.size() + 1, head + "|") == 0)
            return l.substr(head.size() + 1);
    return "<not reported>";
}

// The value text of a setting's line in a settings file.
std::string ValueOf(const std::string& line)
{
    // Matches the form with spaces around the equals sign, not the tighter one Seed writes. A
    // seeded line that was never rewritten therefore gives "<no value>".
    size_t v = line.find("Value = \"");
    if (v == std::string::npos)
        return "<no value>";
    // Steps over the nine characters of the search text, up to the first one of the value. From a
    // line ending in Value = "40" the result is 40; the value ends at the next quote.
    v += 9;
    return line.substr(v, line.find('"', v) - v);
}

// A line without " = " comes back whole, since substr then takes everything.
std::string NameOf(const std::string& line)
{
    return line.substr(0, line.find(" = "));
}

// Uses the first line with that name. "<absent>" means there is no such line, while "<no value>"
// from ValueOf means the line is there but its value could not be found.
std::string FileValue(const std::string& file, const char* setting)
{
    for (const std::string& l : SplitLines(file))
        if (NameOf(l) == setting)
            return ValueOf(l);
    return "<absent>";
}

// The help contexts the trace shows, in order.
std::vector<int> HelpContexts(const std::string& trace)
{
    std::vector<int> contexts;
    for (const std::string& l : SplitLines(trace)) {
        size_t at = l.find("help: context ");
        // 14 is the length of "help: context "; atoi stops at the first character after the
        // number.
        if (at != std::string::npos)
            contexts.push_back(atoi(l.c_str() + at + 14));
    }
    return contexts;
}

// The window class each kind of row must have in its dialog; the three list kinds share the combo
// box and differ in the bits KindBits gives.
const char* ClassOf(Kind k)
{
    switch (k) {
    case kCheck: return "Button";
    case kStringList:
    case kEditableList:
    case kIntList: return "ComboBox";
    default: return "Edit";
    }
}

// The kind bits the driver reports: BS_AUTOCHECKBOX for boxes, the combo
// kind, 0 for edits (their low bits: left aligned).
long KindBits(Kind k)
{
    switch (k) {
    case kCheck: return BS_AUTOCHECKBOX;
    case kEditableList: return CBS_DROPDOWN;
    case kStringList:
    case kIntList: return CBS_DROPDOWNLIST;
    default: return ES_LEFT;
    }
}

// Walks the driver's report beside kDialogs: a "dialog|caption" line, then one line for each row,
// in the table's order. The kit's stores are loaded once, ahead of both modes, as they only supply
// the permitted values to compare with.
TEST(UiConfig, EveryDialogShowsItsSettingsAndCancelOrCloseWritesNothing)
{
    KitStores kit;
    ASSERT_TRUE(kit.Ok());
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "readback", mode);
        // The driver's last line shows that it got through the whole case. An ASSERT here leaves
        // the lambda for this mode only.
        ASSERT_EQ("done", run.driver.empty() ? "" : run.driver.back()) << run.trace;
        // This position only moves forward, so the dialogs must be reported in the order of
        // kDialogs. One reported too early is passed over and then counts as missing.
        size_t at = 0;
        for (const Dialog& d : kDialogs) {
            SCOPED_TRACE(d.caption);
            // Skips whatever the driver wrote between the last row of one dialog and the caption
            // of the next.
            while (at < run.driver.size() && run.driver[at] != std::string("dialog|") + d.caption)
                ++at;
            ASSERT_LT(at, run.driver.size());
            ++at;
            // Both counters advance together: the rows must follow the caption directly, one line
            // each, with nothing in between.
            for (int i = 0; i < d.count; ++i, ++at) {
                const Row& r = d.rows[i];
                SCOPED_TRACE(r.setting);
                ASSERT_LT(at, run.driver.size());
                const std::vector<std::string> f = Split(run.driver[at]);
                // Ten fields, counting empty ones, so that f[9] below exists. Fields 0, 7 and 8
                // are not compared.
                ASSERT_EQ(10u, f.size()) << run.driver[at];
                EXPECT_EQ(std::to_string(r.control), f[1]);
                EXPECT_EQ(ClassOf(r.kind), f[2]);
                EXPECT_EQ(Flat(r.label), f[3]);
                EXPECT_EQ(r.shown, f[4]);
                EXPECT_EQ(std::to_string(KindBits(r.kind)), f[5]);
                EXPECT_EQ(r.kind == kInt ? "digits" : "any", f[6]);
                // Only combo boxes have a list to hold against the schema; for boxes and edits the
                // last field is left unchecked.
                if (r.kind == kStringList || r.kind == kEditableList || r.kind == kIntList) {
                    EXPECT_EQ(kit.Allowed(r.setting, d.pref), f[9]);
                }
            }
        }
        // Cancel and the close box each leave both files as they were.
        EXPECT_EQ(std::size(kDialogs), Reported(run, "cancel").size());
        // The number of reports is compared just before, because this loop alone would pass if the
        // driver had reported nothing.
        for (const auto& f : Reported(run, "cancel"))
            EXPECT_EQ("identical", f[0]);
        EXPECT_EQ(std::size(kDialogs), Reported(run, "close").size());
        for (const auto& f : Reported(run, "close"))
            EXPECT_EQ("identical", f[0]);
        // The notes of Display Preferences, and the DMS mirror of the seeds.
        EXPECT_EQ((std::vector<std::vector<std::string>>{
                      {"1133", "(Forces Surface resolution to be 320x480)", "enabled"},
                      {"1129", "(Disabling this improves compatibility and performance)", "enabled"},
                      {"1121", "(Takes effect when surface rotation is set)", "enabled"}}),
                  Reported(run, "static"));
        // 48.85837 is 48 degrees; 0.85837 x 60 = 51.5022 gives 51 minutes, and 0.5022 x 60 =
        // 30.132 the seconds. 2.29448 gives 2 degrees, 17 minutes and 40.128 seconds in the same
        // way.
        EXPECT_EQ("shown|48.85837|48|51|30.1320|N|2.29448|2|17|40.1280|E", ReportedLine(run, "dms"));
        // F1 in each: its help context; Contacts sets none, so the one before.
        std::vector<int> expected;
        // A negative help stands for a dialog that sets no context, and the previous number is
        // expected again. The first dialog in kDialogs must therefore have one, or back() would be
        // called on an empty vector.
        for (const Dialog& d : kDialogs)
            expected.push_back(d.help >= 0 ? d.help : expected.back());
        EXPECT_EQ(expected, HelpContexts(run.trace));
        // A single "start" and a single "end" also show that opening and leaving the dialogs did
        // not run the application again.
        EXPECT_EQ((Lines{"start", "battery 40", "end"}), run.own);
        // Every binder found its setting with the type it binds.
        EXPECT_FALSE(Has(run.trace, "Attempt to use setting")) << run.trace;
        EXPECT_FALSE(Has(run.trace, "invalid setting")) << run.trace;
    });
}

// Gathers the changed lines under the dialog they came from and compares each group with the rows
// whose stored value differs from their seed. A missing change and an extra one both fail.
TEST(UiConfig, EveryBindingEnteredAndOkdChangesItsOwnLineOnly)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "change", mode);
        ASSERT_EQ("done", run.driver.empty() ? "" : run.driver.back()) << run.trace;
        std::map<std::string, std::vector<std::string>> changed;  // dialog -> "file|name=value"
        std::string dialog;
        for (const std::string& l : run.driver) {
            // The "changed" lines carry no dialog name. They belong to the last "dialog" line
            // before them, so the report has to be read in order.
            const std::vector<std::string> f = Split(l);
            if (f[0] == "dialog")
                dialog = f[1];
            else if (f[0] == "changed")
                changed[dialog].push_back(f[1] + "|" + NameOf(f[2]) + "=" + ValueOf(f[2]));
            else if (f[0] == "lines")
                ADD_FAILURE() << dialog << ": " << l;
        }
        for (const Dialog& d : kDialogs) {
            SCOPED_TRACE(d.caption);
            std::vector<std::string> expected;
            for (int i = 0; i < d.count; ++i)
                if (strcmp(d.rows[i].seed, d.rows[i].stored) != 0)
                    expected.push_back(std::string(d.pref ? "prefs" : "config") + "|" + d.rows[i].setting +
                                       "=" + d.rows[i].stored);
            std::vector<std::string> got = changed[d.caption];
            // Both sides are sorted, so the order in which the changes were reported does not
            // matter.
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(expected, got);
        }
        // Full screen: the window keeps its framed size and zoom for later.
        const std::vector<std::string>& full = changed["full screen"];
        EXPECT_NE(full.end(), std::find(full.begin(), full.end(), "prefs|SurfaceFullScreen=true"))
            << full.size();
        // SurfaceFullScreen=true has to be among the changes. The four zoom and size settings may
        // change or not, and any other name fails.
        for (const std::string& c : full) {
            const std::string name = c.substr(0, c.find('='));
            EXPECT_TRUE(name == "prefs|SurfaceFullScreen" || name == "prefs|SurfaceZoomX" ||
                        name == "prefs|SurfaceZoomY" || name == "prefs|SurfacePreFullscreenWidth" ||
                        name == "prefs|SurfacePreFullscreenHeight")
                << c;
        }
        // Device OK leaves DeviceLSKIsBack, which it does not show, alone.
        EXPECT_EQ("true", FileValue(run.config, "DeviceLSKIsBack"));
        // FileUseSeparateRomRam asks to restart; No keeps the run going.
        EXPECT_TRUE(Has(run.driver.size() ? ReportedLine(run, "restart asked") : "",
                        "Configuration changes have been made that require the application to be "
                        "restarted\\nRestart now?"))
            << ReportedLine(run, "restart asked");
        EXPECT_EQ("start", run.own.empty() ? "" : run.own.front());
        // A second "start" would mean that the application had been run again although the
        // question was answered No.
        EXPECT_EQ(1, (int)std::count(run.own.begin(), run.own.end(), "start")) << run.trace;
    });
}

// The reports are matched with kRefusals by position. The counts are asserted equal first, so the
// loop cannot run past the table or pass on an empty report.
TEST(UiConfig, RefusedValuesShowTheirMessageKeepTheDialogAndWriteNothing)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "refuse", mode);
        ASSERT_EQ("done", run.driver.empty() ? "" : run.driver.back()) << run.trace;
        const auto refused = Reported(run, "refused");
        ASSERT_EQ(std::size(kRefusals), refused.size());
        for (size_t i = 0; i < refused.size(); ++i) {
            SCOPED_TRACE(std::string(kRefusals[i].caption) + " " + kRefusals[i].entered);
            EXPECT_EQ(kRefusals[i].caption, refused[i][0]);
            EXPECT_EQ(Flat(kRefusals[i].message), refused[i][3]);
            // The dialog must still be open after its message; that no value got through is
            // checked for all refusals together, by the "files" line after the loop.
            EXPECT_EQ("open", refused[i][4]);
        }
        EXPECT_EQ("identical", ReportedLine(run, "files"));
    });
}

TEST(UiConfig, TheDialogsOwnRulesMirrorAndResolutions)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "cases", mode);
        ASSERT_EQ("done", run.driver.empty() ? "" : run.driver.back()) << run.trace;
        Lines dms;
        // Joins the fields again, so that each step can be written below as one string: the step's
        // name, then the latitude and the longitude, each as a decimal followed by degrees,
        // minutes, seconds and letter.
        for (const auto& f : Reported(run, "dms")) {
            std::string l;
            for (const std::string& p : f)
                l += (l.empty() ? "" : "|") + p;
            dms.push_back(l);
        }
        // The steps build on each other. 51 degrees 30 minutes is 51 + 30/60 = 51.5. For
        // 51.49999999 the minutes are 29.9999994 and the seconds 59.999964, which four decimals
        // round to 60.0000, hence 30 minutes and 0 seconds. With 51.99999999 the minutes reach 60
        // as well, giving 52 degrees. The sign of the decimal appears as the letter: -0.5 is 0
        // degrees 30 minutes W.
        EXPECT_EQ((Lines{
                      // Either side rewritten from the other, both axes at once.
                      "51 30 0 N|51.500000000|51|30|0|N|2.294480000|2|17|40.1280|E",
                      "-0.5|51.500000000|51|30|0.0000|N|-0.5|0|30|0.0000|W",
                      // Out of range: the latitude stays.
                      "minutes 60|51.500000000|51|60|0.0000|N|-0.500000000|0|30|0.0000|W",
                      // Seconds that would read 60.0000 carry into the minutes...
                      "51.49999999|51.49999999|51|30|0.0000|N|-0.500000000|0|30|0.0000|W",
                      "round trip|51.500000000|51|30|0.0000|N|-0.500000000|0|30|0.0000|W",
                      // ... and a whole hour of them into the degrees.
                      "51.99999999|51.99999999|52|0|0.0000|N|-0.500000000|0|30|0.0000|W",
                      "south|-52.000000000|52|0|0.0000|S|-0.500000000|0|30|0.0000|W",
                  }),
                  dms);
        const auto surface = Reported(run, "surface");
        // The first five lines are compared here and the sixth, which begins with "skin", at the
        // end of the test.
        ASSERT_EQ(6u, surface.size());
        // A typed size picks the listed resolution that equals it: 176 by 208 does, while 123 by
        // 480 matches none and leaves no choice. The stored size is then reported as "Custom".
        EXPECT_EQ((std::vector<std::vector<std::string>>{{"shown", "240", "320", "240x320"},
                                                         {"chosen", "320", "480", "320x480"},
                                                         {"typed", "123", "480", "<none>"},
                                                         {"typed", "176", "208", "176x208"},
                                                         {"stored", "176", "208", "Custom"}}),
                  std::vector<std::vector<std::string>>(surface.begin(), surface.begin() + 5));
        // Each mark is a control's number, + for ticked or - for not, then e for enabled or d for
        // disabled. Clearing 1084 disables 1085 but keeps its tick, so ticking 1084 again brings
        // back the first state.
        EXPECT_EQ("opened|1084+e 1085+e", ReportedLine(run, "pointer"));
        const auto pointer = Reported(run, "pointer");
        ASSERT_EQ(4u, pointer.size());
        EXPECT_EQ("1084-e 1085+d", pointer[1][1]);
        EXPECT_EQ("1084+e 1085+e", pointer[2][1]);
        EXPECT_EQ((std::vector<std::string>{"stored", "false", "true"}), pointer[3]);
        const auto file = Reported(run, "file");
        ASSERT_EQ(2u, file.size());
        EXPECT_EQ("disabled", file[0][1]);
        EXPECT_EQ("enabled", file[1][1]);
        const auto display = Reported(run, "display");
        ASSERT_EQ(6u, display.size());
        EXPECT_EQ("1028-d 1029-e 1037-e 1035+e 1034-e 1036+e 1129-e 1121-e", display[0][1]);
        // 1028 follows 1029: enabled while 1029 is ticked, disabled again once it is cleared.
        EXPECT_EQ("1028-e 1029+e", display[1][1]);
        EXPECT_EQ("1028-d 1029-e", display[2][1]);
        // With 1035 cleared, 1034, 1036 and 1121 are disabled; a disabled box can still show a
        // tick, as 1034 does.
        EXPECT_EQ("1035-e 1034+d 1036-d 1121-d", display[3][1]);
        // The skin needs the off-screen buffer and fixes the surface's size.
        EXPECT_EQ("1037+e 1035+d 1034-d 1129-d 1036-e", display[4][1]);
        // What the file holds after the dialog, in contrast to the lines above, which show the
        // controls while it was open.
        EXPECT_EQ((std::vector<std::string>{"stored", "true", "true", "false"}), display[5]);
        EXPECT_EQ((std::vector<std::string>{"skin", "1000dv 1002dv 1009dv 1131dv 1132dv 1130dv "}),
                  surface[5]);
    });
}

// The dual-screen display draws like a skin: its own texts, and the resize
// box stays disabled whether the skin box is ticked or not.
TEST(UiConfig, OnTheDualScreenDisplayTheResizeBoxStaysDisabled)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        // The leading space of the extra option is needed, because RunCase appends it directly to
        // the mode.
        RunCase(run, "dual", mode, nullptr, " --ds_skin=1");
        ASSERT_EQ("done", run.driver.empty() ? "" : run.driver.back()) << run.trace;
        const auto dual = Reported(run, "dual");
        ASSERT_EQ(2u, dual.size());
        EXPECT_EQ("Display DS skin", dual[0][0]);
        EXPECT_EQ("(Forces resolution to 256x192)", dual[0][1]);
        // (The preset also turns the auto-rotation off.)
        EXPECT_EQ(" 1035+d 1034-d 1129-d 1036-e", dual[0][2].substr(dual[0][2].find(' ')));
        // The skin box, 1037, is unticked here and the other four marks are the same as above.
        EXPECT_EQ("1037-e 1035+d 1034-d 1129-d 1036-e", dual[1][1]);
    });
}

// The client area is reported before and after the zoom change: 240 x 1.25 = 300 by 320 x 1 = 320,
// then 240 x 2 = 480 by 320 x 2 = 640. The single "start" shows that both changes took effect
// without running the application again.
TEST(UiConfig, TheRunningSimulatorFollowsBatteryAndZoomAtOnce)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "follow", mode);
        ASSERT_EQ("done", run.driver.empty() ? "" : run.driver.back()) << run.trace;
        EXPECT_EQ("seen", ReportedLine(run, "battery"));
        // Seeded at 1.25 x 1 over 240 x 320; both scales 2.
        EXPECT_EQ("300|320|480|640", ReportedLine(run, "client"));
        EXPECT_EQ(1, (int)std::count(run.own.begin(), run.own.end(), "start"));
    });
}

// A callback for EnumWindows: found is the address of the HWND to fill, FALSE stops at the first
// match and TRUE goes on to the next window. "#32770" is the system's class for dialog boxes. Both
// buffers start empty, so a failed call cannot match.
BOOL CALLBACK FindRestartBox(HWND w, LPARAM found)
{
    char name[64] = "", text[64] = "";
    GetClassNameA(w, name, sizeof name);
    GetWindowTextA(w, text, sizeof text);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() && IsWindowVisible(w) && strcmp(name, "#32770") == 0 &&
        strcmp(text, "Restart required") == 0) {
        *(HWND*)found = w;
        return FALSE;
    }
    return TRUE;
}

// The restart question's box of another process (the launcher's), or NULL.
HWND RestartBox()
{
    HWND found = NULL;
    // The result is not checked, since EnumWindows also returns FALSE when the callback stops it
    // on a match. found tells the two outcomes apart.
    EnumWindows(FindRestartBox, (LPARAM)&found);
    return found;
}

// The driver answers No by itself and then writes "waiting for yes". From there the test takes
// over: it waits for the driver's thread to end, writes the file yes-given, and presses Yes in the
// box from outside the process.
TEST(UiConfig, SeparateRomRamAsksToRestartNoKeepsTheRunYesRunsItOnOneFolder)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "restart", mode, [](CaseRun& r) {
            // The driver's thread, held from its first line on, ends before
            // the restart unloads its code.
            HANDLE thread = NULL;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    // Read again on each try, because the driver is still writing this file.
                    const std::string text = DataFile(r.app, "config_driver.txt");
                    const size_t at = text.find("driver thread ");
                    // The newline is waited for as well; without it the number could be read half
                    // written, 12 in place of 1234.
                    if (at == std::string::npos || text.find('\n', at) == std::string::npos)
                        return false;
                    // Opened as soon as the id is known, while the thread still runs: a held
                    // handle stays valid after the thread has ended, whereas an id may be given to
                    // another thread. 14 is the length of "driver thread ".
                    thread = OpenThread(SYNCHRONIZE, FALSE, (DWORD)strtoul(text.c_str() + at + 14, NULL, 10));
                    return true;
                },
                "the driver's thread id", 60000));
            // The poll above ends even if OpenThread failed, so a failure shows up here as a NULL
            // handle.
            ASSERT_NE((HANDLE)NULL, thread);
            ASSERT_TRUE(
                WaitUntil([&] { return Has(DataFile(r.app, "config_driver.txt"), "waiting for yes"); },
                          "the driver's \"waiting for yes\"", 60000));
            // The result is kept and checked after CloseHandle, so that the handle is closed on a
            // timeout too.
            const DWORD ended = WaitForSingleObject(thread, (DWORD)Scaled(30000));
            CloseHandle(thread);
            ASSERT_EQ(WAIT_OBJECT_0, ended) << "the driver's thread did not end";
            ASSERT_TRUE(WriteFile(JoinPath(r.app.Dir() / "data", "yes-given"), "1"));
            HWND box = NULL;
            // The box takes time to appear. The predicate stores each answer in box, which holds
            // the window found once the wait succeeds.
            ASSERT_TRUE(WaitUntil([&] { return (box = RestartBox()) != NULL; },
                                  "the box \"Restart required\"", 60000));
            // The message a click on Yes would send to the box. It is posted, so the test does not
            // wait for another process to handle it.
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        });
        const auto no = Reported(run, "no");
        ASSERT_EQ(2u, no.size()) << run.trace;
        // No: the value is stored and the first run goes on.
        EXPECT_EQ("false", no[0][0]);
        EXPECT_EQ("1 starts", no[0][1]);
        EXPECT_EQ("1 starts", no[1][1]);
        EXPECT_EQ("true", no[1][0]);
        // Two questions are reported by the driver; the one answered above makes three.
        EXPECT_EQ(3u, Reported(run, "restart asked").size() + 1);
        // Yes: the application runs again, rom:// and ram:// on one folder.
        EXPECT_EQ("false", FileValue(run.config, "FileUseSeparateRomRam"));
        // The first run ended where it yielded, the second on one folder.
        ASSERT_FALSE(run.own.empty());
        EXPECT_EQ("start", run.own.front());
        // The first run wrote its lines to the ram folder: one "start" and no "end", because the
        // restart cut it short. The second run has its ram folder on the data folder, so its lines
        // are in the other own.txt, checked next.
        EXPECT_EQ(1, (int)std::count(run.own.begin(), run.own.end(), "start")) << run.trace;
        EXPECT_EQ(0, (int)std::count(run.own.begin(), run.own.end(), "end")) << run.trace;
        EXPECT_EQ((Lines{"start", "ram on the data folder 1, rom mounted 0", "end"}), run.ownRom)
            << run.trace;
    });
}

TEST(UiConfig, TheSettingsEditorListsEditsAndWritesEverySetting)
{
    KitStores kit;
    ASSERT_TRUE(kit.Ok());
    // Filled by the store and freed by hand. The names are copied into a set of std::string first,
    // as the array's strings are gone after Free.
    QzArray<QzString<160>> names = {};
    k4xEmulatorConfigListNames(&names);
    std::set<std::string> all;
    for (u32 i = 0; i < names.num_p; ++i)
        all.insert(names.p[i].c_str());
    names.Free();
    InBothModes([&](const char* mode) {
        CaseRun run;
        RunCase(run, "editor", mode);
        ASSERT_EQ("done", run.driver.empty() ? "" : run.driver.back()) << run.trace;
        EXPECT_EQ("fullrow|grid|report|thick", ReportedLine(run, "styles"));
        EXPECT_EQ("Setting,Type,Default Value,Permitted Values,Value", ReportedLine(run, "columns"));
        // One row per setting, ascending, with the store's texts.
        const auto rows = Reported(run, "setting");
        std::set<std::string> shown;
        std::string previous;
        // Indexed with the number k4xEmulatorConfigGetType returns, so the order of these words
        // must match that numbering.
        static const char* const kTypes[] = {"int", "bool", "string", "float"};
        for (const auto& r : rows) {
            ASSERT_EQ(5u, r.size());
            SCOPED_TRACE(r[0]);
            // insert reports false for a name already seen, so a setting listed twice fails.
            // Together with the comparison of the two sets below, each setting has exactly one
            // row.
            EXPECT_TRUE(shown.insert(r[0]).second);
            // Strictly ascending without regard to case. previous starts empty, which sorts before
            // any name.
            EXPECT_LT(lstrcmpiA(previous.c_str(), r[0].c_str()), 0);
            previous = r[0];
            EXPECT_EQ(kTypes[k4xEmulatorConfigGetType(r[0].c_str())], r[1]);
            EXPECT_EQ(k4xEmulatorConfigGetDefault(r[0].c_str()), r[2]);
            EXPECT_EQ(k4xEmulatorConfigGetAllowed(r[0].c_str()), r[3]);
        }
        EXPECT_EQ(all, shown);
        // Preference dialogs are left out, as the rows come from the configuration store alone. A
        // setting that has no row would pass here unnoticed, but the comparison of the sets
        // catches it.
        for (const Dialog& d : kDialogs)
            for (int i = 0; i < d.count && !d.pref; ++i)
                for (const auto& r : rows)
                    if (r[0] == d.rows[i].setting) {
                        EXPECT_EQ(d.rows[i].seed, r[4]) << r[0];
                    }
        EXPECT_EQ(104, HelpContexts(run.trace).empty() ? -1 : HelpContexts(run.trace).front());

        // Layout: OK and Cancel at the bottom right a margin in, a gap
        // apart, inside the client whatever the font makes of their
        // sizes; the list 97% wide down to a margin above them; each
        // column its share of the list.
        std::map<std::string, std::vector<std::string>> layout;
        // Keyed by the name of the moment; if a name is reported twice, the later report is kept.
        for (const auto& f : Reported(run, "layout"))
            layout[f[0]] = f;
        ASSERT_EQ(1u, layout.count("600x400"));
        EXPECT_EQ("600 400", layout["600x400"][1]);
        // 97% of 600 is 582.
        EXPECT_EQ("list 582", layout["600x400"][4].substr(0, 8));
        const auto placed = Reported(run, "placed");
        ASSERT_FALSE(placed.empty());
        for (const auto& f : placed) {
            SCOPED_TRACE(f[0]);
            ASSERT_EQ(5u, f.size());
            const std::vector<std::string> size = Split(layout[f[0]][1], ' ');
            const int w = atoi(size[0].c_str()), h = atoi(size[1].c_str());
            int margin = 0, marginY = 0, gap = 0;
            // The margins and the gap are taken from the report, not written as constants, and the
            // edges below are worked out from them.
            sscanf(f[1].c_str(), "%d %d %d", &margin, &marginY, &gap);
            RECT ok = {}, cancel = {}, list = {};
            sscanf(f[2].c_str(), "%ld %ld %ld %ld", &ok.left, &ok.top, &ok.right, &ok.bottom);
            sscanf(f[3].c_str(), "%ld %ld %ld %ld", &cancel.left, &cancel.top, &cancel.right, &cancel.bottom);
            sscanf(f[4].c_str(), "%ld %ld %ld %ld", &list.left, &list.top, &list.right, &list.bottom);
            EXPECT_EQ(w - margin, ok.right);
            EXPECT_EQ(h - marginY, ok.bottom);
            EXPECT_EQ(ok.left - gap, cancel.right);
            EXPECT_EQ(ok.top, cancel.top);
            EXPECT_GE(cancel.left, 0);
            EXPECT_EQ(ok.top - marginY, list.bottom);
        }
        // The column widths at a named moment, after a heading of eight characters. A layout of
        // that name must have been reported, since the fields are indexed without a check.
        auto widths = [&](const std::string& when) {
            std::vector<int> w;
            for (const std::string& s : Split(layout[when][6].substr(8), ' '))
                w.push_back(atoi(s.c_str()));
            return w;
        };
        auto client = [&](const std::string& when) { return atoi(layout[when][5].substr(11).c_str()); };
        const std::vector<int> opened = widths("opened");
        ASSERT_EQ(5u, opened.size());
        // A divider let go keeps its share through a resize (A and W forms).
        const std::vector<int> big = widths("900x500");
        ASSERT_EQ(5u, big.size());
        // The column widths scale with the list's client width: had it grown from 500 to 750, a
        // column of 200 would become 300. The 1.5 allows for rounding to whole pixels.
        const double from = client("tracked"), to = client("900x500");
        EXPECT_NEAR(200 * to / from, big[0], 1.5);
        EXPECT_NEAR(100 * to / from, big[3], 1.5);
        EXPECT_NEAR(widths("tracked")[1] * to / from, big[1], 1.5);
        EXPECT_EQ("200|200", ReportedLine(run, "smallest"));
        // A divider let go while minimised changed no share.
        EXPECT_EQ(widths("before minimising"), widths("restored"));
        // The client width has to be back as well, or equal column widths would not prove that the
        // shares are unchanged.
        EXPECT_EQ(layout["before minimising"][5], layout["restored"][5]);

        EXPECT_EQ("nothing", ReportedLine(run, "unselected"));
        EXPECT_EQ("Enter new value for VibraEnabled|true|Permitted Values: true, false",
                  ReportedLine(run, "editor"));
        const auto values = Reported(run, "value");
        // Each report holds the setting, a number, the message or "none", and whether the entry
        // box stayed open. A refused value keeps it open, an accepted one closes it.
        ASSERT_EQ(8u, values.size());
        EXPECT_EQ((std::vector<std::string>{"VibraEnabled", "5",
                                            "Setting VibraEnabled must be either 'true' or 'false'", "open"}),
                  values[0]);
        EXPECT_EQ((std::vector<std::string>{"VibraEnabled", "5", "none", "closed"}), values[1]);
        EXPECT_EQ((std::vector<std::string>{"DeviceBatteryLevel", "3",
                                            "Please enter a value for DeviceBatteryLevel between 0 and 100",
                                            "open"}),
                  values[2]);
        EXPECT_EQ("SurfacePixelType", values[3][0]);
        // The permitted values come from the kit's schema, so the expected message follows the
        // schema when its list changes.
        EXPECT_EQ(Flat(std::string("Setting SurfacePixelType must be one of:\n") +
                       k4xEmulatorConfigGetAllowed("SurfacePixelType")),
                  values[3][2]);
        EXPECT_EQ("open", values[3][3]);
        EXPECT_EQ("closed", values[4][3]);
        // Accepted without a message although it is too long: the value is cut, and the file ends
        // up with 511 characters, as the list of changes below shows.
        EXPECT_EQ((std::vector<std::string>{"DeviceIDString", "600", "none", "closed"}), values[5]);
        EXPECT_EQ((std::vector<std::string>{"SocketNetworkLoss", "4", "none", "closed"}), values[6]);
        std::map<std::string, std::string> row;
        for (const auto& f : Reported(run, "row"))
            row[f[0]] = f[1];
        EXPECT_EQ("false", row["VibraEnabled"]);
        // Still the seeded value, because the entry outside 0 to 100 was refused.
        EXPECT_EQ("40", row["DeviceBatteryLevel"]);
        EXPECT_EQ("511", row["DeviceIDString"]);
        EXPECT_EQ("true", row["SocketNetworkLoss"]);
        // This edit shows in the list but was not kept: SoundLatency is absent from the changes
        // below, and the file still holds 150 at the end.
        EXPECT_EQ("500", row["SoundLatency"]);
        // OK wrote every row: the edited ones changed, nothing else did.
        std::vector<std::string> changed;
        // The head is already taken off here, so f[1] is the settings line itself. For
        // DeviceIDString the length stands in place of the long value.
        for (const auto& f : Reported(run, "changed"))
            changed.push_back(
                NameOf(f[1]) + "=" +
                (NameOf(f[1]) == "DeviceIDString" ? std::to_string(ValueOf(f[1]).size()) : ValueOf(f[1])));
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ((std::vector<std::string>{"DeviceIDString=511", "SocketNetworkLoss=true",
                                            "SurfacePixelType=RGB444", "VibraEnabled=false"}),
                  changed);
        EXPECT_EQ("true", FileValue(run.config, "DeviceLSKIsBack"));
        EXPECT_EQ("identical", ReportedLine(run, "prefs"));
        // Cancel and the close box write nothing; reopened, the old value.
        EXPECT_EQ("identical", ReportedLine(run, "cancel"));
        EXPECT_EQ("SoundLatency|150", ReportedLine(run, "reopened"));
        EXPECT_EQ("identical", ReportedLine(run, "close"));
        EXPECT_EQ("150", FileValue(run.config, "SoundLatency"));
    });
}

}  // namespace
