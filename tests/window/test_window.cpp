// Presentation: frames of each device pixel type reach the window exactly
// through the DIB and the DirectDraw paths; zoom, rotation and a skin put
// the picture where expected; the settings that size the window.
#include <string.h>

#include <string>

#include "k4xbacklight.h"
#include "k4xdebug.h"
#include "k4xmainwnd.h"
#include "window_test.h"

// Runs the real presentation code against a live window and checks the pixels that come out in its
// client area. A test writes its settings into world(), calls Start() to create the window from
// them, draws into the user surface with Fill() and Plot(), then presents and reads the client
// back through ShowAndCapture(). Settings have to be in world() before Start(), or be followed by
// whatever makes the code re-apply them. The member started_ ties the tests to TearDown(): a test
// that terminates the surface itself clears it. Tests that loop over cases run a whole start and
// terminate cycle per case.
void WindowTest::SetUp()
{
    WorldReset();
    k4xSurfaceWindowInstall();
    // The skins, from the deliverables' folder (its emulator/skins).
    SetEnvironmentVariableA("K4X_DIR", k4xtest::DistDir().c_str());
}

// A failed ASSERT leaves a test early, often before its own terminate call, so the surface is
// ended here when started_ still says it is up.
void WindowTest::TearDown()
{
    if (started_)
        k4xSurfaceTerminate();
    // Checked on both paths, so a test that ended the surface itself also fails if the main window
    // handle is left behind.
    EXPECT_EQ(NULL, g_k4xSurfaceGlobals.mainWindow);
    // One more round delivers messages still queued by the window's destruction before the world
    // ends.
    Pump(1);
    WorldEnd();
}

// Uses EXPECT because ASSERT macros cannot be used in a function that returns a value; callers
// wrap the result in ASSERT_TRUE to stop. The result is true only if the settings applied and a
// window exists.
bool WindowTest::Start()
{
    EXPECT_EQ(0, k4xSurfaceInit());
    int applied = k4xSurfaceApplySettings();
    EXPECT_EQ(0, applied);
    // Set even when applying the settings failed, so that TearDown() still undoes the
    // initialisation.
    started_ = true;
    Pump();
    return applied == 0 && Window() != NULL;
}

// Each round empties this thread's message queue and then sleeps 20 ms, so a message posted during
// the sleep is picked up by the next round. Pump(3) therefore takes at least 60 ms.
void WindowTest::Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(20);
    }
}

// Presents three times with pumping after each, then reads the client. A test that has to see what
// one single Show did calls k4xSurfaceShow() and CaptureClient() directly instead.
bool WindowTest::ShowAndCapture(k4xtest::Image* image)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, k4xSurfaceShow());
        Pump(3);
    }
    return k4xtest::CaptureClient(Window(), image);
}

// The value is already in the surface's own pixel format. Only its lowest bytes are copied, which
// on little-endian Windows are the pixel: for RGB565, 0xF800 is stored as 00 F8. Rows are stepped
// by pitch, not by width times bytes. There is no range check, so x and y must lie inside the user
// surface.
void WindowTest::Plot(s32 x, s32 y, u32 value)
{
    const k4xSurfaceBuffer& u = g_k4xSurfaceGlobals.userSurface;
    const u32 bytes = k4xPixelTypeBytes(u.pixelType);
    u8* p = (u8*)k4xSurfacePtr() + (size_t)y * u.pitch + (size_t)x * bytes;
    memcpy(p, &value, bytes);
}

// Covers the user surface's width and height, whatever rotation or pixel doubling made of them;
// bytes between the row's end and the pitch are left as they are.
void WindowTest::Fill(u32 value)
{
    const k4xSurfaceBuffer& u = g_k4xSurfaceGlobals.userSurface;
    for (u32 y = 0; y < u.height; ++y)
        for (u32 x = 0; x < u.width; ++x)
            Plot((s32)x, (s32)y, value);
}

namespace {

// How many client pixels differ from the colour.
int Differ(const k4xtest::Image& image, u32 rgb)
{
    int n = 0;
    // The mask leaves the top byte out of the comparison. Tests also use the count the other way
    // round: width x height minus the result is how many pixels do have the colour.
    for (u32 p : image.pixels)
        n += (p & 0xFFFFFF) != rgb;
    return n;
}

// One pixel type: the name goes into the settings, the type into the surface set-up, value is what
// gets drawn in that format and rgb is what the capture must show.
struct TypeCase {
    const char* name;
    k4xPixelType type;
    u32 value;
    u32 rgb;
};

// Narrow channels are expected shifted up with zeros below, not stretched to 0xFF: five bits 31
// become 31 << 3 = 0xF8, six bits 63 become 63 << 2 = 0xFC, four bits 15 become 0xF0. In the BGR
// rows the top bits are blue, so 0xF800 shows as 0x0000F8.
const TypeCase kTypes[] = {
    {"RGB565", K4X_PIXELTYPE_RGB565, 0xF800, 0xF80000},  {"RGB565", K4X_PIXELTYPE_RGB565, 0x07E0, 0x00FC00},
    {"RGB444", K4X_PIXELTYPE_RGB444, 0x0F00, 0xF00000},  {"RGB555", K4X_PIXELTYPE_RGB555, 0x03E0, 0x00F800},
    {"RGB666", K4X_PIXELTYPE_RGB666, 0x3F000, 0xFC0000}, {"RGB888", K4X_PIXELTYPE_RGB888, 0xFF8040, 0xFF8040},
    {"BGR565", K4X_PIXELTYPE_BGR565, 0xF800, 0x0000F8},  {"BGR888", K4X_PIXELTYPE_BGR888, 0xFF8040, 0x4080FF},
};

}  // namespace

TEST_F(WindowTest, EachPixelTypeShowsExactlyThroughTheDibAndDirectDraw)
{
    // Two paths times eight rows give sixteen full cycles, each from a reset world so that no
    // setting carries over.
    for (const char* directDraw : {"false", "true"}) {
        for (const TypeCase& c : kTypes) {
            SCOPED_TRACE(std::string(c.name) + " DirectDraw " + directDraw);
            WorldReset();
            world().config["SurfacePixelType"] = c.name;
            world().prefs["SurfaceUseDirectDraw"] = directDraw;
            ASSERT_TRUE(Start());
            // The user surface asks for the device's own type, and the next check shows the
            // consequence: drawing goes straight into the device surface's memory, with no
            // separate buffer between.
            ASSERT_EQ(0, k4xSurfaceSetup(c.type, 0, NULL, K4X_BLITDIR_NORMAL));
            EXPECT_EQ(g_k4xSurfaceGlobals.deviceSurface.pixels, k4xSurfacePtr());
            Fill(c.value);
            k4xtest::Image image;
            ASSERT_TRUE(ShowAndCapture(&image));
            EXPECT_EQ(176, image.width);
            EXPECT_EQ(208, image.height);
            EXPECT_EQ(0, Differ(image, c.rgb)) << std::hex << image.At(0, 0);
            k4xSurfaceTerminate();
            started_ = false;
            Pump(1);
        }
    }
}

// At zoom 2 the 176 x 208 frame becomes 352 x 416, and the pixel (10, 20) covers x 20 to 21 and y
// 40 to 41.
TEST_F(WindowTest, ZoomTwoDoublesTheMarker)
{
    world().prefs["SurfaceZoomX"] = "2";
    world().prefs["SurfaceZoomY"] = "2";
    ASSERT_TRUE(Start());
    Fill(0x001F);
    Plot(10, 20, 0xF800);
    k4xtest::Image image;
    ASSERT_TRUE(ShowAndCapture(&image));
    ASSERT_EQ(352, image.width);
    ASSERT_EQ(416, image.height);
    for (int y = 40; y < 42; ++y)
        for (int x = 20; x < 22; ++x)
            EXPECT_EQ(0xF80000u, image.At(x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(0x0000F8u, image.At(19, 40) & 0xFFFFFF);
    EXPECT_EQ(0x0000F8u, image.At(22, 42) & 0xFFFFFF);
    // Counts the red pixels in the whole client: exactly the 2 x 2 block, so the marker shows up
    // nowhere else.
    EXPECT_EQ(4, image.width * image.height - Differ(image, 0xF80000));
}

TEST_F(WindowTest, RotationNinetyTurnsThePictureUnlessTheWindowTurnsToo)
{
    // The size is the client's and x, y is where the marker drawn at (10, 20) must appear. With
    // the window unturned, a user pixel (x, y) lands at (175 - y, x), here (155, 10); with the
    // window turned it keeps its own coordinates.
    struct Case {
        const char* rotateWindow;
        int width, height, x, y;
    } cases[] = {
        {"false", 176, 208, 175 - 20, 10},  // the device shows the turned frame
        {"true", 208, 176, 10, 20},         // the handset is turned back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotateWindow);
        WorldReset();
        world().config["SurfaceRotation"] = "Rot1";
        world().prefs["EmulatorRotateAgainstSurface"] = c.rotateWindow;
        ASSERT_TRUE(Start());
        EXPECT_EQ(208, k4xSurfaceGetInt(0));  // the user surface is turned
        Fill(0x0000);
        Plot(10, 20, 0xFFFF);
        k4xtest::Image image;
        ASSERT_TRUE(ShowAndCapture(&image));
        ASSERT_EQ(c.width, image.width);
        ASSERT_EQ(c.height, image.height);
        EXPECT_EQ(0xF8FCF8u, image.At(c.x, c.y) & 0xFFFFFF);
        // White in RGB565 reads back as 0xF8FCF8, and one such pixel in the client means the
        // marker was neither doubled nor lost.
        EXPECT_EQ(1, image.width * image.height - Differ(image, 0xF8FCF8));
        k4xSurfaceTerminate();
        started_ = false;
        Pump(1);
    }
}

TEST_F(WindowTest, SkinFramesTheScreenAtItsBox)
{
    world().config["SurfaceWidth"] = "320";
    world().config["SurfaceHeight"] = "480";
    world().prefs["DisplaySkin"] = "true";
    world().prefs["SurfaceZoomX"] = "0.5";
    world().prefs["SurfaceZoomY"] = "0.5";
    ASSERT_TRUE(Start());
    // If the skin did not load, the first recorded message box is printed with the failure, as it
    // may give the reason.
    ASSERT_TRUE(g_k4xSurfaceWindow.skinBitmap != NULL) << (world().boxes.empty() ? "" : world().boxes[0]);
    RECT screen;
    // The scaled edges lose their fractions: 21.5 becomes 21, 68.5 becomes 68, 181.5 becomes 181
    // and (137 + 480) x 0.5 = 308.5 becomes 308. Right and bottom are exclusive, so the last
    // screen pixel is (180, 307).
    k4xSurfaceGetScreenRect(&screen, 0);
    EXPECT_EQ(21, screen.left);    // 43 x 0.5
    EXPECT_EQ(68, screen.top);     // 137 x 0.5
    EXPECT_EQ(181, screen.right);  // (43 + 320) x 0.5
    EXPECT_EQ(308, screen.bottom);
    Fill(0xF800);
    k4xtest::Image image;
    ASSERT_TRUE(ShowAndCapture(&image));
    ASSERT_EQ(200, image.width);
    ASSERT_EQ(368, image.height);
    EXPECT_EQ(0xF80000u, image.At(21, 68) & 0xFFFFFF);
    EXPECT_EQ(0xF80000u, image.At(180, 307) & 0xFFFFFF);
    // These three points lie just outside the screen, to the left, above, and diagonally past the
    // last corner, so a picture drawn one pixel too large or shifted is caught.
    EXPECT_NE(0xF80000u, image.At(20, 68) & 0xFFFFFF);
    EXPECT_NE(0xF80000u, image.At(21, 67) & 0xFFFFFF);
    EXPECT_NE(0xF80000u, image.At(181, 308) & 0xFFFFFF);
    EXPECT_EQ(0x282830u, image.At(100, 340) & 0xFFFFFF);  // the handset's body below the screen
}

TEST_F(WindowTest, ASkinBelowZoomOneThroughDirectDrawTakesANarrowDirtyRectangle)
{
    world().config["SurfaceWidth"] = "320";
    world().config["SurfaceHeight"] = "480";
    world().prefs["DisplaySkin"] = "true";
    world().prefs["SurfaceZoomX"] = "0.5";
    world().prefs["SurfaceZoomY"] = "0.5";
    world().prefs["SurfaceUseDirectDraw"] = "true";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(g_k4xSurfaceWindow.skinBitmap != NULL);
    Fill(0xF800);
    k4xtest::Image image;
    ASSERT_TRUE(ShowAndCapture(&image));
    EXPECT_EQ(0xF80000u, image.At(21, 68) & 0xFFFFFF);
    // One changed column at half zoom is no column of the output: the frame
    // shows, and the picture stays.
    for (s32 y = 0; y < 480; ++y)
        Plot(101, y, 0x07E0);
    // Column 101 spans 50.5 to 51 at half zoom, less than one output pixel, so the scaled
    // rectangle can come out with no width at all. Show must still succeed.
    k4xSurfaceInvalidate(101, 0, 1, 480);
    EXPECT_EQ(0, k4xSurfaceShow());
    Pump(3);
    ASSERT_TRUE(k4xtest::CaptureClient(Window(), &image));
    // Both corners lie away from the changed column and have to keep the red of the earlier frame.
    EXPECT_EQ(0xF80000u, image.At(21, 68) & 0xFFFFFF);
    EXPECT_EQ(0xF80000u, image.At(180, 307) & 0xFFFFFF);
}

TEST_F(WindowTest, PixelDoublingShowsEveryPixelTwiceWithTheWholeDirtyRectangle)
{
    world().k4x["SurfacePixelDouble"] = "true";
    ASSERT_TRUE(Start());
    // Doubling halves what the application sees, 176 x 208 to 88 x 104, while the client keeps its
    // full size.
    ASSERT_EQ(88, k4xSurfaceGetInt(0));
    ASSERT_EQ(104, k4xSurfaceGetInt(1));
    Fill(0x001F);
    Plot(10, 20, 0xF800);
    k4xtest::Image image;
    ASSERT_TRUE(ShowAndCapture(&image));
    ASSERT_EQ(176, image.width);
    ASSERT_EQ(208, image.height);
    for (int y = 40; y < 42; ++y)
        for (int x = 20; x < 22; ++x)
            EXPECT_EQ(0xF80000u, image.At(x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(0x0000F8u, image.At(22, 40) & 0xFFFFFF);
    EXPECT_EQ(0x0000F8u, image.At(20, 42) & 0xFFFFFF);

    // A 20 x 20 block changed and invalidated, shown once: all of it, as
    // 40 x 40 output pixels.
    for (s32 y = 50; y < 70; ++y)
        for (s32 x = 40; x < 60; ++x)
            Plot(x, y, 0x07E0);
    k4xSurfaceInvalidate(40, 50, 20, 20);
    EXPECT_EQ(0, k4xSurfaceShow());
    Pump(3);
    ASSERT_TRUE(k4xtest::CaptureClient(Window(), &image));
    // Stepping by 13 from 80 and from 100 reaches 119 and 139, so the samples include the first
    // and last row and column of the doubled block. A dirty rectangle that was not doubled would
    // leave the far ones blue.
    for (int y = 100; y < 140; y += 13)
        for (int x = 80; x < 120; x += 13)
            EXPECT_EQ(0x00FC00u, image.At(x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(0x00FC00u, image.At(119, 139) & 0xFFFFFF);
    // The first column right of the block, since (40 + 20) x 2 = 120.
    EXPECT_EQ(0x0000F8u, image.At(120, 139) & 0xFFFFFF);

    // The debug printer draws into what the application sees: the next
    // Show doubles its text too ('1' has its top pixel in column 3).
    k4xDebugPrint(0, 80, "`xff00001", false);
    ASSERT_TRUE(ShowAndCapture(&image));
    // The user pixel (3, 80) becomes x 6 to 7 and y 160 to 161; x 5 belongs to user column 2 and
    // stays background.
    EXPECT_EQ(0xF80000u, image.At(6, 160) & 0xFFFFFF);
    EXPECT_EQ(0xF80000u, image.At(7, 161) & 0xFFFFFF);
    EXPECT_EQ(0x0000F8u, image.At(5, 160) & 0xFFFFFF);
}

TEST_F(WindowTest, MissingSkinIsReportedOnceAndTheWholeClientIsTheScreen)
{
    world().prefs["DisplaySkin"] = "true";
    world().prefs["SkinImage"] = "no_such_skin.bmp";
    ASSERT_TRUE(Start());
    EXPECT_TRUE(world().Boxed("Couldn't load skin bitmap"));
    EXPECT_TRUE(world().Boxed("no_such_skin.bmp - skin display will be disabled"));
    RECT screen, client;
    // Without a skin there is no box to place the screen in, so its rectangle must equal the
    // client's.
    k4xSurfaceGetScreenRect(&screen, 0);
    GetClientRect(Window(), &client);
    EXPECT_TRUE(EqualRect(&screen, &client));
}

TEST_F(WindowTest, UnrecognisedPixelTypeSaysSoAndUsesRgb565)
{
    // The name begins like the valid RGB555, so a comparison that accepted a prefix would fail
    // this test.
    world().config["SurfacePixelType"] = "RGB5551";
    ASSERT_TRUE(Start());
    ASSERT_EQ(1u, world().boxes.size());
    EXPECT_NE(std::string::npos,
              world().boxes[0].find("Unrecognised <[ PixelType> setting (RGB5551)\nValid settings:-\n"
                                    "RGB444\nRGB555\nRGB565\nRGB666\nRGB888\nBGR444\nBGR555\nBGR565\nBGR666\n"
                                    "BGR888\n\nUsing RGB565 for now..."))
        << world().boxes[0];
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB565, k4xSurfaceGetInt(6));
    // Emptied so that the check after the second start sees only its own boxes. The lower-case
    // name must be accepted without one.
    world().boxes.clear();
    world().config["SurfacePixelType"] = "rgb565";
    k4xSurfaceTerminate();
    started_ = false;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(world().boxes.empty());
    EXPECT_EQ(356, k4xSurfaceGetInt(7));
}

TEST_F(WindowTest, NoScalingResizeSetsTheDeviceSizeWithinItsLimits)
{
    world().prefs["SurfaceNoScaling"] = "true";
    ASSERT_TRUE(Start());
    // Set after Start() so that the "1" expected below can only come from the resize, which in
    // this mode changes the device size instead of the zoom. The size is held between 128 and
    // 4096: 100 goes up to 128 and 5000 down to 4096.
    world().prefs["SurfaceZoomX"] = "2";
    k4xSurfaceWindowResized(100, 5000);
    EXPECT_EQ("128", world().config["SurfaceWidth"]);
    EXPECT_EQ("4096", world().config["SurfaceHeight"]);
    EXPECT_EQ("1", world().prefs["SurfaceZoomX"]);
    EXPECT_EQ(1, g_k4xSurfaceWindow.windowSettingsChanged);
    // Saved at the next yield; the change re-applies at the next Show.
    k4xSurfaceSaveWindowSettings_platform();
    EXPECT_EQ(1, world().prefSaves);
    EXPECT_EQ(1, world().configSaves);
    EXPECT_EQ(0, g_k4xSurfaceWindow.windowSettingsChanged);
    EXPECT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ(128, k4xSurfaceGetInt(4));
    EXPECT_EQ(4096, k4xSurfaceGetInt(5));
}

TEST_F(WindowTest, ZoomFollowsTheWindowDownToAFifth)
{
    ASSERT_TRUE(Start());
    // Each axis is handled alone: 17 / 176 is about 0.097 and is raised to 0.2, while 624 / 208
    // gives 3. The zoom is stored as text with eight decimals.
    k4xSurfaceWindowResized(176 / 10, 208 * 3);
    EXPECT_EQ("0.20000000", world().prefs["SurfaceZoomX"]);
    EXPECT_EQ("3.00000000", world().prefs["SurfaceZoomY"]);
    EXPECT_FLOAT_EQ(0.2f, g_k4xSurfaceWindow.zoomX);
}

// A window manager that answers configure requests late (X11 under Wine)
// hands the window sizes of a fit back after it: the zoom the fit was for
// stays, and what the user sizes the window to still sets the zoom.
TEST_F(WindowTest, SizesOfAFitHandedBackLateLeaveItsZoom)
{
    ASSERT_TRUE(Start());
    RECT one;
    GetClientRect(Window(), &one);
    world().prefs["SurfaceZoomX"] = "2";
    // Writing the map tells nobody, so the change is reported by hand; the window is then fitted
    // to twice its width.
    k4xSurfacePrefChanged("SurfaceZoomX");
    RECT two;
    GetClientRect(Window(), &two);
    ASSERT_EQ(2 * one.right, two.right);
    // The order matters. The first and last steps send the same size, but the first is taken as an
    // echo of a fit and ignored, while the last follows a size the user chose and so sets the
    // zoom. In the third, (352 + 88) / 176 = 2.5.
    const struct {
        s32 width, height;
        const char* zoomX;
    } steps[] = {
        {one.right, one.bottom, "2"},                // the earlier fit's
        {two.right, two.bottom, "2"},                // this fit's
        {two.right + 88, two.bottom, "2.50000000"},  // the user's
        {one.right, one.bottom, "1.00000000"},       // the user's too now
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
        // Sent straight to the window procedure, so the handler sees the size although the window
        // itself is not resized.
        SendMessageA(Window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(step.width, step.height));
        EXPECT_EQ(step.zoomX, world().prefs["SurfaceZoomX"]);
    }
}

TEST_F(WindowTest, LeavingFullScreenRestoresZoomOrTheDeviceSize)
{
    ASSERT_TRUE(Start());
    world().prefs["SurfaceZoomX"] = "3";
    world().prefs["SurfaceZoomY"] = "1.5";
    k4xSurfaceSetFullScreen(true);
    EXPECT_EQ("true", world().prefs["SurfaceFullScreen"]);
    EXPECT_EQ("176", world().prefs["SurfacePreFullscreenWidth"]);
    EXPECT_EQ("208", world().prefs["SurfacePreFullscreenHeight"]);
    // SetFullScreen only writes the preferences and leaves the switch to the next Show, both on
    // entering and on leaving.
    k4xSurfaceShow();  // re-applies in full screen
    EXPECT_EQ(1, g_k4xSurfaceGlobals.fullScreen);
    // The screen-sized window is no zoom of the user's: the zoom stays.
    EXPECT_EQ("3", world().prefs["SurfaceZoomX"]);
    EXPECT_EQ("1.5", world().prefs["SurfaceZoomY"]);
    k4xSurfaceSetFullScreen(false);
    EXPECT_EQ("false", world().prefs["SurfaceFullScreen"]);
    k4xSurfaceShow();
    EXPECT_EQ(0, g_k4xSurfaceGlobals.fullScreen);
    EXPECT_EQ("3", world().prefs["SurfaceZoomX"]);
    EXPECT_EQ("1.5", world().prefs["SurfaceZoomY"]);
    RECT client;
    GetClientRect(Window(), &client);
    // The kept zoom sizes the window again: 176 x 3 = 528 and 208 x 1.5 = 312.
    EXPECT_EQ(176 * 3, client.right);
    EXPECT_EQ(208 * 3 / 2, client.bottom);

    // With scaling off, the size saved before full screen goes back into the device size settings
    // rather than the window's zoom. The restart picks up the preferences written directly here.
    world().prefs["SurfaceNoScaling"] = "true";
    world().prefs["SurfaceFullScreen"] = "true";
    world().prefs["SurfacePreFullscreenWidth"] = "240";
    world().prefs["SurfacePreFullscreenHeight"] = "320";
    k4xSurfaceTerminate();
    started_ = false;
    ASSERT_TRUE(Start());
    k4xSurfaceSetFullScreen(false);
    EXPECT_EQ("240", world().config["SurfaceWidth"]);
    EXPECT_EQ("320", world().config["SurfaceHeight"]);
}

// The window extension's mode in force: full screen at the mode's size
// through the DIB; through DirectDraw exclusive full screen, which this
// display cannot switch to: the box, the set-up goes on, and Wine
// stretches the window over the display. Leaving full screen ends the mode.
TEST_F(WindowTest, FullScreenInTheWindowExtensionsMode)
{
    // The box field says whether the failed mode switch must be reported, and width and height are
    // the expected size of the whole window, any frame included.
    const struct {
        const char* directDraw;
        bool box;
        LONG width, height;
    } cases[] = {{"false", false, 640, 480},
                 {"true", true, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("DirectDraw ") + c.directDraw);
        WorldReset();
        world().prefs["SurfaceUseDirectDraw"] = c.directDraw;
        world().prefs["SurfaceFullScreen"] = "true";
        world().windowModeSet = true;
        world().windowModeWidth = 640;
        world().windowModeHeight = 480;
        ASSERT_TRUE(Start());
        EXPECT_EQ(c.box, world().Boxed("Couldn't set required display mode"));
        // The reported screen size is the mode's in both cases, even where the window ends up
        // covering the display instead.
        EXPECT_EQ(640, k4xScreenWidth());
        EXPECT_EQ(480, k4xScreenHeight());
        RECT r;
        GetWindowRect(Window(), &r);
        EXPECT_EQ(0, r.left);
        EXPECT_EQ(0, r.top);
        EXPECT_EQ(c.width, r.right - r.left);
        EXPECT_EQ(c.height, r.bottom - r.top);
        k4xSurfaceSetFullScreen(false);
        EXPECT_FALSE(world().windowModeSet);
        // Once the mode has ended, the screen size is the display's own again.
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), k4xScreenWidth());
        k4xSurfaceTerminate();
        started_ = false;
    }
}

TEST_F(WindowTest, DualScreenPresetAndTheLeftOverSkin)
{
    // A preference still naming this skin is replaced at start by the default skin with its
    // measurements, and the skin display is switched off although it was asked for.
    world().prefs["SkinImage"] = "nds_surround.bmp";
    world().prefs["DisplaySkin"] = "true";
    ASSERT_TRUE(Start());
    EXPECT_EQ("iphone_surround2.bmp", world().prefs["SkinImage"]);
    EXPECT_EQ("400", world().prefs["SkinImageWidth"]);
    EXPECT_EQ("137", world().prefs["SkinImageBoxY"]);
    EXPECT_EQ("false", world().prefs["DisplaySkin"]);
    k4xSurfaceTerminate();
    started_ = false;

    // The command-line switch, not a preference, selects the preset: two displays of 256 x 192.
    world().commandLine["ds_skin"] = "1";
    ASSERT_TRUE(Start());
    EXPECT_EQ(256, k4xSurfaceGetInt(4));
    EXPECT_EQ(192, k4xSurfaceGetInt(5));
    EXPECT_EQ(2, k4xSurfaceGetInt(10));
    EXPECT_EQ(1, k4xNDSSimulatorSelectDisplay(5));
    RECT top, bottom;
    k4xSurfaceGetScreenRect(&top, 0);
    k4xSurfaceGetScreenRect(&bottom, 1);
    EXPECT_EQ(240, top.top);    // the first display is the lower box
    EXPECT_EQ(16, bottom.top);  // 224 higher
}

// Needs no window, as the type is found from the red, green and blue masks and the bit count
// alone. Equal masks give RGB888_3B at 24 bits but RGB888 at 32, and masks that fit no row give
// -1.
TEST(DirectDrawFormats, TheLastMatchingRowWins)
{
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB565, k4xDirectDrawPixelType(0xF800, 0x7E0, 0x1F, 16));
    EXPECT_EQ((s32)K4X_PIXELTYPE_BGR555, k4xDirectDrawPixelType(0x1F, 0x3E0, 0x7C00, 16));
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB888_3B, k4xDirectDrawPixelType(0xFF0000, 0xFF00, 0xFF, 24));
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB888, k4xDirectDrawPixelType(0xFF0000, 0xFF00, 0xFF, 32));
    EXPECT_EQ((s32)K4X_PIXELTYPE_BGR888, k4xDirectDrawPixelType(0xFF, 0xFF00, 0xFF0000, 32));
    EXPECT_EQ(-1, k4xDirectDrawPixelType(0xF00, 0xF0, 0xF, 16));
}

namespace {

// A 59 x 70 skin with its top-left pixel marked, as an 8-bit palette or a
// 24-bit bitmap (rows padded to 4 bytes in both).
std::string SkinBitmap(int bits)
{
    // Sizes chosen here need row padding both as stored and once turned: 59 bytes pad to 60 and 70
    // to 72 at 8 bits, 177 to 180 and 210 to 212 at 24 bits.
    const int w = 59, h = 70;
    const int row = ((w * bits / 8) + 3) & ~3;
    const int palette = bits == 8 ? 256 * 4 : 0;
    // The two headers take 14 + 40 = 54 bytes. Everything starts as zero, so header fields not
    // written below, such as the compression, and the row padding stay zero.
    std::string f(54 + palette + row * h, '\0');
    // Copied with memcpy because header fields such as the size at offset 2 are not aligned for a
    // direct 32-bit store.
    auto put32 = [&](size_t at, u32 v) { memcpy(&f[at], &v, 4); };
    auto put16 = [&](size_t at, u16 v) { memcpy(&f[at], &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, (u32)f.size());
    put32(10, (u32)(54 + palette));
    put32(14, 40);
    put32(18, (u32)w);
    put32(22, (u32)h);
    put16(26, 1);
    put16(28, (u16)bits);
    put32(34, (u32)(row * h));
    if (bits == 8) {
        put32(46, 256);
        // A palette entry is stored blue, green, red, reserved, so the low byte 0x1E is blue 30
        // and 0x0A is red 10. The 24-bit pixels below use the same byte order.
        put32(54 + 4, 0x000AC81E);  // index 1 (10, 200, 30)
        put32(54 + 8, 0x00FA00FA);  // index 2 (250, 0, 250)
    }
    for (int y = 0; y < h; ++y) {
        char* r = &f[54 + palette + (size_t)(h - 1 - y) * row];  // bottom-up
        for (int x = 0; x < w; ++x) {
            const bool mark = x == 0 && y == 0;
            if (bits == 8) {
                r[x] = mark ? 2 : 1;
            } else {
                const u32 c = mark ? 0xFA00FA : 0x0AC81E;
                r[x * 3] = (char)(c & 0xFF);
                r[x * 3 + 1] = (char)((c >> 8) & 0xFF);
                r[x * 3 + 2] = (char)((c >> 16) & 0xFF);
            }
        }
    }
    return f;
}

}  // namespace

TEST_F(WindowTest, TurnedSkinsOfEveryDepthKeepTheirRows)
{
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        k4xtest::TempDir kit;
        // CreateDirectory makes one level at a time, so the parent has to come first.
        CreateDirectoryA((kit / "emulator").c_str(), NULL);
        CreateDirectoryA((kit / "emulator\\skins").c_str(), NULL);
        ASSERT_TRUE(k4xtest::WriteFile(kit / "emulator\\skins\\odd.bmp", SkinBitmap(bits)));
        WorldReset();
        // Points the skin lookup at this case's folder; SetUp() sets the variable again for the
        // next test.
        SetEnvironmentVariableA("K4X_DIR", kit.Path().c_str());
        world().config["SurfaceWidth"] = "44";
        world().config["SurfaceHeight"] = "52";
        world().config["SurfaceRotation"] = "Rot1";
        world().prefs["EmulatorRotateAgainstSurface"] = "true";
        world().prefs["DisplaySkin"] = "true";
        world().prefs["SkinImage"] = "odd.bmp";
        world().prefs["SkinImageWidth"] = "59";
        world().prefs["SkinImageHeight"] = "70";
        world().prefs["SkinImageBoxX"] = "10";
        world().prefs["SkinImageBoxY"] = "10";
        world().prefs["SkinImageBoxWidth"] = "44";
        world().prefs["SkinImageBoxHeight"] = "52";
        world().prefs["SurfaceZoomX"] = "2";
        world().prefs["SurfaceZoomY"] = "2";
        ASSERT_TRUE(Start());
        Fill(0);
        k4xtest::Image image;
        ASSERT_TRUE(ShowAndCapture(&image));
        ASSERT_EQ(140, image.width);  // the turned skin is 70 x 59
        ASSERT_EQ(118, image.height);
        RECT screen;
        k4xSurfaceGetScreenRect(&screen, 0);
        EXPECT_EQ(20, screen.left);  // the box turned: (10, 5, 62, 49), zoomed
        EXPECT_EQ(10, screen.top);
        EXPECT_EQ(124, screen.right);
        EXPECT_EQ(98, screen.bottom);
        // The skin's top-left pixel is at the top-right once turned.
        EXPECT_EQ(0xFA00FAu, image.At(139, 0) & 0xFFFFFF);
        EXPECT_EQ(0xFA00FAu, image.At(138, 1) & 0xFFFFFF);
        // The marked pixel is 2 x 2 at this zoom, x 138 to 139, so x 137 is already the body.
        // Misread row padding would slant the rows and put wrong colours at these corners.
        EXPECT_EQ(0x0AC81Eu, image.At(137, 0) & 0xFFFFFF);
        EXPECT_EQ(0x0AC81Eu, image.At(0, 117) & 0xFFFFFF);
        EXPECT_EQ(0x0AC81Eu, image.At(139, 117) & 0xFFFFFF);
        EXPECT_EQ(0u, image.At(60, 50) & 0xFFFFFF);  // the screen
        k4xSurfaceTerminate();
        started_ = false;
        Pump(1);
    }
}
