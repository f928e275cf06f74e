// The keyboard platform's generic half: the PC key table, the key map,
// the per-yield poll of the scan-code reader, the PC-only key names and
// the answers to unknown properties.
#include <string.h>

#include <map>
#include <set>
#include <vector>

#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "k4xkeyboard.h"
#include "k4xkeymap.h"
#include "qzstdlib.h"
#include "qztrace.h"

#include <k4x/k4x_errors.h>

// Turns PC scan codes into handset keys and decides which key events the poll may pass on. This
// table gives PC key names their scan codes; the preferences name a PC key for each configurable
// handset key, and these bindings are merged with a fixed list into one map from scan code to
// keys. Platform start resets the poll filter and builds the map before the reader is created. The
// filter and its drain flag are reset whenever input is switched on or off.
const k4xPCKey k4xPCKeyTable[K4X_PC_KEYS] = {
    {"None", 0},
    {"A", 30},
    {"B", 48},
    {"C", 46},
    {"D", 32},
    {"E", 18},
    {"F", 33},
    {"G", 34},
    {"H", 35},
    {"I", 23},
    {"J", 36},
    {"K", 37},
    {"L", 38},
    {"M", 50},
    {"N", 49},
    {"O", 24},
    {"P", 25},
    {"Q", 16},
    {"R", 19},
    {"S", 31},
    {"T", 20},
    {"U", 22},
    {"V", 47},
    {"W", 17},
    {"X", 45},
    {"Y", 21},
    {"Z", 44},
    {"Space", 57},
    {"1", 2},
    {"2", 3},
    {"3", 4},
    {"4", 5},
    {"5", 6},
    {"6", 7},
    {"7", 8},
    {"8", 9},
    {"9", 10},
    {"0", 11},
    {"Esc", 1},
    {"Return", 28},
    {"[", 26},
    {"]", 27},
    {"LControl", 29},
    {"RControl", 157},
    {"LShift", 42},
    {"RShift", 54},
    {"LAlt", 56},
    {"RAlt", 184},
    {"-", 12},
    {"=", 13},
    {"'", 40},
    {"\\", 43},
    {"Backspace", 14},
    {"Tab", 15},
    {",", 51},
    {".", 52},
    {"/", 53},
    {"#", 240},
    {"`", 241},
    {";", 39},
    {"Num Lock", 69},
    {"Scroll Lock", 70},
    {"Caps Lock", 58},
    {"F1", 59},
    {"F2", 60},
    {"F3", 61},
    {"F4", 62},
    {"F5", 63},
    {"F6", 64},
    {"F7", 65},
    {"F8", 66},
    {"F9", 67},
    {"F10", 68},
    {"F11", 87},
    {"F12", 88},
    {"Num Pad 0", 82},
    {"Num Pad 1", 79},
    {"Num Pad 2", 80},
    {"Num Pad 3", 81},
    {"Num Pad 4", 75},
    {"Num Pad 5", 76},
    {"Num Pad 6", 77},
    {"Num Pad 7", 71},
    {"Num Pad 8", 72},
    {"Num Pad 9", 73},
    {"Num Pad *", 55},
    {"Num Pad -", 74},
    {"Num Pad +", 78},
    {"Num Pad .", 83},
    {"Num Pad /", 181},
    {"Num Pad Enter", 156},
    {"Pause", 197},
    {"Home", 199},
    {"Page Up", 201},
    {"Page Down", 209},
    {"Left", 203},
    {"Right", 205},
    {"Up", 200},
    {"Down", 208},
    {"Insert", 210},
    {"Delete", 211},
    {"End", 207},
};

namespace {

struct Binding {
    const char* preference;
    k4xKey key;
};

const Binding kBindings[K4X_KEYMAP_PREFERENCES] = {
    {"Keyboardk4xKeyRSK", 72},      {"Keyboardk4xKeyLSK", 73},     {"Keyboardk4xKeyLS", 74},
    {"Keyboardk4xKeyRS", 75},       {"Keyboardk4xKeyStar", 77},    {"Keyboardk4xKeyOk", 78},
    {"Keyboardk4xKeyCLR", 79},      {"Keyboardk4xKeyVolUp", 80},   {"Keyboardk4xKeyVolDown", 81},
    {"Keyboardk4xKeyCamera", 82},   {"Keyboardk4xKeyMic", 83},     {"Keyboardk4xKeyFn", 84},
    {"Keyboardk4xKeySym", 85},      {"Keyboardk4xKeyAccept", 86},  {"Keyboardk4xKeyEnd", 87},
    {"Keyboardk4xKeyHomePage", 88}, {"Keyboardk4xKeyButton1", 89}, {"Keyboardk4xKeyButton2", 90},
    {"Keyboardk4xKeyButton3", 91},  {"Keyboardk4xKeyButton4", 92}, {"Keyboardk4xKeyButton5", 93},
    {"Keyboardk4xKeyButton6", 94},  {"Keyboardk4xKeyButton7", 95}, {"Keyboardk4xKeyButton8", 96},
};

struct Fixed {
    u32 scanCode;
    k4xKey key;
};

// These bindings hold whatever the preferences say. A PC key chosen in a preference keeps its
// fixed key as well.
const Fixed kFixed[99] = {
    {1, 1},     {15, 2},   {14, 3},    {28, 4},    {42, 5},    {54, 102},  {29, 6},    {157, 100}, {57, 8},
    {203, 9},   {200, 10}, {205, 11},  {208, 12},  {11, 13},   {2, 14},    {3, 15},    {4, 16},    {5, 17},
    {6, 18},    {7, 19},   {8, 20},    {9, 21},    {10, 22},   {30, 23},   {48, 24},   {46, 25},   {32, 26},
    {18, 27},   {33, 28},  {34, 29},   {35, 30},   {23, 31},   {36, 32},   {37, 33},   {38, 34},   {50, 35},
    {49, 36},   {24, 37},  {25, 38},   {16, 39},   {19, 40},   {31, 41},   {20, 42},   {22, 43},   {47, 44},
    {17, 45},   {45, 46},  {21, 47},   {44, 48},   {59, 49},   {60, 50},   {61, 51},   {62, 52},   {63, 53},
    {64, 54},   {65, 55},  {66, 56},   {67, 57},   {68, 58},   {87, 97},   {88, 98},   {82, 59},   {79, 60},
    {80, 61},   {81, 62},  {75, 63},   {76, 64},   {77, 65},   {71, 66},   {72, 67},   {73, 68},   {78, 69},
    {74, 70},   {156, 71}, {240, 76},  {56, 99},   {184, 101}, {241, 103}, {51, 104},  {52, 105},  {53, 106},
    {43, 107},  {39, 108}, {40, 109},  {26, 110},  {27, 111},  {13, 112},  {12, 113},  {58, 114},  {83, 115},
    {181, 116}, {69, 117}, {210, 118}, {199, 119}, {201, 120}, {209, 121}, {207, 122}, {211, 123}, {197, 124},
};

const char* const kPCOnlyNames[25] = {
    "RCtrl",  "RAlt", "RShift", "`",        ",",   ".",        "/",        "\\",       ";",
    "'",      "[",    "]",      "=",        "-",   "CapsLock", "NumPad .", "NumPad /", "NumLock",
    "Insert", "Home", "PageUp", "PageDown", "End", "Del",      "Pause"};

// A list for each scan code, because one PC key may drive several handset keys.
typedef std::map<u32, std::vector<k4xKey>> KeyMap;

bool g_Initialised;
KeyMap* g_KeyMap;
bool g_InputEnabled = true;

// The poll's filter: scan codes whose press was passed on and not yet
// released, and whether the reader's pending events are to be dropped.
std::set<u32> g_Passed;
bool g_Drain;
const u32 kLeftAlt = 56, kRightAlt = 184;

void Restart(const char* name)
{
    if (QzStricmp(name, "DeviceLSKIsBack") != 0 && QzStricmp(name, "KeyboardDirectInputExclusive") != 0)
        return;
    // The service must go down first: while g_Initialised is set, k4xKeyboardInit_platform returns
    // 1 and the abstract map is not rebuilt.
    k4xDeviceTerminate(K4X_DEVICE_INIT_KEYBOARD);
    k4xDeviceInit(K4X_DEVICE_INIT_KEYBOARD);
}

}  // namespace

extern "C" {

// Matches the name exactly, so "Return" gives 28 and "return" gives -1. A result of 0 is a valid
// answer, for "None"; only a negative one means not found.
s32 k4xKeyboardPCKeyScanCode(const char* name)
{
    if (name == NULL)
        return -1;
    for (const k4xPCKey& k : k4xPCKeyTable)
        if (strcmp(k.name, name) == 0)
            return (s32)k.scanCode;
    return -1;
}

// Returns NULL past either end of the list, so a caller can count up until it gets NULL. The key
// pointer is optional.
const char* k4xKeyboardKeyMapPreference(int index, k4xKey* key)
{
    if (index < 0 || index >= K4X_KEYMAP_PREFERENCES)
        return NULL;
    if (key != NULL)
        *key = kBindings[index].key;
    return kBindings[index].preference;
}

// The argument is ignored so that the function can also serve as the preferences' change handler.
// Any change rebuilds the whole map, and pointers obtained earlier from k4xKeyboardMapScanCode
// become invalid.
void k4xKeyboardBuildKeyMap(const char*)
{
    delete g_KeyMap;
    g_KeyMap = new KeyMap;
    for (const Binding& b : kBindings) {
        k4xEmulatorPrefSetHandler(b.preference, k4xKeyboardBuildKeyMap);
        s32 code = k4xKeyboardPCKeyScanCode(k4xEmulatorPrefGetString(b.preference));
        // An unknown name puts the key under scan code 0, the same place as "None". No fixed
        // binding uses that code.
        QZ_ASSERT_AS("K4X_INTERNAL", 0, code >= 0, "false", NULL, "unknown PC key for %s", b.preference);
        (*g_KeyMap)[code >= 0 ? (u32)code : 0].push_back(b.key);
    }
    // Fixed keys are appended after the preferred ones. With the Ok preference set to "Return",
    // scan code 28 yields 78 and then 4.
    for (const Fixed& f : kFixed)
        (*g_KeyMap)[f.scanCode].push_back(f.key);
}

// Gives the keys for a scan code, or NULL with a count of 0 if there are none. The array belongs
// to the map: don't free it, or keep it past a rebuild or the service's end.
const k4xKey* k4xKeyboardMapScanCode(u32 scanCode, u32* count)
{
    *count = 0;
    if (g_KeyMap == NULL)
        return NULL;
    KeyMap::const_iterator it = g_KeyMap->find(scanCode);
    if (it == g_KeyMap->end() || it->second.empty())
        return NULL;
    *count = (u32)it->second.size();
    return it->second.data();
}

// By the table's codes, 41 becomes the backtick, 43 the hash, and 86 takes over 43, the backslash.
// Apply it once per event: a second pass would turn 86's result, 43, into 240.
u32 k4xKeyboardRemapUK(u32 scanCode)
{
    switch (scanCode) {
    case 41: return 241;
    case 43: return 240;
    case 86: return 43;
    default: return scanCode;
    }
}

k4xResult k4xKeyboardInit_platform(void)
{
    // The 1 returned here makes k4xKeyboardInit skip the rebuild of the abstract map.
    if (g_Initialised) {
        QZ_TRACE(KEYBOARD, ("KeyboardDevice is already initialised."));
        return 1;
    }
    g_Initialised = true;
    k4xKeyboardPollRestart(false);
    k4xKeyboardBuildKeyMap(NULL);
    k4xKeyboardDirectInputCreate_platform(NULL);  // a failure is traced; the device stays absent
    k4xEmulatorConfigSetHandler("DeviceLSKIsBack", Restart);
    k4xEmulatorPrefSetHandler("KeyboardDirectInputExclusive", Restart);
    return 0;
}

void k4xKeyboardTerminate_platform(void)
{
    delete g_KeyMap;
    // With the pointer at NULL, a lookup after termination finds no keys instead of reading the
    // deleted map, and a later build can delete it harmlessly.
    g_KeyMap = NULL;
    g_Initialised = false;
    k4xKeyboardDirectInputRelease_platform();
}

s32 k4xKeyboardGetInt_platform(s32 property)
{
    // Property 3 is answered with 0 and no error. Others reach the error below and return -1,
    // which tells them from a plain 0.
    if (property == 3)
        return 0;
    k4xErrorRaise(K4X_DEVICE_KEYBOARD, K4X_KEYBOARD_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

k4xResult k4xKeyboardSetInt_platform(s32, s32)
{
    return k4xErrorRaise(K4X_DEVICE_KEYBOARD, K4X_KEYBOARD_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

k4xResult k4xKeyboardGetDisplayName_platform(char* dst, k4xKey key, u8 terminate)
{
    // The generic function handles a NULL buffer and codes outside the list. It returns here only
    // for abstract keys, so the two don't call each other endlessly.
    if (dst == NULL || key < 100 || key > 124)
        return k4xKeyboardGetDisplayNameGeneric(dst, key, terminate);
    // The list begins at code 100: key 103 takes entry 3, the backtick.
    strcpy(dst, kPCOnlyNames[key - 100]);
    return 0;
}

void k4xKeyboardSetInputEnabled(bool on)
{
    // Without a change nothing may happen, or a repeated call would clear the keys and drop
    // pending events again.
    if (on == g_InputEnabled)
        return;
    g_InputEnabled = on;
    // Keys held when the menu takes the keyboard are released; their
    // releases, and the keys typed in the menu, never reach the handset.
    if (!on) {
        k4xKeyboardDirectInputUnacquire_platform();
        k4xKeyboardClear(true);
    }
    // Needed in both directions. Forgetting the passed codes means that a key held across the
    // switch has its later release held back by k4xKeyboardPollPass.
    k4xKeyboardPollRestart(true);
}

bool k4xKeyboardInputEnabled(void)
{
    return g_InputEnabled;
}

void k4xKeyboardPollRestart(bool drain)
{
    g_Passed.clear();
    g_Drain = drain;
}

// Reading the flag also resets it, so one restart asks for one drain.
bool k4xKeyboardPollTakeDrain(void)
{
    bool drain = g_Drain;
    g_Drain = false;
    return drain;
}

bool k4xKeyboardPollPass(u32 scanCode, u8 pressed)
{
    // A release passes only if its press did, and erasing the code makes a second release fail.
    if (!pressed)
        return g_Passed.erase(scanCode) != 0;
    // While an Alt key is down, new presses of other keys are held back. For Alt+Tab, 56 passes,
    // the press and release of 15 don't, and the release of 56 does. A key pressed before Alt
    // still gets its release through.
    if (scanCode != kLeftAlt && scanCode != kRightAlt &&
        (g_Passed.count(kLeftAlt) != 0 || g_Passed.count(kRightAlt) != 0))
        return false;
    g_Passed.insert(scanCode);
    return true;
}

}  // extern "C"
