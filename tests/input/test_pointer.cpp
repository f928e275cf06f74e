// The pointer service: buttons, wheel, motion with rotation, touches and
// their id map, release-all, pixel doubling, properties, the simulated
// touches and their markers.
#include <gtest/gtest.h>

#include <string.h>

#include "input_fakes.h"
#include "k4xdevice_lifecycle.h"
#include "k4xpointer.h"
#include "k4xsurface.h"

#include <k4x/k4x_errors.h>

namespace {

// One pointer notification in comparable form: n is its number and a to d are its values, with
// zeros where it has fewer than four.
struct Ev {
    s32 n;
    s32 a, b, c, d;
    bool operator==(const Ev& o) const { return n == o.n && a == o.a && b == o.b && c == o.c && d == o.d; }
};

// Lets a failed comparison print the events as numbers.
std::ostream& operator<<(std::ostream& os, const Ev& e)
{
    return os << "{" << e.n << ": " << e.a << "," << e.b << "," << e.c << "," << e.d << "}";
}

// Pointer notifications in order: button {button, pressed, x, y}, motion
// {x, y}, touch {id, pressed, x, y}, touch motion {id, x, y}.
std::vector<Ev> TakeEvents()
{
    std::vector<Ev> out;
    for (const InputEvent& e : world().events) {
        if (e.device != K4X_DEVICE_POINTER)
            continue;
        // Zeroed first because the payloads differ in length: a motion fills only the first two
        // values. Four are enough for the longest, a button or a touch.
        s32 v[4] = {0, 0, 0, 0};
        memcpy(v, e.data.data(), e.data.size());
        out.push_back(Ev{e.notification, v[0], v[1], v[2], v[3]});
    }
    // Empties the whole list, including events of other devices that were skipped above.
    world().events.clear();
    return out;
}

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override { WorldReset(); }
    void TearDown() override { WorldEnd(); }
    // Called by each test itself, so that settings can be changed before the service reads them.
    // Events from the start are dropped.
    void Start()
    {
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_POINTER));
        world().events.clear();
    }
};

TEST_F(PointerTest, RotationOfPositions)
{
    Start();
    // The area is 240 x 320. For (10, 20), rotation 1 gives (y, 239 - x) = (20, 229), rotation 2
    // gives (239 - x, 319 - y) = (229, 299), and rotation 3 gives (319 - y, x) = (299, 10).
    const struct {
        s32 rotation;
        s32 x, y;
    } cases[] = {{0, 10, 20}, {1, 20, 229}, {2, 229, 299}, {3, 299, 10}};
    for (const auto& c : cases) {
        world().displayRotation = c.rotation;
        // Going to the origin first makes the next motion a real change of position in every
        // round. Only the last event is compared.
        k4xPointerInjectMotion(0, 0, -1, 0);
        k4xPointerInjectMotion(10, 20, -1, 0);
        std::vector<Ev> ev = TakeEvents();
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ((Ev{1, c.x, c.y, 0, 0}), ev.back()) << c.rotation;
    }
    // Capped to the touch area before turning.
    world().displayRotation = 0;
    // The service is stopped and started again so that it picks up the setting. (500, 700) then
    // ends at the last pixel, (239, 319).
    world().k4x["PointerCapTouchArea"] = "1";
    k4xDeviceTerminate(K4X_DEVICE_INIT_POINTER);
    Start();
    k4xPointerInjectMotion(500, 700, -1, 0);
    EXPECT_EQ((std::vector<Ev>{{1, 239, 319, 0, 0}}), TakeEvents());
}

TEST_F(PointerTest, ButtonsAndWheel)
{
    Start();
    // A press at a new position sends the motion first and then the button. The repeated press
    // sends nothing, and -1, -1 on the release keeps the last position.
    k4xPointerInjectButton(0, 1, 5, 6);
    k4xPointerInjectButton(0, 1, 5, 6);  // already down
    k4xPointerInjectButton(0, 0, -1, -1);
    EXPECT_EQ((std::vector<Ev>{{1, 5, 6, 0, 0}, {0, 0, 1, 5, 6}, {0, 0, 0, 5, 6}}), TakeEvents());
    // Two notches backwards.
    for (int i = 0; i < 2; ++i) {
        // Each notch is a full press and release of button 4, reported at the position the pointer
        // already has, without a motion.
        k4xPointerInjectButton(4, 1, -1, -1);
        k4xPointerInjectButton(4, 0, -1, -1);
    }
    EXPECT_EQ((std::vector<Ev>{{0, 4, 1, 5, 6}, {0, 4, 0, 5, 6}, {0, 4, 1, 5, 6}, {0, 4, 0, 5, 6}}),
              TakeEvents());
    for (const InputEvent& e : world().events)
        EXPECT_TRUE(e.queued);
    k4xPointerUpdate();
    // State 6 means pressed and released again between two updates. Without it a notch would be
    // missed, as the button is already up when the update runs.
    EXPECT_EQ(6u, k4xPointerGetState(4));
    // Buttons run from 0 to 4. One outside that range sends no event, whether too high or
    // negative.
    k4xPointerInjectButton(5, 1, -1, -1);
    EXPECT_TRUE(world().Asserted("invalid button: 5"));
    k4xPointerInjectButton(-1, 1, -1, -1);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(PointerTest, StatesAndGetters)
{
    Start();
    // Positions come from the last update, so before the first one the getter asserts and returns
    // 0.
    EXPECT_EQ(0, k4xPointerGetX());
    EXPECT_TRUE(world().Asserted("k4xPointerGetX will not work unless k4xPointerUpdate is called"));
    k4xPointerInjectButton(1, 1, 30, 40);
    k4xPointerUpdate();
    // A button reads 3 in the update that first sees it down, and 4 in the one that sees it
    // released.
    EXPECT_EQ(3u, k4xPointerGetState(1));
    EXPECT_EQ(30, k4xPointerGetX());
    EXPECT_EQ(40, k4xPointerGetY());
    k4xPointerInjectButton(1, 0, -1, -1);
    k4xPointerUpdate();
    EXPECT_EQ(4u, k4xPointerGetState(1));
    // Buttons outside the range read 5 instead of failing.
    EXPECT_EQ(5u, k4xPointerGetState(7));
    EXPECT_EQ(5u, k4xPointerGetState(-1));
    // Touch 0 and the pointer are the same thing to the getters, both in state and in position.
    EXPECT_EQ(k4xPointerGetState(0), k4xPointerGetTouchState(0));
    // Touch ids run from 0 to 9, so 10 is the first one outside.
    EXPECT_EQ(5u, k4xPointerGetTouchState(10));
    EXPECT_EQ(0, k4xPointerGetTouchX(10));
    EXPECT_EQ(k4xPointerGetX(), k4xPointerGetTouchX(0));
    EXPECT_EQ(1, k4xPointerSetInt(0, 1));
    EXPECT_EQ(K4X_POINTER_ERR_PARAM, k4xPointerGetError());
}

TEST_F(PointerTest, ServiceOff)
{
    EXPECT_EQ(1, k4xPointerUpdate());
    // Comes between the failed update and the next getter, so that the check for no error below is
    // about k4xPointerGetState alone.
    k4xErrorSetDetail(NULL);
    // With the service off the state getter returns 0 without an error, while the position getter
    // returns 0 and sets one.
    EXPECT_EQ(0u, k4xPointerGetState(0));
    EXPECT_EQ(K4X_POINTER_ERR_NONE, k4xPointerGetError());
    EXPECT_EQ(0, k4xPointerGetX());
    EXPECT_EQ(K4X_POINTER_ERR_UNAVAIL, k4xPointerGetError());
    EXPECT_EQ(0, k4xPointerGetInt(K4X_POINTER_PRESENT));
    EXPECT_EQ(2, k4xPointerGetInt(K4X_POINTER_TYPE));  // the platform answers while off
    SetConfig("PointerAvailable", "0");
    k4xDeviceInit(K4X_DEVICE_INIT_POINTER);
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER));
}

TEST_F(PointerTest, Properties)
{
    Start();
    // Properties 0 to 4 have values. The two outside that range return -1, and the last of them
    // leaves the error checked below.
    const struct {
        s32 property, value;
    } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 1}, {4, 0}, {5, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.value, k4xPointerGetInt(c.property)) << c.property;
    EXPECT_EQ(K4X_POINTER_ERR_PARAM, k4xPointerGetError());
}

TEST_F(PointerTest, FirstTouchIsAlsoThePointer)
{
    Start();
    // OS touch 77 becomes touch 0, which is also button 0. Each step therefore sends two events,
    // the touch first and the pointer second.
    k4xPointerInjectTouch(77, 1, 10, 11, 0);
    k4xPointerInjectMotion(12, 13, 77, 1);
    k4xPointerInjectTouch(77, 0, 12, 13, 0);
    EXPECT_EQ((std::vector<Ev>{{2, 0, 1, 10, 11},
                               {0, 0, 1, 10, 11},
                               {3, 0, 12, 13, 0},
                               {1, 12, 13, 0, 0},
                               {2, 0, 0, 12, 13},
                               {0, 0, 0, 12, 13}}),
              TakeEvents());
    // With non-zero ids touch 0 is never used.
    world().k4x["NonZeroTouchIDs"] = "1";
    k4xDeviceTerminate(K4X_DEVICE_INIT_POINTER);
    Start();
    // 77 now maps to touch 1, and without touch 0 there is no button event.
    k4xPointerInjectTouch(77, 1, 10, 11, 1);
    EXPECT_EQ((std::vector<Ev>{{2, 1, 1, 10, 11}}), TakeEvents());
    EXPECT_FALSE(world().events.size());
}

TEST_F(PointerTest, EleventhTouchReleasesEverything)
{
    Start();
    k4xPointerInjectButton(1, 1, 3, 4);  // down since the last update, never snapshotted
    // Ten OS touches take up all the touch ids, 0 to 9.
    for (s32 os = 100; os < 110; ++os)
        k4xPointerInjectTouch(os, 1, 50, 60, 0);
    world().events.clear();
    // No id is free for OS touch 200, so everything is released first and the new touch then gets
    // id 0.
    k4xPointerInjectTouch(200, 1, 70, 80, 0);
    std::vector<Ev> ev = TakeEvents();
    // The buttons down now released at (0, 0) first (button 0 is touch 0's),
    // then the ten touches, then the new one.
    ASSERT_GE(ev.size(), 4u);
    EXPECT_EQ((Ev{1, 0, 0, 0, 0}), ev[0]);
    EXPECT_EQ((Ev{0, 0, 0, 0, 0}), ev[1]);
    EXPECT_EQ((Ev{0, 1, 0, 0, 0}), ev[2]);
    int releases = 0;
    // Counts touch events whose pressed value is 0. The new touch has 1 there and is left out.
    for (const Ev& e : ev)
        releases += e.n == 2 && e.b == 0;
    EXPECT_EQ(10, releases);
    // The press comes last in both its forms: touch 0, then button 0.
    EXPECT_EQ((Ev{0, 0, 1, 70, 80}), ev.back());
    EXPECT_EQ((Ev{2, 0, 1, 70, 80}), ev[ev.size() - 2]);
    // The index is the touch id and the value is the OS id that holds it.
    EXPECT_EQ(200, g_k4xPointerGlobals.k4xPointerTouchIDMap[0]);
    EXPECT_TRUE(world().Traced("Out of OS touch -> K4X touch id mappings!"));
}

TEST_F(PointerTest, PixelDoublingHalvesWhatTheApplicationSees)
{
    // Replaces the world that SetUp made. The storage is then 240 x 320.
    WorldReset(120, 160);  // the device record is half the storage
    g_k4xSurfaceGlobals.pixelDouble = 1;
    Start();
    k4xPointerInjectTouch(1, 1, 101, 51, 0);
    k4xPointerUpdate();
    std::vector<Ev> ev = TakeEvents();
    // Halves are rounded down: 101 becomes 50 and 51 becomes 25.
    EXPECT_EQ((Ev{2, 0, 1, 50, 25}), ev[0]);
    EXPECT_EQ(50, k4xPointerGetX());
    EXPECT_EQ(25, k4xPointerGetY());
    // Rotation works in the storage's size: (239 - 101) / 2.
    world().displayRotation = 2;
    k4xPointerInjectMotion(101, 51, -1, 0);
    // The second value follows the same way: (319 - 51) / 2 = 134.
    EXPECT_EQ((Ev{1, 69, 134, 0, 0}), TakeEvents().back());
}

TEST_F(PointerTest, RestartOnSettingChangeDropsCallbacks)
{
    Start();
    // The callback is never meant to run here; any function's address will do, since only the
    // registration is looked at.
    k4xPointerRegister(0, (void*)&TakeEvents, nullptr);
    EXPECT_EQ(1u, world().registrations.size());
    SetConfig("PointerMultiTouchAvailable", "1");
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER));
    // Registrations do not survive the restart, so an application has to register again after such
    // a change.
    EXPECT_TRUE(world().registrations.empty());
    EXPECT_EQ(1, k4xPointerGetInt(K4X_POINTER_MULTI_TOUCH_AVAILABLE));
}

// ---------------------------------------------------------------- simulated

class SimulatedTouchTest : public PointerTest {
protected:
    const k4xPointerSimulatedTouch* Sim() { return k4xPointerSimulatedTouches(); }
    // An id of 0 marks a free slot.
    int Count()
    {
        int n = 0;
        for (int i = 0; i < K4X_POINTER_SIMULATED_TOUCHES; ++i)
            n += Sim()[i].id != 0;
        return n;
    }
};

TEST_F(SimulatedTouchTest, LeftButtonTouchIsTemporary)
{
    Start();
    k4xPointerSimulateLeftButton(1, 10, 10);
    // A second call with the button still down moves the touch instead of adding one.
    k4xPointerSimulateLeftButton(1, 15, 12);
    EXPECT_EQ(1, Count());
    k4xPointerSimulateLeftButton(0, 15, 12);
    EXPECT_EQ(0, Count());
    EXPECT_EQ((std::vector<Ev>{{2, 0, 1, 10, 10},
                               {0, 0, 1, 10, 10},
                               {3, 0, 15, 12, 0},
                               {1, 15, 12, 0, 0},
                               {2, 0, 0, 15, 12},
                               {0, 0, 0, 15, 12}}),
              TakeEvents());
}

TEST_F(SimulatedTouchTest, MiddleButtonAddsMovesAndRemoves)
{
    Start();
    // A click elsewhere leaves a touch behind.
    k4xPointerSimulateMiddleButton(1, 100, 100);
    k4xPointerSimulateMiddleButton(0, 100, 100);
    ASSERT_EQ(1, Count());
    // The first touch left by the middle button has id 2, and later ones count up from there.
    EXPECT_EQ(2, Sim()[0].id);
    // A drag of five steps or more moves it.
    k4xPointerSimulateMiddleButton(1, 103, 104);  // within 6 pixels: picked
    // Five calls with the button held make this a drag, so the release keeps the touch at its new
    // place, x = 108.
    for (int i = 1; i <= 5; ++i)
        k4xPointerSimulateMiddleButton(1, 103 + i, 104);
    k4xPointerSimulateMiddleButton(0, 108, 104);
    ASSERT_EQ(1, Count());
    EXPECT_EQ(108, Sim()[0].x);
    // A click on it removes it.
    k4xPointerSimulateMiddleButton(1, 110, 106);
    k4xPointerSimulateMiddleButton(0, 110, 106);
    EXPECT_EQ(0, Count());
    EXPECT_TRUE(world().Traced("Removing simulated touch id 2"));
}

TEST_F(SimulatedTouchTest, SixthTouchRemovesTheOldest)
{
    Start();
    // The clicks are 30 pixels apart, too far to pick an earlier touch, so each creates one: ids 2
    // to 7, at x = 20 to 170.
    for (int i = 0; i < 6; ++i) {
        k4xPointerSimulateMiddleButton(1, 20 + 30 * i, 50);
        k4xPointerSimulateMiddleButton(0, 20 + 30 * i, 50);
    }
    EXPECT_EQ(5, Count());
    // Every slot is checked, so the test does not depend on which one is reused.
    for (int i = 0; i < K4X_POINTER_SIMULATED_TOUCHES; ++i)
        EXPECT_NE(2, Sim()[i].id);
    EXPECT_TRUE(world().Traced("Removing simulated touch id 2"));
    EXPECT_TRUE(world().Traced("Creating simulated touch id 7 at (170, 50)"));
}

TEST_F(SimulatedTouchTest, MarkersAreXoredAndClippedToTheBuffer)
{
    WorldReset(40, 30);
    Start();
    // A 40 x 30 RGB565 output inside a guard of 0x55 bytes on every side.
    const u32 w = 40, h = 30, pitch = w * 2, guard = 4 * pitch;
    std::vector<u8> block(guard * 2 + pitch * h, 0x55);
    u8* pixels = block.data() + guard;
    // On zeroed pixels the XOR leaves the marker's colour itself.
    memset(pixels, 0, pitch * h);
    k4xSurfaceBuffer out = {w, h, pitch, K4X_PIXELTYPE_RGB565, pixels};
    k4xPointerSimulateMiddleButton(1, 20, 15);  // id 2: blue
    k4xPointerSimulateMiddleButton(0, 20, 15);
    k4xPointerSimulateMiddleButton(1, 0, 0);  // id 3, at the corner: yellow
    k4xPointerSimulateMiddleButton(0, 0, 0);
    k4xPointerDrawMarkers(&out);
    // Puts the pixel together from its two bytes, low byte first.
    auto px = [&](int x, int y) {
        return (u16)(pixels[y * pitch + x * 2] | pixels[y * pitch + x * 2 + 1] << 8);
    };
    EXPECT_EQ(0x001F, px(20, 15));
    // The marker covers 20 - 6 up to but not including 20 + 6, so column 14 is set and 26 is not.
    // Rows work alike.
    EXPECT_EQ(0x001F, px(14, 15));  // radius 6: columns 14..25
    EXPECT_EQ(0x0000, px(26, 15));
    EXPECT_EQ(0x0000, px(20, 21));  // rows 9..20
    // Around (0, 0) the marker would start at -6; only columns and rows 0 to 5 are left after
    // clipping.
    EXPECT_EQ(0xFFE0, px(0, 0));
    EXPECT_EQ(0xFFE0, px(5, 0));
    for (u32 i = 0; i < guard; ++i) {
        ASSERT_EQ(0x55, block[i]) << i;
        ASSERT_EQ(0x55, block[guard + pitch * h + i]) << i;
    }
    // A second drawing takes the markers away again.
    k4xPointerDrawMarkers(&out);
    // The same colour XORed twice cancels out, 0x001F ^ 0x001F = 0, so nothing may remain,
    // including at the clipped corner.
    for (u32 i = 0; i < pitch * h; ++i)
        ASSERT_EQ(0, pixels[i]) << i;
}

}  // namespace
