// The window extension end to end: the launcher runs its test application
// (window_apps.cpp) in both stack modes; the test reads the lines it left,
// the trace, and the main window's caption, place and size, and types
// Alt+Enter through the X server.
#include <gtest/gtest.h>

#include <ddraw.h>

#include <string>
#include <vector>

#include "e2e_run.h"

using namespace k4xtest;
using e2e::AppRun;

namespace {

typedef std::vector<std::string> Lines;

const char* const kStackModes[] = {"0", "1"};

// Starts the case and waits for its "done"; the lines it left.
Lines RunCase(AppRun& run, const std::string& which, const char* stackSwitch, const std::string& settings)
{
    if (!run.Start("window_app", " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + settings,
                   "windowapps"))
        return {"not started"};
    std::string text;
    WaitUntil(
        [&] {
            return ReadFile(run.RamFile("window.txt"), &text) && text.find("done\n") != std::string::npos;
        },
        "the case's \"done\"", 30000);
    return SplitLines(text);
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string Placement(HWND w)
{
    RECT r{};
    GetWindowRect(w, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           "x" + std::to_string(r.bottom - r.top);
}

// Waits until the window is at want (or the time is up); where it is.
std::string WaitForPlacement(HWND w, const std::string& want, DWORD timeoutMs)
{
    std::string seen;
    WaitUntil([&] { return (seen = Placement(w)) == want; }, "the window at " + want, timeoutMs);
    return seen;
}

bool Framed(HWND w)
{
    return (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

// Alt+Enter until the window is framed or not as wanted: a loaded X server
// can lose the key while the window manager re-maps the window. Whether it is.
bool AltEnter(AppRun& run, HWND w, bool framed, std::string* output)
{
    for (int attempt = 0; attempt < 3 && Framed(w) != framed; ++attempt) {
        if (Drive(run, "xdotool key alt+Return", output) != 0)
            continue;
        WaitUntil([&] { return Framed(w) == framed; }, framed ? "a frame" : "no frame", 10000);
    }
    return Framed(w) == framed;
}

HRESULT WINAPI CollectMode(DDSURFACEDESC* d, void* context)
{
    if (d->ddpfPixelFormat.dwRGBBitCount >= 16)
        ((Lines*)context)
            ->push_back("mode " + std::to_string(d->dwWidth) + " " + std::to_string(d->dwHeight) + " " +
                        std::to_string(d->ddpfPixelFormat.dwRGBBitCount) + " " +
                        std::to_string(d->dwRefreshRate) + " -7");
    return DDENUMRET_OK;
}

// The display's modes of 16 bits or more as the application lists them.
Lines DisplayModes()
{
    Lines modes;
    IDirectDraw* dd = NULL;
    if (FAILED(DirectDrawCreate(NULL, &dd, NULL)))
        return modes;
    dd->EnumDisplayModes(0, NULL, &modes, CollectMode);
    dd->Release();
    return modes;
}

TEST(WindowExtSystem, SetTitleBecomesTheCaptionCutTo511Characters)
{
    std::string want;
    for (int i = 0; i < 511; ++i)
        want += (char)('0' + i % 10);
    for (const char* stackSwitch : kStackModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        AppRun run;
        EXPECT_EQ((Lines{"title 0", "done"}), RunCase(run, "title", stackSwitch, ""));
        HWND w = run.Window(30000);
        ASSERT_NE((HWND)NULL, w);
        char caption[1024] = "";
        GetWindowTextA(w, caption, sizeof caption);
        EXPECT_EQ(want, caption);
        EXPECT_TRUE(run.Finish(0, 20000).finished);
    }
}

TEST(WindowExtSystem, TheModesAreTheDisplaysWithDirectDrawAndNoneWithout)
{
    Lines withDirectDraw = DisplayModes();
    ASSERT_FALSE(withDirectDraw.empty());
    withDirectDraw.insert(withDirectDraw.begin(), "enum 0 " + std::to_string(withDirectDraw.size()));
    withDirectDraw.push_back("done");
    for (const char* stackSwitch : kStackModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        {
            AppRun run;
            EXPECT_EQ((Lines{"enum 1 64", "done"}),
                      RunCase(run, "modes", stackSwitch, " --SurfaceUseDirectDraw=false"));
            EXPECT_TRUE(run.Finish(0, 20000).finished);
            EXPECT_NE(std::string::npos,
                      run.Trace().find("Direct draw is not enabled. Enable it in preferences, or use a "
                                       "deployed loader"))
                << run.Trace();
        }
        AppRun run;
        EXPECT_EQ(withDirectDraw, RunCase(run, "modes", stackSwitch, " --SurfaceUseDirectDraw=true"));
        EXPECT_TRUE(run.Finish(0, 20000).finished);
    }
}

// 800 x 600 is no mode of this display. Through the DIB the window goes
// full screen at the mode's size; through DirectDraw the exclusive set-up
// fails with the box (once) and goes on, and Wine stretches the window over
// the display it could not switch. Alt+Enter brings the framed window back
// and ends the mode: full screen again covers the display, through a
// windowed DirectDraw (no second box).
TEST(WindowExtSystem, SetModeGoesFullScreenInItsSizeAndAltEnterEndsIt)
{
    const std::string display = "0,0 " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                                std::to_string(GetSystemMetrics(SM_CYSCREEN));
    const struct {
        const char* directDraw;
        std::string placement;
        size_t boxes;
    } cases[] = {{"false", "0,0 800x600", 0}, {"true", display, 1}};
    for (const char* stackSwitch : kStackModes)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch + ", DirectDraw " + c.directDraw);
            AppRun run;
            EXPECT_EQ(
                (Lines{"refused 1", "set 0", "screen 800 600", "done"}),
                RunCase(run, "setmode", stackSwitch, std::string(" --SurfaceUseDirectDraw=") + c.directDraw));
            HWND w = run.Window(30000);
            ASSERT_NE((HWND)NULL, w);
            EXPECT_EQ(c.placement, WaitForPlacement(w, c.placement, 10000)) << run.Trace();
            EXPECT_FALSE(Framed(w));
            EXPECT_EQ(c.boxes, Occurrences(run.Trace(), "Couldn't set required display mode")) << run.Trace();

            std::string output;
            EXPECT_TRUE(AltEnter(run, w, true, &output)) << output;
            e2e::SettleDown(w);
            EXPECT_TRUE(AltEnter(run, w, false, &output)) << output;
            EXPECT_EQ(display, WaitForPlacement(w, display, 10000)) << run.Trace();
            EXPECT_FALSE(Framed(w));
            Sleep(500);
            RunResult r = run.Finish(0, 20000);
            EXPECT_TRUE(r.finished);
            EXPECT_EQ(c.boxes, Occurrences(run.Trace(), "Couldn't set required display mode"));
        }
}

}  // namespace
