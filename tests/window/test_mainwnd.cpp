// The window procedure: posted messages reach the keyboard and the pointer
// as mapped surface positions (or not at all outside the screen), close
// asks for a quit, the socket message wakes the sockets, a menu keeps the
// services running; the mapping and the interactive resize.
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xkeyboard.h"
#include "k4xmainwnd.h"
#include "k4xpointer.h"
#include "window_test.h"

namespace {

// Messages are posted or sent to a real window, and their effects are read back from the events
// and counters in world(), the keyboard and pointer state, or captured pixels. StartInput adds the
// keyboard and pointer services to the plain Start; the tests of mapping, sizing and track size
// need only Start. Tests put their config and preference entries in place before starting. Post
// pumps after queuing, so a check can follow it directly, and events pile up from one Post to the
// next until a test clears them.
class MainWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        world().k4x["KeyboardCharDisabledAtStart"] = "0";
        // Puts the keyboard's and pointer's own functions in the service table, so that
        // k4xDeviceInit in StartInput and k4xDeviceTerminate in TearDown run them. This has to
        // precede StartInput.
        k4xDeviceFindService(K4X_DEVICE_INIT_KEYBOARD)->init = k4xKeyboardInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_KEYBOARD)->terminate = k4xKeyboardTerminate;
        k4xDeviceFindService(K4X_DEVICE_INIT_POINTER)->init = k4xPointerInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_POINTER)->terminate = k4xPointerTerminate;
    }
    void TearDown() override
    {
        // The services end first, while what the base class set up still exists.
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        WindowTest::TearDown();
    }
    bool StartInput()
    {
        if (!Start())
            return false;
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and does not
        // compile in a bool method. A failed init is recorded, and the test goes on.
        EXPECT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_KEYBOARD | K4X_DEVICE_INIT_POINTER));
        Pump();
        // Drops the events of starting up, so that the tests can count from zero.
        world().events.clear();
        return true;
    }
    void Post(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        PostMessageA(Window(), msg, wParam, lParam);
        // PostMessageA only queues the message; the pump dispatches it before the caller checks.
        Pump(1);
    }
    std::vector<k4xPointerButtonData> Buttons()
    {
        std::vector<k4xPointerButtonData> out;
        // Under 6 these tests read 0 as buttons, 1 as motion, 2 as touches and 3 as touch motion.
        // The result holds every button event since the last clear, oldest first, not just those
        // of the latest Post.
        for (const FakeEvent& e : world().Events(6, 0)) {
            k4xPointerButtonData d;
            // The payload is raw bytes, so it is copied into the struct and not read through a
            // cast pointer.
            memcpy(&d, e.data.data(), sizeof d);
            out.push_back(d);
        }
        return out;
    }
};

TEST_F(MainWindowTest, CharactersGoToTheKeyboardQueue)
{
    ASSERT_TRUE(StartInput());
    Post(WM_CHAR, 'a', 0);
    Post(WM_CHAR, 'Z', 0);
    EXPECT_EQ('a', k4xKeyboardGetChar());
    EXPECT_EQ('Z', k4xKeyboardGetChar());
    // 0xFFFF is the answer of an empty queue, so the two characters arrived once each.
    EXPECT_EQ(0xFFFF, k4xKeyboardGetChar());
    // Each character is also sent as an event, and taking it from the queue leaves the event in
    // place.
    ASSERT_EQ(2u, world().Events(13, 1).size());
    EXPECT_EQ('a', world().Events(13, 1)[0].data[0]);
    // The menu hook saw them first.
    EXPECT_NE(world().uiMessages.end(),
              std::find(world().uiMessages.begin(), world().uiMessages.end(), (unsigned)WM_CHAR));
}

TEST_F(MainWindowTest, ButtonsReachThePointerAtSurfacePositions)
{
    world().prefs["SurfaceZoomX"] = "2";
    world().prefs["SurfaceZoomY"] = "2";
    ASSERT_TRUE(StartInput());
    // At zoom 2 window positions are halved and rounded down: (41, 81) becomes (20, 40).
    Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(41, 81));
    Post(WM_LBUTTONUP, 0, MAKELPARAM(41, 81));
    Post(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(0, 0));
    std::vector<k4xPointerButtonData> b = Buttons();
    ASSERT_EQ(3u, b.size());
    EXPECT_EQ(0u, b[0].button);
    EXPECT_EQ(1u, b[0].pressed);
    EXPECT_EQ(20, b[0].x);
    EXPECT_EQ(40, b[0].y);
    EXPECT_EQ(0u, b[1].pressed);
    EXPECT_EQ(1u, b[2].button);
    EXPECT_EQ(0, b[2].x);
    // Bit 0 is the held state. No WM_RBUTTONUP was posted, so button 1 is still down when the
    // focus goes.
    EXPECT_EQ(1, g_k4xPointerGlobals.buttonCurrent[1] & 1);
    // Losing the focus releases what is down.
    Post(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(0, g_k4xPointerGlobals.buttonCurrent[1] & 1);
}

TEST_F(MainWindowTest, WheelGivesAPressAndReleaseWithoutPosition)
{
    ASSERT_TRUE(StartInput());
    Post(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    // The delta is the signed high word of wParam; the cast keeps -120 to its 16 bits. One notch
    // up is a press and release of button 3, one notch down of button 4.
    Post(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), 0);
    std::vector<k4xPointerButtonData> b = Buttons();
    ASSERT_EQ(4u, b.size());
    EXPECT_EQ(3u, b[0].button);
    EXPECT_EQ(1u, b[0].pressed);
    EXPECT_EQ(3u, b[1].button);
    EXPECT_EQ(0u, b[1].pressed);
    EXPECT_EQ(4u, b[2].button);
    EXPECT_EQ(4u, b[3].button);
    EXPECT_TRUE(world().Events(6, 1).empty());  // no motion
}

TEST_F(MainWindowTest, ClicksOnTheSkinOutsideTheScreenSendNothing)
{
    world().config["SurfaceWidth"] = "320";
    world().config["SurfaceHeight"] = "480";
    world().prefs["DisplaySkin"] = "true";
    world().prefs["SurfaceZoomX"] = "0.5";
    world().prefs["SurfaceZoomY"] = "0.5";
    ASSERT_TRUE(StartInput());
    Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(Buttons().empty());
    Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(21, 68));  // the screen's top-left pixel
    // Buttons() reads the whole list again, so a count of 1 also confirms that the click at (5, 5)
    // added nothing.
    ASSERT_EQ(1u, Buttons().size());
    EXPECT_EQ(0, Buttons()[0].x);
    EXPECT_EQ(0, Buttons()[0].y);
}

TEST_F(MainWindowTest, MultiTouchMovesTouchOneOnlyWithTheLeftButton)
{
    world().config["PointerMultiTouchAvailable"] = "true";
    ASSERT_TRUE(StartInput());
    // A move with no button held starts no touch and sends no event at all.
    Post(WM_MOUSEMOVE, 0, MAKELPARAM(30, 40));
    EXPECT_TRUE(world().events.empty());
    Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    Post(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(31, 42));
    ASSERT_EQ(1u, world().Events(6, 2).size());  // touch started
    std::vector<FakeEvent> moves = world().Events(6, 3);
    // The press at (30, 40) is the touch's start, and the single move carries the new position
    // (31, 42).
    ASSERT_EQ(1u, moves.size());
    k4xPointerTouchMotionData m;
    memcpy(&m, moves[0].data.data(), sizeof m);
    EXPECT_EQ(0u, m.touch);  // OS touch 1 is the first device touch
    EXPECT_EQ(31, m.x);
    EXPECT_EQ(42, m.y);
}

TEST_F(MainWindowTest, MiddleClicksLeaveAndRemoveSimulatedTouchesDrawnAsMarkers)
{
    world().config["PointerMultiTouchAvailable"] = "true";
    world().config["PointerMultiSimulationMode"] = "true";
    ASSERT_TRUE(StartInput());
    // A black surface, so any other colour in the capture comes from the marker.
    Fill(0);
    Post(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(50, 60));
    // Releasing the button sends no second touch event; the touch stays until it is clicked again.
    Post(WM_MBUTTONUP, 0, MAKELPARAM(50, 60));
    std::vector<FakeEvent> touches = world().Events(6, 2);
    ASSERT_EQ(1u, touches.size());  // created, and left behind by the click
    k4xPointerTouchData t;
    memcpy(&t, touches[0].data.data(), sizeof t);
    EXPECT_EQ(1u, t.pressed);
    EXPECT_EQ(50, t.x);
    EXPECT_EQ(60, t.y);

    k4xtest::Image image;
    ASSERT_TRUE(ShowAndCapture(&image));
    EXPECT_EQ(0x0000FFu, image.At(50, 60) & 0xFFFFFF);  // simulated id 2: blue
    EXPECT_EQ(0x0000FFu, image.At(45, 60) & 0xFFFFFF);  // radius 6
    // 57 is 7 pixels from the centre and so outside the marker, while 45 is 5 away and inside. The
    // mask drops the pixel's top byte.
    EXPECT_EQ(0u, image.At(57, 60) & 0xFFFFFF);
    EXPECT_EQ(0u, image.At(0, 0) & 0xFFFFFF);

    // A click on the touch removes it.
    Post(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(52, 61));
    Post(WM_MBUTTONUP, 0, MAKELPARAM(52, 61));
    touches = world().Events(6, 2);
    // The click at (52, 61) is about 2.2 pixels from the centre, so it hits the touch and does not
    // create another. The list still holds the creation, which makes the removal entry 1.
    ASSERT_EQ(2u, touches.size());
    memcpy(&t, touches[1].data.data(), sizeof t);
    EXPECT_EQ(0u, t.pressed);
    ASSERT_TRUE(ShowAndCapture(&image));
    EXPECT_EQ(0u, image.At(50, 60) & 0xFFFFFF);
}

TEST_F(MainWindowTest, CloseAsksForAQuitAndTheSocketMessageUpdatesSockets)
{
    ASSERT_TRUE(StartInput());
    Post(WM_CLOSE, 0, 0);
    EXPECT_EQ(1, world().quitRequests);
    EXPECT_TRUE(IsWindow(Window()));  // destroyed later, by the terminate
    Post(K4X_WM_SOCKET_EVENT, 0, 0);
    EXPECT_EQ(1, world().socketUpdates);
}

TEST_F(MainWindowTest, AnOpenMenuKeepsTheServicesRunning)
{
    ASSERT_TRUE(StartInput());
    // Sent and not posted, so the handler has run by the time the next line checks.
    SendMessageA(Window(), WM_ENTERMENULOOP, FALSE, 0);
    EXPECT_FALSE(k4xKeyboardInputEnabled());
    // Read after the menu has opened, so only updates made while it stays open count.
    int before = world().yieldUpdates;
    // The 100 ms timer keeps messages coming.
    EXPECT_TRUE(k4xtest::WaitUntil(
        [&] {
            // The condition has to pump: a timer message arrives only when the thread fetches
            // messages.
            Pump(1);
            return world().yieldUpdates > before && world().queueRuns > 0;
        },
        "updates from the menu loop's timer", 10000));
    SendMessageA(Window(), WM_EXITMENULOOP, FALSE, 0);
    EXPECT_TRUE(k4xKeyboardInputEnabled());
    before = world().yieldUpdates;
    Post(WM_NULL, 0, 0);
    // With the menu closed an ordinary message brings no update, so the updates belong to the menu
    // loop alone.
    EXPECT_EQ(before, world().yieldUpdates);
}

TEST_F(MainWindowTest, WindowToSurfaceMapping)
{
    ASSERT_TRUE(Start());
    // The surface is 176 x 208, so (175, 207) is its last pixel and x = 176 is the first position
    // outside. The call takes window positions and overwrites them with surface ones, so x and y
    // are set again before each use.
    s32 x = 175, y = 207;
    EXPECT_TRUE(k4xSurfaceWindowToSurface(&x, &y));
    EXPECT_EQ(175, x);
    x = 176;
    y = 0;
    EXPECT_FALSE(k4xSurfaceWindowToSurface(&x, &y));
    x = -1;
    y = 5;
    EXPECT_FALSE(k4xSurfaceWindowToSurface(&x, &y));

    // Pixel doubling: the position is in the doubled storage, once.
    g_k4xSurfaceGlobals.pixelDouble = 1;
    x = 100;
    y = 50;
    EXPECT_TRUE(k4xSurfaceWindowToSurface(&x, &y));
    EXPECT_EQ(200, x);
    EXPECT_EQ(100, y);
    // Back to 0 before the window is minimised, so doubling plays no part in the checks that
    // follow.
    g_k4xSurfaceGlobals.pixelDouble = 0;

    // A minimised window has no screen: nothing is on it, and the 0 x 0
    // client it reports is no new zoom.
    ShowWindow(Window(), SW_MINIMIZE);
    Pump(2);
    x = 0;
    y = 0;
    EXPECT_FALSE(k4xSurfaceWindowToSurface(&x, &y));
    EXPECT_EQ("1", world().prefs["SurfaceZoomX"]);
    EXPECT_EQ("1", world().prefs["SurfaceZoomY"]);
}

TEST_F(MainWindowTest, MinimisingWithoutScalingKeepsTheDeviceSize)
{
    world().prefs["SurfaceNoScaling"] = "true";
    ASSERT_TRUE(Start());
    // Clears the events of starting, so the check for change notices below sees only what
    // minimising caused.
    world().events.clear();
    ShowWindow(Window(), SW_MINIMIZE);
    Pump(2);
    // The size is packed in lParam, so 0 reports a 0 x 0 client even with SIZE_RESTORED.
    SendMessageA(Window(), WM_SIZE, SIZE_RESTORED, 0);  // any empty client
    Fill(0);
    // Show runs after the empty size, so a device size wrongly taken from it would be visible in
    // the checks that follow.
    EXPECT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ("176", world().config["SurfaceWidth"]);
    EXPECT_EQ("208", world().config["SurfaceHeight"]);
    EXPECT_EQ(176u, g_k4xSurfaceGlobals.deviceSurface.width);
    EXPECT_TRUE(world().Events(K4X_DEVICE_SURFACE, K4X_SURFACE_NOTIFY_CHANGE).empty());
    ShowWindow(Window(), SW_RESTORE);
    Pump(2);
}

TEST_F(MainWindowTest, WindowToSurfaceOnATurnedWindow)
{
    // The device turned a quarter and the window turned with it: the
    // window shows 208 x 176, and a window point (x, y) is the device's
    // (height - y, x).
    world().config["SurfaceRotation"] = "Rot1";
    world().prefs["EmulatorRotateAgainstSurface"] = "true";
    ASSERT_TRUE(Start());
    RECT client;
    GetClientRect(Window(), &client);
    ASSERT_EQ(208, client.right);
    ASSERT_EQ(176, client.bottom);
    // By the rule above this is (176 - 0, 10), and x = 176 is outside a device 176 wide.
    s32 x = 10, y = 0;
    EXPECT_FALSE(k4xSurfaceWindowToSurface(&x, &y));  // one past the device's right edge
    struct Case {
        s32 wx, wy;  // window client point
        s32 sx, sy;  // device surface point
    } cases[] = {
        {0, 1, 175, 0},
        {207, 1, 175, 207},
        {0, 175, 1, 0},
        {100, 50, 126, 100},
    };
    // The window is 176 high, so (100, 50) gives (176 - 50, 100) = (126, 100), and the bottom row,
    // y = 175, gives x = 1.
    for (const Case& c : cases) {
        x = c.wx;
        y = c.wy;
        ASSERT_TRUE(k4xSurfaceWindowToSurface(&x, &y)) << c.wx << "," << c.wy;
        EXPECT_EQ(c.sx, x) << c.wx << "," << c.wy;
        EXPECT_EQ(c.sy, y) << c.wx << "," << c.wy;
    }
}

// Globals, because Keys is passed as a plain function pointer and cannot capture a test's locals.
bool g_ctrl, g_shift;
SHORT WINAPI Keys(int key)
{
    // The high bit means held down, as in GetKeyState. Answering from the flags keeps the real
    // keyboard out of the test.
    if (key == VK_CONTROL)
        return g_ctrl ? (SHORT)0x8000 : 0;
    if (key == VK_SHIFT)
        return g_shift ? (SHORT)0x8000 : 0;
    return 0;
}

TEST_F(MainWindowTest, CtrlDragSnapsToWholeMultiplesOfTheSurface)
{
    ASSERT_TRUE(Start());
    s32 fw = 176, fh = 208;
    // Turns a client size into the window size around it; taking the client size off again leaves
    // the borders, whatever the window style or theme.
    k4xSurfaceFrameSize(&fw, &fh);
    const s32 borderW = fw - 176, borderH = fh - 208;
    k4xMainWindowSetKeyState(Keys);
    struct Case {
        bool shift;
        s32 width, height;  // dragged window size
        s32 nx, ny;         // client multiples expected
    } cases[] = {
        {false, borderW + 176 * 2 + 30, borderH + 208 * 3 - 20, 2, 3},
        {false, borderW + 176 * 2 + 100, borderH + 208 + 10, 3, 1},
        // Shift: the width follows the height at the aspect first, then both
        // take the same choice.
        {true, borderW + 176 * 2 + 30, borderH + 208 * 3 - 20, 3, 3},
    };
    // Each side goes to the nearest multiple. In the first case the client is 382 x 604, which is
    // 2.17 and 2.90 times the surface, so 2 and 3; in the second 452 x 218 is 2.57 and 1.05, so 3
    // and 1. With Shift the width becomes 604 * 176 / 208 = 511, also 2.90 times, so both sides
    // take 3.
    for (const Case& c : cases) {
        g_ctrl = true;
        g_shift = c.shift;
        // Dragging the bottom right corner moves only the right and bottom sides, so left and top
        // must stay at 100 and 50.
        k4xMainWindowSetSizingEdge(WMSZ_BOTTOMRIGHT);
        RECT r = {100, 50, 100 + c.width, 50 + c.height};
        k4xMainWindowSizing(&r);
        EXPECT_EQ(100, r.left);
        EXPECT_EQ(50, r.top);
        EXPECT_EQ(176 * c.nx, r.right - r.left - borderW) << c.width;
        EXPECT_EQ(208 * c.ny, r.bottom - r.top - borderH) << c.height;
    }
    // WM_SIZING records the edge and adjusts the dragged rectangle.
    g_ctrl = true;
    g_shift = false;
    // The client is 382 x 218, which snaps to 2 and 1 times the surface.
    RECT dragged = {100, 50, 100 + borderW + 176 * 2 + 30, 50 + borderH + 208 + 10};
    SendMessageA(Window(), WM_SIZING, WMSZ_BOTTOMRIGHT, (LPARAM)&dragged);
    EXPECT_EQ(176 * 2, dragged.right - dragged.left - borderW);
    EXPECT_EQ(208, dragged.bottom - dragged.top - borderH);
    SendMessageA(Window(), WM_EXITSIZEMOVE, 0, 0);
    // Without a sizing edge nothing moves.
    k4xMainWindowSetSizingEdge(-1);
    RECT r = {0, 0, 333, 333};
    // Ctrl still counts as held here, so it is the missing edge alone that leaves the rectangle as
    // it was.
    k4xMainWindowSizing(&r);
    EXPECT_EQ(333, r.right);
    // The key function and the flags outlive the test, so they are put back for the tests that run
    // after it.
    k4xMainWindowSetKeyState(NULL);
    g_ctrl = g_shift = false;
}

TEST_F(MainWindowTest, PaintPresentsTheLastFrameAndAltEnterTogglesFullScreen)
{
    ASSERT_TRUE(StartInput());
    Fill(0x07E0);
    k4xtest::Image image;
    ASSERT_TRUE(ShowAndCapture(&image));
    // Drawn over, then repainted by the window alone.
    HDC dc = GetDC(Window());
    RECT all = {0, 0, 176, 208};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ReleaseDC(Window(), dc);
    // Nothing calls Show from here to the capture, so green can return only through the window's
    // own paint.
    InvalidateRect(Window(), NULL, FALSE);
    Pump(3);
    ASSERT_TRUE(k4xtest::CaptureClient(Window(), &image));
    // 0x07E0 is full green in RGB565. Its 6 bits, 63, shifted up by 2 give 252, or 0xFC, with the
    // low bits left at zero.
    EXPECT_EQ(0x00FC00u, image.At(88, 100) & 0xFFFFFF);

    // SC_KEYMENU with the character 13, Enter, is what Windows sends for Alt+Enter.
    PostMessageA(Window(), WM_SYSCOMMAND, SC_KEYMENU, 13);
    Pump(3);
    EXPECT_EQ("true", world().prefs["SurfaceFullScreen"]);
}

TEST_F(MainWindowTest, TheMinimumTrackSizeIsAQuarterOfTheDevice)
{
    ASSERT_TRUE(Start());
    MINMAXINFO mmi;
    // Cleared first, so a handler that left the structure alone would fail the checks instead of
    // passing on stale values.
    memset(&mmi, 0, sizeof mmi);
    SendMessageA(Window(), WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    // 176 / 4 and 208 / 4. Windows takes the minimum as a whole window size, so the frame is added
    // before comparing.
    s32 w = 44, h = 52;
    k4xSurfaceFrameSize(&w, &h);
    EXPECT_EQ(w, mmi.ptMinTrackSize.x);
    EXPECT_EQ(h, mmi.ptMinTrackSize.y);
}

}  // namespace
