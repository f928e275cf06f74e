// The keyboard service: names, parser, abstract keys, notifications,
// states across updates, the character queue, properties and clear.
#include <gtest/gtest.h>

#include <string.h>

#include "input_fakes.h"
#include "k4xdevice_lifecycle.h"
#include "k4xkeyboard.h"

#include <k4x/k4x_errors.h>

namespace {

typedef std::vector<std::pair<u32, u32>> Keys;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { WorldReset(); }
    void TearDown() override { WorldEnd(); }
    // Settings in world() must be written before this call, since the abstract key map is built
    // while the service comes up. Events recorded on the way are dropped, so a test sees only what
    // it caused.
    void Start()
    {
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_KEYBOARD));
        world().events.clear();
    }
    // Brings the service down and up within the same world, so that changed settings are read
    // again while the rest of world() stays.
    void Restart()
    {
        k4xDeviceTerminate(K4X_DEVICE_INIT_KEYBOARD);
        Start();
    }
};

TEST_F(KeyboardTest, DisplayNames)
{
    Start();
    // Numbers without a name, negative ones included, give "###". An abstract key shows the name
    // of the real key it is mapped to, so k4xKeyAbsASK reads "LSK"; this needs the map that Start
    // builds.
    const struct {
        k4xKey key;
        const char* name;
    } cases[] = {{0, "###"},     {3, "Bspc"},  {4, "CR"},         {13, "0"},           {22, "9"},
                 {23, "A"},      {48, "Z"},    {49, "F1"},        {58, "F10"},         {59, "NP0"},
                 {68, "NP9"},    {76, "#"},    {81, "VolDwn"},    {92, "BT4"},         {98, "F12"},
                 {100, "RCtrl"}, {107, "\\"},  {114, "CapsLock"}, {124, "Pause"},      {125, "@"},
                 {130, "###"},   {199, "###"}, {-3, "###"},       {k4xKeyAbsOk, "Ok"}, {k4xKeyAbsASK, "LSK"}};
    for (const auto& c : cases) {
        char buf[16];
        // The fill makes a missing terminator visible as trailing x characters in the comparison.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(0, k4xKeyboardGetDisplayName(buf, c.key, 1)) << c.key;
        EXPECT_STREQ(c.name, buf) << c.key;
    }
    // Without the terminator only the name's characters are written; the
    // platform's names are always terminated.
    char buf[8];
    memset(buf, 'x', sizeof buf);
    k4xKeyboardGetDisplayName(buf, 59, 0);
    EXPECT_EQ(0, memcmp(buf, "NP0xxxxx", 8));
    memset(buf, 'x', sizeof buf);
    k4xKeyboardGetDisplayName(buf, 104, 0);
    EXPECT_EQ(0, memcmp(buf, ",\0xxxxxx", 8));
    EXPECT_STREQ("Spc", k4xKeyName(8));
    EXPECT_STREQ("R Shift", k4xKeyName(102));
    // k4xKeyName does not cover what the display names cover: key 49 displays as "F1" above but
    // has no name here.
    EXPECT_STREQ("###", k4xKeyName(49));
}

TEST_F(KeyboardTest, AbstractKeyWithoutMappingHasNoDisplayName)
{
    Start();
    // Clearing the map after Start leaves the abstract key without a real one. The call then fails
    // and leaves the caller's buffer as it was.
    memset(g_k4xKeyboardGlobals.abstractMap, 0, sizeof g_k4xKeyboardGlobals.abstractMap);
    char buf[8] = "keep";
    EXPECT_EQ(1, k4xKeyboardGetDisplayName(buf, k4xKeyAbsOk, 1));
    EXPECT_STREQ("keep", buf);
    EXPECT_TRUE(world().Asserted("failed to find mapping for abstract key: 208"));
}

TEST_F(KeyboardTest, NameParser)
{
    // Case is ignored for single letters only: "a" and "A" are both 23, while "esc" is refused
    // below. Numbers may have a leading zero, so "F01" is F1, and "F" without a number is the
    // letter. F11 and F12 do not continue the run of F1 to F10 (49 to 58) but sit at 97 and 98. A
    // null name gives 0 without an assertion. The service need not be running.
    const struct {
        const char* name;
        k4xKey key;
    } cases[] = {{"a", 23},        {"A", 23},           {"z", 48},       {"5", 18},        {"F1", 49},
                 {"F01", 49},      {"F9", 57},          {"F10", 58},     {"F11", 97},      {"F12", 98},
                 {"F", 28},        {"Fn", 84},          {"NumPad7", 66}, {"NumPad07", 66}, {"Button1", 89},
                 {"Button08", 96}, {"Esc", 1},          {"End", 87},     {"Home", 119},    {"HomePage", 88},
                 {"At", 125},      {"Alt", 99},         {"Period", 105}, {"Comma", 104},   {"Minus", 113},
                 {"Search", 128},  {"NumPadEnter", 71}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.key, k4xKeyboardParseKeyName(c.name)) << (c.name ? c.name : "NULL");
    EXPECT_TRUE(world().asserts.empty());
    // Numbers just outside their ranges fail: F runs from 1 to 12, Button from 1 to 8 and NumPad
    // from 0 to 9. The asserts are emptied each time so that a match belongs to this name.
    for (const char* bad : {"esc", "F0", "F13", "Button9", "NumPad10", "ok"}) {
        world().asserts.clear();
        EXPECT_EQ(0, k4xKeyboardParseKeyName(bad)) << bad;
        // The site is ignorable; the box answers "continue" here.
        EXPECT_TRUE(world().Asserted(std::string("Unknown key name ") + bad)) << bad;
    }
}

TEST_F(KeyboardTest, AbstractMapFromSettings)
{
    world().k4x = {
        {"AbsOk", "Enter"}, {"AbsOk2", "Space"}, {"AbsOk3", "5"}, {"AbsGameA", "Q"}, {"AbsUp2", "2"}};
    Start();
    const k4xKeyboardAbstractPair* m = g_k4xKeyboardGlobals.abstractMap;
    // A setting replaces the first real key of its abstract key (AbsGameA moves to Q, 39), and a
    // numbered one adds a further entry right behind it: 208 has Enter (4), Space (8) and 5 (18).
    // Abstract keys without a setting keep their defaults, and unused entries at the end are zero.
    const k4xKeyboardAbstractPair expected[] = {
        {200, 39}, {201, 19}, {202, 21}, {203, 22}, {204, 10}, {204, 15}, {205, 12}, {206, 9},
        {207, 11}, {208, 4},  {208, 8},  {208, 18}, {209, 73}, {210, 72}, {0, 0},    {0, 0}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(expected[i].abstractKey, m[i].abstractKey) << i;
        EXPECT_EQ(expected[i].realKey, m[i].realKey) << i;
    }
    // One key of several held: the abstract key reads its state.
    k4xKeyboardInjectKey(k4xKeySpace, 1);
    k4xKeyboardUpdate();
    // 3 is 1 (down) plus 2 (went down since the previous update).
    EXPECT_EQ(3u, k4xKeyboardGetState(k4xKeyAbsOk));
    k4xKeyboardInjectKey(k4xKey5, 1);
    k4xKeyboardUpdate();
    // Space is only held by now (1) and 5 is newly pressed (3); the states of the real keys are
    // joined with OR.
    EXPECT_EQ(3u, k4xKeyboardGetState(k4xKeyAbsOk));  // 1 | 3
    // Key 5 belongs to AbsGameA by default, but the setting moved that to Q, so pressing 5 no
    // longer reaches it.
    EXPECT_EQ(0u, k4xKeyboardGetState(k4xKeyAbsGameA));
}

TEST_F(KeyboardTest, SoftKeysSwapWhenLeftSoftKeyIsBackAndOverflowIsAsserted)
{
    world().lskIsBack = 1;
    world().k4x = {{"AbsGameB", "Bogus"}};
    // Seven more entries for AbsLeft, enough to use up the 16 places before the soft keys have
    // their turn.
    for (int i = 2; i <= 8; ++i)
        world().k4x["AbsLeft" + std::to_string(i)] = "L";
    Start();
    const k4xKeyboardAbstractPair* m = g_k4xKeyboardGlobals.abstractMap;
    EXPECT_EQ(201, m[1].abstractKey);
    EXPECT_EQ(0, m[1].realKey);  // unparsable: added without a key
    EXPECT_TRUE(world().Traced("No abstract key mapping for AbsGameB"));
    // 6 before AbsLeft, AbsLeft and 7 numbered ones fill the map at 14;
    // AbsRight, AbsOk go in, the soft keys overflow.
    EXPECT_EQ(208, m[15].abstractKey);
    EXPECT_TRUE(world().Asserted("Out of abstract key mapping space, key mappings ignored"));
    world().k4x.clear();
    world().asserts.clear();
    // lskIsBack is still 1, as only the settings and asserts were emptied. With the default map
    // back, the soft keys fit at 9 and 10 and show their real keys exchanged: 209 has RSK and 210
    // has LSK.
    Restart();
    EXPECT_EQ(209, m[9].abstractKey);
    EXPECT_EQ(k4xKeyRSK, m[9].realKey);
    EXPECT_EQ(210, m[10].abstractKey);
    EXPECT_EQ(k4xKeyLSK, m[10].realKey);
}

TEST_F(KeyboardTest, NotificationsComeKeyFirstThenItsAbstractKeys)
{
    world().k4x = {{"AbsGameA", "Ok"}};
    Start();
    k4xKeyboardInjectKey(k4xKeyOk, 1);
    k4xKeyboardInjectKey(k4xKeyOk, 1);  // already down: nothing
    k4xKeyboardInjectKey(k4xKeyA, 0);   // already up: nothing
    k4xKeyboardInjectKey(k4xKeyOk, 0);
    k4xKeyboardInjectKey(211, 1);  // out of range: dropped
    k4xKeyboardInjectKey(0, 1);
    // Ok is the key of AbsGameA by the setting and of AbsOk by default, so each change gives three
    // notifications: the real key 78, then 200 and 208 in map order. The repeated press, the lone
    // release and the numbers 211 and 0 add none.
    EXPECT_EQ((Keys{{78, 1}, {200, 1}, {208, 1}, {78, 0}, {200, 0}, {208, 0}}), TakeKeys());
    EXPECT_TRUE(world().Traced("Got multiple down event for key Ok"));
    EXPECT_TRUE(world().Traced("Got lone up event for key A"));
    EXPECT_TRUE(world().Traced("warning: got key event (211) out of range [1-210]"));
    for (const InputEvent& e : world().events)
        EXPECT_TRUE(e.queued);
}

TEST_F(KeyboardTest, StatesAcrossUpdates)
{
    Start();
    // The state is made of bits: 1 is down now, 2 went down and 4 went up since the previous
    // update. Pressed and released within one update gives 2 + 4 = 6, and pressed again on top
    // gives 7. Nothing shows before an update, so "d" alone still reads 0.
    const struct {
        const char* events;  // d down, u up, | update
        u32 state;
    } cases[] = {
        {"d|", 3}, {"d||", 1}, {"du|", 6}, {"d|u|", 4}, {"d|u||", 0}, {"dud|", 7}, {"|", 0}, {"d", 0},
    };
    for (const auto& c : cases) {
        // Keys left down by the previous case would otherwise turn this one's first press into a
        // repeat.
        k4xKeyboardClear(0);
        for (const char* p = c.events; *p; ++p) {
            if (*p == '|')
                k4xKeyboardUpdate();
            else
                k4xKeyboardInjectKey(k4xKeyB, *p == 'd');
        }
        EXPECT_EQ(c.state, k4xKeyboardGetState(k4xKeyB)) << c.events;
    }
    EXPECT_GT(world().pumps, 0);
}

TEST_F(KeyboardTest, AnyKeyIsTheLowestPressedSinceTheUpdate)
{
    Start();
    EXPECT_EQ(0, k4xKeyboardAnyKey());
    k4xKeyboardInjectKey(k4xKeyZ, 1);
    k4xKeyboardInjectKey(k4xKeyC, 1);
    k4xKeyboardUpdate();
    // Z (48) was pressed first, but C (25) has the lower number and wins; the order of pressing
    // does not count.
    EXPECT_EQ(k4xKeyC, k4xKeyboardAnyKey());
    k4xKeyboardUpdate();
    EXPECT_EQ(0, k4xKeyboardAnyKey());  // still down, no longer pressed
}

TEST_F(KeyboardTest, CharacterQueue)
{
    // Character input is off by default, so it has to be enabled before the service starts.
    world().k4x = {{"KeyboardCharDisabledAtStart", "0"}};
    Start();
    // 17 characters, 'a' to 'q', are one more than the queue holds. Each still sends its
    // notification, including the one that pushes 'a' out.
    for (u16 c = 'a'; c < 'a' + 17; ++c)
        AddChar(c);
    AddChar(0xFFFF);  // never queued
    EXPECT_EQ(17u, world().Events(K4X_DEVICE_KEYBOARD, 1).size());
    // The 17th replaced the oldest.
    for (u16 c = 'b'; c < 'a' + 17; ++c)
        EXPECT_EQ(c, k4xKeyboardGetChar());
    // An empty queue answers 0xFFFF, which is why AddChar never queues that value: a reader could
    // not tell it from "no character".
    EXPECT_EQ(0xFFFF, k4xKeyboardGetChar());
    EXPECT_TRUE(world().asserts.empty());
}

TEST_F(KeyboardTest, CharacterInputStartsOffAndIsSwitchedByProperty4)
{
    Start();
    EXPECT_EQ(0, k4xKeyboardGetInt(K4X_KEYBOARD_CHAR_INPUT));
    AddChar('x');
    // While input is off a character is neither queued nor notified.
    EXPECT_TRUE(world().events.empty());
    EXPECT_EQ(0xFFFF, k4xKeyboardGetChar());
    EXPECT_TRUE(world().Asserted("k4xKeyboardGetChar() called while character input is disabled"));
    // A value other than 0 or 1 is refused with an error.
    EXPECT_EQ(1, k4xKeyboardSetInt(K4X_KEYBOARD_CHAR_INPUT, 2));
    EXPECT_EQ(K4X_KEYBOARD_ERR_PARAM, k4xKeyboardGetError());
    EXPECT_NE(nullptr, strstr(k4xKeyboardGetErrorString(),
                              "Keyboard character input can only be set to on (1) or off (0)"));
    EXPECT_EQ(0, k4xKeyboardSetInt(K4X_KEYBOARD_CHAR_INPUT, 1));
    AddChar('x');
    EXPECT_EQ('x', k4xKeyboardGetChar());
}

TEST_F(KeyboardTest, Properties)
{
    // The settings in world().k4x win over the device's own, and a non-zero value reads as 1: the
    // 5 for the alpha keys comes back as 1. HAS_DIRECTION has no such setting, so the device's
    // answer stands.
    world().k4x = {{"KeyboardHasKeypad", "0"}, {"KeyboardHasAlphaKeys", "5"}};
    SetConfig("KeyboardNumpadRotation", "2");
    Start();
    EXPECT_EQ(0, k4xKeyboardGetInt(K4X_KEYBOARD_HAS_NUMPAD));     // configured off; the device says 1
    EXPECT_EQ(1, k4xKeyboardGetInt(K4X_KEYBOARD_HAS_ALPHA));      // configured on; the device says 0
    EXPECT_EQ(1, k4xKeyboardGetInt(K4X_KEYBOARD_HAS_DIRECTION));  // the device's
    k4xErrorSetDetail(NULL);
    EXPECT_EQ(2, k4xKeyboardGetInt(K4X_KEYBOARD_NUMPAD_ORIENTATION));
    EXPECT_EQ(K4X_KEYBOARD_ERR_NONE, k4xKeyboardGetError());
    for (s32 p : {-1, 5, 100}) {
        EXPECT_EQ(-1, k4xKeyboardGetInt(p)) << p;
        EXPECT_EQ(K4X_KEYBOARD_ERR_PARAM, k4xKeyboardGetError()) << p;
    }
    // Property 0 can be read but not written.
    EXPECT_EQ(1, k4xKeyboardSetInt(0, 1));
    EXPECT_EQ(K4X_KEYBOARD_ERR_PARAM, k4xKeyboardGetError());
}

TEST_F(KeyboardTest, DpadTurnsWithTheNumpad)
{
    world().k4x = {{"DpadRotateWithNumpad", "1"}};
    Start();
    // Each step turns the direction keys a quarter clockwise: at 1 Left becomes Up and Down
    // becomes Left, at 2 Up becomes Down, and at 3 Left becomes Down. Other keys, like A, pass
    // unchanged.
    const struct {
        const char* rotation;
        k4xKey in, out;
    } cases[] = {{"0", k4xKeyLeft, k4xKeyLeft}, {"1", k4xKeyLeft, k4xKeyUp},   {"1", k4xKeyDown, k4xKeyLeft},
                 {"2", k4xKeyUp, k4xKeyDown},   {"3", k4xKeyLeft, k4xKeyDown}, {"3", k4xKeyA, k4xKeyA}};
    for (const auto& c : cases) {
        // The rotation is changed while the service runs and takes effect on the next key, without
        // a restart.
        SetConfig("KeyboardNumpadRotation", c.rotation);
        k4xKeyboardInjectKey(c.in, 1);
        k4xKeyboardInjectKey(c.in, 0);
        Keys keys = TakeKeys();
        ASSERT_FALSE(keys.empty());
        // The first notification is the real key's; those of its abstract keys follow and are not
        // compared here.
        EXPECT_EQ((u32)c.out, keys[0].first) << c.rotation << " " << c.in;
    }
}

TEST_F(KeyboardTest, ClearReleasesWhatIsDownNow)
{
    Start();
    k4xKeyboardInjectKey(k4xKeyA, 1);
    k4xKeyboardUpdate();
    k4xKeyboardInjectKey(k4xKeyB, 1);  // pressed since the last update
    AddChar('q');
    world().events.clear();
    // With 1 a release is sent for each key that is down, in order of key number. B counts too,
    // although no update has seen its press yet.
    k4xKeyboardClear(1);
    EXPECT_EQ((Keys{{23, 0}, {24, 0}}), TakeKeys());
    k4xKeyboardUpdate();
    // The release leaves no trace in the states: after the next update they are 0, not 4 as for a
    // key let go normally.
    EXPECT_EQ(0u, k4xKeyboardGetState(k4xKeyA));
    EXPECT_EQ(0u, k4xKeyboardGetState(k4xKeyB));
    // The application's clear sends no releases.
    k4xKeyboardInjectKey(k4xKeyC, 1);
    k4xKeyboardUpdate();
    world().events.clear();
    k4xKeyboardClearState();
    EXPECT_TRUE(TakeKeys().empty());
    EXPECT_EQ(0u, k4xKeyboardGetState(k4xKeyC));
}

TEST_F(KeyboardTest, ServiceOff)
{
    // Start has not been called yet, so these calls meet a service that is down: an update fails,
    // a state reads 0 with an error, and an injected key is dropped without a notification.
    EXPECT_EQ(1, k4xKeyboardUpdate());
    EXPECT_EQ(0u, k4xKeyboardGetState(k4xKeyA));
    EXPECT_EQ(K4X_KEYBOARD_ERR_UNAVAIL, k4xKeyboardGetError());
    EXPECT_EQ(0, k4xKeyboardGetInt(K4X_KEYBOARD_CHAR_INPUT));
    k4xKeyboardInjectKey(k4xKeyA, 1);
    EXPECT_TRUE(world().events.empty());
    Start();
    k4xErrorSetDetail(NULL);
    // 211 is one past the last key, 210. The state is 0 as for a key that is up, so the error is
    // what tells a wrong number apart.
    EXPECT_EQ(0u, k4xKeyboardGetState(211));
    EXPECT_EQ(K4X_KEYBOARD_ERR_PARAM, k4xKeyboardGetError());
    EXPECT_NE(nullptr, strstr(k4xKeyboardGetErrorString(), "unknown key: 211"));
}

}  // namespace
