// libFuzzer target: the typed settings store's files. The input is a
// settings file, read as a schema into an empty store; then every setting
// is set to a piece of the input (as a dialog would). Properties: what the
// store writes reads back into the same settings (names, types, values,
// defaults, allowed lists, ranges as written) and writing that again gives
// the same bytes; a file that reads applies to the written store as
// nothing new. Stores holding what the file format cannot carry (a file can
// put "#" in through a quoted line; a long allowed list written quoted
// outgrows the line the reader takes) are only written and read.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "config_fakes.h"
#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "fuzz_files.h"
#include "k4xemulator_settings.h"

namespace {

std::string Range(float v)
{
    char text[64];
    snprintf(text, sizeof text, "%f", (double)v);
    return text;
}

// Whether the store would take the text as a value (the store's own rule
// for what its file carries back). Texts a file put in that the file cannot
// carry ("#", "//", a double quote in an allowed item) are known losses.
bool Writable(const std::string& text)
{
    static k4xEmulatorSettings probe = [] {
        k4xEmulatorSettings p;
        p.settings["s"].type = K4X_SETTING_STRING;
        return p;
    }();
    return k4xEmulatorSettingsValidate(&probe, "s", text.c_str(), true) == 0;
}

bool Carried(const k4xEmulatorSetting& s)
{
    if (!Writable(s.value) || !Writable(s.def))
        return false;
    for (const std::string& a : s.allowed)
        if (!Writable(a) || a.find('"') != std::string::npos)
            return false;
    return true;
}

void CheckSame(k4xEmulatorSettings& a, k4xEmulatorSettings& b)
{
    FUZZ_CHECK(a.settings.size() == b.settings.size(), "%zu settings read back as %zu", a.settings.size(),
               b.settings.size());
    for (const auto& kv : a.settings) {
        auto it = b.settings.find(kv.first);
        FUZZ_CHECK(it != b.settings.end(), "setting \"%s\" lost", kv.first.c_str());
        const k4xEmulatorSetting& x = kv.second;
        const k4xEmulatorSetting& y = it->second;
        FUZZ_CHECK(x.type == y.type, "%s: type %d read back as %d", kv.first.c_str(), x.type, y.type);
        FUZZ_CHECK(x.value == y.value, "%s: value \"%s\" read back as \"%s\"", kv.first.c_str(),
                   x.value.c_str(), y.value.c_str());
        FUZZ_CHECK(x.def == y.def, "%s: default \"%s\" read back as \"%s\"", kv.first.c_str(), x.def.c_str(),
                   y.def.c_str());
        FUZZ_CHECK(x.allowed == y.allowed, "%s: allowed list of %zu read back as %zu items", kv.first.c_str(),
                   x.allowed.size(), y.allowed.size());
        bool ranged = x.min != x.max && (x.type == K4X_SETTING_INT || x.type == K4X_SETTING_FLOAT);
        if (ranged)
            FUZZ_CHECK(Range(x.min) == Range(y.min) && Range(x.max) == Range(y.max), "%s: range",
                       kv.first.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fakeReset();
    FuzzQuiet();
    std::string input = FuzzWriteFile("schema.vfg", data, size);
    k4xEmulatorSettingsText specs;
    if (k4xEmulatorSettingsReadFile(input.c_str(), &specs) != 0)
        return 0;
    k4xEmulatorSettings store;
    bool needWrite = false;
    k4xEmulatorSettingsApplySpecs(&store, specs, &needWrite);

    // Pieces of the input as new values, the store refusing what it must.
    std::string text((const char*)data, size);
    size_t at = 0;
    for (auto& kv : store.settings) {
        size_t end = text.find_first_of("\n,", at);
        std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        value = value.c_str();
        k4xEmulatorSettingsSet(&store, kv.first.c_str(), value.c_str(), (at & 1) != 0);
        at = end == std::string::npos ? 0 : end + 1;
    }

    std::string written = FuzzFolder() + "/written.vfg";
    FUZZ_CHECK(k4xEmulatorSettingsWrite(&store, written.c_str()) == 0, "write failed");
    bool allCarried = true;
    for (const auto& kv : store.settings)
        allCarried = allCarried && Carried(kv.second);
    // Nor can a line whose command list is longer than the reader takes
    // (1024 characters: a long allowed list, each item written quoted).
    std::string file = FuzzReadFile(written);
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t list = line.find(" = \t\t");
        if (list != std::string::npos && line.size() - (list + 3) > 1024)
            allCarried = false;
        at = end == std::string::npos ? file.size() : end + 1;
    }
    k4xEmulatorSettings back;
    int loaded = k4xEmulatorSettingsLoad(&back, written.c_str());
    if (!allCarried)
        return 0;
    FUZZ_CHECK(loaded == 0, "what was written does not load");
    CheckSame(store, back);

    std::string again = FuzzFolder() + "/again.vfg";
    FUZZ_CHECK(k4xEmulatorSettingsWrite(&back, again.c_str()) == 0, "second write failed");
    FUZZ_CHECK(FuzzReadFile(written) == FuzzReadFile(again), "writing what was read back gives other bytes");

    FUZZ_CHECK(
        k4xEmulatorSettingsLoad(&store, written.c_str()) == 0 && !k4xEmulatorSettingsAnyChanged(&store),
        "the written file changes the store it came from");
    return 0;
}
