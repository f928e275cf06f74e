// libFuzzer target: device profiles over the kit's device configuration.
// The input is a profile file, added to the kit's profiles and applied by
// its ProfileName. Properties: the profile sets, in name order, every
// setting it names and returns every other one to its default, up to the
// first value the store refuses, where it stops; every value the store
// then holds is one the store accepts.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "config_fakes.h"
#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "fuzz_files.h"
#include "fuzz_kit.h"
#include "k4xemulator_config.h"
#include "k4xemulator_settings.h"

namespace {

// As Set compares: ints by atoi, floats by atof, the rest as text.
bool SameValue(const k4xEmulatorSetting& s, const std::string& text)
{
    if (s.type == K4X_SETTING_INT)
        return atoi(s.value.c_str()) == atoi(text.c_str());
    if (s.type == K4X_SETTING_FLOAT)
        return atof(s.value.c_str()) == atof(text.c_str());
    return s.value == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fakeReset();
    FuzzQuiet();
    FuzzKitStores();
    std::string path = FuzzWriteFile("fuzz.vfg", data, size);
    k4xEmulatorSettingsText file;
    bool readable = k4xEmulatorSettingsReadFile(path.c_str(), &file) == 0;
    size_t before = g_k4xEmulatorConfig.profiles->size();
    k4xEmulatorConfigAddProfile(path.c_str());
    auto name = file.find("ProfileName");
    bool added = readable && name != file.end();
    FUZZ_CHECK(g_k4xEmulatorConfig.profiles->size() == before + (added ? 1 : 0), "profile %s",
               added ? "not added" : "added without a ProfileName");
    if (!added)
        return 0;
    for (const k4xEmulatorProfile& p : *g_k4xEmulatorConfig.profiles)
        if (p.path != path && p.profileName == name->second)
            return 0;  // one of the kit's names: both apply, in list order

    k4xEmulatorSettings* store = k4xEmulatorConfigStore();
    k4xEmulatorSettingsText expected;
    k4xEmulatorSettingsCopyDefaults(store, &expected);
    for (const auto& kv : file)
        expected[kv.first] = kv.second;
    for (int i = 1; expected.erase("Handset" + std::to_string(i)); ++i) {
    }
    expected.erase("ProfileName");

    k4xEmulatorConfigApplyProfile(name->second.c_str());

    for (const auto& kv : expected) {
        if (k4xEmulatorSettingsValidate(store, kv.first.c_str(), kv.second.c_str(), false) != 0)
            break;
        const k4xEmulatorSetting& s = store->settings[kv.first];
        FUZZ_CHECK(SameValue(s, kv.second), "%s is \"%s\" after the profile set \"%s\"", kv.first.c_str(),
                   s.value.c_str(), kv.second.c_str());
    }
    for (const auto& kv : store->settings)
        FUZZ_CHECK(k4xEmulatorSettingsValidate(store, kv.first.c_str(), kv.second.value.c_str(), false) == 0,
                   "%s holds \"%s\", which it refuses", kv.first.c_str(), kv.second.value.c_str());
    return 0;
}
