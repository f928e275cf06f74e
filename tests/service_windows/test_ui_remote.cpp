// The Remote Control dialog through the real launcher, in both stack
// modes: its bindings and live apply against preferences.vfg, the enabling
// rule, the refusals on OK, F1, Cancel and the title-bar close; its timer
// driving the link to the test handset on 127.0.0.1:1099 while the
// application waits; and hosts nobody answers.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "remote_peer.h"
#include "svcwin_run.h"

using e2e::InBothModes;
using svcwin::CaseRun;
using svcwin::Has;

namespace {

TEST(RemoteControlWindow, EditsApplyAtOnceTheRuleFollowsTheBoxesAndOkRefusesBadRates)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "remote_edit", mode);
        struct Expected {
            const char* head;
            std::string rest;
        };
        const Expected expected[] = {
            {"status ", "'Status: Disconnected'"},
            {"application waits ", "1"},
            {"shown ", "0 '' 1 1 '15' '75' radios 11 framerate 11 quality 00"},
            {"digits only ", "1 1"},
            {"host typed ", "'127.0.0.1'"},
            // A click on the screen box or a radio only runs the rule ...
            {"screen off ", "radios 00 framerate 00 quality 00 screen pref true"},
            {"screen on ", "radios 11 framerate 11 quality 00"},
            {"fixed clicked ", "radios 11 framerate 00 quality 11 auto pref true"},
            // ... and is written with the next command.
            {"quality typed ", "auto pref false quality pref 60"},
            {"auto clicked ", "radios 11 framerate 11 quality 00 auto pref false"},
            {"framerate typed ", "auto pref true framerate pref 25"},
            // The store refuses what does not fit, quietly; OK says why.
            {"framerate '0' ", "pref 25"},
            {"ok with '0' ",
             "box 1 'Please enter a value for RemoteTargetFramerate between 1 and 60' open 1"},
            {"framerate 'abc' ", "pref 25"},
            {"ok with 'abc' ", "box 1 'Please enter a number for RemoteTargetFramerate' open 1"},
            {"long host ", "255"},
            {"cancelled ", "1 host '127.0.0.1' framerate 30"},
            {"reopened ", "'127.0.0.1' '30'"},
            {"closed ", "1"},
            {"last ok ", "1 quality 55"},
        };
        for (const Expected& e : expected)
            EXPECT_EQ(e.rest, run.Line(e.head)) << e.head << "\n" << run.trace;
        // F1 opens the dialog's own topic.
        EXPECT_TRUE(Has(run.trace, "help: context 130:")) << run.trace;
        EXPECT_FALSE(Has(run.trace, "help: context 120:"));
        EXPECT_TRUE(Has(run.trace, "menu: Remote Control")) << run.trace;
        EXPECT_EQ("done", run.driver.back());
    });
}

TEST(RemoteControlWindow, ItsTimerConnectsToTheHandsetAndSendsFramesWhileTheApplicationWaits)
{
    InBothModes([&](const char* mode) {
        remote::Peer peer;
        ASSERT_TRUE(peer.Start(1099)) << "127.0.0.1:1099 is taken (another test's handset?): run again";
        peer.SetSurfaceInt(0, 176);
        peer.SetSurfaceInt(1, 208);
        peer.SetSurfaceInt(11, 0);
        peer.SetValue("k4xPointerGetInt", 1);
        peer.SetValue("k4xSurfacePtr", 0x5000);
        size_t atConnect = 0, later = 0;
        CaseRun run;
        svcwin::RunCase(run, "remote_link", mode, "--SurfaceWidth=176 --SurfaceHeight=208", [&](CaseRun& r) {
            r.ServeGates([&](const std::string& gate, const std::string&) {
                if (gate == "frames")
                    atConnect = peer.Jpegs().size();
                else if (gate == "counted")
                    later = peer.Jpegs().size();
            });
        });
        EXPECT_EQ("true", run.Line("enabled pref ")) << run.trace;
        EXPECT_EQ("1 'Status: Connected'", run.Line("connected ")) << run.trace;
        EXPECT_EQ("1", run.Line("still open "));
        // Two seconds of a modal dialog: the frames come from its timer.
        printf("frames at connect %u, two seconds later %u\n", (unsigned)atConnect, (unsigned)later);
        EXPECT_GE(later, atConnect + 5);
        EXPECT_GE(peer.Connections(), 1);
    });
}

TEST(RemoteControlWindow, AHostNobodyAnswersRetriesAndTheDialogStaysResponsive)
{
    InBothModes([&](const char* mode) {
        CaseRun run;
        svcwin::RunCase(run, "remote_nolistener", mode);
        EXPECT_EQ("1 'Status: Error, Retrying Connection...' responsive 1", run.Line("no listener "))
            << run.trace;
        EXPECT_EQ("1 'Status: Error, Retrying Connection...' responsive 1", run.Line("long host "))
            << run.trace;
        EXPECT_EQ("done", run.driver.back());
    });
}

}  // namespace
