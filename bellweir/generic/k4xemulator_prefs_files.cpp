// The preferences' values file preferences.vfg.
#include <stdio.h>

#include <string>

#include "k4xconfig_deps.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_prefs.h"
#include "k4xemulator_settings.h"

#define K4X_PREF_PATH_SIZE 256

void k4xEmulatorPrefGetPath(char* out)
{
    const k4xEmulatorPrefState& p = g_k4xEmulatorPrefs;
    std::string data;
    if (k4xEmulatorGetDataFolder(&data)) {
        snprintf(out, K4X_PREF_PATH_SIZE, "%s/preferences.vfg", data.c_str());
        if (k4xEmulatorHostFileExists(out))
            return;
    }
    if (!p.noProfilesFolder && !p.profilesFolder.empty())
        snprintf(out, K4X_PREF_PATH_SIZE, "%s\\preferences.vfg", p.profilesFolder.c_str());
    else
        snprintf(out, K4X_PREF_PATH_SIZE, "preferences.vfg");
}

int k4xEmulatorPrefLoad(void)
{
    char path[K4X_PREF_PATH_SIZE];
    k4xEmulatorPrefGetPath(path);
    if (k4xEmulatorHostFileExists(path)) {
        if (k4xEmulatorSettingsLoad(g_k4xEmulatorPrefs.store, path) != 0) {
            QzErrorShow("Couldn't read configuration settings from %s", path);
            return 1;
        }
        return 0;
    }
    if (g_k4xEmulatorPrefs.noProfilesFolder) {
        QzErrorShow("Couldn't load %s\nPlease check your applicaton deployment", path);
        return 1;
    }
    return 0;
}

void k4xEmulatorPrefSave(void)
{
    k4xEmulatorPrefState& p = g_k4xEmulatorPrefs;
    if (!k4xEmulatorSettingsAnyChanged(p.store))
        return;
    char path[K4X_PREF_PATH_SIZE];
    k4xEmulatorPrefGetPath(path);
    if (k4xEmulatorSettingsWrite(p.store, path) != 0 && p.saveFailureNotShown) {
        QzErrorShow("Could not save preference change to %s\nPreferences will be lost on exit", path);
        p.saveFailureNotShown = false;
    }
}
