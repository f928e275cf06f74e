// End to end on the display: the real launcher runs test applications;
// what they draw is read back from the screen and input is typed and
// clicked through the X server, as a user would.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_run.h"

using namespace k4xtest;
using e2e::AppRun;

namespace {

const std::string kDib = " --SurfaceUseDirectDraw=false";
const std::string kDirectDraw = " --SurfaceUseDirectDraw=true";
const std::string kZoom2 = " --SurfaceZoomX=2 --SurfaceZoomY=2";

std::string SurfaceArgs(int w, int h)
{
    return " --SurfacePixelType=RGB565 --SurfaceWidth=" + std::to_string(w) +
           " --SurfaceHeight=" + std::to_string(h);
}

// The pattern of E2E_APP_FRAMES as the screen shows it: RGB565 channels
// moved to the top of each byte.
uint32_t Expected(int x, int y, int w, int h)
{
    if (y >= h - 16)
        return 0x0000F8;
    return x < w / 2 ? 0xF80000 : 0x00FC00;
}

struct FrameCase {
    const char* name;
    std::string args;
    int width, height, zoom;
};

// Compares the whole client area with the pattern scaled by the zoom; the
// first differing pixel, or "".
std::string Mismatch(const Image& img, const FrameCase& c)
{
    if (img.width != c.width * c.zoom || img.height != c.height * c.zoom)
        return "client " + std::to_string(img.width) + "x" + std::to_string(img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            uint32_t want = Expected(x / c.zoom, y / c.zoom, c.width, c.height);
            if (img.At(x, y) != want)
                return e2e::PixelMismatch(x, y, img.At(x, y), want);
        }
    return "";
}

TEST(EndToEnd, FramesShowTheSurfaceExactly)
{
    const FrameCase cases[] = {
        {"DIB, zoom 1", kDib, 320, 480, 1},
        {"DIB, zoom 2", kDib + kZoom2, 176, 208, 2},
        {"DirectDraw, zoom 1", kDirectDraw, 320, 480, 1},
        {"DirectDraw, zoom 2", kDirectDraw + kZoom2, 176, 208, 2},
    };
    e2e::InBothModes([&](const char* stackSwitch) {
        for (const FrameCase& c : cases) {
            SCOPED_TRACE(c.name);
            AppRun run;
            ASSERT_TRUE(run.Start(
                "e2e_frames", SurfaceArgs(c.width, c.height) + c.args + " --k4x:StackSwitch=" + stackSwitch));
            HWND w = run.Window(30000);
            ASSERT_NE((HWND)NULL, w);
            std::string shown;
            ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
            EXPECT_EQ(std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                          std::to_string(c.width * 2 + 4) + " 422\n",
                      shown);
            // Frames keep coming: the picture is read until it is right or
            // the time is up.
            Image img;
            std::string diff = "no capture";
            WaitUntil([&] { return CaptureClient(w, &img) && (diff = Mismatch(img, c)).empty(); },
                      "the right picture", 10000);
            EXPECT_EQ("", diff);
            if (!diff.empty() && getenv("K4X_KEEP_TEST_DIRS") != NULL)
                img.SaveBmp(run.Dir() / "capture.bmp");
            RunResult r = run.Finish(0, 20000);
            EXPECT_TRUE(r.finished) << "the closed window did not end the run";
        }
    });
}

// The backlight timeout is in milliseconds: half a minute is taken, and
// the frames within it show undimmed.
TEST(EndToEnd, ABacklightTimeoutOfHalfAMinuteIsTaken)
{
    const FrameCase c = {"DIB, zoom 1, backlight 30000 ms", kDib + " --BacklightTimeout=30000", 320, 480, 1};
    e2e::InBothModes([&](const char* stackSwitch) {
        AppRun run;
        ASSERT_TRUE(run.Start("e2e_frames", SurfaceArgs(c.width, c.height) + c.args +
                                                " --k4x:BacklightShow=1 --k4x:StackSwitch=" + stackSwitch));
        HWND w = run.Window(30000);
        ASSERT_NE((HWND)NULL, w);
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        Image img;
        std::string diff = "no capture";
        for (DWORD start = GetTickCount(); !diff.empty() && GetTickCount() - start < 3000; Sleep(50))
            if (CaptureClient(w, &img))
                diff = Mismatch(img, c);
        EXPECT_EQ("", diff);
        RunResult r = run.Finish(0, 20000);
        EXPECT_TRUE(r.finished) << "the closed window did not end the run";
    });
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

struct InputCase {
    const char* name;
    std::string args;
    int clientX, clientY;    // where the click goes
    int surfaceX, surfaceY;  // where the application must see it
};

TEST(EndToEnd, TypedKeyAndClickReachTheApplication)
{
    const InputCase cases[] = {
        {"zoom 1", kDib + SurfaceArgs(320, 480), 100, 150, 100, 150},
        {"zoom 2", kDib + kZoom2 + SurfaceArgs(176, 208), 101, 121, 50, 60},
    };
    e2e::InBothModes([&](const char* stackSwitch) {
        for (const InputCase& c : cases) {
            SCOPED_TRACE(c.name);
            AppRun run;
            ASSERT_TRUE(run.Start("e2e_input", c.args + " --k4x:StackSwitch=" + stackSwitch));
            HWND w = run.Window(30000);
            ASSERT_NE((HWND)NULL, w);
            std::string shown;
            ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
            POINT at = e2e::ClientToScreenPoint(w, c.clientX, c.clientY);
            // DirectInput sees XTEST keys only once the X window has the focus.
            std::string script =
                e2e::FocusScript(run.Title()) + " && xdotool key a && sleep 0.3 && xdotool mousemove " +
                std::to_string(at.x) + " " + std::to_string(at.y) + " && sleep 0.2 && xdotool click 1";
            std::string output;
            EXPECT_EQ(0, e2e::RunShell(script, run.Dir(), 30000, &output)) << output;
            RunResult r = run.Finish(10000, 20000);
            EXPECT_TRUE(r.finished);
            std::string input;
            ReadFile(run.RamFile("input.txt"), &input);
            std::string click = std::to_string(c.surfaceX) + " " + std::to_string(c.surfaceY);
            EXPECT_EQ(std::vector<std::string>({"key 23 1", "key 23 0"}), Lines(input, "key ")) << input;
            EXPECT_EQ(std::vector<std::string>({"anykey 23 A"}), Lines(input, "anykey ")) << input;
            EXPECT_EQ(std::vector<std::string>({"char 97"}), Lines(input, "char ")) << input;
            EXPECT_EQ(std::vector<std::string>({"states 6"}), Lines(input, "states ")) << input;
            EXPECT_EQ(std::vector<std::string>({"button 0 1 " + click, "button 0 0 " + click}),
                      Lines(input, "button "))
                << input;
            EXPECT_EQ(std::vector<std::string>({"click " + click}), Lines(input, "click ")) << input;
            EXPECT_EQ(std::vector<std::string>({"done"}), Lines(input, "done")) << input;
        }
    });
}

TEST(EndToEnd, TheApplicationsDebugCallbacksReadTheBoxText)
{
    for (const char* stackSwitch : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        AppRun run;
        ASSERT_TRUE(run.Start("e2e_debug", kDib + " --k4x:StackSwitch=" + stackSwitch));
        RunResult r = run.Finish(30000, 10000);
        EXPECT_TRUE(r.finished);
        std::string seen;
        ASSERT_TRUE(ReadFile(run.RamFile("debug.txt"), &seen)) << run.Trace();
        EXPECT_NE(std::string::npos, seen.find("error:An error for the callback\n")) << seen;
        EXPECT_NE(std::string::npos, seen.find("assert:An assert for the callback\n")) << seen;
        // The error callback took the error; the assert continued.
        EXPECT_NE(std::string::npos, seen.find("answers:0 0\n")) << seen;
    }
}

// A window of the test's own with the focus, so that keys held through the
// X server reach the key state every process of the display reads.
class FocusWindow {
public:
    explicit FocusWindow(const std::string& title) : title_(title)
    {
        thread_ = std::thread([this] {
            HWND w = CreateWindowA("STATIC", title_.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                   NULL, NULL, NULL, NULL);
            MSG msg;
            while (!stop_) {
                while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                    DispatchMessageA(&msg);
                Sleep(10);
            }
            DestroyWindow(w);
        });
    }
    ~FocusWindow()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::string title_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(EndToEnd, UiOnlyModeWithoutAMainWindowEndsTheRun)
{
    // F5 held at start asks for the UI-only mode; a start-up that ends
    // before the main window exists (here: no data folder) leaves nothing
    // to quit from, so the run must end instead of waiting for ever.
    TempDir keys;
    std::string title = "f5-" + std::to_string(GetCurrentProcessId());
    FocusWindow focus(title);
    std::string output;
    ASSERT_EQ(0, e2e::RunShell(e2e::FocusScript(title) + " && xdotool keydown F5", keys, 60000, &output))
        << output;
    AppRun run;
    bool started = run.Start("e2e_frames", "--data=" + (run.Dir() / "nothere"));
    RunResult r = run.Finish(30000, 5000);
    e2e::RunShell("xdotool keyup F5", keys, 30000, &output);
    ASSERT_TRUE(started);
    EXPECT_TRUE(r.finished) << "the UI-only mode waited without a window";
    std::string trace = run.Trace();
    EXPECT_NE(std::string::npos, trace.find("UI only mode without a main window: ending the run")) << trace;
    EXPECT_EQ(std::string::npos, trace.find("Executing K4X")) << trace;
}

}  // namespace
