// The simulator's window as a user drives it, end to end on the display:
// the File menu clicked and typed, full screen on Alt+Enter and back, the
// keys the window and its menu take, and the picture stretched to sizes
// that are no whole multiple of the surface, read back from the screen.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "e2e_run.h"

using namespace k4xtest;
using e2e::AppRun;

namespace {

const char* const kStackSwitch[] = {"0", "1"};

std::string StackSwitch(const char* on)
{
    return std::string(" --k4x:StackSwitch=") + on;
}


std::string At(POINT p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Waits until ram://name holds text (the application's own progress).
bool WaitForText(AppRun& run, const std::string& name, const std::string& text, DWORD timeoutMs)
{
    std::string seen;
    return WaitUntil(
        [&] { return ReadFile(run.RamFile(name), &seen) && seen.find(text) != std::string::npos; },
        "\"" + text + "\" in ram://" + name, timeoutMs);
}

struct MenuCase {
    const char* name;
    bool mouse;
    int item;  // 0 Restart Application, 1 Exit
};

TEST(Window, FileMenuRestartsAndExitsByMouseAndKeyboard)
{
    const MenuCase cases[] = {
        {"mouse, Restart Application", true, 0},
        {"mouse, Exit", true, 1},
        {"keyboard, Restart Application", false, 0},
        {"keyboard, Exit", false, 1},
    };
    for (const char* stackSwitch : kStackSwitch)
        for (const MenuCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", StackSwitch " + stackSwitch);
            AppRun run;
            ASSERT_TRUE(run.Start("e2e_menu", StackSwitch(stackSwitch)));
            HWND w = run.Window(30000);
            ASSERT_NE((HWND)NULL, w);
            std::string shown;
            ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
            std::string actions;
            if (c.mouse) {
                // "File" at the start of the menu bar, whose items may wrap
                // onto several rows above the client area, then its item in
                // the popup that opens below the first row.
                POINT client = e2e::ClientToScreenPoint(w, 0, 0);
                RECT outer{};
                GetWindowRect(w, &outer);
                const int bar = GetSystemMetrics(SM_CYMENU), itemHeight = bar - 1;
                const int above =
                    client.y - outer.top - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFIXEDFRAME);
                const int rows = above > bar ? (above + bar / 2) / bar : 1;
                const int firstRow = client.y - rows * bar;
                POINT title = {client.x + 12, firstRow + bar / 2};
                POINT item = {client.x + 40, firstRow + bar + itemHeight / 2 + c.item * itemHeight};
                actions = "xdotool mousemove " + At(title) + " click 1 && sleep 0.5 && xdotool mousemove " +
                          At(item) + " click 1";
            } else {
                actions = std::string("xdotool key alt+f && sleep 0.3 && ") +
                          (c.item == 1 ? "xdotool key Down && sleep 0.2 && " : "") + "xdotool key Return";
            }
            std::string output;
            EXPECT_EQ(0, Drive(run, actions, &output)) << output;
            // Restart: a second start, then the test closes the new window.
            // Exit: the run ends by itself, the application asked to quit.
            const bool restart = c.item == 0;
            EXPECT_TRUE(WaitForText(run, "runs.txt", restart ? "start\nstart\n" : "quit\n", 20000))
                << run.Trace();
            if (restart) {
                run.ForgetWindow();
                EXPECT_NE((HWND)NULL, run.Window(10000));
            }
            RunResult r = run.Finish(restart ? 0 : 20000, 20000);
            EXPECT_TRUE(r.finished);
            std::string runs;
            ReadFile(run.RamFile("runs.txt"), &runs);
            EXPECT_EQ(restart ? "start\nstart\nquit\n" : "start\nquit\n", runs);
            EXPECT_NE(std::string::npos,
                      run.Trace().find(restart ? "menu: Restart Application" : "menu: Exit"))
                << run.Trace();
        }
}

RECT WindowRect(HWND w)
{
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

std::string Size(const RECT& r)
{
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Waits until the window's outer size is want (or the time is up); its size.
std::string WaitForSize(HWND w, const std::string& want, DWORD timeoutMs)
{
    std::string size;
    WaitUntil([&] { return (size = Size(WindowRect(w))) == want; }, "the window's size " + want, timeoutMs);
    return size;
}

// The value of a setting in the run's preferences file ("" when absent):
// its line "Name = Type=..., Value = "v"".
std::string Preference(AppRun& run, const std::string& name)
{
    std::string text;
    ReadFile(run.Dir() / "k4x\\emulator\\profiles\\preferences.vfg", &text);
    size_t at = text.find(name + " =");
    if (at == std::string::npos)
        return "";
    size_t value = text.find("Value = \"", at);
    if (value == std::string::npos)
        return "";
    value += 9;
    return text.substr(value, text.find('"', value) - value);
}

// Alt+Enter twice: full screen and back to the very place, size and zoom
// the window had (here a zoom of 1.5 x 1.25), with nothing new saved; the keys
// never reach the application.
TEST(Window, AltEnterTwiceRestoresTheFramedSizeAndZoom)
{
    for (const char* stackSwitch : kStackSwitch) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        AppRun run;
        ASSERT_TRUE(
            run.Start("e2e_menu", StackSwitch(stackSwitch) + " --SurfaceZoomX=1.5 --SurfaceZoomY=1.25"));
        HWND w = run.Window(30000);
        ASSERT_NE((HWND)NULL, w);
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        const RECT before = WindowRect(w);
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(480, client.right);   // 320 x 1.5
        EXPECT_EQ(600, client.bottom);  // 480 x 1.25
        std::string output;
        EXPECT_EQ(0, Drive(run, "xdotool key alt+Return", &output)) << output;
        const std::string screen = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                                   std::to_string(GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(screen, WaitForSize(w, screen, 10000)) << run.Trace();
        e2e::SettleDown(w);
        EXPECT_EQ(0, Drive(run, "xdotool key alt+Return", &output)) << output;
        EXPECT_EQ(Size(before), WaitForSize(w, Size(before), 10000)) << run.Trace();
        e2e::SettleDown(w);
        const RECT after = WindowRect(w);
        EXPECT_EQ(Size(before), Size(after));
        EXPECT_EQ(before.left, after.left);
        EXPECT_EQ(before.top, after.top);
        GetClientRect(w, &client);
        EXPECT_EQ(480, client.right);
        EXPECT_EQ(600, client.bottom);
        RunResult r = run.Finish(0, 20000);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ("1.5", Preference(run, "SurfaceZoomX").substr(0, 3)) << Preference(run, "SurfaceZoomX");
        EXPECT_EQ("1.25", Preference(run, "SurfaceZoomY").substr(0, 4)) << Preference(run, "SurfaceZoomY");
        EXPECT_EQ("false", Preference(run, "SurfaceFullScreen"));
        std::string keys;
        ReadFile(run.RamFile("keys.txt"), &keys);
        EXPECT_EQ(std::string::npos, keys.find("key 4 ")) << keys;  // Return
    }
}

// Alt+F opens the menu, Escape closes it, then a plain key: only that key
// reaches the application (not F, Escape or the Alt combination).
TEST(Window, KeysTheWindowAndItsMenuTakeDoNotReachTheApplication)
{
    for (const char* stackSwitch : kStackSwitch) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        AppRun run;
        ASSERT_TRUE(run.Start("e2e_menu", StackSwitch(stackSwitch)));
        ASSERT_NE((HWND)NULL, run.Window(30000));
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        std::string output;
        EXPECT_EQ(0, Drive(run,
                           "xdotool key alt+f && sleep 0.5 && xdotool key Escape && sleep 0.2 && "
                           "xdotool key Escape && sleep 0.5 && xdotool key a",
                           &output))
            << output;
        EXPECT_TRUE(WaitForText(run, "keys.txt", "key 23 0\n", 10000)) << run.Trace();
        RunResult r = run.Finish(0, 20000);
        EXPECT_TRUE(r.finished);
        std::string keys;
        ReadFile(run.RamFile("keys.txt"), &keys);
        for (const char* taken : {"key 28 ", "key 1 ", "key 4 "})  // F, Esc, Return
            EXPECT_EQ(std::string::npos, keys.find(taken)) << keys;
        EXPECT_NE(std::string::npos, keys.find("key 23 1\nkey 23 0\n")) << keys;
    }
}

BOOL CALLBACK CountChild(HWND, LPARAM count)
{
    ++*(int*)count;
    return TRUE;
}

// Resized by the user to 600x400 (no whole multiple of the 320x480
// surface: it shrinks vertically), the picture fills the client area with
// source pixels only: the checkerboard shows no darker seam where rows or
// columns were dropped, through either output path. The window has no
// child window that could show under the client area.
TEST(Window, APictureStretchedToAnySizeHasNoSeams)
{
    for (const char* path : {" --SurfaceUseDirectDraw=false", " --SurfaceUseDirectDraw=true"})
        for (const char* stackSwitch : kStackSwitch) {
            SCOPED_TRACE(std::string(path) + ", StackSwitch " + stackSwitch);
            AppRun run;
            ASSERT_TRUE(run.Start("e2e_menu", path + StackSwitch(stackSwitch)));
            HWND w = run.Window(30000);
            ASSERT_NE((HWND)NULL, w);
            std::string shown;
            ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
            std::string output;
            EXPECT_EQ(0, Drive(run, "xdotool windowsize $id 600 400", &output)) << output;
            RECT client{};
            WaitUntil([&] { return GetClientRect(w, &client), client.right == 600; }, "a client 600 wide",
                      10000);
            ASSERT_EQ(600, client.right);
            Image img;
            std::string seam = "no capture";
            WaitUntil(
                [&] {
                    if (!CaptureClient(w, &img))
                        return false;
                    seam.clear();
                    size_t red = 0;
                    for (int y = 0; y < img.height && seam.empty(); ++y)
                        for (int x = 0; x < img.width; ++x) {
                            uint32_t p = img.At(x, y);
                            red += p == 0xF80000;
                            if (p != 0xF80000 && p != 0x00FC00) {
                                char text[64];
                                snprintf(text, sizeof text, "pixel (%d, %d) is %06x", x, y, (unsigned)p);
                                seam = text;
                                break;
                            }
                        }
                    if (seam.empty() && (red < img.pixels.size() / 3 || red > img.pixels.size() * 2 / 3))
                        seam =
                            std::to_string(red) + " of " + std::to_string(img.pixels.size()) + " pixels red";
                    return seam.empty();
                },
                "a picture without a seam", 10000);
            EXPECT_EQ("", seam);
            int children = 0;
            EnumChildWindows(w, CountChild, (LPARAM)&children);
            EXPECT_EQ(0, children);
            RunResult r = run.Finish(0, 20000);
            EXPECT_TRUE(r.finished);
        }
}


// The application's picture (the checkerboard's pixels) in the client area:
// its bounds, empty when none shows.
RECT PictureBounds(const Image& img)
{
    RECT box = {img.width, img.height, 0, 0};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            uint32_t p = img.At(x, y);
            if (p != 0xF80000 && p != 0x00FC00)
                continue;
            box.left = x < box.left ? x : box.left;
            box.top = y < box.top ? y : box.top;
            box.right = x + 1 > box.right ? x + 1 : box.right;
            box.bottom = y + 1 > box.bottom ? y + 1 : box.bottom;
        }
    return box;
}

// With the skin (736 pixels high) the window at zoom 1 is taller than the
// 768-pixel screen, and the window manager cuts it: the 320x480 picture keeps
// its aspect (one zoom for both axes), through either output path, and the
// zoom the user chose (1) is what stays saved.
TEST(Window, AFitCutToTheScreenKeepsTheAspectAndSavesNoZoom)
{
    for (const char* path : {" --SurfaceUseDirectDraw=false", " --SurfaceUseDirectDraw=true"})
        for (const char* stackSwitch : kStackSwitch) {
            SCOPED_TRACE(std::string(path) + ", StackSwitch " + stackSwitch);
            AppRun run;
            ASSERT_TRUE(run.Start("e2e_menu", path + StackSwitch(stackSwitch) + " --DisplaySkin=true"));
            HWND w = run.Window(30000);
            ASSERT_NE((HWND)NULL, w);
            std::string shown;
            ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
            e2e::SettleDown(w);
            RECT client;
            GetClientRect(w, &client);
            ASSERT_LT(client.bottom, 736) << "the window was not cut to the screen";
            RECT box = {0, 0, 0, 0};
            std::string seen = "no capture";
            WaitUntil(
                [&] {
                    Image img;
                    if (!CaptureClient(w, &img))
                        return false;
                    box = PictureBounds(img);
                    const long bw = box.right - box.left, bh = box.bottom - box.top;
                    seen = std::to_string(bw) + "x" + std::to_string(bh);
                    // Within two pixels of rounding of 320:480.
                    return bw > 0 && bh > 0 && labs(bw * 480 - bh * 320) <= 2 * 480;
                },
                "a picture of the surface's aspect", 10000);
            const long bw = box.right - box.left, bh = box.bottom - box.top;
            EXPECT_TRUE(bw > 0 && bh > 0 && labs(bw * 480 - bh * 320) <= 2 * 480) << seen;
            RunResult r = run.Finish(0, 20000);
            EXPECT_TRUE(r.finished);
            for (const char* name : {"SurfaceZoomX", "SurfaceZoomY"}) {
                const std::string zoom = Preference(run, name);
                EXPECT_TRUE(zoom.empty() || atof(zoom.c_str()) == 1.0) << name << " = " << zoom;
            }
        }
}


// The first difference of two pictures: "" when they are equal.
std::string Difference(const Image& got, const Image& want)
{
    if (got.width != want.width || got.height != want.height)
        return std::to_string(got.width) + "x" + std::to_string(got.height) + ", not " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.At(x, y) != want.At(x, y))
                return e2e::PixelMismatch(x, y, got.At(x, y), want.At(x, y));
    return "";
}

// The client area once the run's picture is up and the window settled.
bool SettledPicture(AppRun& run, HWND w, Image* img)
{
    std::string shown;
    if (!run.WaitForRamFile("shown.txt", 30000, &shown))
        return false;
    e2e::SettleDown(w);
    return WaitUntil([&] { return CaptureClient(w, img) && PictureBounds(*img).right > 0; },
                     "a picture in the client area", 10000);
}

// Display Preferences' Auto-rotate switched on while the application's
// surface is turned: the window turns with it, and its picture is at once
// the one a start with the setting on shows (not the old buffer squeezed
// into the turned window), even from an application that shows no new frame.
TEST(Window, AutoRotateSwitchedWhileTurnedShowsWhatAFreshStartShows)
{
    for (const char* path : {" --SurfaceUseDirectDraw=false", " --SurfaceUseDirectDraw=true"})
        for (const char* stackSwitch : kStackSwitch) {
            SCOPED_TRACE(std::string(path) + ", StackSwitch " + stackSwitch);
            const std::string turned =
                path +
                std::string(
                    " --SurfaceRotation=Rot1 --SurfaceWidth=240 --SurfaceHeight=320 --k4x:StillAfter=8");
            Image fresh;
            {
                AppRun run;
                ASSERT_TRUE(run.Start("e2e_frames", StackSwitch(stackSwitch) + turned +
                                                        " --EmulatorRotateAgainstSurface=true"));
                HWND w = run.Window(30000);
                ASSERT_NE((HWND)NULL, w);
                ASSERT_TRUE(SettledPicture(run, w, &fresh)) << run.Trace();
                EXPECT_TRUE(run.Finish(0, 20000).finished);
            }
            AppRun run;
            ASSERT_TRUE(run.Start("e2e_frames", StackSwitch(stackSwitch) + turned));  // off by default
            HWND w = run.Window(30000);
            ASSERT_NE((HWND)NULL, w);
            Image img;
            ASSERT_TRUE(SettledPicture(run, w, &img)) << run.Trace();
            ASSERT_NE("", Difference(img, fresh)) << "the setting makes no difference";
            PostMessageA(w, WM_COMMAND, 40019, 0);  // Display Preferences
            HWND d = NULL;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    d = FindWindowA("#32770", "Display Preferences");
                    return d != NULL && IsWindowVisible(d);  // its fields filled
                },
                "Display Preferences", 10000));
            SendMessageA(GetDlgItem(d, 1036), BM_SETCHECK, BST_CHECKED, 0);
            PostMessageA(d, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(WaitUntil(
                [&] {
                    if (HWND box = FindWindowA("#32770", "Restart required"))
                        PostMessageA(box, WM_COMMAND, IDNO, 0);
                    return !IsWindow(d);
                },
                "Display Preferences to close", 10000));
            std::string difference;
            WaitUntil(
                [&] {
                    difference = CaptureClient(w, &img) ? Difference(img, fresh) : "no capture";
                    return difference.empty();
                },
                "the fresh start's picture", 10000);
            EXPECT_EQ("", difference) << run.Trace();
            EXPECT_TRUE(run.Finish(0, 20000).finished);
        }
}

}  // namespace
