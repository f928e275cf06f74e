// libFuzzer target: the key map built from the key preferences. The input
// is their values, one a line, in binding order (the preferences file's
// own reading is the settings fuzzer's). Property: the map holds the fixed
// entries and every one of the 24 bindings, each under the scan code of
// the PC key its preference names (0 for a name that is no PC key), and
// nothing else; a binding changed later rebuilds it the same way.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "input_fakes.h"
#include "k4xemulator_prefs.h"
#include "k4xkeymap.h"

namespace {

// The preferences that bind keys, and the key each binds.
const struct {
    const char* preference;
    k4xKey key;
} kBindings[] = {
    {"Keyboardk4xKeyRSK", 72},      {"Keyboardk4xKeyLSK", 73},     {"Keyboardk4xKeyLS", 74},
    {"Keyboardk4xKeyRS", 75},       {"Keyboardk4xKeyStar", 77},    {"Keyboardk4xKeyOk", 78},
    {"Keyboardk4xKeyCLR", 79},      {"Keyboardk4xKeyVolUp", 80},   {"Keyboardk4xKeyVolDown", 81},
    {"Keyboardk4xKeyCamera", 82},   {"Keyboardk4xKeyMic", 83},     {"Keyboardk4xKeyFn", 84},
    {"Keyboardk4xKeySym", 85},      {"Keyboardk4xKeyAccept", 86},  {"Keyboardk4xKeyEnd", 87},
    {"Keyboardk4xKeyHomePage", 88}, {"Keyboardk4xKeyButton1", 89}, {"Keyboardk4xKeyButton2", 90},
    {"Keyboardk4xKeyButton3", 91},  {"Keyboardk4xKeyButton4", 92}, {"Keyboardk4xKeyButton5", 93},
    {"Keyboardk4xKeyButton6", 94},  {"Keyboardk4xKeyButton7", 95}, {"Keyboardk4xKeyButton8", 96},
};
const u32 kFixedEntries = 99;

u32 Count(u32 code, k4xKey key)
{
    u32 n = 0, hits = 0;
    const k4xKey* keys = k4xKeyboardMapScanCode(code, &n);
    for (u32 i = 0; i < n; ++i)
        hits += keys[i] == key;
    return hits;
}

void CheckMap()
{
    u32 total = 0;
    for (u32 code = 0; code < 256; ++code) {
        u32 n = 0;
        k4xKeyboardMapScanCode(code, &n);
        total += n;
    }
    FUZZ_CHECK(total == kFixedEntries + sizeof kBindings / sizeof kBindings[0], "%u entries in the map",
               total);
    for (const auto& b : kBindings) {
        s32 code = k4xKeyboardPCKeyScanCode(k4xEmulatorPrefGetString(b.preference));
        u32 at = code >= 0 ? (u32)code : 0;
        // The fixed entries may bind the same key under the same code.
        FUZZ_CHECK(Count(at, b.key) >= 1, "%s = \"%s\": key %d not under scan code %u", b.preference,
                   k4xEmulatorPrefGetString(b.preference), (int)b.key, at);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WorldReset();
    std::string text((const char*)data, size);
    size_t at = 0;
    const size_t bindings = sizeof kBindings / sizeof kBindings[0];
    for (size_t i = 0; i < bindings && at <= text.size(); ++i) {
        size_t end = text.find('\n', at);
        std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        SetPref(kBindings[i].preference, value.c_str());
        at = end == std::string::npos ? text.size() + 1 : end + 1;
    }
    k4xKeyboardBuildKeyMap(nullptr);
    CheckMap();
    // A preference changed afterwards: its handler rebuilds the map.
    if (size > 0) {
        SetPref(kBindings[data[0] % bindings].preference, text.c_str() + (size > 1 ? 1 : 0));
        CheckMap();
    }
    WorldEnd();
    return 0;
}
