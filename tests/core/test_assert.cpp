// Assertions: modes per channel, the site's ignore flag, the report, the
// message hook and the error box.
#include <string.h>

#include <string>

#include "core_fixture.h"
#include "qztrace.h"

using namespace coretest;

namespace {

class AssertTest : public CoreTest {};

// One assert site per call of this function.
void FailAt(const char* channel)
{
    // The condition cannot hold, so what appears depends on the channel's mode alone. The mode
    // cases share this one site, which works because the box answer stays 0: the site continues
    // and does not start ignoring itself.
    QZ_ASSERT_AS(channel, 0, 1 == 2, "1 == 2", NULL, "value %d", 5);
}

struct ModeCase {
    char channel[16];
    bool hasSetting;
    int mode;
    bool boxShown;
    bool reportTraced;
};

TEST_F(AssertTest, ModeDecidesHowTheFailureIsReported)
{
    static ModeCase cases[] = {
        {"A_DEFAULT", false, 0, true, false}, {"A_OFF", true, 0, false, false},
        {"A_DIALOG", true, 1, true, false},   {"A_TRACE", true, 2, false, true},
        {"A_SEVEN", true, 7, true, false},  // out of range: dialog
    };
    for (ModeCase& c : cases)
        if (c.hasSetting)
            SetSetting("Assert", c.channel, c.mode);
    // SetUp initialised the trace state while the settings store was still empty, so the reset
    // comes after the modes are stored and before the first failure.
    QzTraceReset();
    for (ModeCase& c : cases) {
        AssertBoxes().clear();
        Lines().clear();
        FailAt(c.channel);
        EXPECT_EQ(c.boxShown ? 1u : 0u, AssertBoxes().size()) << c.channel;
        if (c.boxShown) {
            EXPECT_EQ(2, AssertBoxes()[0].type) << "every runtime site allows ignore";
            EXPECT_NE(std::string::npos, AssertBoxes()[0].text.find(c.channel));
            EXPECT_EQ(1u, LinesWith("Continuing...").size()) << c.channel;
        }
        EXPECT_EQ(c.reportTraced ? 1u : 0u, LinesWith("QzAssert failure").size()) << c.channel;
        // A channel that is off must leave no trace line of any kind, not merely no report.
        if (!c.boxShown && !c.reportTraced) {
            EXPECT_TRUE(Lines().empty()) << c.channel;
        }
    }
}

TEST_F(AssertTest, IgnoreAllSilencesOnlyThatSite)
{
    static char channel[] = "K4X";
    // Each lambda expands the macro once, which makes two sites with the same channel, expression
    // and text. Any difference between them must then come from a flag kept per site, not per
    // channel.
    auto siteA = [] { QZ_ASSERT_AS(channel, 0, false, "false", NULL, NULL); };
    auto siteB = [] { QZ_ASSERT_AS(channel, 0, false, "false", NULL, NULL); };
    SetBoxAnswer(QZ_ASSERT_IGNORE);
    siteA();
    EXPECT_EQ(1u, LinesWith("Ignoring...").size());
    // With the answer back at continue, the lack of a second box can only come from what site A
    // remembered of the earlier ignore.
    SetBoxAnswer(QZ_ASSERT_CONTINUE);
    siteA();
    siteA();
    EXPECT_EQ(1u, AssertBoxes().size()) << "site A ignores itself";
    siteB();
    EXPECT_EQ(2u, AssertBoxes().size()) << "site B still reports";
}

TEST_F(AssertTest, StopLeavesTheLoaderWithoutDebugger)
{
    static char channel[] = "CORE";
    SetBoxAnswer(QZ_ASSERT_STOP);
    QZ_ASSERT_AS(channel, 0, false, "false", NULL, NULL);
    // The fake exit records the code and returns, so the code after the failed assert still runs
    // and can be checked here. ASSERT_EQ ends the test on a wrong count, before [0] would index an
    // empty vector.
    ASSERT_EQ(1u, Exits().size());
    EXPECT_EQ(1, Exits()[0]);
    EXPECT_EQ(1u, LinesWith("Stop requested, no debugger present").size());
}

TEST_F(AssertTest, LongReportNamesChannelLeafLineAndExpression)
{
    static char channel[] = "CORE";
    static char trace[] = "REPORT";
    SetSetting("Assert", trace, 2);
    QzTraceReset();
    // The report shows what follows the last separator, forward or backward:
    // modules/qzcore/qzarray.cpp comes out as qzarray.cpp, and a bare name is kept whole.
    struct {
        const char* file;
        const char* leaf;
    } files[] = {
        {"modules/qzcore/qzarray.cpp", "qzarray.cpp"},
        {"C:\\src\\k4xfile.cpp", "k4xfile.cpp"},
        {"plain.cpp", "plain.cpp"},
    };
    for (auto& f : files) {
        // Setting the parts by hand instead of through the macro lets the test choose file and
        // line. The channel is named again for each file because one report uses it up.
        QzAssertChannelOn(channel);
        QzAssertSetId(0);
        QzAssertSetMessage(nullptr);
        EXPECT_EQ(0, QzAssertFailure("i<num_p", f.file, 42, true));
        ASSERT_FALSE(AssertBoxes().empty());
        // Boxes pile up over the rounds, so back() is the one of this round.
        EXPECT_EQ(std::string("QzAssert failure:\nChannel: CORE\nFile: ") + f.leaf +
                      "\nLine: 42\nExpression: i<num_p\n",
                  AssertBoxes().back().text);
    }
    // Mode 2: the report is a trace line and the caller continues.
    QzAssertChannelOn(trace);
    EXPECT_EQ(0, QzAssertFailure("x", "a.cpp", 1, true));
    ASSERT_EQ(1u, LinesWith("Channel: REPORT").size());
}

TEST_F(AssertTest, ShortReportWithIdCarriesMessageAndSolution)
{
    static char channel[] = "K4X";
    QzAssertChannelOn(channel);
    QzAssertSetSolution("Set %s", "vfgName");
    QzAssertSetId(20);
    QzAssertSetMessage("Please %s", "set it");
    QzAssertFailure("vfgName", "k4xconfig.cpp", 7, true);
    ASSERT_EQ(1u, AssertBoxes().size());
    EXPECT_EQ("QzAssert failure (K4X, 20).\nMessage: Please set it\n\nSolution: Set vfgName\n",
              AssertBoxes()[0].text);

    // Message and solution are used once; the channel too.
    QzAssertSetId(0);
    // No channel, message or solution is set for this call, so an empty Channel line and no
    // further parts show that nothing carried over. The false gives box type 1, against type 2 for
    // a site that allows ignore.
    QzAssertFailure("e", "f.cpp", 1, false);
    ASSERT_EQ(2u, AssertBoxes().size());
    EXPECT_EQ(1, AssertBoxes()[1].type) << "no ignore offered";
    EXPECT_EQ("QzAssert failure:\nChannel: \nFile: f.cpp\nLine: 1\nExpression: e\n", AssertBoxes()[1].text);
}

TEST_F(AssertTest, ASiteReportsItsOwnPartsAndANestedOneLeavesThemAlone)
{
    QZ_ASSERT_AS("K4X", 0, 1 + 1 == 3, "sum", "Add again", "got %d", 2);
    ASSERT_EQ(1u, AssertBoxes().size());
    const std::string& report = AssertBoxes()[0].text;
    // Finding the text at position 0 pins the start of the report. It stops short of the line
    // number, which would change with each edit above the site.
    EXPECT_EQ(0u, report.find("QzAssert failure:\nChannel: K4X\nFile: test_assert.cpp\nLine: ")) << report;
    EXPECT_NE(std::string::npos, report.find("\nExpression: sum\nMessage: got 2\n\nSolution: Add again\n"))
        << report;

    // The message asks the formatter for %g, which it reports on CORE
    // itself: that report goes to the trace alone, the outer keeps its parts.
    AssertBoxes().clear();
    Lines().clear();
    QZ_ASSERT_AS("K4X", 0, false, "outer", NULL, "value %g", 1.5);
    ASSERT_EQ(1u, AssertBoxes().size());
    EXPECT_NE(std::string::npos, AssertBoxes()[0].text.find("Channel: K4X\n")) << AssertBoxes()[0].text;
    EXPECT_NE(std::string::npos, AssertBoxes()[0].text.find("Expression: outer\nMessage: value "))
        << AssertBoxes()[0].text;
    EXPECT_EQ(1u, LinesWith("QzAssert failure (CORE, 293).").size());

    // The return form returns whatever the answer.
    auto site = []() -> int {
        QZ_ASSERT_AS_RET(7, "K4X", 3, false, "x", NULL, NULL);
        return 0;
    };
    SetBoxAnswer(QZ_ASSERT_IGNORE);
    EXPECT_EQ(7, site());
    EXPECT_EQ(7, site());  // ignored from now on, still returns
    // One box is the outer report above and one is the first site() call. The second call added
    // none, yet returned 7.
    EXPECT_EQ(2u, AssertBoxes().size());
}

TEST_F(AssertTest, NullSolutionKeepsNullMessageEmpties)
{
    static char channel[] = "K4X";
    QzAssertSetSolution("keep");
    // Null has two meanings here: it leaves a solution already set in place, while the same null
    // for the message below wipes it. Hence "keep" is in the report and "drop" is not.
    QzAssertSetSolution(nullptr);
    QzAssertSetMessage("drop");
    QzAssertSetMessage(nullptr);
    QzAssertChannelOn(channel);
    QzAssertFailure("e", "f.cpp", 1, true);
    ASSERT_EQ(1u, AssertBoxes().size());
    EXPECT_NE(std::string::npos, AssertBoxes()[0].text.find("\nSolution: keep\n"));
    EXPECT_EQ(std::string::npos, AssertBoxes()[0].text.find("drop"));
}

// A message hook gets the end of the text so far and the bytes left there. It must stay within
// room, terminator included, which snprintf sees to.
void VfgContext(char* end, size_t room)
{
    snprintf(end, room, "In vfg file: %s\nLine: %d", "app.vfg", 3);
}

TEST_F(AssertTest, MessageHookAppendsWithinTheRoomLeft)
{
    static char channel[] = "K4X";
    // Setting a hook returns the one before it: null here, VfgContext on the last line of the
    // test. That last call also removes the hook, which CoreTest does not do itself.
    EXPECT_EQ(nullptr, QzAssertSetMessageHook(VfgContext));
    QzAssertChannelOn(channel);
    QzAssertSetMessage("Unknown OS %s", "PALM");
    QzAssertFailure("e", "f.cpp", 1, true);
    ASSERT_EQ(1u, AssertBoxes().size());
    EXPECT_NE(std::string::npos,
              AssertBoxes()[0].text.find("Message: Unknown OS PALM\nIn vfg file: app.vfg\nLine: 3"));

    // A message that fills the buffer leaves the hook no room to overrun.
    std::string huge(5000, 'm');
    QzAssertChannelOn(channel);
    QzAssertSetMessage("%s", huge.c_str());
    QzAssertFailure("e", "f.cpp", 1, true);
    ASSERT_EQ(2u, AssertBoxes().size());
    // The report stops one short of the buffer size, leaving that byte for the terminator,
    // although both the message and the hook had more to write.
    EXPECT_EQ((size_t)QZ_ASSERT_REPORT_SIZE - 1, AssertBoxes()[1].text.size());
    EXPECT_EQ(VfgContext, QzAssertSetMessageHook(nullptr));
}

TEST_F(AssertTest, ErrorShowFormatsTheText)
{
    // The return value is the box's answer, 0 until SetBoxAnswer changes it. Null and empty texts
    // are both shown as "Error" rather than as a blank box.
    EXPECT_EQ(0, QzErrorShow("Cannot open %s", "k4x.vfg"));
    EXPECT_EQ(0, QzErrorShow(nullptr));
    EXPECT_EQ(0, QzErrorShow(""));
    ASSERT_EQ(3u, ErrorBoxes().size());
    EXPECT_EQ(0, ErrorBoxes()[0].type);
    EXPECT_EQ("Cannot open k4x.vfg", ErrorBoxes()[0].text);
    EXPECT_EQ("Error", ErrorBoxes()[1].text);
    EXPECT_EQ("Error", ErrorBoxes()[2].text);
    SetBoxAnswer(QZ_ASSERT_STOP);
    EXPECT_EQ(QZ_ASSERT_STOP, QzErrorShow("x"));
}

}  // namespace
