// Key names: the parser's names (configuration values), the short names
// of traces and the display names shown to the user.
#include <stdio.h>
#include <string.h>

#include "k4xkeyboard.h"
#include "qztrace.h"

namespace {

// Translates between key codes and names in both directions. Irregular codes sit in a table with
// separate parser, short and display names, while digits, letters, function keys, number pad keys
// and buttons are computed from a base code. The parser serves configuration values, and the
// display path resolves an abstract key to its first mapped real key and then picks the platform
// or generic names.
struct NamedKey {
    k4xKey code;
    const char* name;  // NULL: the parser knows no name for it
    const char* shortName;
    const char* displayName;
};

// The codes outside the regular ranges.
const NamedKey kIrregular[] = {
    {1, "Esc", "Esc", "Esc"},
    {2, "Tab", "Tab", "Tab"},
    {3, "Backspace", "Bspc", "Bspc"},
    {4, "Enter", "CR", "CR"},
    {5, "Shift", "Shift", "Shift"},
    {6, "Control", "Ctrl", "Ctrl"},
    {8, "Space", "Spc", "Spc"},
    {9, "Left", "Left", "Left"},
    {10, "Up", "Up", "Up"},
    {11, "Right", "Right", "Right"},
    {12, "Down", "Down", "Down"},
    {69, "NumPadPlus", "NPPlus", "NPPlus"},
    {70, "NumPadMinus", "NPMin", "NPMin"},
    {71, "NumPadEnter", "NUMPCR", "NUMPCR"},
    {72, "RSK", "RSK", "RSK"},
    {73, "LSK", "LSK", "LSK"},
    {74, "LS", "LS", "LS"},
    {75, "RS", "RS", "RS"},
    {76, "Hash", "#", "#"},
    {77, "Star", "*", "*"},
    {78, "Ok", "Ok", "Ok"},
    {79, "CLR", "Clr", "Clr"},
    {80, "VolUp", "VolUp", "VolUp"},
    {81, "VolDown", "VolDwn", "VolDwn"},
    {82, "Camera", "Cam", "Cam"},
    {83, "Mic", "Mic", "Mic"},
    {84, "Fn", "Fn", "Fn"},
    {85, "Sym", "Sym", "Sym"},
    {86, "Accept", "Accept", "Accept"},
    {87, "End", "End", "End"},
    {88, "HomePage", "HomePage", "HomePage"},
    {99, "Alt", "Alt", "Alt"},
    {100, NULL, "R Ctrl", "RCtrl"},
    {101, NULL, "R Alt", "RAlt"},
    {102, NULL, "R Shift", "RShift"},
    {103, NULL, "Backtick", "`"},
    {104, "Comma", "Comma", ","},
    {105, "Period", "Period", "."},
    {106, NULL, "Slash", "/"},
    {107, NULL, "Back Slash", "\\"},
    {108, NULL, "###", ";"},
    {109, NULL, "###", "'"},
    {110, NULL, "L Brkt", "["},
    {111, NULL, "R Brkt", "]"},
    {112, NULL, "Equals", "="},
    {113, "Minus", "Minus", "-"},
    {114, NULL, "###", "CapsLock"},
    {115, NULL, "###", "NumPad ."},
    {116, NULL, "###", "NumPad /"},
    {117, NULL, "###", "NumLock"},
    {118, NULL, "Insert", "Insert"},
    {119, "Home", "Home", "Home"},
    {120, NULL, "###", "PageUp"},
    {121, NULL, "###", "PageDown"},
    {122, NULL, "###", "End"},
    {123, NULL, "###", "Del"},
    {124, NULL, "###", "Pause"},
    {125, "At", "@", "@"},
    {126, "Back", "Back", "Back"},
    {127, "Menu", "Menu", "Menu"},
    {128, "Search", "Search", "Search"},
};

// The parser's first step, in its order.
const k4xKey kParseOrder[] = {1,  2,  3,   4,  5,  6,  8,  9,  10, 11, 12, 69, 70, 71, 72,  73,  74,  75,
                              76, 77, 125, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 119, 126, 127, 128};

// Entries follow the codes from 200 up, in the same order as the default real keys. These strings
// are also the configuration names read when the abstract map is built, so changing one changes a
// setting's name.
const char* const kAbstractNames[] = {"AbsGameA", "AbsGameB", "AbsGameC", "AbsGameD", "AbsUp", "AbsDown",
                                      "AbsLeft",  "AbsRight", "AbsOk",    "AbsASK",   "AbsBSK"};

const NamedKey* FindIrregular(k4xKey code)
{
    for (const NamedKey& k : kIrregular)
        if (k.code == code)
            return &k;
    return NULL;
}

// Display names of the regular ranges, made once.
struct RegularNames {
    // Four bytes hold the longest names here, such as NP9 or F10, with their terminator.
    char text[K4X_KEYBOARD_KEYS][4];
    RegularNames()
    {
        // An empty text marks a code outside the regular ranges and sends DisplayName to the
        // table. The zeros also terminate the letters, which are written as single characters
        // below.
        memset(text, 0, sizeof text);
        for (int i = 0; i < 10; ++i) {
            snprintf(text[13 + i], 4, "%d", i);
            snprintf(text[59 + i], 4, "NP%d", i);
        }
        for (int i = 0; i < 26; ++i)
            text[23 + i][0] = (char)('A' + i);
        for (int i = 1; i <= 10; ++i)
            snprintf(text[48 + i], 4, "F%d", i);
        for (int i = 1; i <= 8; ++i)
            snprintf(text[88 + i], 4, "BT%d", i);
        // F11 and F12 have codes of their own, because 59, the code after F10, begins the number
        // pad.
        snprintf(text[97], 4, "F11");
        snprintf(text[98], 4, "F12");
    }
};

const RegularNames& Regular()
{
    static const RegularNames names;
    return names;
}

const char* DisplayName(k4xKey key)
{
    // Code 0 has neither a regular name nor a table row, so an out-of-range key ends up as "###".
    if (key < 0 || key >= K4X_KEYBOARD_KEYS)
        key = 0;
    if (Regular().text[key][0] != 0)
        return Regular().text[key];
    const NamedKey* k = FindIrregular(key);
    return k ? k->displayName : "###";
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "<prefix>1".."<prefix>max" and "<prefix>01".."<prefix>0max": 1..max, else 0.
int NumberedName(const char* rest, int max)
{
    size_t n = strlen(rest);
    // One leading zero is dropped: "05" becomes "5". "00" still fails, as zero is refused below,
    // and so does "10", which keeps both digits.
    if (n == 2 && rest[0] == '0')
        ++rest, --n;
    if (n == 1 && IsDigit(rest[0]) && rest[0] != '0' && rest[0] - '0' <= max)
        return rest[0] - '0';
    return 0;
}

}  // namespace

extern "C" {

const char* k4xKeyName(k4xKey key)
{
    QZ_TRACE(KEYBOARD_VERBOSE, ("k4xKeyName %i", key & 0xFF));
    if (key < 0 || key >= K4X_KEYBOARD_KEYS)
        return "###";
    // Only the irregular table is searched, so letters and digits give "###" here; code 23 has the
    // display name A but no short name.
    const NamedKey* k = FindIrregular(key);
    return k ? k->shortName : "###";
}

bool k4xKeyboardIsAbstractKey(k4xKey key)
{
    return key >= 200 && key <= 210;
}

const char* k4xKeyboardAbstractKeyName(k4xKey abstractKey)
{
    QZ_ASSERT_AS("K4X_INTERNAL", 0, k4xKeyboardIsAbstractKey(abstractKey),
                 "k4xKeyboardIsAbstractKey(abstractKey)", NULL, "not an abstract key: %d", abstractKey);
    // Repeated after the assertion so that the index below stays within the table even if
    // execution continues.
    if (!k4xKeyboardIsAbstractKey(abstractKey))
        return "###";
    return kAbstractNames[abstractKey - 200];
}

// Returns 0 for NULL or an unknown name. Matching is exact and case-sensitive, except that a
// single letter may be in either case.
k4xKey k4xKeyboardParseKeyName(const char* name)
{
    if (name == NULL)
        return 0;
    // Each code in this list needs a table row with a parser name, since the result is used
    // without a NULL check. A row added to the table alone is not found by the parser.
    for (k4xKey code : kParseOrder)
        if (strcmp(name, FindIrregular(code)->name) == 0)
            return code;
    const size_t n = strlen(name);
    if (name[0] == 'F') {
        // "F5" and "F05" both give 53. A plain "F" has length 1 and falls through to the letters,
        // where it becomes 23 + 5 = 28.
        if (n == 2 || (n == 3 && name[1] == '0')) {
            int f = NumberedName(name + 1, 9);
            if (f)
                return 48 + f;
        }
        if (strcmp(name, "F10") == 0)
            return 58;
        if (strcmp(name, "F11") == 0)
            return 97;
        if (strcmp(name, "F12") == 0)
            return 98;
    }
    // Zero is valid here, unlike in NumberedName: "NumPad0" gives 59 and "NumPad07" gives 66.
    // Names such as NumPadPlus were matched earlier.
    if (strncmp(name, "NumPad", 6) == 0 && (n == 7 || (n == 8 && name[6] == '0')) && IsDigit(name[n - 1]))
        return 59 + (name[n - 1] - '0');
    if (strncmp(name, "Button", 6) == 0 && (n == 7 || n == 8)) {
        // The limit is 8, so "Button3" gives 91 while "Button9" goes on to the unknown-name
        // assertion.
        int b = NumberedName(name + 6, 8);
        if (b)
            return 88 + b;
    }
    if (n == 1) {
        const char c = name[0];
        if (IsDigit(c))
            return 13 + (c - '0');
        if (c >= 'A' && c <= 'Z')
            return 23 + (c - 'A');
        if (c >= 'a' && c <= 'z')
            return 23 + (c - 'a');
    }
    if (strcmp(name, "Alt") == 0)
        return 99;
    if (strcmp(name, "Period") == 0)
        return 105;
    if (strcmp(name, "Comma") == 0)
        return 104;
    if (strcmp(name, "Minus") == 0)
        return 113;
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Unknown key name %s", name);
    return 0;
}

k4xResult k4xKeyboardGetDisplayNameGeneric(char* dst, k4xKey key, u8 terminate)
{
    if (k4xKeyboardIsAbstractKey(key)) {
        for (const k4xKeyboardAbstractPair& p : g_k4xKeyboardGlobals.abstractMap)
            if (p.abstractKey == key)
                return k4xKeyboardGetDisplayName(dst, p.realKey, terminate);
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "failed to find mapping for abstract key: %d",
                     key);
        return 1;
    }
    if (dst == NULL)
        return 0;
    const char* name = DisplayName(key);
    const size_t n = strlen(name);
    memcpy(dst, name, n);
    // Without terminate only the characters are copied and no length is reported. The buffer's
    // size is not passed in either, so the caller must provide enough room.
    if (terminate)
        dst[n] = 0;
    return 0;
}

k4xResult k4xKeyboardGetDisplayName(char* dst, k4xKey key, u8 terminate)
{
    if (key >= 100 && key <= 124)
        return k4xKeyboardGetDisplayName_platform(dst, key, terminate);
    return k4xKeyboardGetDisplayNameGeneric(dst, key, terminate);
}

}  // extern "C"
