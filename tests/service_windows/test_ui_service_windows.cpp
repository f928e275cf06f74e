// The SMS, accelerometer, compass and Keyboard Preferences windows through
// the real launcher, in both stack modes: the test application starts the
// services and reads what they answer, its driver thread works the windows
// and reports, and the test drags and types through the X server where a
// user would (xdotool).
#include <gtest/gtest.h>

#include <algorithm>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "svcwin_run.h"

using e2e::InBothModes;
using svcwin::CaseRun;
using svcwin::Has;

namespace {

// One expected report line: the head that run.Line looks up, and the exact text it must return.
// The heads end in a space, so the rest begins right at the first value: for "boxes " it is "1 1".
struct Expected {
    const char* head;
    std::string rest;
};

// Compares with EXPECT, so one wrong line does not hide the others, and each failure prints the
// head and the whole trace. Then it checks that the driver's report ended properly.
void ExpectLines(const CaseRun& run, std::initializer_list<Expected> expected)
{
    for (const Expected& e : expected)
        EXPECT_EQ(e.rest, run.Line(e.head)) << e.head << "\n" << run.trace;
    // back() on an empty list is undefined, so this has to be an ASSERT. It leaves only this
    // function; the calling test goes on with its own checks.
    ASSERT_FALSE(run.driver.empty());
    EXPECT_EQ("done", run.driver.back());
}

// Whole lines must match, not parts of them. That is what makes the length checks work: a line
// with 64 times 'n' does not pass for one with 63.
bool Owns(const CaseRun& run, const std::string& line)
{
    for (const std::string& l : run.own)
        if (l == line)
            return true;
    return false;
}

// Shell words for xdotool: a drag with a button from the view's middle.
std::string DragScript(const std::string& view, int button)
{
    // The view arrives as text, "x y". Both stay 0 when it does not parse.
    int x = 0, y = 0;
    sscanf(view.c_str(), "%d %d", &x, &y);
    // Room for the fixed words and ten integers of up to 11 characters each.
    char script[400];
    // The pointer moves in three steps while the button is held, so the window gets a series of
    // motions rather than one jump. From a middle of 200 300 it passes 240 325 and 290 360 and is
    // released at 350 380.
    snprintf(script, sizeof script,
             "xdotool mousemove %d %d sleep 0.3 mousedown %d sleep 0.3 mousemove %d %d sleep 0.1 "
             "mousemove %d %d sleep 0.1 mousemove %d %d sleep 0.3 mouseup %d sleep 0.2",
             x, y, button, x + 40, y + 25, x + 90, y + 60, x + 150, y + 80, button);
    return script;
}

// An X-input step. A loaded X server can drop one, or a window can be
// re-mapped under it: the driver tries its gates again and what the run
// reports decides, so a failed step is only shown.
void Shell(CaseRun& run, const std::string& script)
{
    std::string out;
    // The limit is 60 seconds for the whole script. The step's own output is printed with it, as
    // nothing else keeps it.
    if (e2e::RunShell(script, run.app.Dir(), 60000, &out) != 0)
        printf("X-input step failed (the driver tries again): %s\n%s\n", script.c_str(), out.c_str());
}

TEST(SmsWindow, ListsTheLastSixtyFourSentAndDeliversIncomingMessages)
{
    InBothModes([&](const char* mode) {
        // Declared inside the lambda, so each mode starts with empty reports and cannot pass on
        // lines left by the other.
        CaseRun run;
        svcwin::RunCase(run, "sms", mode);
        // The list is a sliding window of 64 rows: 2 to 65 at first, then 3 to 66 after one more
        // is sent, the oldest row having dropped out. The reopened window must show the same 3 to
        // 66, so the list has to outlive the window.
        ExpectLines(
            run,
            {
                {"boxes ", "1 1"},
                {"opened rows ", "64 columns 2 widths 100 400 first '+2' 'body 2' last '+65' 'body 65'"},
                {"sent one more rows ",
                 "64 columns 2 widths 100 400 first '+3' 'body 3' last '+66' 'body 66'"},
                {"received ", "4"},
                {"after another OK ", "true true"},
                {"same window ", "1"},
                {"cancelled ", "1 destroyed 1 true"},
                {"reopened boxes ", "1 1"},
                {"reopened rows ", "64 columns 2 widths 100 400 first '+3' 'body 3' last '+66' 'body 66'"},
                {"ok ", "1 true false"},
            });
        // Ids count from 0 per process; empty fields are still a message;
        // the extension keeps 63 and 255 characters of what the window read.
        EXPECT_TRUE(Owns(run, "received 0 '+123' 'hi' 1")) << run.trace;
        EXPECT_TRUE(Owns(run, "received 1 '+456' 'there' 1"));
        EXPECT_TRUE(Owns(run, "received 2 '' '' 1"));
        EXPECT_TRUE(Owns(run, "received 3 '" + std::string(63, 'n') + "' '" + std::string(255, 'b') + "' 1"));
        EXPECT_TRUE(Has(run.trace, "menu: SMS Configuration"));
    });
}

// A count of 0 would also be reported if no message had been sent at all. The trace line is
// therefore checked too: it shows that a message came in and was ignored.
TEST(SmsWindow, NothingArrivesWhileTheApplicationDoesNotReceive)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "sms_noreceive", mode);
        ExpectLines(run, {{"not receiving box ", "0 received 0"}});
        EXPECT_TRUE(Has(run.trace, "Received SMS but ignoring as k4xSMSReceiveStart has not been called"))
            << run.trace;
    });
}

TEST(AccelerometerWindow, TypedReadingsTheBoxDragsAShakeAndItsEnd)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "accel", mode, "", [&](CaseRun& r) {
            // Called with the name of the step the driver is waiting at and the text it gives for
            // the view. The callback only supplies the input; the outcome is judged afterwards
            // from the reported lines.
            r.ServeGates([&](const std::string& gate, const std::string& view) {
                // Gates whose name starts with "shake" drag with button 2, all others with button
                // 1. Only the first five characters are compared, so a gate may carry a suffix.
                Shell(r, DragScript(view, gate.compare(0, 5, "shake") == 0 ? 2 : 1));
            });
        });
        // The lines follow one session, each building on the one before. Typed numbers are held to
        // -20000..20000, so 30000 gives 20000 in both the box and the reading. Text that is no
        // number, or no text, stays in the box while the reading keeps its last value, -764. The
        // reset reading 0 -644 -764 has a length of about 999, close to the 1000 read once the
        // window is closed.
        ExpectLines(run, {
                             {"opened reads ", "0 -644 -764 shows 0 -644 -764 box 1"},
                             {"typed 1080 '30000' ", "shows 20000 -644 -764 reads 20000 -644 -764"},
                             {"typed 1081 '-30000' ", "shows 20000 -20000 -764 reads 20000 -20000 -764"},
                             {"typed 1082 'abc' ", "shows 20000 -20000 abc reads 20000 -20000 -764"},
                             {"typed 1082 '' ", "shows 20000 -20000  reads 20000 -20000 -764"},
                             {"typed 1082 '-123' ", "shows 20000 -20000 -123 reads 20000 -20000 -123"},
                             {"reset reads ", "0 -644 -764 shows 0 -644 -764"},
                             {"unticked pref ", "false reads 0 0 0"},
                             {"ticked pref ", "true reads 0 -644 -764"},
                             {"shaken ", "1 rested 1"},
                             {"closed ", "1 destroyed 1 steady 1 reads 0 0 -1000"},
                             {"ok ", "1"},
                         });
        // Starts at 0, so a missing or unreadable line fails the comparison below instead of
        // testing a stray value.
        int drawn = 0;
        sscanf(run.Line("view drawn ").c_str(), "%d", &drawn);
        EXPECT_GT(drawn, 3000) << "the handset covers part of the view";
        // A reading of length 0 is written, and the handset is still drawn.
        const std::string zero = run.Line("zero reads ");
        // Position 0 means the line starts with this text; a missing line gives npos and fails as
        // well.
        EXPECT_EQ(0u, zero.find("0 0 0 view drawn ")) << zero;
        // The zeros in the format step over the reading, so only the count after "view drawn " is
        // stored.
        sscanf(zero.c_str(), "0 0 0 view drawn %d", &drawn);
        EXPECT_GT(drawn, 500) << zero;
        const std::string dragged = run.Line("dragged ");
        EXPECT_EQ(0u, dragged.find("1 reads ")) << dragged;
        EXPECT_TRUE(Has(dragged, "view changed 1")) << dragged;
        // The reading a drag ends at is not fixed here, only that it has left the reset reading.
        EXPECT_FALSE(Has(dragged, "reads 0 -644 -764")) << dragged;
    });
}

TEST(CompassWindow, HeadingsResetAMiddleDragAndTheStoppedCompass)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "compass", mode, "", [&](CaseRun& r) {
            r.ServeGates([&](const std::string& gate, const std::string& view) {
                // Only the gate named exactly "middle" uses button 2; every other gate is a left
                // drag.
                Shell(r, DragScript(view, gate == "middle" ? 2 : 1));
            });
        });
        // A typed heading h gives x = -971 sin h and y = 971 cos h, cut to whole numbers, while z
        // stays -389. The heading itself is not reduced: 1000 is shown and read back as 1000, but
        // points like 1000 - 720 = 280, where the formulas give 956.2 and 168.6, hence 956 and
        // 168. 'abc' stays in the box without changing the reading. After "restarted" the compass
        // must be back at the state of "opened".
        ExpectLines(
            run,
            {
                // Until the window writes, the started compass has no reading.
                {"opened shows ", "0 0 0 0 read 1 0 0 0 heading 0 degrees -1"},
                {"reset shows ", "0 921 -389 0 read 0 0 921 -389 heading 0 degrees 0"},
                {"heading '90' ", "shows -971 0 -389 90 read 0 -971 0 -389 heading 90 degrees 90"},
                {"heading '360' ", "shows 0 971 -389 360 read 0 0 971 -389 heading 360 degrees 360"},
                {"heading '-90' ", "shows 971 0 -389 -90 read 0 971 0 -389 heading -90 degrees -90"},
                {"heading '1000' ", "shows 956 168 -389 1000 read 0 956 168 -389 heading 1000 degrees 1000"},
                {"heading 'abc' ", "shows 956 168 -389 abc read 0 956 168 -389 heading 1000 degrees 1000"},
                {"middle drag changed ", "0 read 0 0 921 -389 heading 0 degrees 0"},
                {"left drag changed ", "1"},
                {"restarted ", "read 1 0 0 0 heading 0 degrees -1"},
                {"unticked pref ", "false"},
                {"ok ", "1 destroyed 1"},
            });
        const std::string written = run.Line("written ");
        // Only the start of the line is compared, so the numbers after 200 may vary.
        EXPECT_EQ(0u, written.find("read 0 200 ")) << written;
        // The accelerometer window's typed reading turned the shared
        // handset, and its write refreshed the compass window from it.
        int x = 0, y = 0, z = 0, heading = 0;
        // All four numbers must be there before they are compared. A failure here returns from the
        // lambda, so it ends only this mode's checks.
        ASSERT_EQ(4, sscanf(run.Line("cross shows ").c_str(), "%d %d %d %d", &x, &y, &z, &heading))
            << run.Line("cross shows ");
        // The reset compass shows 0 for both x and heading, so values other than 0 can only come
        // from the handset having been turned.
        EXPECT_NE(0, x);
        EXPECT_NE(0, heading);
    });
}

TEST(KeyboardPreferencesWindow, ListsEveryPcKeyAndCapturesF5ForTheRightSoftKey)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "keys", mode, "", [&](CaseRun& r) {
            // Keys go to whichever window has the focus, so each step first focuses its target,
            // and && keeps the key from being sent if that fails. "grave" and the "f5-" gates go
            // to the dialog; any other gate sends F5 to the application.
            r.ServeGates([&](const std::string& gate, const std::string&) {
                if (gate == "grave")
                    Shell(r, e2e::FocusScript("Keyboard Preferences") + " && xdotool key grave");
                else if (gate.compare(0, 3, "f5-") == 0)
                    Shell(r, e2e::FocusScript("Keyboard Preferences") + " && xdotool key F5");
                else
                    Shell(r, e2e::FocusScript(r.app.Title()) + " && xdotool key F5");
            });
        });
        // The lines are one session: RSK stays at 'F2' through the grave key, becomes 'F5' by
        // capture and is stored by OK. The last line closes the circle, since F5 pressed in the
        // application must then arrive as key 72, the right soft key.
        ExpectLines(run,
                    {
                        {"layout ", "size 1 font 'MS Sans Serif' 8 placed 24 lists 24 columns 1"},
                        {"application waits ", "1"},
                        {"lists ", "1 items 102"},
                        // "F1" is found before "F10".
                        {"selected ", "LSK 'F1' RSK 'F2' Star 'Num Pad *' Ok 'Return' Button1 'None' box 0"},
                        {"typed RSK ", "'F2'"},
                        {"dropped ", "1"},
                        // A key without a row of its own (` on this layout) changes nothing.
                        {"grave RSK ", "'F2'"},
                        {"f5 RSK ", "'F5'"},
                        {"ok ", "1 RSK pref F5"},
                        {"key 72 ", "1"},
                    });
        EXPECT_TRUE(Has(run.trace, "menu: Keyboard Preferences"));
    });
}

// A captured key is committed as it is pressed: the list closes showing
// it, so the click on OK that would close an open list as cancelled keeps
// it, and Return and Escape are the dialog's again.
TEST(KeyboardPreferencesWindow, ACapturedKeyIsKeptByAClickOnOkAndByReturnAndEscapeStillCancels)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "keys_confirm", mode, "", [&](CaseRun& r) {
            r.ServeGates([&](const std::string& gate, const std::string& view) {
                // Ends in "&&", so each branch below only appends its own xdotool command.
                const std::string focus = e2e::FocusScript("Keyboard Preferences") + " && ";
                // The key name sits between "capture-" and the last dash: for "capture-F5-2" the
                // last dash is at 10, and 10 - 8 = 2 characters give "F5". Without a second dash
                // the last one is at 7, 7 - 8 wraps to npos, and substr takes the whole rest.
                if (gate.compare(0, 8, "capture-") == 0)
                    Shell(r, focus + "xdotool key " + gate.substr(8, gate.rfind('-') - 8));
                else if (gate == "click")
                    Shell(r, focus + "xdotool mousemove " + view + " click 1");
                else if (gate == "return")
                    Shell(r, focus + "xdotool key Return");
                else if (gate == "escape")
                    Shell(r, focus + "xdotool key Escape");
            });
        });
        // Each capture must leave the list closed ("open 0") before the dialog is ended in one of
        // three ways. The click on OK and Return both store the captured key; after Escape, Star
        // is still Num Pad * although F7 had been captured.
        ExpectLines(run, {
                             {"captured F5 ", "'F5' open 0"},
                             {"clicked ", "1 RSK pref F5"},
                             {"captured F6 ", "'F6' open 0"},
                             {"returned ", "1 LSK pref F6"},
                             {"captured F7 ", "'F7' open 0"},
                             {"escaped ", "1 Star pref Num Pad *"},
                         });
    });
}

TEST(ModelessWindows, TabMovesTheFocusEscapeClosesAndReturnPressesTheDefaultButton)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "modeless_keys", mode, "--MetricsEnable=true", [&](CaseRun& r) {
            r.ServeGates([&](const std::string& gate, const std::string&) {
                // The window part of a gate name and the caption by which that window is focused.
                // A new window needs a row here, or its gates send nothing.
                static const char* const kCaptions[][2] = {{"sms", "SMS Configuration"},
                                                           {"accel", "Accelerometer Settings"},
                                                           {"compass", "Compass Settings"},
                                                           {"metrics", "Metrics Display"}};
                // Splits at the first dash: "tab-sms" gives the key "tab" and the window "sms".
                const std::string key = gate.substr(0, gate.find('-')),
                                  window = gate.substr(gate.find('-') + 1);
                // Any key word other than "tab" and "escape" presses Return.
                for (const auto& c : kCaptions)
                    if (window == c[0])
                        Shell(r, e2e::FocusScript(c[1]) + " && xdotool key " +
                                     (key == "tab"      ? "Tab"
                                      : key == "escape" ? "Escape"
                                                        : "Return"));
            });
        });
        ExpectLines(run, {
                             {"keys sms tab ", "1 escape 1"},
                             {"keys accel tab ", "1 escape 1"},
                             {"keys compass tab ", "1 escape 1"},
                             {"keys metrics tab ", "1 escape 1"},
                             {"keys sms return ", "1 applied 1"},
                         });
    });
}

// Keys typed into the application's own text-entry dialog are the
// dialog's: none reaches the application as a handset key, not the masked
// letters nor the Return that confirms.
TEST(TextEntryDialog, KeysTypedIntoItDoNotReachTheApplication)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "keys_text", mode, "", [&](CaseRun& r) {
            // The "type" gate enters the text and confirms it in the dialog; any other gate
            // presses F2 in the application itself.
            r.ServeGates([&](const std::string& gate, const std::string&) {
                if (gate == "type")
                    Shell(r, e2e::FocusScript("Password") +
                                 " && xdotool type --delay 50 SECRET && xdotool key Return");
                else
                    Shell(r, e2e::FocusScript(r.app.Title()) + " && xdotool key F2");
            });
        });
        // The key 72 at the end matters as much as the silence before it: it shows that the
        // application does receive keys, so the loop below is not passing on a dead keyboard.
        ExpectLines(run, {{"asked ", "1"}, {"typed ", "1"}, {"key 72 ", "1"}});
        EXPECT_NE(run.own.end(), std::find(run.own.begin(), run.own.end(), "answer 'SECRET'")) << run.trace;
        // Only F2's keys: the right soft key, F2 itself and the abstract
        // back soft key.
        for (const std::string& line : run.own)
            if (line.compare(0, 4, "key ") == 0) {
                // Skips the four characters of "key "; atoi stops after the digits, so anything
                // behind the number is ignored.
                const int key = atoi(line.c_str() + 4);
                EXPECT_TRUE(key == 72 || key == 50 || key == 210) << line;
            }
    });
}

// The Escape that closes a menu is the menu's.
TEST(MainWindowMenu, TheEscapeThatClosesItDoesNotReachTheApplication)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "keys_menu", mode, "", [&](CaseRun& r) {
            r.ServeGates([&](const std::string& gate, const std::string& view) {
                // The click and F2 steps focus the main window first. The escape step does not:
                // its key goes to whatever holds the input at that moment, as moving the focus
                // could itself disturb the open menu.
                const std::string focus = e2e::FocusScript(r.app.Title()) + " && ";
                if (gate == "click")
                    Shell(r, focus + "xdotool mousemove " + view + " click 1");
                else if (gate.compare(0, 7, "escape-") == 0)
                    Shell(r, "xdotool key Escape");
                else
                    Shell(r, focus + "xdotool key F2");
            });
        });
        // F2 is pressed after the menu has closed and must arrive as key 72, which proves that
        // keys reach the application again.
        ExpectLines(run, {{"menu open ", "1"}, {"menu closed ", "1"}, {"key 72 ", "1"}});
        for (const std::string& line : run.own)
            if (line.compare(0, 4, "key ") == 0) {
                // Only the three codes that one F2 press gives may appear, so any other key line
                // fails the test.
                const int key = atoi(line.c_str() + 4);
                EXPECT_TRUE(key == 72 || key == 50 || key == 210) << line;
            }
    });
}

TEST(KeyboardPreferencesWindow, CancelLeavesEveryPreferenceAsItWas)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "keys_cancel", mode, "", [&](CaseRun& r) {
            // The gate's name is not looked at: each gate of this case is the same F2 press.
            r.ServeGates([&](const std::string&, const std::string&) {
                Shell(r, e2e::FocusScript(r.app.Title()) + " && xdotool key F2");
            });
        });
        // F2 still arriving as key 72 shows that the cancelled dialog left the right soft key on
        // F2 in use, not just in the stored preferences.
        ExpectLines(run, {{"cancelled ", "1 unchanged 1"}, {"key 72 ", "1"}});
    });
}

}  // namespace
