// The simulated device's configuration: schema, values file, profiles and
// the restart question.
#include "k4xemulator_config.h"

#include <dirent.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "k4xconfig_assert.h"
#include "k4xconfig_scan.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_prefs.h"
#include "k4xemulator_settings.h"

struct k4xEmulatorProfile {
    std::string path;
    std::string profileName;
    std::vector<std::string> handsets;
};

static bool s_initialised;
static k4xEmulatorSettings* s_store;
static std::vector<k4xEmulatorProfile>* s_profiles;
static bool s_noProfilesFolder;
static bool s_restartPending;
static bool s_saveDisabled;

k4xEmulatorSettings* k4xEmulatorConfigStore(void)
{
    return s_store;
}

static int k4xEmulatorConfigInitIn(const std::string* folder)
{
    if (s_initialised)
        return 0;
    if (k4xEmulatorPrefInitIn(folder) != 0)
        return 1;
    s_initialised = true;
    s_profiles = new std::vector<k4xEmulatorProfile>;
    s_store = new k4xEmulatorSettings;
    s_restartPending = false;
    s_saveDisabled = false;
    if (!folder) {
        s_noProfilesFolder = true;
        return 0;
    }
    if (k4xEmulatorConfigLoadSchema(folder->c_str()) != 0) {
        k4xEmulatorConfigTerminate();
        return 1;
    }
    k4xEmulatorConfigScanProfiles(folder->c_str());
    s_noProfilesFolder = false;
    return 0;
}

int k4xEmulatorConfigInit(void)
{
    std::string folder;
    bool found = k4xEmulatorGetProfilesFolder(&folder);
    return k4xEmulatorConfigInitIn(found ? &folder : nullptr);
}

int k4xEmulatorConfigInitWithFolder(const char* profilesFolder)
{
    std::string folder = profilesFolder ? profilesFolder : "";
    return k4xEmulatorConfigInitIn(profilesFolder ? &folder : nullptr);
}

void k4xEmulatorConfigTerminate(void)
{
    k4xEmulatorPrefTerminate();
    delete s_profiles;
    s_profiles = nullptr;
    delete s_store;
    s_store = nullptr;
    s_initialised = false;
    s_restartPending = false;
    s_saveDisabled = false;
}

int k4xEmulatorConfigLoadSchema(const char* folder)
{
    std::string path = std::string(folder) + "/configdb.vfg";
    k4xEmulatorSettingsText specs;
    if (k4xEmulatorSettingsReadFile(path.c_str(), &specs) != 0) {
        QzErrorShow("Couldn't read %s", path.c_str());
        return 1;
    }
    bool needWrite = false;
    return k4xEmulatorSettingsApplySpecs(s_store, specs, &needWrite);
}

// A profile is a file whose name from its first "." is ".vfg", apart from
// the settings files themselves.
static bool k4xEmulatorIsProfileName(const char* name)
{
    const char* dot = strchr(name, '.');
    if (!dot || k4xConfigCompareNoCase(dot, ".vfg") != 0)
        return false;
    static const char* const reserved[] = {"configdb.vfg", "development.vfg", "preferencesdb.vfg",
                                           "preferences.vfg"};
    for (const char* r : reserved) {
        if (k4xConfigCompareNoCase(name, r) == 0)
            return false;
    }
    return true;
}

void k4xEmulatorConfigScanProfiles(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
        if (k4xEmulatorIsProfileName(e->d_name))
            names.push_back(e->d_name);
    }
    closedir(dir);
    // Host listings come in no fixed order; the list is kept by name.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string path = std::string(folder) + "/" + n;
        if (k4xEmulatorHostFileExists(path.c_str()))
            k4xEmulatorConfigAddProfile(path.c_str());
    }
}

void k4xEmulatorConfigAddProfile(const char* path)
{
    if (!s_profiles || !path)
        return;
    k4xEmulatorSettingsText values;
    if (k4xEmulatorSettingsReadFile(path, &values) != 0) {
        QzErrorShow("Couldn't read device profile %s", path);
        return;
    }
    auto name = values.find("ProfileName");
    if (name == values.end()) {
        QzErrorShow("Profile %s does not have a ProfileName setting", path);
        return;
    }
    k4xEmulatorProfile p;
    p.path = path;
    p.profileName = name->second;
    for (int i = 1;; ++i) {
        auto h = values.find("Handset" + std::to_string(i));
        if (h == values.end())
            break;
        p.handsets.push_back(h->second);
    }
    s_profiles->push_back(p);
}

static bool k4xEmulatorConfigValuesPath(std::string* out)
{
    std::string folder;
    if (!k4xEmulatorGetDataFolder(&folder))
        return false;
    *out = folder + "/development.vfg";
    return true;
}

int k4xEmulatorConfigLoad(void)
{
    std::string path;
    if (!k4xEmulatorConfigValuesPath(&path) || !k4xEmulatorHostFileExists(path.c_str())) {
        if (s_noProfilesFolder) {
            QzErrorShow("Couldn't load configuration (development.vfg/configdb.vfg)\nPlease check your applicaton deployment");
            return 1;
        }
        return 0;
    }
    if (k4xEmulatorSettingsLoad(s_store, path.c_str()) != 0) {
        QzErrorShow("Couldn't read configuration settings from %s", path.c_str());
        return 1;
    }
    return 0;
}

void k4xEmulatorConfigSave(bool force)
{
    if (s_saveDisabled || !s_store)
        return;
    if (force || k4xEmulatorSettingsAnyChanged(s_store)) {
        std::string path;
        bool written = k4xEmulatorConfigValuesPath(&path) &&
                       k4xEmulatorSettingsWrite(s_store, path.c_str()) == 0;
        if (!written) {
            if (s_restartPending) {
                QzErrorShow("Could not save configuration change to %s.\nConfiguration changes will be lost on exit.\nThose configuration changes that require a restart will not take effect.",
                            path.c_str());
                return;
            }
            QzErrorShow("Could not save configuration change to %s.\nConfiguration settings will be lost on exit.",
                        path.c_str());
        }
    }
    if (s_restartPending && !g_k4xDeviceGlobals.uiOnly) {
        s_restartPending = false;
        if (k4xEmulatorPlatformAskRestart())
            k4xDeviceRequestRestart();
    }
}

void k4xEmulatorConfigRequireRestart(void)
{
    if (!s_saveDisabled)
        s_restartPending = true;
}

bool k4xEmulatorConfigRestartPending(void)
{
    return s_restartPending;
}

void k4xEmulatorConfigDisableSave(bool disabled)
{
    s_saveDisabled = disabled;
}

void k4xEmulatorConfigApplyProfile(const char* profileName)
{
    if (!s_profiles || !profileName)
        return;
    for (const k4xEmulatorProfile& p : *s_profiles) {
        if (p.profileName != profileName)
            continue;
        k4xEmulatorSettingsText values;
        k4xEmulatorSettingsCopyDefaults(s_store, &values);
        k4xEmulatorSettingsText file;
        if (k4xEmulatorSettingsReadFile(p.path.c_str(), &file) != 0) {
            QzErrorShow("Couldn't read device profile %s", profileName);
            return;
        }
        for (const auto& kv : file)
            values[kv.first] = kv.second;
        for (int i = 1;; ++i) {
            auto h = values.find("Handset" + std::to_string(i));
            if (h == values.end())
                break;
            values.erase(h);
        }
        values.erase("ProfileName");
        k4xEmulatorSettingsApplyValues(s_store, values);
    }
    k4xEmulatorConfigSave(false);
}

void k4xEmulatorConfigResetToDefaults(void)
{
    k4xEmulatorSettingsResetToDefaults(s_store);
    k4xEmulatorConfigSave(false);
}

int k4xEmulatorConfigGetInt(const char* name)
{
    return k4xEmulatorSettingsGetInt(s_store, name);
}

double k4xEmulatorConfigGetFloat(const char* name)
{
    return k4xEmulatorSettingsGetFloat(s_store, name);
}

const char* k4xEmulatorConfigGetString(const char* name)
{
    return k4xEmulatorSettingsGetString(s_store, name);
}

int k4xEmulatorConfigSet(const char* name, const char* value, bool quiet)
{
    return k4xEmulatorSettingsSet(s_store, name, value, quiet);
}

void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    k4xEmulatorSettingsSetHandler(s_store, name, handler);
}

const char* k4xEmulatorConfigGetDefault(const char* name)
{
    return k4xEmulatorSettingsGetDefault(s_store, name);
}

const char* k4xEmulatorConfigGetAllowed(const char* name)
{
    return k4xEmulatorSettingsGetAllowed(s_store, name);
}

int k4xEmulatorConfigGetType(const char* name)
{
    return k4xEmulatorSettingsGetType(s_store, name);
}

bool k4xEmulatorConfigExists(const char* name)
{
    return k4xEmulatorSettingsExists(s_store, name);
}

void k4xEmulatorConfigListNames(std::vector<std::string>* names)
{
    k4xEmulatorSettingsListNames(s_store, names);
}
