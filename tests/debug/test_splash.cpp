// Splash screens: the debug splash, the application splash's background,
// size checks and minimum duration, the progress callback and the
// out-of-memory message. The surface, device and timer are stand-ins.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "debug_fakes.h"
#include "k4x/k4x_timer.h"
#include "k4xcopyup.h"
#include "k4xdebug.h"
#include "k4xdevice_lifecycle.h"
#include "k4xsplash.h"
#include "k4xdesktop_platform.h"
#include "k4xdevice.h"
#include "k4xexec_stack.h"
#include "k4xsurface.h"

// The splash code under test draws into a memory surface reached through these globals, and its
// calls to the video, surface, timer, keyboard and device services land in the fakes below. Those
// count calls and move a simulated clock, so waits take no real time. The fixture resets that
// state and starts the debug service before each test. A test then draws or starts a splash, in
// some cases drives the splashProgress callback that the start leaves in the device globals, and
// checks pixels, counters, traces or error boxes.
k4xSurfaceGlobals g_k4xSurfaceGlobals;

namespace fs = std::filesystem;

namespace {

// A 176 x 208 RGB565 surface, the same record as user and device surface.
const int kW = 176, kH = 208;
std::vector<u16> g_pixels;
u64 g_clock;  // ms, advanced 10 ms by every yield
int g_yields;
int g_shows;
int g_blits;
int g_queued;
bool g_quit;
bool g_noSurface;
// A negative value means that yields never raise the quit request.
int g_quitAfterYields = -1;
int g_keyboardUpdates;
// The video service's plays of splash images and its stops.
struct VideoPlay {
    std::string path;
    s32 x, y, w, h;
};
std::vector<VideoPlay> g_videoPlays;
// 0 stands for a successful play; the default 1 makes any image fail to load.
s32 g_videoResult = 1;
int g_videoStops;

void SetUpSurface()
{
    // The filler differs from the colours the tests look for, so an untouched surface can be
    // recognised.
    g_pixels.assign((size_t)kW * kH, 0x1234);
    k4xSurfaceBuffer b;
    b.width = kW;
    b.height = kH;
    // The pitch is in bytes: 176 pixels of 2 bytes make 352, with no padding between rows.
    b.pitch = kW * 2;
    b.pixelType = K4X_PIXELTYPE_RGB565;
    b.pixels = g_pixels.data();
    g_k4xSurfaceGlobals.userSurface = b;
    g_k4xSurfaceGlobals.deviceSurface = b;
}

}  // namespace

extern "C" {

k4xResult k4xVideoPlay(const char* path, u32, s32 x, s32 y, s32 width, s32 height)
{
    g_videoPlays.push_back({path, x, y, width, height});
    return g_videoResult;
}

void k4xVideoStop(void)
{
    g_videoStops++;
}

void* k4xSurfacePtr(void)
{
    return g_noSurface ? NULL : g_k4xSurfaceGlobals.userSurface.pixels;
}

void k4xSurfaceClear(u8 fill)
{
    // Fills byte by byte, hence the size times 2. A fill of 0xFF gives white pixels of 0xFFFF.
    memset(g_pixels.data(), fill, g_pixels.size() * 2);
}

s32 k4xSurfaceShow(void)
{
    g_shows++;
    return 0;
}

void k4xSurfaceBlitToDevice(k4xSurfaceBuffer* out, s32, s32, s32, s32)
{
    g_blits++;
    *out = g_k4xSurfaceGlobals.deviceSurface;
}

u32 k4xSurfaceConvertRGB(u8 r, u8 g, u8 b)
{
    // Packs for the current user surface, so a test that swaps the pixel type gets matching
    // colours.
    return k4xPixelPack(g_k4xSurfaceGlobals.userSurface.pixelType, r, g, b);
}

u64 k4xTimerGetUST(void)
{
    return g_clock;
}

s64 k4xTimerGetLocaltimeOffset(void)
{
    return 0;
}

u64 k4xDeviceYield(s32)
{
    g_yields++;
    // Time moves only here, so a wait loop that did not yield would never end. The requested delay
    // is ignored.
    g_clock += 10;
    if (g_quitAfterYields >= 0 && g_yields >= g_quitAfterYields)
        g_quit = true;
    return 0;
}

k4xResult k4xKeyboardUpdate(void)
{
    g_keyboardUpdates++;
    return 0;
}

bool k4xDeviceCheckQuitRequest(void)
{
    return g_quit;
}

int k4xExecStackCount(void)
{
    return g_queued;
}

int k4xDesktopGetNameOfCurrentDll_platform(char* out, s32 size)
{
    // snprintf leaves out the terminator, so the 17 characters of the name are reported as 18.
    return snprintf(out, (size_t)size, "%s", "QuorvexSystem.dll") + 1;
}

}  // extern "C"

namespace {

class Splash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The debug service writes its trace file in the current folder.
        dir_ = fs::temp_directory_path() / ("k4xsplash-" + std::to_string(std::random_device{}()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The random number and the test name keep runs that overlap from sharing a folder.
        fs::create_directories(dir_);
        old_ = fs::current_path();
        // The old folder has to be saved before this, and the debug service started after it, so
        // that its file lands in the temporary folder.
        fs::current_path(dir_);
        fakes::Reset();
        fakes::deviceInts[0] = 2;
        fakes::deviceInts[2] = 4242;
        fakes::deviceInts[13] = (5 << 16) | 1;
        // Also points the globals back at g_pixels after a test that put its own local buffer
        // there.
        SetUpSurface();
        g_clock = 1000;
        g_yields = g_shows = g_blits = g_queued = g_keyboardUpdates = 0;
        g_quit = g_noSurface = false;
        g_quitAfterYields = -1;
        ASSERT_EQ(k4xDebugInit(), 0);
        g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_DEBUG;
        fakes::InstallRecorders();
    }
    void TearDown() override
    {
        // The service is shut down first because its trace file lies in the folder about to be
        // deleted.
        k4xDebugTerminate();
        fs::current_path(old_);
        std::error_code ec;
        // With an error code, a failed removal does not throw out of the teardown.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_, old_;
    // Looks for an exact colour in rows y0 to y0 + rows - 1, so RowHas(10, 7, c) covers rows 10 to
    // 16. The rows must lie within the surface, as nothing is clipped.
    static bool RowHas(int y0, int rows, u16 colour)
    {
        for (int y = y0; y < y0 + rows; y++)
            for (int x = 0; x < kW; x++)
                if (g_pixels[(size_t)y * kW + x] == colour)
                    return true;
        return false;
    }
    static bool Traced(const std::string& line)
    {
        return std::find(fakes::traces.begin(), fakes::traces.end(), line) != fakes::traces.end();
    }
};

// RGB565 keeps the top five bits of red: 0x7f >> 3 is 15, and 15 << 11 is 0x7800. Blue is the same
// 15, unshifted.
const u16 kDarkRed = 0x7800;   // 7f0000 in RGB565
const u16 kDarkBlue = 0x000F;  // 00007f
const u16 kBlack = 0x0000;

TEST_F(Splash, DebugSplashPrintsItsLinesOnWhite)
{
    EXPECT_EQ(k4xExecShowDebugSplash(), 0);
    EXPECT_EQ(g_shows, 1);
    EXPECT_EQ(g_pixels[0], 0xFFFF);
    // L = 9: the title at 10, the notice at 19 and 28, versions at 46.
    EXPECT_TRUE(RowHas(10, 7, kDarkRed));
    EXPECT_TRUE(RowHas(19, 7, kDarkRed));
    EXPECT_TRUE(RowHas(28, 7, kDarkRed));
    // Rows 37 to 45 are the blank line between the notice and the versions.
    EXPECT_FALSE(RowHas(37, 9, kDarkRed));
    EXPECT_TRUE(RowHas(46, 7, kDarkBlue));
    EXPECT_TRUE(RowHas(55, 7, kBlack));       // "4.3.7 [257366]"
    // Here d is 46 and h is 22, which gives 68 for this heading and 90 for the next. With e at
    // 126, two lines of 9 give 144.
    EXPECT_TRUE(RowHas(68, 7, kDarkBlue));    // d + h: Build Date
    EXPECT_TRUE(RowHas(90, 7, kDarkBlue));    // d + 2h: Location
    EXPECT_TRUE(RowHas(126, 7, kDarkBlue));   // e: OS
    EXPECT_TRUE(RowHas(144, 7, kDarkBlue));   // e + 2L: Device ID
    EXPECT_FALSE(RowHas(153, 9, kDarkBlue));  // no device name
    EXPECT_TRUE(Traced("LOADER: displaying splash-screen"));
}

TEST_F(Splash, DebugSplashWithoutASurfaceDrawsNothing)
{
    g_noSurface = true;
    EXPECT_EQ(k4xExecShowDebugSplash(), 1);
    EXPECT_EQ(g_shows, 0);
    EXPECT_EQ(g_pixels[0], 0x1234);
}

TEST_F(Splash, OnlyTheRedSettingGivesAPureRedBackground)
{
    // One setting is enough to clear the background, and the two left out count as 0. Red 255
    // becomes 31 << 11, or 0xF800.
    fakes::config["SplashScreenBkR"] = 255;
    EXPECT_EQ(k4xExecDrawSplash(), 0);
    EXPECT_TRUE(std::all_of(g_pixels.begin(), g_pixels.end(), [](u16 p) { return p == 0xF800; }));
    EXPECT_EQ(g_blits, 1);
    EXPECT_TRUE(Traced("LOADER: Clearing splashscreen background: 0xf800"));
    EXPECT_TRUE(Traced("LOADER: No game splash screen to display"));
}

TEST_F(Splash, ThreeBytePixelsAreFilledByTheirBytes)
{
    // Ten pixels of 3 bytes fill 30 of the 32 bytes in a row, so four rows need 120 bytes plus 8
    // of padding.
    std::vector<u8> bytes((size_t)10 * 3 * 4 + 2 * 4, 0xAA);
    k4xSurfaceBuffer b = {10, 4, 32, K4X_PIXELTYPE_RGB888_3B, bytes.data()};
    g_k4xSurfaceGlobals.userSurface = b;
    fakes::config["SplashScreenBkB"] = 0x12;
    fakes::config["SplashScreenBkG"] = 0x34;
    EXPECT_EQ(k4xExecDrawSplash(), 0);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 10; x++) {
            const u8* p = &bytes[(size_t)y * 32 + x * 3];
            // The bytes lie in the order blue, green, red; red was not set and is 0.
            EXPECT_EQ(p[0], 0x12);
            EXPECT_EQ(p[1], 0x34);
            EXPECT_EQ(p[2], 0x00);
        }
        EXPECT_EQ(bytes[(size_t)y * 32 + 30], 0xAA);  // row padding untouched
    }
}

TEST_F(Splash, WithoutBackgroundOrImageNothingWaits)
{
    // The duration is set on purpose: with nothing drawn it must not cause a wait.
    fakes::config["SplashMinDuration"] = 2000;
    EXPECT_EQ(k4xExecStartSplash(), 0);
    EXPECT_EQ(g_blits, 1);  // no application queued yet: the surface is shown as it is
    g_k4xDeviceGlobals.splashProgress(100);
    // Earlier calls may have stopped playback too, so only the increase over the last call is
    // checked.
    const int stops = g_videoStops;
    u64 before = g_clock;
    g_k4xDeviceGlobals.splashProgress(-2);
    // 10 ms allows a single yield at most.
    EXPECT_LE(g_clock - before, 10u);
    EXPECT_EQ(stops + 1, g_videoStops) << "the splash playback is stopped at the end";
}

TEST_F(Splash, TheMinimumDurationCountsFromTheDraw)
{
    fakes::config["SplashMinDuration"] = 2000;
    fakes::config["SplashScreenBkG"] = 255;
    EXPECT_EQ(k4xExecStartSplash(), 0);
    u64 drawn = g_clock;
    g_k4xDeviceGlobals.splashProgress(100);
    g_k4xDeviceGlobals.splashProgress(-2);
    // At 10 ms a yield, the two bounds accept 200 to 209 yields since the start returned.
    EXPECT_GE(g_clock - drawn, 2000u);
    EXPECT_LT(g_clock - drawn, 2100u);
}

TEST_F(Splash, TheKeyboardIsUpdatedAtTheStartAndOnEveryPass)
{
    fakes::config["SplashMinDuration"] = 50;
    fakes::config["SplashScreenBkG"] = 255;
    EXPECT_EQ(k4xExecStartSplash(), 0);  // -1: at the start and after its one pass
    EXPECT_EQ(g_keyboardUpdates, 2);
    g_k4xDeviceGlobals.splashProgress(100);  // one pass
    EXPECT_EQ(g_keyboardUpdates, 3);
    int yields = g_yields;
    g_k4xDeviceGlobals.splashProgress(-2);  // one per pass until the time is up
    EXPECT_GT(g_yields, yields);
    // Each pass yields once and updates the keyboard once, so both counts grow together.
    EXPECT_EQ(g_keyboardUpdates, 3 + (g_yields - yields));
}

TEST_F(Splash, AQuitRequestEndsTheProgressCallbackAtOnce)
{
    fakes::config["SplashMinDuration"] = 100000;
    fakes::config["SplashScreenBkG"] = 255;
    EXPECT_EQ(k4xExecStartSplash(), 0);
    // The quit comes on the third yield from here, 30 ms into a wait of 100000 ms, and no further
    // yield may follow.
    g_quitAfterYields = g_yields + 3;
    g_k4xDeviceGlobals.splashProgress(-2);
    EXPECT_EQ(g_yields, g_quitAfterYields);
    // The request is still raised, so a new start gives 1.
    EXPECT_EQ(k4xExecStartSplash(), 1);
}

TEST_F(Splash, ImageSettings)
{
    struct Case {
        int width, height;
        s32 played;  // what the video play gives
        std::vector<std::string> boxes;
        s32 x, y, w, h;  // the rectangle played
    };
    const std::string failed =
        "Error loading splash screen: splash.png.  Is this file included in your assets?";
    const std::string alone = "SplashscreenWidth should co-exist with SplashscreenHeight.";
    // A width or height of -1 leaves that setting out. One side alone is reported, and the image
    // is played from the corner with the missing side taken from the surface. With both sides it
    // is centred: 88 - 50 = 38 across and 104 - 40 = 64 down. The failure box appears only when
    // the play gives 1.
    const Case cases[] = {
        {100, -1, 1, {alone, failed}, 0, 0, 100, kH},
        {-1, 80, 1, {alone, failed}, 0, 0, kW, 80},
        {100, 80, 1, {failed}, kW / 2 - 50, kH / 2 - 40, 100, 80},
        {100, 80, 0, {}, kW / 2 - 50, kH / 2 - 40, 100, 80},
        {-1, -1, 1, {failed}, 0, 0, kW, kH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        fakes::errorBoxes.clear();
        // Without this, a width from one case would carry over into the next.
        fakes::config.clear();
        g_videoPlays.clear();
        g_videoResult = c.played;
        fakes::strings["Splashscreen"] = "splash.png";
        if (c.width != -1)
            fakes::config["SplashscreenWidth"] = c.width;
        if (c.height != -1)
            fakes::config["SplashscreenHeight"] = c.height;
        EXPECT_EQ(k4xExecDrawSplash(), c.played);
        EXPECT_EQ(fakes::errorBoxes, c.boxes);
        ASSERT_EQ(1u, g_videoPlays.size());
        EXPECT_EQ("splash.png", g_videoPlays[0].path);
        EXPECT_EQ(c.x, g_videoPlays[0].x);
        EXPECT_EQ(c.y, g_videoPlays[0].y);
        EXPECT_EQ(c.w, g_videoPlays[0].w);
        EXPECT_EQ(c.h, g_videoPlays[0].h);
    }
    // SetUp does not reset this value, so it is put back for later tests.
    g_videoResult = 1;
}

TEST_F(Splash, OutOfMemoryMessage)
{
    k4xExecShowOutOfMemory();
    // The setting replaces the built-in text. Its percent sign must come out unchanged, which
    // would not hold if the text were used as a format string.
    fakes::strings["OutOfMemoryMessage2"] = "Close other programs: 100% needed";
    k4xExecShowOutOfMemory();
    ASSERT_EQ(fakes::errorBoxes.size(), 2u);
    EXPECT_EQ(fakes::errorBoxes[0],
              "Insufficient memory to start application. Not enough memory to begin loading k4x file.");
    EXPECT_EQ(fakes::errorBoxes[1], "Close other programs: 100% needed");
}

}  // namespace
