// The preferences' values file preferences.vfg.
#include <stdio.h>

#include <string>

#include "k4xconfig_deps.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_prefs.h"
#include "k4xemulator_settings.h"

// The path, or false (out empty) when it does not fit: a cut path would
// read or write another file.
static bool PrefPath(char* out, const char* folder, const char* separator)
{
    // snprintf returns the length the whole path needs without its terminator, so 259 still fits
    // the 260 bytes and 260 means that it was cut.
    int n = snprintf(out, K4X_PREF_PATH_SIZE, "%s%spreferences.vfg", folder, separator);
    if (n >= 0 && n < K4X_PREF_PATH_SIZE)
        return true;
    QZ_TRACE(CONFIG, ("Preferences file of %d characters (at most %d) not used: %s%spreferences.vfg", n,
                      K4X_PREF_PATH_SIZE - 1, folder, separator));
    out[0] = 0;
    return false;
}

void k4xEmulatorPrefGetPath(char* out)
{
    const k4xEmulatorPrefState& p = g_k4xEmulatorPrefs;
    std::string data;
    // The data folder's file is chosen only if it already exists. Otherwise the path in the
    // profiles folder is given whether or not a file is there, so a first save goes there; with no
    // such folder it is the bare file name.
    if (k4xEmulatorGetDataFolder(&data) && PrefPath(out, data.c_str(), "/") && k4xEmulatorHostFileExists(out))
        return;
    if (!p.noProfilesFolder && !p.profilesFolder.empty())
        PrefPath(out, p.profilesFolder.c_str(), "\\");
    else
        PrefPath(out, "", "");
}

int k4xEmulatorPrefLoad(void)
{
    char path[K4X_PREF_PATH_SIZE];
    k4xEmulatorPrefGetPath(path);
    if (path[0] && k4xEmulatorHostFileExists(path)) {
        if (k4xEmulatorSettingsLoad(g_k4xEmulatorPrefs.store, path) != 0) {
            QzErrorShow("Couldn't read configuration settings from %s", path);
            return 1;
        }
        return 0;
    }
    // With a profiles folder a missing file is no error, and the schema's values stand.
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
    // An empty path means that it did not fit, which counts as a failed save.
    bool written = path[0] && k4xEmulatorSettingsWrite(p.store, path) == 0;
    // Later failures stay silent until k4xEmulatorPrefInitIn sets the flag again for a new store.
    if (!written && p.saveFailureNotShown) {
        QzErrorShow("Could not save preference change to %s\nPreferences will be lost on exit", path);
        p.saveFailureNotShown = false;
    }
}
