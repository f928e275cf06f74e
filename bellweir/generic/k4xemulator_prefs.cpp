// The simulator's preferences: the store built from the schema and the
// operations the runtime reads them with. The values file is read and
// written in k4xemulator_prefs_files.cpp.
#include "k4xemulator_prefs.h"

#include <stdio.h>

#include <string>

#include "k4xconfig_deps.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_settings.h"

// Keeps the preferences store in one global state and passes reads and changes on to the settings
// functions with that store. k4xEmulatorPrefInitIn creates the store and fills it from the schema;
// before that the store is null, and reads give zero, an empty string or false.
// k4xEmulatorPrefTerminate deletes it, after which init can build a new one.
k4xEmulatorPrefState g_k4xEmulatorPrefs;

int k4xEmulatorPrefInitIn(const std::string* folder)
{
    k4xEmulatorPrefState& p = g_k4xEmulatorPrefs;
    if (p.initialised)
        return 0;
    p.initialised = true;
    p.store = new k4xEmulatorSettings;
    p.saveFailureNotShown = true;
    // Without a folder the init still succeeds with an empty store. Reads then return zero or an
    // empty string quietly, because the getters assert on an unknown name only when the store
    // holds settings.
    if (!folder) {
        p.noProfilesFolder = true;
        p.profilesFolder.clear();
        return 0;
    }
    p.profilesFolder = *folder;
    if (k4xEmulatorPrefLoadSchema(folder->c_str()) != 0) {
        // Clears the initialised flag set above as well, so that a later init tries again instead
        // of returning 0 at once.
        k4xEmulatorPrefTerminate();
        return 1;
    }
    p.noProfilesFolder = false;
    return 0;
}

int k4xEmulatorPrefLoadSchema(const char* folder)
{
    std::string path = std::string(folder) + "/preferencesdb.vfg";  // whole, as the schema's own
    k4xEmulatorSettingsText specs;
    if (k4xEmulatorSettingsReadFile(path.c_str(), &specs) != 0) {
        QzErrorShow("Couldn't read %s", path.c_str());
        return 1;
    }
    bool needWrite = false;
    return k4xEmulatorSettingsApplySpecs(g_k4xEmulatorPrefs.store, specs, &needWrite);
}

void k4xEmulatorPrefTerminate(void)
{
    k4xEmulatorPrefState& p = g_k4xEmulatorPrefs;
    // Strings from k4xEmulatorPrefGetString can point into the store, so they must not be used
    // after this.
    delete p.store;
    p.store = nullptr;
    p.initialised = false;
    p.profilesFolder.clear();
}

int k4xEmulatorPrefGetInt(const char* name)
{
    return k4xEmulatorSettingsGetInt(g_k4xEmulatorPrefs.store, name);
}

float k4xEmulatorPrefGetFloat(const char* name)
{
    return (float)k4xEmulatorSettingsGetFloat(g_k4xEmulatorPrefs.store, name);
}

const char* k4xEmulatorPrefGetString(const char* name)
{
    return k4xEmulatorSettingsGetString(g_k4xEmulatorPrefs.store, name);
}

int k4xEmulatorPrefSet(const char* name, const char* value, bool quiet)
{
    return k4xEmulatorSettingsSet(g_k4xEmulatorPrefs.store, name, value, quiet);
}

void k4xEmulatorPrefSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    k4xEmulatorSettingsSetHandler(g_k4xEmulatorPrefs.store, name, handler);
}

const char* k4xEmulatorPrefGetAllowed(const char* name)
{
    return k4xEmulatorSettingsGetAllowed(g_k4xEmulatorPrefs.store, name);
}

int k4xEmulatorPrefGetType(const char* name)
{
    return k4xEmulatorSettingsGetType(g_k4xEmulatorPrefs.store, name);
}

bool k4xEmulatorPrefExists(const char* name)
{
    return k4xEmulatorSettingsExists(g_k4xEmulatorPrefs.store, name);
}
