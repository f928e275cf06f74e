// The simulator's preferences.
#include "k4xemulator_prefs.h"

#include <stdio.h>

#include <string>

#include "k4xconfig_assert.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_settings.h"

#define K4X_PREF_PATH_SIZE 256

static bool s_initialised;
static k4xEmulatorSettings* s_store;
static bool s_noProfilesFolder;
static bool s_saveFailureNotShown = true;
static std::string s_profilesFolder;

int k4xEmulatorPrefInitIn(const std::string* folder)
{
    if (s_initialised)
        return 0;
    s_initialised = true;
    s_store = new k4xEmulatorSettings;
    s_saveFailureNotShown = true;
    if (!folder) {
        s_noProfilesFolder = true;
        s_profilesFolder.clear();
        return 0;
    }
    s_profilesFolder = *folder;
    if (k4xEmulatorPrefLoadSchema(folder->c_str()) != 0) {
        k4xEmulatorPrefTerminate();
        return 1;
    }
    s_noProfilesFolder = false;
    return 0;
}

int k4xEmulatorPrefInit(void)
{
    std::string folder;
    bool found = k4xEmulatorGetProfilesFolder(&folder);
    return k4xEmulatorPrefInitIn(found ? &folder : nullptr);
}

int k4xEmulatorPrefLoadSchema(const char* folder)
{
    char path[K4X_PREF_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%s", folder, "preferencesdb.vfg");
    k4xEmulatorSettingsText specs;
    if (k4xEmulatorSettingsReadFile(path, &specs) != 0) {
        QzErrorShow("Couldn't read %s", path);
        return 1;
    }
    bool needWrite = false;
    return k4xEmulatorSettingsApplySpecs(s_store, specs, &needWrite);
}

void k4xEmulatorPrefTerminate(void)
{
    delete s_store;
    s_store = nullptr;
    s_initialised = false;
}

void k4xEmulatorPrefGetPath(char* out)
{
    std::string data;
    if (k4xEmulatorGetDataFolder(&data)) {
        snprintf(out, K4X_PREF_PATH_SIZE, "%s/preferences.vfg", data.c_str());
        if (k4xEmulatorHostFileExists(out))
            return;
    }
    if (!s_noProfilesFolder && !s_profilesFolder.empty())
        snprintf(out, K4X_PREF_PATH_SIZE, "%s\\preferences.vfg", s_profilesFolder.c_str());
    else
        snprintf(out, K4X_PREF_PATH_SIZE, "preferences.vfg");
}

int k4xEmulatorPrefLoad(void)
{
    char path[K4X_PREF_PATH_SIZE];
    k4xEmulatorPrefGetPath(path);
    if (k4xEmulatorHostFileExists(path)) {
        if (k4xEmulatorSettingsLoad(s_store, path) != 0) {
            QzErrorShow("Couldn't read configuration settings from %s", path);
            return 1;
        }
        return 0;
    }
    if (s_noProfilesFolder) {
        QzErrorShow("Couldn't load %s\nPlease check your applicaton deployment", path);
        return 1;
    }
    return 0;
}

void k4xEmulatorPrefSave(void)
{
    if (!k4xEmulatorSettingsAnyChanged(s_store))
        return;
    char path[K4X_PREF_PATH_SIZE];
    k4xEmulatorPrefGetPath(path);
    if (k4xEmulatorSettingsWrite(s_store, path) != 0 && s_saveFailureNotShown) {
        QzErrorShow("Could not save preference change to %s\nPreferences will be lost on exit", path);
        s_saveFailureNotShown = false;
    }
}

int k4xEmulatorPrefGetInt(const char* name)
{
    return k4xEmulatorSettingsGetInt(s_store, name);
}

float k4xEmulatorPrefGetFloat(const char* name)
{
    return (float)k4xEmulatorSettingsGetFloat(s_store, name);
}

const char* k4xEmulatorPrefGetString(const char* name)
{
    return k4xEmulatorSettingsGetString(s_store, name);
}

int k4xEmulatorPrefSet(const char* name, const char* value, bool quiet)
{
    return k4xEmulatorSettingsSet(s_store, name, value, quiet);
}

void k4xEmulatorPrefSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    k4xEmulatorSettingsSetHandler(s_store, name, handler);
}

const char* k4xEmulatorPrefGetAllowed(const char* name)
{
    return k4xEmulatorSettingsGetAllowed(s_store, name);
}

int k4xEmulatorPrefGetType(const char* name)
{
    return k4xEmulatorSettingsGetType(s_store, name);
}

bool k4xEmulatorPrefExists(const char* name)
{
    return k4xEmulatorSettingsExists(s_store, name);
}
