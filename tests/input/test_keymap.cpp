// The keyboard platform's key map and poll, fed through the reader seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string.h>

#include "input_fakes.h"
#include "k4xdevice_lifecycle.h"
#include "k4xkeyboard.h"
#include "k4xkeymap.h"

#include <k4x/k4x_errors.h>

namespace {

// Each pair is a key and its pressed flag, 1 for down and 0 for up, in the order sent.
typedef std::vector<std::pair<u32, u32>> Keys;

// Pairs of scan code and pressed flag that Reader hands out, front first.
std::deque<std::pair<u32, u8>> g_scanCodes;
// Counts each call of Reader, including those that find the queue empty.
int g_reads;

// Stands in for the real key source. It returns 0 with one event taken off the queue, or 1 with
// both outputs untouched once the queue is empty.
k4xResult Reader(u32* scanCode, u8* pressed)
{
    ++g_reads;
    if (g_scanCodes.empty())
        return 1;
    *scanCode = g_scanCodes.front().first;
    *pressed = g_scanCodes.front().second;
    g_scanCodes.pop_front();
    return 0;
}

class KeyMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorldReset();
        g_scanCodes.clear();
        g_reads = 0;
        k4xKeyboardSetScanCodeReader(Reader);
    }
    void TearDown() override
    {
        k4xKeyboardSetScanCodeReader(nullptr);
        WorldEnd();
    }
    // Kept out of SetUp because some tests must set a preference before the service starts. The
    // events of the start itself are dropped, so a test sees only what it causes.
    void Start()
    {
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_KEYBOARD));
        world().events.clear();
    }
    // Press and release of one scan code, polled; the device keys sent
    // (their abstract keys left out).
    Keys Tap(u32 scanCode)
    {
        // Replaces whatever was still queued. Two events stay under the limit of six per poll, so
        // a single poll delivers both.
        g_scanCodes = {{scanCode, 1}, {scanCode, 0}};
        k4xKeyboardPollInput();
        Keys keys;
        for (const auto& k : TakeKeys())
            if (k.first < 200)
                keys.push_back(k);
        return keys;
    }
};

TEST_F(KeyMapTest, PCKeyTable)
{
    EXPECT_EQ(102, K4X_PC_KEYS);
    // Names match exactly and with their case: "Return" gives 28, but "return" gives -1. "None" is
    // a real entry with scan code 0, so 0 is not a failure.
    const struct {
        const char* name;
        s32 scanCode;
    } cases[] = {{"None", 0},  {"A", 30},         {"Return", 28},         {"#", 240},
                 {"`", 241},   {"Num Pad 0", 82}, {"Num Pad Enter", 156}, {"Delete", 211},
                 {"End", 207}, {"F12", 88},       {"return", -1},         {"Enter", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.scanCode, k4xKeyboardPCKeyScanCode(c.name)) << c.name;
    EXPECT_STREQ("End", k4xPCKeyTable[K4X_PC_KEYS - 1].name);
}

TEST_F(KeyMapTest, FixedKeys)
{
    Start();
    // The keys are listed in the order they are sent: 59 sends 73, then 49. An empty list means
    // that the scan code reaches no device key.
    const struct {
        u32 scanCode;
        std::vector<u32> keys;
    } cases[] = {{1, {1}},         {11, {13}},   {2, {14}},   {30, {23}},   {44, {48}}, {59, {73, 49}},
                 {60, {72, 50}},   {68, {58}},   {87, {97}},  {82, {59}},   {73, {68}}, {156, {78, 71}},
                 {54, {102}},      {184, {101}}, {43, {107}}, {197, {124}}, {203, {9}}, {200, {10}},
                 {211, {79, 123}}, {70, {}},     {55, {77}},  {41, {}}};
    for (const auto& c : cases) {
        Keys keys = Tap(c.scanCode);
        std::vector<u32> down;
        // Only presses are compared here; the releases are dropped.
        for (const auto& k : keys)
            if (k.second)
                down.push_back(k.first);
        EXPECT_EQ(c.keys, down) << c.scanCode;
    }
}

TEST_F(KeyMapTest, PreferenceKeyComesBeforeTheFixedKey)
{
    // Set before Start so that the first map is already built with it.
    world().prefs["Keyboardk4xKeyOk"] = "Return";
    Start();
    // Scan code 28 now carries two keys: 78 from the preference, then 4 from the fixed map. The
    // releases follow in the same order as the presses.
    EXPECT_EQ((Keys{{78, 1}, {4, 1}, {78, 0}, {4, 0}}), Tap(28));
    // A changed preference rebuilds the map; "None" leaves the key unbound.
    SetPref("Keyboardk4xKeyOk", "None");
    EXPECT_EQ((Keys{{4, 1}, {4, 0}}), Tap(28));
    SetPref("Keyboardk4xKeyRSK", "Tab");
    // Key 72 moves to scan code 15 and goes ahead of that code's own key 2.
    EXPECT_EQ((Keys{{72, 1}, {2, 1}, {72, 0}, {2, 0}}), Tap(15));
    // By default 60 sends 72 and 50. With 72 moved to Tab only the fixed key 50 is left.
    EXPECT_EQ((Keys{{50, 1}, {50, 0}}), Tap(60));
}

TEST_F(KeyMapTest, UnknownPreferenceValueCountsAsNoKey)
{
    // The table's name for scan code 211 is "Delete", so "Del" is not found and the start asserts
    // with the preference's name.
    world().prefs["Keyboardk4xKeyCLR"] = "Del";
    Start();
    EXPECT_TRUE(world().Asserted("Keyboardk4xKeyCLR"));
    EXPECT_EQ((Keys{{123, 1}, {123, 0}}), Tap(211));
    u32 count = 0;
    // Key 79 ends up in the list of scan code 0, the code of "None", and so 211 sends 123 alone.
    const k4xKey* keys = k4xKeyboardMapScanCode(0, &count);
    ASSERT_NE(nullptr, keys);
    EXPECT_NE(keys + count, std::find(keys, keys + count, 79));
}

TEST_F(KeyMapTest, UnitedKingdomScanCodes)
{
    // Three codes change and the others pass through: 43 becomes 240, while 30 and 240 stay as
    // they are.
    const struct {
        u32 in, out;
    } cases[] = {{41, 241}, {43, 240}, {86, 43}, {30, 30}, {240, 240}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, k4xKeyboardRemapUK(c.in)) << c.in;
    Start();
    // The remapped code selects a different key: 43 becomes 240 and sends 76, where a plain 43
    // sends 107. That key now comes from 86, which becomes 43.
    EXPECT_EQ((Keys{{76, 1}, {76, 0}}), Tap(k4xKeyboardRemapUK(43)));
    EXPECT_EQ((Keys{{103, 1}, {103, 0}}), Tap(k4xKeyboardRemapUK(41)));
    EXPECT_EQ((Keys{{107, 1}, {107, 0}}), Tap(k4xKeyboardRemapUK(86)));
}

TEST_F(KeyMapTest, AtMostSixEventsPerPoll)
{
    Start();
    // Ten events in all: scan codes 30 to 34, each pressed and released.
    for (u32 i = 0; i < 5; ++i) {
        g_scanCodes.push_back({30 + i, 1});
        g_scanCodes.push_back({30 + i, 0});
    }
    k4xKeyboardPollInput();
    EXPECT_EQ(6u, TakeKeys().size());
    // The limit has to be checked before reading, since Reader removes what it returns and a
    // seventh event would be lost. The four left over arrive with the next poll.
    EXPECT_EQ(6, g_reads);  // no seventh read
    EXPECT_EQ(4u, g_scanCodes.size());
    k4xKeyboardPollInput();
    EXPECT_EQ(4u, TakeKeys().size());
    EXPECT_TRUE(g_scanCodes.empty());
    // The update polls too.
    g_scanCodes = {{48, 1}};
    k4xKeyboardUpdate();
    EXPECT_EQ(3u, k4xKeyboardGetState(k4xKeyB));
}

// Keys the window or its menu take (Alt+F, Alt+Enter, what is typed in a
// menu) never reach the handset; neither does a release whose press did
// not, nor a second release of a key the menu already released.
TEST_F(KeyMapTest, KeysTheWindowOrItsMenuTakeAreNotPassedOn)
{
    Start();
    auto sent = [] {
        Keys keys;
        for (const auto& k : TakeKeys())
            if (k.first < 200)
                keys.push_back(k);
        return keys;
    };
    // Polls until the queue is empty, so a list longer than six events would also be delivered in
    // full.
    auto poll = [&](std::deque<std::pair<u32, u8>> codes) {
        g_scanCodes = codes;
        while (!g_scanCodes.empty())
            k4xKeyboardPollInput();
        return sent();
    };
    // Scan code 56 still sends its own key 99. Both the press and the release of 33 are held back.
    EXPECT_EQ((Keys{{99, 1}, {99, 0}}), poll({{56, 1}, {33, 1}, {33, 0}, {56, 0}}));      // Alt+F
    EXPECT_EQ((Keys{{101, 1}, {101, 0}}), poll({{184, 1}, {28, 1}, {28, 0}, {184, 0}}));  // Alt+Enter
    EXPECT_EQ((Keys{}), poll({{30, 0}}));                                                 // no press seen
    EXPECT_EQ((Keys{{23, 1}}), poll({{30, 1}}));                                          // A held ...
    // Turning input off releases the keys that are down, so the handset isn't left with a stuck A.
    k4xKeyboardSetInputEnabled(false);  // ... as a menu opens
    EXPECT_EQ((Keys{{23, 0}}), sent());
    g_scanCodes = {{208, 1}, {28, 1}};  // typed in the menu, still held by the reader
    k4xKeyboardSetInputEnabled(true);
    k4xKeyboardPollInput();
    EXPECT_EQ((Keys{}), sent());
    // The two presses were taken from the reader although nothing was sent, so they can't turn up
    // in a later poll.
    EXPECT_TRUE(g_scanCodes.empty());
    // 28 was never passed on as pressed and 30 was already released when input went off, so
    // neither release is sent.
    EXPECT_EQ((Keys{}), poll({{28, 0}, {30, 0}}));  // their releases after the menu
    // A works again afterwards, so the swallowed release left no trace.
    EXPECT_EQ((Keys{{23, 1}, {23, 0}}), Tap(30));
}

TEST_F(KeyMapTest, VolumeKeysAndBacklight)
{
    Start();
    EXPECT_EQ((Keys{{80, 1}, {120, 1}, {80, 0}, {120, 0}}), Tap(201));  // Page Up: VolUp, PageUp
    // One entry for each tap, not one for the press and one for the release: 1 for up, 0 for down.
    EXPECT_EQ((std::vector<int>{1}), world().volumeKeys);
    EXPECT_EQ((Keys{{81, 1}, {121, 1}, {81, 0}, {121, 0}}), Tap(209));
    EXPECT_EQ((std::vector<int>{1, 0}), world().volumeKeys);
    // The taps above may have restarted the backlight too, so only the difference counts.
    const int before = world().backlightRestarts;
    Tap(70);  // Scroll Lock: no key, still a press
    EXPECT_EQ(before + 1, world().backlightRestarts);
}

TEST_F(KeyMapTest, PlatformNamesAndProperties)
{
    // Indexed by key minus 100: 100 to 124 gives 25 names. The service is not started here, as
    // these platform calls answer without it.
    const char* const names[25] = {"RCtrl",    "RAlt",     "RShift",   "`",       ",",      ".",    "/",
                                   "\\",       ";",        "'",        "[",       "]",      "=",    "-",
                                   "CapsLock", "NumPad .", "NumPad /", "NumLock", "Insert", "Home", "PageUp",
                                   "PageDown", "End",      "Del",      "Pause"};
    for (k4xKey k = 100; k <= 124; ++k) {
        char buf[16];
        // Filled with a non-zero byte so that a name written without its terminator fails the
        // comparison.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(0, k4xKeyboardGetDisplayName_platform(buf, k, 0));
        EXPECT_STREQ(names[k - 100], buf) << k;
    }
    EXPECT_EQ(0, k4xKeyboardGetInt_platform(3));
    EXPECT_EQ(-1, k4xKeyboardGetInt_platform(7));
    EXPECT_EQ(K4X_KEYBOARD_ERR_PARAM, k4xKeyboardGetError());
}

TEST_F(KeyMapTest, SettingChangesRestartTheService)
{
    Start();
    EXPECT_EQ(k4xKeyLSK, g_k4xKeyboardGlobals.abstractMap[9].realKey);
    // Holds A down, to show that the restart below clears the key state.
    k4xKeyboardInjectKey(k4xKeyA, 1);
    // Must be set before SetConfig, because that call restarts the service and the new map is
    // built then.
    world().lskIsBack = 1;
    SetConfig("DeviceLSKIsBack", "1");
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_KEYBOARD));
    EXPECT_EQ(k4xKeyRSK, g_k4xKeyboardGlobals.abstractMap[9].realKey);
    EXPECT_EQ(0, g_k4xKeyboardGlobals.current[k4xKeyA]);
    SetPref("KeyboardDirectInputExclusive", "1");
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_KEYBOARD));
    // A second platform init while initialised is refused.
    EXPECT_EQ(1, k4xKeyboardInit_platform());
    EXPECT_TRUE(world().Traced("KeyboardDevice is already initialised."));
}

}  // namespace
