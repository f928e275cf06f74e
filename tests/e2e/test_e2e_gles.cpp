// GLES end to end: test applications draw through EGL and OpenGL ES 1.1
// or 2.0 on the project's own libraries (beside the launcher), and the
// main window shows the picture through the surface path: read back from
// the hidden GL window and copied up (pixel type, zoom), or drawn by the
// library into the main window itself.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "e2e_run.h"

using namespace k4xtest;
using e2e::AppRun;

namespace {

const int kWidth = 240, kHeight = 320;

struct Colours {
    uint32_t background, rectangle, triangle;
};
const Colours kRGB565 = {0x0000F8, 0xF80000, 0x00FC00};
const Colours kRGB888 = {0x0000FF, 0xFF0000, 0x00FF00};

// What the applications draw, at device pixel (x, y): 1 rectangle, 2 the
// triangle, 0 background, -1 a pixel of the triangle's box not checked
// (its slanted edge). A pixel belongs to a shape whose box holds its
// centre, left and top edges included: edges of an odd size fall on
// centres.
int Shape(int x, int y, int w, int h)
{
    const double cx = x + 0.5, cy = y + 0.5;
    if (cx >= w / 4.0 && cx < w / 2.0 && cy >= h / 8.0 && cy < h / 4.0)
        return 1;
    if (cx >= w / 2.0 && cx < 7.0 * w / 8 && cy >= h / 2.0 && cy < 7.0 * h / 8) {
        // Points 2 pixels in from each edge, and 2 beyond the slanted one.
        const int m = 11 * w / 16, n = 11 * h / 16;
        if ((x == w / 2 + 2 && y == h / 2 + 2) || (x == m && y == h / 2 + 2) || (x == w / 2 + 2 && y == n) ||
            (x == m - 2 && y == n - 2))
            return 2;
        if (x == m + 2 && y == n + 2)
            return 0;
        return -1;
    }
    return 0;
}

// The first pixel of the client area that differs from the picture at
// zoom, turned a quarter anticlockwise when turned (the handset shown
// against a device rotation of one quarter), or "".
std::string Mismatch(const Image& img, int zoom, bool turned, const Colours& c, int width = kWidth,
                     int height = kHeight)
{
    const int w = (turned ? height : width) * zoom, h = (turned ? width : height) * zoom;
    if (img.width != w || img.height != h)
        return "client " + std::to_string(img.width) + "x" + std::to_string(img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // The device pixel shown at (x, y).
            const int dx = turned ? width - 1 - y / zoom : x / zoom, dy = turned ? x / zoom : y / zoom;
            const int shape = Shape(dx, dy, width, height);
            if (shape < 0)
                continue;
            const uint32_t want = shape == 1 ? c.rectangle : shape == 2 ? c.triangle : c.background;
            if (img.At(x, y) != want)
                return e2e::PixelMismatch(x, y, img.At(x, y), want);
        }
    return "";
}

struct GlesCase {
    const char* name;
    const char* app;
    const char* mode;  // GLAPI
    std::string args;
    int zoom;
    bool turned;
    Colours colours;
    const char* version;
    int show;  // what k4xSurfaceShow gives while GL is current
    int red;   // the red size of the configuration drawn with
};

// The picture the window shows (waited for a little while a frame may
// still be on its way): "" when it is the expected one.
std::string ShownPicture(AppRun& run, HWND w, int zoom, bool turned, const Colours& c, const char* saveAs,
                         int width = kWidth, int height = kHeight)
{
    Image img;
    std::string diff = "no capture";
    WaitUntil(
        [&] {
            return CaptureClient(w, &img) && (diff = Mismatch(img, zoom, turned, c, width, height)).empty();
        },
        "the right picture", 10000);
    if (!diff.empty() && getenv("K4X_KEEP_TEST_DIRS") != NULL)
        img.SaveBmp(run.Dir() / saveAs);
    return diff;
}

std::string Shown(int show, int red, const char* version)
{
    return std::to_string(kWidth) + " " + std::to_string(kHeight) + " " + version +
           " show=" + std::to_string(show) + " red=" + std::to_string(red) + "\n";
}

const std::string kPlain =
    " --SurfaceUseDirectDraw=false --DisplaySkin=false --SurfaceWidth=" + std::to_string(kWidth) +
    " --SurfaceHeight=" + std::to_string(kHeight);

TEST(Gles, FramesDrawnThroughEGLShowExactly)
{
    const std::string rgb565 = " --SurfacePixelType=RGB565", rgb888 = " --SurfacePixelType=RGB888";
    const std::string zoom2 = " --SurfaceZoomX=2 --SurfaceZoomY=2";
    const GlesCase cases[] = {
        {"ES 2.0, StackSwitch 0", "gles_v2", "OpenGL ES 2.0", rgb565 + " --k4x:StackSwitch=0", 1, false,
         kRGB565, "OpenGL ES 2.0", 0, 8},
        {"ES 2.0, StackSwitch 1", "gles_v2", "OpenGL ES 2.0", rgb565 + " --k4x:StackSwitch=1", 1, false,
         kRGB565, "OpenGL ES 2.0", 0, 8},
        {"ES 1.1, 32-bit, StackSwitch 0", "gles_v1", "OpenGL ES 1.1 Common", rgb888 + " --k4x:StackSwitch=0",
         1, false, kRGB888, "OpenGL ES-CM 1.1", 0, 8},
        {"ES 1.1, 32-bit, StackSwitch 1", "gles_v1", "OpenGL ES 1.1 Common", rgb888 + " --k4x:StackSwitch=1",
         1, false, kRGB888, "OpenGL ES-CM 1.1", 0, 8},
        {"ES 2.0, RGB565 configuration", "gles_v2", "OpenGL ES 2.0", rgb565 + " --test:red=5", 1, false,
         kRGB565, "OpenGL ES 2.0", 0, 5},
        {"ES 1.1, RGB565 configuration, 32-bit", "gles_v1", "OpenGL ES 1.1 Common", rgb888 + " --test:red=5",
         1, false, kRGB888, "OpenGL ES-CM 1.1", 0, 5},
        {"ES 1.1 Common-Lite, zoom 2", "gles_v1", "OpenGL ES 1.1 Common-Lite", rgb565 + zoom2, 2, false,
         kRGB565, "OpenGL ES-CL 1.1", 0, 8},
        {"ES 2.0 on the main window", "gles_v2", "OpenGL ES 2.0", rgb565 + " --GLUseOffscreenBuffer=false", 1,
         false, kRGB888, "OpenGL ES 2.0", 0, 8},
        {"ES 2.0, Show disabled in GL", "gles_v2", "OpenGL ES 2.0",
         rgb565 + " --SurfaceDisableWhenGLIsActive=true", 1, false, kRGB565, "OpenGL ES 2.0", 1, 8},
        {"ES 2.0, rotated", "gles_v2", "OpenGL ES 2.0",
         rgb565 + " --SurfaceRotation=Rot1 --EmulatorRotateAgainstSurface=true", 1, true, kRGB565,
         "OpenGL ES 2.0", 0, 8},
    };
    for (const GlesCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppRun run;
        ASSERT_TRUE(run.Start(c.app, kPlain + " --GLAPI=\"" + c.mode + "\"" + c.args, "glesapps"));
        HWND w = run.Window(30000);
        ASSERT_NE((HWND)NULL, w);
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        EXPECT_EQ(Shown(c.show, c.red, c.version), shown);
        EXPECT_EQ(c.show == 1,
                  run.Trace().find("k4xSurfaceShow is disabled in GL mode") != std::string::npos);
        // The hidden window's probe passed: no fallback warning.
        EXPECT_EQ(std::string::npos, run.Trace().find("rendering via a hidden GL window does not appear"));
        EXPECT_EQ("", ShownPicture(run, w, c.zoom, c.turned, c.colours, "capture.bmp"));
        // Only the main window shows: the hidden GL window never does.
        EXPECT_EQ(NULL, FindWindowA("GLWindowClass", "Hidden GL Window") != NULL &&
                                IsWindowVisible(FindWindowA("GLWindowClass", "Hidden GL Window"))
                            ? (void*)1
                            : NULL);
        run.Finish(0, 20000);
        std::string ended;
        EXPECT_TRUE(run.WaitForRamFile("end.txt", 5000, &ended)) << run.Trace();
    }
}

// An application draws and queues the next one (itself again, drawing
// the two shapes in each other's colours): the start of the second loads
// the libraries again, and both pictures are exact.
TEST(Gles, AQueuedApplicationDrawsAfterTheFirstExactly)
{
    e2e::InBothModes([](const char* stackSwitch) {
        AppRun run;
        ASSERT_TRUE(run.Start("gles_v2",
                              kPlain +
                                  " --GLAPI=\"OpenGL ES 2.0\" --SurfacePixelType=RGB565 --test:next=gles_v2" +
                                  " --k4x:StackSwitch=" + stackSwitch,
                              "glesapps"));
        HWND w = run.Window(30000);
        ASSERT_NE((HWND)NULL, w);
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        EXPECT_EQ(Shown(0, 8, "OpenGL ES 2.0"), shown);
        EXPECT_EQ("", ShownPicture(run, w, 1, false, kRGB565, "first.bmp"));
        ASSERT_TRUE(WriteFile(run.RamFile("next.txt"), "go\n"));
        ASSERT_TRUE(run.WaitForRamFile("shown2.txt", 30000, &shown)) << run.Trace();
        EXPECT_EQ(Shown(0, 8, "OpenGL ES 2.0"), shown);
        run.ForgetWindow();
        w = run.Window(10000);
        ASSERT_NE((HWND)NULL, w);
        const Colours swapped = {kRGB565.background, kRGB565.triangle, kRGB565.rectangle};
        EXPECT_EQ("", ShownPicture(run, w, 1, false, swapped, "second.bmp"));
        run.Finish(0, 20000);
        std::string ended;
        EXPECT_TRUE(run.WaitForRamFile("end.txt", 5000, &ended)) << run.Trace();
        EXPECT_EQ("ended\nended\n", ended);
    });
}

// The read-back reads the surface as packed rows whatever pack alignment
// the application left set: an odd width with alignment 8 pads each row,
// which ran past the buffer and sheared the picture.
TEST(Gles, TheReadBackIgnoresTheApplicationsPackAlignment)
{
    const int w = 241, h = 321;
    const std::string args =
        " --SurfaceUseDirectDraw=false --DisplaySkin=false --SurfaceWidth=" + std::to_string(w) +
        " --SurfaceHeight=" + std::to_string(h) +
        " --GLAPI=\"OpenGL ES 2.0\" --SurfacePixelType=RGB565 --test:pack=8";
    e2e::InBothModes([&](const char* stackSwitch) {
        AppRun run;
        ASSERT_TRUE(run.Start("gles_v2", args + " --k4x:StackSwitch=" + stackSwitch, "glesapps"));
        HWND window = run.Window(30000);
        ASSERT_NE((HWND)NULL, window);
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        EXPECT_EQ("241 321 OpenGL ES 2.0 show=0 red=8\n", shown);
        EXPECT_EQ("", ShownPicture(run, window, 1, false, kRGB565, "capture.bmp", w, h));
        run.Finish(0, 20000);
        std::string ended;
        EXPECT_TRUE(run.WaitForRamFile("end.txt", 5000, &ended)) << run.Trace();
    });
}

// With pixel doubling the application draws at half the device size and
// the window shows each of its pixels as two by two, GL frames as others.
TEST(Gles, PixelDoublingShowsTheGLFrameDoubled)
{
    e2e::InBothModes([](const char* stackSwitch) {
        AppRun run;
        ASSERT_TRUE(run.Start("gles_v2",
                              kPlain + " --GLAPI=\"OpenGL ES 2.0\" --k4x:SurfacePixelDouble=1" +
                                  " --k4x:StackSwitch=" + stackSwitch,
                              "glesapps"));
        HWND window = run.Window(30000);
        ASSERT_NE((HWND)NULL, window);
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        EXPECT_EQ("120 160 OpenGL ES 2.0 show=0 red=8\n", shown) << run.Trace();
        EXPECT_EQ("", ShownPicture(run, window, 2, false, kRGB565, "capture.bmp", kWidth / 2, kHeight / 2));
        run.Finish(0, 20000);
        std::string ended;
        EXPECT_TRUE(run.WaitForRamFile("end.txt", 5000, &ended)) << run.Trace();
    });
}

// The probe of the hidden window clears in yellow before the application
// draws: an application that clears without setting a colour gets the
// context's own (black), also when it is the second of a queue.
TEST(Gles, TheProbeLeavesTheApplicationsClearColour)
{
    const Colours unset = {0x000000, kRGB565.rectangle, kRGB565.triangle};
    const Colours swapped = {0x000000, kRGB565.triangle, kRGB565.rectangle};
    e2e::InBothModes([&](const char* stackSwitch) {
        AppRun run;
        ASSERT_TRUE(run.Start("gles_v2",
                              kPlain + " --GLAPI=\"OpenGL ES 2.0\" --SurfacePixelType=RGB565 --test:clear=0" +
                                  " --test:next=gles_v2 --k4x:StackSwitch=" + stackSwitch,
                              "glesapps"));
        HWND window = run.Window(30000);
        ASSERT_NE((HWND)NULL, window);
        std::string shown;
        ASSERT_TRUE(run.WaitForRamFile("shown.txt", 30000, &shown)) << run.Trace();
        EXPECT_EQ("", ShownPicture(run, window, 1, false, unset, "first.bmp"));
        ASSERT_TRUE(WriteFile(run.RamFile("next.txt"), "go\n"));
        ASSERT_TRUE(run.WaitForRamFile("shown2.txt", 30000, &shown)) << run.Trace();
        run.ForgetWindow();
        window = run.Window(10000);
        ASSERT_NE((HWND)NULL, window);
        EXPECT_EQ("", ShownPicture(run, window, 1, false, swapped, "second.bmp"));
        run.Finish(0, 20000);
        std::string ended;
        EXPECT_TRUE(run.WaitForRamFile("end.txt", 5000, &ended)) << run.Trace();
        EXPECT_EQ("ended\nended\n", ended);
    });
}

}  // namespace
