// The DEBUG service: the trace file, the debugger output and the screen
// ring; settings; properties; the box decisions made without a dialog.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "debug_fakes.h"
#include "k4xcopyup.h"
#include "k4xdebug.h"
#include "k4xdebug_print.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmetrics.h"
#include "k4xsurface.h"
#include "qztrace.h"

namespace fs = std::filesystem;

// The surfaces the printer draws into; the application's pointer is its
// user surface.
k4xSurfaceGlobals g_k4xSurfaceGlobals;

extern "C" void* k4xSurfacePtr(void)
{
    return g_k4xSurfaceGlobals.userSurface.pixels;
}

namespace {

int g_exitCode;
// Keeps the code instead of ending the process, so a test can go on after a stopped box.
void FakeExitLoader(int code)
{
    g_exitCode = code;
}

// Runs each test in an empty directory of its own, since the service writes qztrace.txt to the
// current one. SetUp leaves the service stopped, so that a test can change settings or device
// properties before it calls Start; TearDown stops the service and deletes the directory.
class Debug : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes::Reset();
        // The box modes survive a terminate, so without this a mode set by an earlier test would
        // still answer the boxes of this one.
        k4xDebugKeepBoxModes(K4X_DEBUG_BOX_ASK, K4X_DEBUG_BOX_ASK);
        // The value -1 means that the exit function was not called.
        g_exitCode = -1;
        QzAssertSetExitLoader(FakeExitLoader);
        // The random number keeps two runs of the same test apart; the name tells whose directory
        // it is.
        dir_ = fs::temp_directory_path() / ("k4xdebug-" + std::to_string(std::random_device{}()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        // The order matters: the service stops first, then the process leaves the directory, as
        // Windows refuses to delete a current directory. The error code form of remove_all reports
        // a failed delete without throwing.
        k4xDebugTerminate();
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // DEBUG init as the lifecycle runs it: the bit is set after success.
    void Start()
    {
        // A failed ASSERT leaves only this helper: the bit stays clear, but the calling test still
        // goes on.
        ASSERT_EQ(k4xDebugInit(), 0);
        g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_DEBUG;
    }
    static std::string TraceFile()
    {
        // Binary mode keeps the line ends as written. A missing file reads as an empty text, so a
        // test that must tell the two apart has to ask fs::exists.
        std::ifstream f("qztrace.txt", std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    fs::path dir_, old_;
};

// "dd/mm/yy HH:MM:SS.fff " then the text.
const char kStamp[] = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d )";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    // getline drops the line feed, and a final one adds no empty line: "a\nb\n" gives two entries.
    while (std::getline(ss, line))
        lines.push_back(line);
    return lines;
}

TEST_F(Debug, LinesReachTheTraceFileStampedAndTheDebuggerOutput)
{
    Start();
    // The start line is traced before the file is named: debugger only.
    ASSERT_FALSE(fakes::debuggerOutput.empty());
    EXPECT_TRUE(
        std::regex_match(fakes::debuggerOutput[0], std::regex(std::string(kStamp) + "-- START TRACE --\n")))
        << fakes::debuggerOutput[0];
    QzTraceSetChannel(QZ_TRACE_NAME(FILE));
    QzTracePrintf("opened %s", "rom://a.txt");
    k4xDebugTraceLine("no newline");
    k4xDebugTraceLine("with newline\n");
    // A null line must leave no trace: "with newline" is still the last line in both outputs
    // below.
    k4xDebugTraceLine(nullptr);
    std::vector<std::string> lines = Lines(TraceFile());
    // The banner is checked up to index 12, which is 13 lines, and the test's own lines are the
    // last three; 16 keeps the two groups from overlapping.
    ASSERT_GE(lines.size(), 16u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string(kStamp) + "-- START TRACE TO FILE --")))
        << lines[0];
    EXPECT_EQ(lines[1], "tracing to: 'qztrace.txt'");
    EXPECT_EQ(lines[2], "Quorvex SDK v4.3.7 [257366] (K4X Loader v4.25.1)");
    EXPECT_EQ(lines[4], "System Info:");
    EXPECT_EQ(lines[5], " OS           : WINDOWS (3)");
    EXPECT_EQ(lines[6], " OS Version   : Windows NT 4.0 (4.0)");
    EXPECT_EQ(lines[7], " Device ID    : Windows Simulator (0x1)");
    EXPECT_EQ(lines[8], " Device Class :  (0)");
    EXPECT_EQ(lines[12], " Memory       : 8192k");
    // Counting from the end keeps these checks independent of the banner's length.
    size_t n = lines.size();
    EXPECT_TRUE(std::regex_match(lines[n - 3], std::regex(std::string(kStamp) + "FILE: opened rom://a.txt")))
        << lines[n - 3];
    EXPECT_EQ(lines[n - 2], "no newline");
    EXPECT_EQ(lines[n - 1], "with newline");
    // The file's own first line reads "START TRACE TO FILE --", so this search can match only the
    // earlier start line.
    EXPECT_EQ(TraceFile().find("START TRACE --"), std::string::npos);
    // A text that already ends in a line feed does not get a second one.
    EXPECT_EQ(fakes::debuggerOutput.back(), "with newline\n");
}

TEST_F(Debug, TheFileIsEmptiedOncePerProcessAndLinesAreCut)
{
    Start();
    k4xDebugTraceLine("first run");
    k4xDebugTerminate();
    // A restart of the services appends to the same file.
    g_k4xDeviceGlobals.initialised = 0;
    Start();
    EXPECT_NE(TraceFile().find("first run\n"), std::string::npos);
    k4xDebugTraceClearFile();
    EXPECT_EQ(TraceFile(), "");
    std::string longLine(300, 'x');
    k4xDebugTraceLine(longLine.c_str());
    // The file takes 254 characters of a line and then the line feed, so 300 characters become 255
    // with it.
    EXPECT_EQ(TraceFile(), std::string(254, 'x') + "\n");
    // The debugger output takes at most 510 characters and a line feed.
    std::string huge(600, 'y');
    k4xDebugTraceLine(huge.c_str());
    EXPECT_EQ(fakes::debuggerOutput.back(), std::string(510, 'y') + "\n");
}

TEST_F(Debug, BeforeInitEveryLineStillReachesTheDebugger)
{
    k4xDebugTraceLine("early");
    // The debugger output does not depend on the init bit, while the file needs a started service.
    ASSERT_EQ(fakes::debuggerOutput.size(), 1u);
    EXPECT_EQ(fakes::debuggerOutput[0], "early\n");
    EXPECT_FALSE(fs::exists("qztrace.txt"));
}

TEST_F(Debug, TraceToConsoleZeroSilencesTraceLinesButNotOutputString)
{
    Start();
    fakes::config["TraceToConsole"] = 0;
    // A changed setting takes effect only when the settings are read again.
    k4xDebugReadSettings(false);
    size_t before = fakes::debuggerOutput.size();
    k4xDebugTraceLine("quiet");
    EXPECT_EQ(fakes::debuggerOutput.size(), before);
    k4xDebugOutputString("loud");
    ASSERT_EQ(fakes::debuggerOutput.size(), before + 1);
    EXPECT_EQ(fakes::debuggerOutput.back(), "loud\n");
    // The setting concerns the debugger output alone: the file holds both lines, in the order of
    // the calls.
    EXPECT_NE(TraceFile().find("quiet\nloud\n"), std::string::npos);
}

TEST_F(Debug, SinksAreSilentInsideInternalCallsAndWithTracingOff)
{
    Start();
    size_t before = fakes::debuggerOutput.size();
    k4xInternalCallBegin();
    k4xDebugTraceLine("internal");
    // Has to come before the next checks, because the "untraced" line is expected in the debugger
    // output, which is silent inside an internal call.
    k4xInternalCallEnd();
    EXPECT_EQ(fakes::debuggerOutput.size(), before);
    k4xDebugSetInt(K4X_DEBUG_TRACING, 0);
    k4xDebugTraceLine("untraced");
    EXPECT_EQ(TraceFile().find("internal"), std::string::npos);
    EXPECT_EQ(TraceFile().find("untraced"), std::string::npos);
    // Switching the tracing property off stops the file but not the debugger output.
    EXPECT_EQ(fakes::debuggerOutput.back(), "untraced\n");
    fakes::config["TraceToFile"] = 0;
    k4xDebugReadSettings(false);
    EXPECT_EQ(k4xDebugGetInt(K4X_DEBUG_TRACE_TO_FILE), 0);
    k4xDebugTraceLine("no file");
    EXPECT_EQ(TraceFile().find("no file"), std::string::npos);
}

TEST_F(Debug, TheScreenRingKeepsTheLastTenLinesWithoutStamps)
{
    Start();
    fakes::config["TraceToSurface"] = 1;
    k4xDebugReadSettings(false);
    const k4xDebugGlobals& d = g_k4xDebugGlobals;
    // Compared as a difference, so the check holds whatever the ring contains at this point.
    int before = d.ringCount;
    QzTraceSetChannel(QZ_TRACE_NAME(SURFACE));
    QzTracePrintf("first");
    EXPECT_EQ(d.ringCount, before + 1);
    EXPECT_STREQ(d.ring[d.ringNewest], "SURFACE: first");
    for (int i = 0; i < 12; i++)
        k4xDebugTraceLinef("line %d", i);
    EXPECT_EQ(d.ringCount, 10);
    for (int k = 0; k < 10; k++) {
        // Walks from the oldest slot to the newest; the added 10 keeps the sum from going
        // negative. With ringNewest 3, k = 0 gives slot 4, the oldest, and k = 9 gives slot 3.
        int slot = (d.ringNewest - 9 + k + 10) % 10;
        EXPECT_EQ(std::string(d.ring[slot]), "line " + std::to_string(k + 2));
    }
    // Only a line longer than the stamp with '/' at 2 and 5 loses 22 characters.
    k4xDebugTraceLine("12/34/56 not a stamp but long enough");
    // The 22 characters lost are "12/34/56 not a stamp b".
    EXPECT_STREQ(d.ring[d.ringNewest], "ut long enough");
    k4xDebugTraceLine("12/34/56 short");
    // With 14 characters it is shorter than a stamp, so it stays whole in spite of its slashes.
    EXPECT_STREQ(d.ring[d.ringNewest], "12/34/56 short");
    std::string longLine(200, 'z');
    k4xDebugTraceLine(longLine.c_str());
    // A slot holds 127 characters, far fewer than a line in the file.
    EXPECT_EQ(std::string(d.ring[d.ringNewest]), std::string(127, 'z'));
}

TEST_F(Debug, TheFirstRingLineGoesToSlotOne)
{
    fakes::config["TraceToSurface"] = 1;
    ASSERT_EQ(k4xDebugInit(), 0);
    k4xDebugReadSettings(false);
    g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_DEBUG;
    k4xDebugTraceLine("one");
    // Slot 0 is still unused here, so a reader has to count back from ringNewest by ringCount and
    // not begin at slot 0.
    EXPECT_EQ(g_k4xDebugGlobals.ringNewest, 1);
    EXPECT_EQ(g_k4xDebugGlobals.ringCount, 1);
}

TEST_F(Debug, Properties)
{
    Start();
    struct {
        s32 property;
        s32 value;
    } gets[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 6}, {6, 9}};
    for (auto& t : gets)
        EXPECT_EQ(k4xDebugGetInt(t.property), t.value) << t.property;
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_DEBUG), 0);
    // Property 4 is brought into the range 1 to 40 and the call still succeeds. Properties 5 and 6
    // follow it as 6 and 9 times the scale: 240 and 360 at 40.
    EXPECT_EQ(k4xDebugSetInt(4, 99), 0);
    EXPECT_EQ(k4xDebugGetInt(4), 40);
    EXPECT_EQ(k4xDebugGetInt(5), 240);
    EXPECT_EQ(k4xDebugGetInt(6), 360);
    EXPECT_EQ(k4xDebugSetInt(4, 0), 0);
    EXPECT_EQ(k4xDebugGetInt(4), 1);
    EXPECT_EQ(k4xDebugSetInt(2, 0), 0);
    EXPECT_EQ(k4xDebugGetInt(2), 0);
    // Properties 3, 5 and 6 can be read but not set; 7 and -1 do not exist. All five are refused
    // in the same way.
    for (s32 p : {3, 5, 6, 7, -1}) {
        // Leaves a detail behind on purpose, to show that the refusal's text does not pick up one
        // from an earlier call.
        k4xErrorSetDetail("%s", "stale");
        EXPECT_EQ(k4xDebugSetInt(p, 1), 1) << p;
        EXPECT_EQ(g_k4xDeviceGlobals.errors[K4X_DEVICE_DEBUG].priority, 1);
        std::string text = k4xErrorGetString(K4X_DEVICE_DEBUG);
        EXPECT_EQ(text.rfind("K4X_DEBUG_ERR_PARAM in ", 0), 0u) << text;
        EXPECT_EQ(text.find("stale"), std::string::npos) << text;
        EXPECT_EQ(k4xErrorGet(K4X_DEVICE_DEBUG), 1);
    }
    EXPECT_EQ(k4xDebugGetInt(7), -1);
}

TEST_F(Debug, InitCreatesTheMetricsStoreAndTerminateDropsIt)
{
    Start();
    EXPECT_NE(k4xMetricsGetList(), nullptr);
    k4xDebugTerminate();
    EXPECT_EQ(k4xMetricsGetList(), nullptr);
    // Start checks that the init answers 0, so this proves that the service can come back after a
    // terminate.
    Start();
}

// Box decisions from the settings, without a dialog.
struct BoxCase {
    const char* name;
    // Replaces the whole of fakes::config for the case, so names not given here are absent.
    std::map<std::string, int> settings;
    // Passed to k4xDebugReadSettings; when true, AssertDontStop is ignored and AutoStop still
    // counts.
    bool onlyStopModes;
    int assertAnswer;  // -1: the dialog is shown
    // Uses -1 in the same way as assertAnswer.
    int errorAnswer;
};

TEST_F(Debug, BoxModesAreDecidedWithoutADialog)
{
    const BoxCase cases[] = {
        {"AutoStop 0 stops every box", {{"AutoStop", 0}}, false, 1, 1},
        {"AssertDontStop continues asserts", {{"AssertDontStop", 1}}, false, 0, -1},
        {"ErrorDontStop continues errors", {{"ErrorDontStop", 1}}, false, -1, 0},
        {"ErrorDontStop beats AutoStop for errors", {{"ErrorDontStop", 1}, {"AutoStop", 3}}, false, 1, 0},
        {"AutoStop -1 is off", {{"AutoStop", -1}}, false, -1, -1},
        {"the command-line stage reads only the stop modes",
         {{"AssertDontStop", 1}, {"AutoStop", 0}},
         true,
         1,
         1},
        {"Assertions 0 answers continue", {{"Assertions", 0}, {"AutoStop", 0}}, false, 0, 1},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole test, so each case resets the recorders, the exit function
        // and the exit code itself.
        fakes::Reset();
        QzAssertSetExitLoader(FakeExitLoader);
        g_exitCode = -1;
        fakes::config = c.settings;
        Start();
        k4xDebugReadSettings(c.onlyStopModes);
        // The settings can only answer 0 or 1, so a 2 proves that the answer came from the dialog.
        fakes::dialogAnswer = 2;
        s32 a = k4xDebugAssertShow(2, "assert report");
        EXPECT_EQ(a, c.assertAnswer == -1 ? 2 : c.assertAnswer);
        EXPECT_EQ(fakes::dialogsShown, c.assertAnswer == -1 ? 1 : 0);
        fakes::dialogsShown = 0;
        // Here the answer 0 looks the same as a continued error, so the number of dialogs shown is
        // what tells the two apart.
        fakes::dialogAnswer = 0;
        s32 e = k4xDebugErrorShow(0, "error text");
        EXPECT_EQ(e, c.errorAnswer == -1 ? 0 : c.errorAnswer);
        EXPECT_EQ(fakes::dialogsShown, c.errorAnswer == -1 ? 1 : 0);
        // A stopped error box leaves the loader; a stopped assert is the site's to act on.
        EXPECT_EQ(g_exitCode, c.errorAnswer == 1 ? 1 : -1);
        // The flag must be down again after each box, whichever way it was answered, or the next
        // one would be taken for a nested box and answer 0.
        EXPECT_EQ(g_k4xDebugGlobals.showing, 0);
        k4xDebugTerminate();
    }
}

TEST_F(Debug, BoxTextsReachTheTraceFileWholeAlsoWhenNoBoxIsShown)
{
    // Longer than a trace line, several lines, shown inside one of the
    // runtime's own calls (whose trace lines are otherwise left out) and
    // answered by the settings without a dialog.
    std::string path(300, 'p');
    std::string text = "Error loading app: C:\\" + path + "\\app.k86: missing\nsecond line";
    fakes::config["ErrorDontStop"] = 1;
    fakes::config["AssertDontStop"] = 1;
    Start();
    k4xDebugReadSettings(false);
    k4xInternalCallBegin();
    EXPECT_EQ(k4xDebugErrorShow(0, text.c_str()), 0);
    k4xInternalCallEnd();
    EXPECT_EQ(k4xDebugAssertShow(2, ("assert " + text).c_str()), 0);
    EXPECT_EQ(fakes::dialogsShown, 0);
    std::string file = TraceFile();
    EXPECT_NE(file.find("DEBUG: k4xDebugErrorShow 0x00000000 type=0 '" + text + "'\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("DEBUG: k4xDebugAssertShow 0x00000000 type=2 'assert " + text + "'\n"),
              std::string::npos)
        << file;
}

TEST_F(Debug, BoxModesLastReadAnswerAfterARestartUntilReadAgain)
{
    fakes::config["ErrorDontStop"] = 1;
    fakes::config["AssertDontStop"] = 1;
    Start();
    k4xDebugReadSettings(false);
    k4xDebugTerminate();
    // Between two runs, and after the next start until its settings are read.
    g_k4xDeviceGlobals.initialised &= ~K4X_DEVICE_INIT_DEBUG;
    EXPECT_EQ(k4xDebugErrorShow(0, "between runs"), 0);
    // fakes::config still asks for no stop, but the settings are not read again here, so the
    // answers below come from the modes kept since the first run.
    Start();
    EXPECT_EQ(k4xDebugErrorShow(0, "next start"), 0);
    EXPECT_EQ(k4xDebugAssertShow(2, "next start"), 0);
    EXPECT_EQ(fakes::dialogsShown, 0);
    // Settings that no longer say so: the dialogs are back.
    fakes::config.clear();
    k4xDebugReadSettings(false);
    fakes::dialogAnswer = 0;
    EXPECT_EQ(k4xDebugErrorShow(0, "asked"), 0);
    EXPECT_EQ(fakes::dialogsShown, 1);
}

TEST_F(Debug, ErrorDontStopLeavesLaterBoxesWorking)
{
    fakes::config["ErrorDontStop"] = 1;
    Start();
    k4xDebugReadSettings(false);
    EXPECT_EQ(k4xDebugErrorShow(0, "one"), 0);
    EXPECT_EQ(k4xDebugErrorShow(0, "two"), 0);
    fakes::dialogAnswer = 1;
    // ErrorDontStop covers errors only, so the assert still reaches the dialog and returns its
    // answer.
    EXPECT_EQ(k4xDebugAssertShow(2, "assert"), 1);
    EXPECT_EQ(fakes::dialogsShown, 1);
}

TEST_F(Debug, CallbacksDecideBeforeTheModes)
{
    Start();
    fakes::debugCallbackRegistered = true;
    // An assert callback answering 2 makes the site ignore itself.
    fakes::debugCallbackAnswer = 2;
    EXPECT_EQ(k4xDebugAssertShow(2, "report"), 2);
    ASSERT_EQ(fakes::debugCallbackTexts.size(), 1u);
    // Notification 0 is the assert, 1 the error further down. The size counts the closing null: 6
    // characters of "report" make 7, and "err" makes 4.
    EXPECT_EQ(fakes::debugCallbackTexts[0], "0:report:7");
    // 3 hands the assert on: here to the dialog.
    fakes::debugCallbackAnswer = 3;
    fakes::dialogAnswer = 1;
    EXPECT_EQ(k4xDebugAssertShow(2, "report"), 1);
    EXPECT_EQ(fakes::dialogsShown, 1);
    // An error callback answering 0 takes the error.
    fakes::debugCallbackAnswer = 0;
    EXPECT_EQ(k4xDebugErrorShow(0, "err"), 0);
    EXPECT_EQ(fakes::debugCallbackTexts.back(), "1:err:4");
    // Still one dialog, the one from the assert: the callback took the error.
    EXPECT_EQ(fakes::dialogsShown, 1);
    // Any other answer goes on to the box.
    fakes::debugCallbackAnswer = 5;
    fakes::dialogAnswer = 0;
    EXPECT_EQ(k4xDebugErrorShow(0, "err"), 0);
    EXPECT_EQ(fakes::dialogsShown, 2);
}

TEST_F(Debug, AReportIsCopiedIntoTheAssertBufferAndNullMeansThatBuffer)
{
    Start();
    fakes::dialogAnswer = 0;
    k4xDebugAssertShow(1, "outside text");
    // The passed text is copied into the core's buffer, and the dialog's text matches it.
    EXPECT_STREQ(QzAssertReportBuffer(), "outside text");
    EXPECT_STREQ(g_k4xDebugGlobals.dialogText, "outside text");
    EXPECT_EQ(g_k4xDebugGlobals.dialogIsAssert, 1);
    snprintf(QzAssertReportBuffer(), QZ_ASSERT_REPORT_SIZE, "from the core");
    // With null nothing is copied in, so the dialog shows what the core last wrote to its buffer.
    k4xDebugAssertShow(1, nullptr);
    EXPECT_STREQ(g_k4xDebugGlobals.dialogText, "from the core");
    k4xDebugErrorShow(0, nullptr);
    EXPECT_EQ(g_k4xDebugGlobals.dialogIsAssert, 0);
    EXPECT_EQ(g_k4xDebugGlobals.dialogType, 0);
}

TEST_F(Debug, ABoxWhileAnotherIsShowingAnswersZero)
{
    Start();
    // Set by hand to imitate an open box. The dialog would answer 1, so a 0 shows that it was not
    // asked.
    g_k4xDebugGlobals.showing = 1;
    fakes::dialogAnswer = 1;
    EXPECT_EQ(k4xDebugAssertShow(2, "nested"), 0);
    EXPECT_EQ(k4xDebugErrorShow(0, "nested"), 0);
    EXPECT_EQ(fakes::dialogsShown, 0);
    g_k4xDebugGlobals.showing = 0;
}

TEST_F(Debug, ChannelSwitchGoesToTheTraceCore)
{
    static const char channel[] = "FILE";
    EXPECT_TRUE(QzTraceChannelOn(channel, true));
    // Returns the state before the switch: true here, and false below, where the channel is turned
    // on again.
    EXPECT_TRUE(k4xDebugTraceChannelSwitch(channel, false));
    EXPECT_FALSE(QzTraceChannelOn(channel, true));
    EXPECT_FALSE(k4xDebugTraceChannelSwitch(channel, true));
}

TEST_F(Debug, PrintDrawsOnTheApplicationSurfaceAtTheFontScale)
{
    Start();
    // An RGB565 device; the application draws into a converted 24 x 20
    // RGB888 surface with one pixel of row padding. The text goes where the
    // application draws, so the next Show carries it to the device.
    std::vector<u16> device(24 * 20, 0);
    std::vector<u32> pixels(25 * 20, 0);
    k4xSurfaceGlobals& g = g_k4xSurfaceGlobals;
    g.deviceSurface = {24, 20, 24 * 2, K4X_PIXELTYPE_RGB565, device.data()};
    // A row is 25 * 4 = 100 bytes, of which 24 pixels use 96, so the position of a pixel is y * 25
    // + x and not y * 24 + x.
    g.userSurface = {24, 20, 25 * 4, K4X_PIXELTYPE_RGB888, pixels.data()};
    g.surfaceIsNotNative = 1;
    k4xDebugSetInt(K4X_DEBUG_FONT_SCALE, 2);
    // The colour code at the start is not drawn and takes no room, so the "1" begins at x = 0.
    k4xDebugPrintf(0, 0, false, "%s%d", "`xff0000", 1);
    auto at = [&](int x, int y) { return pixels[(size_t)y * 25 + x]; };
    const u32 red = k4xPixelPack(K4X_PIXELTYPE_RGB888, 255, 0, 0);  // in the surface's own type
    // '1' row 0 is bit 3: pixels 6 and 7 at scale 2, in red.
    EXPECT_EQ(at(6, 0), red);
    EXPECT_EQ(at(7, 1), red);
    // Pixels 5 and 8 are the neighbours of the doubled dot, so a wrong scale or offset would
    // colour one of them.
    EXPECT_EQ(at(5, 0), 0u);
    EXPECT_EQ(at(8, 0), 0u);
    // The bottom row of '1' (rows 10 and 11 at scale 2) spans pixels 4..9.
    EXPECT_EQ(at(4, 11), red);
    EXPECT_EQ(at(9, 10), red);
    EXPECT_EQ(at(24, 0), 0u);  // the padding
    for (u16 p : device)
        ASSERT_EQ(p, 0);  // the device surface is the copy-up's, not the printer's

    // No device surface: nothing is drawn.
    std::fill(pixels.begin(), pixels.end(), 0u);
    // The text goes to the user surface, yet a null device surface alone is enough to stop the
    // drawing.
    g.deviceSurface.pixels = nullptr;
    k4xDebugPrint(0, 0, "1", false);
    for (u32 p : pixels)
        ASSERT_EQ(p, 0u);
    // The globals outlive the local vectors, so the pointer must not be left set for later tests.
    g.userSurface.pixels = nullptr;
    g.surfaceIsNotNative = 0;
}

TEST_F(Debug, TheBannerShowsDecimalIdsForOsTwoAndNoUnknownMemory)
{
    // The banner is written during init, so the properties have to change before Start.
    fakes::deviceInts[0] = 2;
    fakes::deviceInts[2] = 4242;
    fakes::deviceInts[7] = -1;
    fakes::deviceInts[13] = -1;
    Start();
    std::string file = TraceFile();
    // With OS 2 the id is printed in decimal, 4242, where the default set-up prints hexadecimal,
    // as in 0x1.
    EXPECT_NE(file.find(" Device ID    : Windows Simulator (4242)\n"), std::string::npos) << file;
    // An unknown version, -1, is printed as 0.0, while an unknown memory size drops its line
    // altogether.
    EXPECT_NE(file.find(" OS Version   : Windows NT 4.0 (0.0)\n"), std::string::npos) << file;
    EXPECT_EQ(file.find(" Memory"), std::string::npos) << file;
}

}  // namespace
