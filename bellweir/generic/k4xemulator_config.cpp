// The simulated device's configuration: the store built from the schema,
// the profile list, and the operations every service reads settings with.
// Files are read and written in k4xemulator_config_files.cpp.
#include "k4xemulator_config.h"

#include <dirent.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "k4xconfig_deps.h"
#include "k4xconfig_scan.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_prefs.h"
#include "k4xemulator_settings.h"

// Keeps one global state with the settings store and the list of device profiles, which live and
// die together. k4xEmulatorConfigInitIn brings up the preferences, creates both objects and, given
// a folder, fills the store from the schema before it scans for profiles. The getters, setters and
// queries below then pass straight through to that store, so they belong between a successful init
// and k4xEmulatorConfigTerminate. The restart, save and user-acting flags sit in the same state
// and are reset with it.
k4xEmulatorConfigState g_k4xEmulatorConfig;

k4xEmulatorSettings* k4xEmulatorConfigStore(void)
{
    return g_k4xEmulatorConfig.store;
}

// A second call while initialised returns 0 and ignores its folder, even a different one;
// terminate first to switch. A null folder is a valid start: the store then has no schema loaded
// and the profile list stays empty.
int k4xEmulatorConfigInitIn(const std::string* folder)
{
    k4xEmulatorConfigState& c = g_k4xEmulatorConfig;
    if (c.initialised)
        return 0;
    if (k4xEmulatorPrefInitIn(folder) != 0)
        return 1;
    c.initialised = true;
    c.profiles = new std::vector<k4xEmulatorProfile>;
    c.store = new k4xEmulatorSettings;
    c.restartPending = false;
    c.saveDisabled = false;
    if (!folder) {
        c.noProfilesFolder = true;
        return 0;
    }
    // Terminate also takes the preferences down again, so a failed start leaves nothing half up
    // and init can be tried anew.
    if (k4xEmulatorConfigLoadSchema(folder->c_str()) != 0) {
        k4xEmulatorConfigTerminate();
        return 1;
    }
    k4xEmulatorConfigScanProfiles(folder->c_str());
    c.noProfilesFolder = false;
    return 0;
}

int k4xEmulatorConfigInitWithFolder(const char* profilesFolder)
{
    std::string folder = profilesFolder ? profilesFolder : "";
    return k4xEmulatorConfigInitIn(profilesFolder ? &folder : nullptr);
}

// Pointers obtained from k4xEmulatorConfigStore end here. The fresh state clears the pointers and
// the initialised flag, so a second call deletes nothing and a later init starts from the
// beginning.
void k4xEmulatorConfigTerminate(void)
{
    k4xEmulatorConfigState& c = g_k4xEmulatorConfig;
    k4xEmulatorPrefTerminate();
    delete c.profiles;
    delete c.store;
    c = k4xEmulatorConfigState();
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
    return k4xEmulatorSettingsApplySpecs(g_k4xEmulatorConfig.store, specs, &needWrite);
}

// A profile is a file whose name from its first "." is ".vfg", apart from
// the settings files themselves.
static bool k4xEmulatorIsProfileName(const char* name)
{
    // Searching from the first dot rejects "phone.v2.vfg", whose rest is ".v2.vfg", while
    // "phone.vfg" and "PHONE.VFG" pass. The entries "." and ".." that readdir returns fail the
    // same test.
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

// Adds to the list without clearing it, so scanning the same folder twice would list its profiles
// twice. A folder that cannot be opened adds nothing and reports nothing.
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

// A file that cannot be read or has no ProfileName is reported and left out, and the scan goes on
// with the next one.
void k4xEmulatorConfigAddProfile(const char* path)
{
    if (!g_k4xEmulatorConfig.profiles || !path)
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
    // Handsets are numbered from 1 without gaps: with Handset1, Handset2 and Handset4 in the file,
    // only the first two are taken.
    for (int i = 1;; ++i) {
        auto h = values.find("Handset" + std::to_string(i));
        if (h == values.end())
            break;
        p.handsets.push_back(h->second);
    }
    g_k4xEmulatorConfig.profiles->push_back(p);
}

// While saving is disabled the request is dropped, not kept for later. One that is already pending
// stays, as k4xEmulatorConfigDisableSave does not touch it.
void k4xEmulatorConfigRequireRestart(void)
{
    if (!g_k4xEmulatorConfig.saveDisabled)
        g_k4xEmulatorConfig.restartPending = true;
}

bool k4xEmulatorConfigRestartPending(void)
{
    return g_k4xEmulatorConfig.restartPending;
}

void k4xEmulatorConfigSetUserActing(bool acting)
{
    g_k4xEmulatorConfig.userActing = acting;
}

bool k4xEmulatorConfigUserActing(void)
{
    return g_k4xEmulatorConfig.userActing;
}

void k4xEmulatorConfigDisableSave(bool disabled)
{
    g_k4xEmulatorConfig.saveDisabled = disabled;
}

int k4xEmulatorConfigGetInt(const char* name)
{
    return k4xEmulatorSettingsGetInt(g_k4xEmulatorConfig.store, name);
}

double k4xEmulatorConfigGetFloat(const char* name)
{
    return k4xEmulatorSettingsGetFloat(g_k4xEmulatorConfig.store, name);
}

const char* k4xEmulatorConfigGetString(const char* name)
{
    return k4xEmulatorSettingsGetString(g_k4xEmulatorConfig.store, name);
}

int k4xEmulatorConfigSet(const char* name, const char* value, bool quiet)
{
    return k4xEmulatorSettingsSet(g_k4xEmulatorConfig.store, name, value, quiet);
}

int k4xEmulatorConfigValidate(const char* name, const char* value, bool quiet)
{
    return k4xEmulatorSettingsValidate(g_k4xEmulatorConfig.store, name, value, quiet);
}

// Reaches settings of this store only; a preference such as GLUseOffscreenBuffer takes its handler
// through k4xEmulatorPrefSetHandler.
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    k4xEmulatorSettingsSetHandler(g_k4xEmulatorConfig.store, name, handler);
}

const char* k4xEmulatorConfigGetDefault(const char* name)
{
    return k4xEmulatorSettingsGetDefault(g_k4xEmulatorConfig.store, name);
}

const char* k4xEmulatorConfigGetAllowed(const char* name)
{
    return k4xEmulatorSettingsGetAllowed(g_k4xEmulatorConfig.store, name);
}

int k4xEmulatorConfigGetType(const char* name)
{
    return k4xEmulatorSettingsGetType(g_k4xEmulatorConfig.store, name);
}

bool k4xEmulatorConfigExists(const char* name)
{
    return k4xEmulatorSettingsExists(g_k4xEmulatorConfig.store, name);
}

void k4xEmulatorConfigListNames(QzArray<QzString<160>>* names)
{
    k4xEmulatorSettingsListNames(g_k4xEmulatorConfig.store, names);
}
