// The Metrics Display, the graph window, the About box and the text entry
// through the real launcher and runtime with metrics on, in both stack
// modes: the application's driver thread works the windows (uiwin_app.cpp)
// and reports what it saw; the test reads that, the application's own
// lines, the exported files and captures of the windows it is asked to
// take. The runtime is installed two folders below the run's folder, where
// the About box finds the credits the test leaves there.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e_run.h"

using namespace k4xtest;
using e2e::InBothModes;
using e2e::SplitLines;

namespace {

// Each test starts a run with a case name, lets Finish poll until the process ends, then compares
// the driver's lines, the application's own lines and files in the data folder with exact expected
// text. The two processes meet only through files: the driver appends lines, Finish hands new ones
// to a callback, and the callback answers by creating a file the driver is waiting for. WindowsRun
// holds the folders and the process, Captures turns "capture" lines into images, and the small
// helpers below parse lines and pixels. Checks on driver lines come after Finish, when the list is
// complete.
typedef std::vector<std::string> Lines;

// Image::At values are compared with these, so a COLORREF from the driver has to go through
// FromColorRef first.
const uint32_t kAxis = 0x6464FF;  // as captured: 0xRRGGBB
const uint32_t kBlack = 0x000000;
const uint32_t kWhite = 0xFFFFFF;
// Client coordinates of the About box. AllOf and SameIn leave out the right column and bottom row,
// so 330 by 80 pixels are compared.
const RECT kCreditsArea = {10, 70, 340, 150};

const char kCredits[] =
    "Credits of the simulator\n"
    "A second line of thanks\n"
    "A third line\n"
    "The last line\n";

// One run: the launcher in <dir>\inst\bin, the data folder <dir>\data.
class WindowsRun {
public:
    // Builds the folders and starts the launcher; false as soon as one step fails. The case name
    // reaches the application as [test] case, and stackSwitch is the mode InBothModes passes in.
    bool Start(const std::string& which, const char* stackSwitch)
    {
        folder_ = JoinPath(JoinPath(dir_.Path(), "inst"), "bin");
        const std::string data = Data(), work = dir_ / "work";
        if (!MakeFolders(folder_) || !MakeFolders(data) || !MakeFolders(work) || !InstallLauncher(folder_) ||
            !WriteFile(dir_ / "credits.txt", kCredits))
            return false;
        const std::string k86 = JoinPath(data, "uiwin_app.k86");
        if (!CopyFileTo(JoinPath(JoinPath(BinDir(), "uiwinapps"), "uiwin_app.k86"), k86) ||
            !WriteFile(JoinPath(data, "app.vfg"), "[k4x]\n"))
            return false;
        const std::string args = "--dll=" + k86 + " --data=" + data +
                                 " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1 --MetricsEnable=true"
                                 " --test:case=" +
                                 which + " --k4x:StackSwitch=" + stackSwitch;
        // The working folder is work, which is where Trace looks for the trace file.
        return process_.Start(JoinPath(folder_, "QuorvexSystem.exe"), args, work);
    }
    // Until the run ends: each new driver line is handed to onLine.
    RunResult Finish(DWORD timeoutMs, const std::function<void(const std::string&)>& onLine)
    {
        // Count of lines already handed on. The whole file is read again at each poll, so this
        // count is what keeps a line from reaching onLine twice.
        size_t seen = 0;
        WaitUntil(
            [&] {
                // Lines written just before the end are handed on too.
                const bool ended = WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0;
                // Read after the process was checked, not before: in the other order, lines
                // written between the read and the check would be lost when the run had ended.
                const Lines lines = Driver();
                for (; seen < lines.size(); ++seen)
                    if (onLine)
                        onLine(lines[seen]);
                return ended;
            },
            "the run to end", timeoutMs);
        return process_.Wait(10000);
    }
    std::string Data() const { return dir_ / "data"; }
    Lines Driver() const { return FileLines(JoinPath(Data(), "uiwin_driver.txt")); }
    Lines Own() const { return FileLines(JoinPath(dir_ / "data-ram", "uiwin.txt")); }
    std::string Trace() const
    {
        std::string s;
        ReadFile(JoinPath(dir_ / "work", "qztrace.txt"), &s);
        return s;
    }
    std::string DataFile(const char* name) const
    {
        std::string s;
        ReadFile(JoinPath(Data(), name), &s);
        return s;
    }
    // The test took its capture.
    void Captured(const std::string& name) { WriteFile(JoinPath(Data(), "captured-" + name), "1"); }

private:
    // The read's result is ignored on purpose of polling: Finish asks for the driver's lines
    // before the driver may have written the first one.
    static Lines FileLines(const std::string& path)
    {
        std::string text;
        ReadFile(path, &text);
        return SplitLines(text);
    }
    // Members are destroyed in reverse order, so the process object goes before the folder object
    // it runs in.
    TempDir dir_;
    std::string folder_;
    Process process_;
};

// Matches a whole line, not a part of it; use After for a line whose end varies.
bool Has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const Lines& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// The value after a line's prefix ("" when no line has it).
std::string After(const Lines& lines, const std::string& prefix)
{
    // Only a match at position 0 counts, and the first such line wins. So "root " finds the early
    // "root A,..." line although "root after ..." begins the same way later on.
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            return l.substr(prefix.size());
    return "";
}

HWND WindowOf(const std::string& number)
{
    // The driver prints its handle in decimal. Window handles hold across processes, so the test
    // can capture the window directly.
    return (HWND)(uintptr_t)strtoull(number.c_str(), NULL, 10);
}

// Lines "capture <name> <window>": each capture taken and acknowledged.
struct Captures {
    std::map<std::string, Image> images;
    void OnLine(WindowsRun& run, const std::string& line)
    {
        if (line.rfind("capture ", 0) != 0)
            return;
        // 8 is the length of "capture ". In "capture plot100 4321" the space is found at 15, the
        // name is the 7 characters from 8, and the number starts at 16.
        const size_t space = line.find(' ', 8);
        const std::string name = line.substr(8, space - 8);
        HWND window = WindowOf(line.substr(space + 1));
        Image image;
        // Wait for a frame of the window's own (the graph redraws every
        // 50 ms).
        Sleep(200);
        // A failed capture leaves the name out of the map, which the graph test notices by its
        // count.
        if (CaptureClient(window, &image)) {
            images[name] = image;
            if (getenv("K4X_KEEP_TEST_DIRS") != NULL)
                image.SaveBmp(JoinPath(run.Data(), name + ".bmp"));
        }
        // Comes last and also after a failed capture: once the file exists the driver changes the
        // value or the zoom, and without it the driver would wait out its 30 seconds.
        run.Captured(name);
    }
};

std::string CsvOf(const std::vector<std::string>& rows)
{
    std::string s = "\"Metrics\",\"Value\",\"Max\"\r\n";
    for (const std::string& r : rows)
        s += r + "\r\n";
    return s;
}

// The driver's application sets "a\"bcd" 1000 times, 5000 characters; with each quote doubled the
// exported text has 6000.
std::string FiveThousandDoubled()
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "a\"\"bcd";
    return text;
}

TEST(UiWindows, TheMetricsDisplayShowsExportsSortsAndResets)
{
    InBothModes([&](const char* mode) {
        WindowsRun run;
        ASSERT_TRUE(run.Start("display", mode));
        RunResult result = run.Finish(240000, nullptr);
        EXPECT_TRUE(result.finished);
        const Lines d = run.Driver();
        SCOPED_TRACE(Joined(d));
        EXPECT_TRUE(Has(d, "style thickframe=1"));
        // B is the only child of A: the quotes in the metric A/"x/y" keep its slash inside the
        // name, so it is a row of A and not a folder x.
        EXPECT_TRUE(Has(d, "A B"));
        for (const char* folder : {"A", "Order", "F", "Case", "Sort", "M", "Gone", "Odd", "Long"}) {
            // Commas on both sides make each folder match as a whole name, so "F" or "M" cannot be
            // found inside a longer one.
            const std::string root = "," + After(d, "root ") + ",";
            EXPECT_NE(std::string::npos, root.find(std::string(",") + folder + ",")) << folder;
        }
        EXPECT_TRUE(Has(d, "rows A/B: c|5|5"));
        EXPECT_TRUE(Has(d, "rows A: x/y|1|1"));
        // Set in the order b, a, c with equal values; the rows are expected as c, b, a.
        EXPECT_TRUE(Has(d, "rows Order: c|2|2;b|2|2;a|2|2"));
        // The driver reads this cell with a 6000-byte buffer, so the limit of 1023 is not its own.
        EXPECT_TRUE(Has(d, "text shown 1023"));
        EXPECT_TRUE(Has(d, "rows F: 4"));  // last frame's value
        // One was set as Case/x and the other as Case\X: both slashes separate folders, while
        // names differing only in case stay two metrics.
        EXPECT_TRUE(Has(d, "rows Case: X|2|2;x|1|1"));
        // From Odd//a, Odd/"open/x and Odd/ in turn: a doubled slash adds no folder, an unclosed
        // quote runs to the end of the name, and a trailing slash gives an empty name.
        EXPECT_TRUE(Has(d, "rows Odd: a|1|1;open/x|3|3;|2|2"));
        EXPECT_TRUE(Has(d, "rows Long: " + std::string(249, 'n') + "|4|4"));
        EXPECT_TRUE(Has(d, "menu string g,e,e,g"));
        EXPECT_TRUE(Has(d, "menu int e,e,e,e"));
        // The export writes the current value, every quote doubled.
        EXPECT_EQ(CsvOf({"\"n\",\"2\",\"4\"", "\"s\",\"" + FiveThousandDoubled() + "\""}),
                  run.DataFile("f.csv"));
        EXPECT_EQ("\"Metrics\",\"Value\",\"Max\"\r\n\"c\",\"5\",\"5\"\r\n", run.DataFile("b.csv"));
        // One line each for f.csv and b.csv, exported without a message box. The missing and held
        // exports report under other prefixes and are not counted.
        EXPECT_EQ(2, std::count(d.begin(), d.end(), std::string("boxes ''")));
        // Save As itself refuses a missing folder (its own box).
        EXPECT_TRUE(Has(d, "missing boxes 'Path does not exist'"));
        EXPECT_FALSE(FileExists(JoinPath(run.Data(), "missing\\m.csv")));
        // A file another program holds: replaced as the user agreed, yet
        // it cannot be created; no message of the export's own.
        const std::string held = After(d, "held boxes '");
        EXPECT_NE("'", held);
        // AnswerBoxes joins several texts with " / ", so its absence means no second box came.
        EXPECT_EQ(std::string::npos, held.find(" / "));
        EXPECT_TRUE(Has(d, "held 'held'"));
        EXPECT_TRUE(Has(d, "sort before ten|10|10;nine|9|9"));
        // Ascending by number: as text, "10" would come before "9".
        EXPECT_TRUE(Has(d, "sort once nine|9|9;ten|10|10"));
        EXPECT_TRUE(Has(d, "sort twice ten|10|10;nine|9|9"));
        EXPECT_TRUE(Has(d, "reset before v|20|50"));
        // v was set to 50 and then 20. Resetting this maximum gives 0, while resetting all makes
        // the maximum the current value, 20.
        EXPECT_TRUE(Has(d, "reset this v|20|0"));
        EXPECT_TRUE(Has(d, "reset all v|20|20"));
        // The 40 in the prefix is itself a check, as any other width makes After return nothing.
        const std::string splitter = After(d, "splitter tree 40, then list ");
        ASSERT_NE("", splitter) << "the tree narrower or wider than 40 pixels";
        const int listWidth = atoi(splitter.c_str());
        // From "40, tree 553 of 600" atoi reads 40, 553 and 600, stopping at the first character
        // that is no digit. Here 600 - 7 - 40 = 553.
        const int treeWidth = atoi(splitter.substr(splitter.find("tree ") + 5).c_str());
        const int clientWidth = atoi(splitter.substr(splitter.find(" of ") + 4).c_str());
        EXPECT_EQ(clientWidth - 7 - 40, treeWidth) << splitter;  // the gap, then the list
        EXPECT_EQ(40, listWidth) << splitter;
        const std::string gone = After(d, "gone 1 after ");
        ASSERT_NE("", gone);
        EXPECT_LT(atoi(gone.c_str()), 1500);
        EXPECT_EQ(std::string::npos, ("," + After(d, "root after ") + ",").find(",Gone,"));
        EXPECT_TRUE(Has(d, "closed 1"));
        EXPECT_TRUE(Has(d, "done"));
        // The whole list is compared, so an extra line fails too, and "end" shows that the
        // application left its main loop.
        EXPECT_EQ((Lines{"start metrics 1", "end"}), run.Own()) << run.Trace();
    });
}

// Pixels of a column with the colour, top to bottom.
std::vector<int> RowsWith(const Image& image, int x, uint32_t colour, int top, int bottom)
{
    std::vector<int> ys;
    // The lower bound is excluded and clipped to the image; the first entry is the topmost pixel.
    for (int y = top; y < bottom && y < image.height; ++y)
        if (image.At(x, y) == colour)
            ys.push_back(y);
    return ys;
}

// The time axis's ticks: the x of each axis-coloured pixel 3 rows below
// it.
std::vector<int> Ticks(const Image& image, int plotLeft, int plotBottom)
{
    std::vector<int> xs;
    // Starts one pixel right of the axis, whose own line runs down through this row and would
    // count as a tick.
    for (int x = plotLeft + 1; x < image.width; ++x)
        if (image.At(x, plotBottom + 3) == kAxis)
            xs.push_back(x);
    return xs;
}

uint32_t FromColorRef(const std::string& hex)
{
    // A COLORREF has red in its low byte, so "0000ff" becomes 0xFF0000.
    const uint32_t c = (uint32_t)strtoul(hex.c_str(), NULL, 16);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TEST(UiWindows, TheGraphPlotsScalesZoomsAndFreesTraces)
{
    InBothModes([&](const char* mode) {
        WindowsRun run;
        Captures captures;
        ASSERT_TRUE(run.Start("graph", mode));
        RunResult result = run.Finish(240000, [&](const std::string& line) { captures.OnLine(run, line); });
        EXPECT_TRUE(result.finished);
        const Lines d = run.Driver();
        SCOPED_TRACE(Joined(d));
        EXPECT_TRUE(Has(d, "string add 1"));
        // The add command was sent for the string metric, yet no graph window came of it.
        EXPECT_TRUE(Has(d, "graph after string 0"));
        EXPECT_TRUE(Has(d, "graph style thickframe=1 owner=1"));
        EXPECT_TRUE(Has(d, "graph rows G/v|0"));
        const std::string follow = After(d, "last value 1 after ");
        ASSERT_NE("", follow);
        EXPECT_LT(atoi(follow.c_str()), 3000);
        // G/v and m0 to m14.
        EXPECT_TRUE(Has(d, "graph count 16"));
        std::set<uint32_t> colours;
        // The added comma lets the loop take the last colour like the others.
        std::string list = After(d, "colours ") + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
            const uint32_t c = FromColorRef(list.substr(at, comma - at));
            EXPECT_NE(kBlack, c);
            for (int shift : {0, 8, 16}) {
                const uint32_t level = (c >> shift) & 0xFF;
                EXPECT_TRUE(level == 0 || level == 0x55 || level == 0xAA || level == 0xFF) << list;
            }
            colours.insert(c);
        }
        EXPECT_EQ(16u, colours.size()) << list;
        EXPECT_TRUE(Has(d, "seventeenth 16"));
        EXPECT_TRUE(Has(d, "remove menu e"));
        EXPECT_TRUE(Has(d, "after remove 15 has m3 0"));
        // m16, added after m3 was removed, gets m3's trace index and icon colour.
        EXPECT_TRUE(Has(d, "freed trace 1 colour 1"));
        // m2 was published as 10 + 5 * 2 = 20. It is removed and set again to 77, and the row must
        // still show 20.
        EXPECT_TRUE(Has(d, "removed metric 20 then 20"));
        EXPECT_TRUE(Has(d, "closing display: graph gone 1"));

        const uint32_t v = FromColorRef(After(d, "v colour "));
        // Checked before use, because operator[] would quietly add an empty image for a missing
        // name.
        for (const char* name : {"plot100", "plot300", "full", "zoomed", "unzoomed"})
            ASSERT_EQ(1u, captures.images.count(name)) << name;
        const Image& p100 = captures.images["plot100"];
        // For a client height of 400 the area ends at 298 and the plot at 273, 253 pixels high. A
        // value of 52 in 0..100 is then expected at 273 - 131 = row 142.
        const int areaBottom = p100.height * 3 / 4 - 2;
        const int left = 80, top = 20, right = p100.width - 20, bottom = areaBottom - 25;
        // The axis at the area's left + 80, down from 5 above the plot;
        // the plot black where no trace runs.
        for (int y = top - 5; y < areaBottom; ++y)
            ASSERT_EQ(kAxis, p100.At(left, y)) << e2e::PixelMismatch(left, y, p100.At(left, y), kAxis);
        EXPECT_EQ(kBlack, p100.At(left + 20, top + 2));
        EXPECT_EQ(kBlack, p100.At(right - 20, top + 2));
        // G/v at 52 of 0..100, then at 250 of 0..300.
        const int height = bottom - top;
        for (const auto& check : {std::make_pair("plot100", 0.52), std::make_pair("plot300", 250.0 / 300)}) {
            const Image& image = captures.images[check.first];
            // Close to the right edge, where the driver's 600 ms pause after each change has let
            // the trace settle at the new value.
            const std::vector<int> ys = RowsWith(image, right - 3, v, top, bottom);
            ASSERT_FALSE(ys.empty()) << check.first;
            const int want = bottom - (int)(height * check.second);
            EXPECT_LE(abs(ys.front() - want), 2) << check.first << ": at " << ys.front() << ", not " << want;
        }
        // Zoomed in at the right edge the ticks move; zoomed out again
        // they are back.
        const std::vector<int> full = Ticks(captures.images["full"], left, bottom);
        EXPECT_GE(full.size(), 3u);
        EXPECT_EQ(full, Ticks(captures.images["unzoomed"], left, bottom));
        EXPECT_NE(full, Ticks(captures.images["zoomed"], left, bottom));
    });
}

TEST(UiWindows, MetricsOffDestroysBothWindows)
{
    InBothModes([&](const char* mode) {
        WindowsRun run;
        ASSERT_TRUE(run.Start("off", mode));
        RunResult result = run.Finish(120000, nullptr);
        EXPECT_TRUE(result.finished);
        const Lines d = run.Driver();
        // The driver sends the toggle, checks both windows at once, publishes a metric while the
        // store is off, then toggles again.
        EXPECT_EQ(
            (Lines{"open display 1 graph 1", "off display 0 graph 0", "enabled 0", "on again 1", "done"}), d)
            << run.Trace();
        EXPECT_EQ((Lines{"start metrics 1", "end"}), run.Own()) << run.Trace();
    });
}

bool AllOf(const Image& image, const RECT& r, uint32_t colour)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (image.At(x, y) != colour)
                return false;
    return true;
}

bool SameIn(const Image& a, const Image& b, const RECT& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

TEST(UiWindows, TheAboutBoxHoldsTheCreditsStillThenScrollsThemAway)
{
    InBothModes([&](const char* mode) {
        WindowsRun run;
        ASSERT_TRUE(run.Start("about", mode));
        HWND about = NULL;
        DWORD opened = 0;
        Image still, moved;
        bool hasStill = false, stillLater = false, movedSeen = false, goneSeen = false;
        DWORD movedAt = 0, goneAt = 0;
        // Unsigned subtraction stays right when the tick count wraps. The start tick comes from
        // the driver's process, but the count is system-wide.
        auto since = [&] { return GetTickCount() - opened; };
        auto capture = [&](Image* image) { return CaptureClient(about, image); };
        RunResult result = run.Finish(120000, [&](const std::string& line) {
            if (line.rfind("about ", 0) != 0)
                return;
            const size_t space = line.find(' ', 6);
            about = WindowOf(line.substr(6, space - 6));
            opened = (DWORD)strtoul(line.substr(space + 1).c_str(), NULL, 10);
            // Counted from before the box opened, so "at 4 s" is at most 4 s
            // into the box's time and a move is seen no sooner than 6 s.
            // Still: the same picture at 1 s and 4 s.
            while (since() < 1000)
                Sleep(20);
            hasStill = capture(&still);
            while (since() < 4000)
                Sleep(20);
            Image later;
            stillLater = capture(&later) && SameIn(still, later, kCreditsArea);
            // Moving from 6 s on, then gone (all white) until it starts
            // again.
            WaitUntil(
                [&] {
                    Image now;
                    if (capture(&now)) {
                        // A white area counts as gone only after a change was seen, and only in a
                        // later capture, so a box that never showed its credits cannot pass.
                        if (!movedSeen && !SameIn(still, now, kCreditsArea)) {
                            movedSeen = true;
                            movedAt = since();
                            moved = now;
                        } else if (movedSeen && AllOf(now, kCreditsArea, kWhite)) {
                            goneSeen = true;
                            goneAt = since();
                        }
                    }
                    return goneSeen;
                },
                "the credits to scroll away", 20000 - (long long)since());
            if (getenv("K4X_KEEP_TEST_DIRS") != NULL) {
                still.SaveBmp(JoinPath(run.Data(), "about-still.bmp"));
                moved.SaveBmp(JoinPath(run.Data(), "about-moved.bmp"));
            }
            // Written whatever was seen, since the driver keeps the box open until this file
            // exists or 60 seconds pass.
            WriteFile(JoinPath(run.Data(), "about-done"), "1");
        });
        EXPECT_TRUE(result.finished);
        const Lines d = run.Driver();
        SCOPED_TRACE(Joined(d));
        // Stops here without a first picture, as the checks below would have nothing to compare.
        ASSERT_TRUE(hasStill);
        // Text in the area: neither empty nor all white.
        EXPECT_FALSE(AllOf(still, kCreditsArea, kWhite));
        EXPECT_TRUE(stillLater);
        EXPECT_TRUE(movedSeen);
        EXPECT_GE(movedAt, 6000u);
        EXPECT_TRUE(goneSeen);
        EXPECT_GT(goneAt, movedAt) << "moved at " << movedAt << " ms";
        // The driver sent IDOK with a nonzero high word, which must not close the box.
        EXPECT_TRUE(Has(d, "after notification open 1"));
        EXPECT_TRUE(Has(d, "after OK gone 1"));
        EXPECT_TRUE(Has(d, "after close gone 1"));
        EXPECT_TRUE(Has(d, "done"));
    });
}

TEST(UiWindows, TheTextEntryAsksInAnyScriptForTheReadStringExtension)
{
    InBothModes([&](const char* mode) {
        WindowsRun run;
        ASSERT_TRUE(run.Start("text", mode));
        RunResult result = run.Finish(120000, nullptr);
        EXPECT_TRUE(result.finished);
        const Lines d = run.Driver();
        const std::string unicode = "\xc3\x9cn\xc3\xaf \xe2\x9c\x93";  // Ünï ✓
        // One line for each entry of the application's question table, in order. Flags 7 and 1
        // show the masked field, 0 and 4 the plain one. The url question is cancelled and must
        // return null, while an empty text confirmed with OK returns an empty string.
        EXPECT_EQ((Lines{"dialog '" + unicode + "' title '" + unicode +
                             "' plain 0 masked 1 hint 'Please enter a valid Email address.'",
                         "dialog 'plain' title 'plain' plain 1 masked 0 hint ''",
                         "dialog 'url' title 'url' plain 1 masked 0 hint 'Please enter a valid URL.'",
                         "dialog 'empty' title 'empty' plain 1 masked 0 hint ''",
                         "dialog '' title '' plain 0 masked 1 hint ''", "done"}),
                  d)
            << run.Trace();
        // "é€" comes back as its UTF-8 bytes.
        EXPECT_EQ((Lines{"start metrics 1", "answer '" + unicode + "' text 'c3a9e282ac'",
                         "answer 'plain' text 'c3a9e282ac'", "answer 'url' null ''", "answer 'empty' text ''",
                         "answer '' text '78'", "end"}),
                  run.Own())
            << run.Trace();
    });
}

}  // namespace
