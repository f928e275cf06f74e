// libFuzzer target: the key-name parser against a table of every name it
// accepts, written out from the list of names: the input is one name, and
// the parser must give the table's code for it, or 0.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "k4xkeyboard.h"

namespace {

// Lookup in the table is exact, so case and zero padding count: "Esc" is in it, "esc" is not and
// is expected to give 0.
std::map<std::string, k4xKey> Names()
{
    std::map<std::string, k4xKey> m = {
        {"Esc", 1},      {"Tab", 2},         {"Backspace", 3},    {"Enter", 4},        {"Shift", 5},
        {"Control", 6},  {"Space", 8},       {"Left", 9},         {"Up", 10},          {"Right", 11},
        {"Down", 12},    {"NumPadPlus", 69}, {"NumPadMinus", 70}, {"NumPadEnter", 71}, {"RSK", 72},
        {"LSK", 73},     {"LS", 74},         {"RS", 75},          {"Hash", 76},        {"Star", 77},
        {"At", 125},     {"Ok", 78},         {"CLR", 79},         {"VolUp", 80},       {"VolDown", 81},
        {"Camera", 82},  {"Mic", 83},        {"Fn", 84},          {"Sym", 85},         {"Accept", 86},
        {"End", 87},     {"HomePage", 88},   {"Home", 119},       {"Back", 126},       {"Menu", 127},
        {"Search", 128}, {"F10", 58},        {"F11", 97},         {"F12", 98},         {"Alt", 99},
        {"Period", 105}, {"Comma", 104},     {"Minus", 113}};
    char name[16];
    // F1 to F9 take 49 to 57, with "F1" and "F01" both 49. F10 follows on at 58 but has no padded
    // form, and F11 and F12 lie outside the run, so those three are spelled out above.
    for (int i = 1; i <= 9; ++i) {
        snprintf(name, sizeof name, "F%d", i);
        m[name] = 48 + i;
        snprintf(name, sizeof name, "F0%d", i);
        m[name] = 48 + i;
    }
    // Zero counts here: "NumPad0" and "NumPad00" are both 59. A bare digit has one form only: "5"
    // is 18, "05" is no name.
    for (int i = 0; i <= 9; ++i) {
        snprintf(name, sizeof name, "NumPad%d", i);
        m[name] = 59 + i;
        snprintf(name, sizeof name, "NumPad0%d", i);
        m[name] = 59 + i;
        snprintf(name, sizeof name, "%d", i);
        m[name] = 13 + i;
    }
    for (int i = 1; i <= 8; ++i) {
        snprintf(name, sizeof name, "Button%d", i);
        m[name] = 88 + i;
        snprintf(name, sizeof name, "Button0%d", i);
        m[name] = 88 + i;
    }
    // Single letters are the one place where both cases are accepted: "A" and "a" are 23, "Z" and
    // "z" 48.
    for (int i = 0; i < 26; ++i) {
        m[std::string(1, (char)('A' + i))] = 23 + i;
        m[std::string(1, (char)('a' + i))] = 23 + i;
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::map<std::string, k4xKey> names = Names();
    static bool quiet = (FuzzQuiet(), true);
    (void)quiet;
    std::string name((const char*)data, size);
    // The parser sees a C string, so the lookup key must end at the first 0 too; otherwise "Tab",
    // a 0 and more bytes would miss the table while the parser reads "Tab".
    name = name.c_str();
    auto it = names.find(name);
    k4xKey expected = it == names.end() ? 0 : it->second;
    k4xKey got = k4xKeyboardParseKeyName(name.c_str());
    FUZZ_CHECK(got == expected, "\"%s\" parsed as %d, expected %d", name.c_str(), (int)got, (int)expected);
    // What the parser names, the short and display names name too.
    char display[32];
    // Filled with a nonzero byte, so that a 0 found afterwards was written by the call.
    memset(display, 0x55, sizeof display);
    FUZZ_CHECK(k4xKeyboardGetDisplayName(display, got, 1) == 0 && memchr(display, 0, sizeof display),
               "display name of %d", (int)got);
    // Unknown names reach this with code 0, which therefore needs a non-empty short name as well.
    FUZZ_CHECK(strlen(k4xKeyName(got)) > 0, "short name of %d", (int)got);
    return 0;
}
