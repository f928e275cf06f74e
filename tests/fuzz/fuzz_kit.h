// The kit's settings stores for the fuzz handlers: the device configuration
// and the preferences built once from the kit's own schemas, and put back
// as they were before each input, so that no input sees what an earlier
// one changed.
#ifndef FUZZ_KIT_H
#define FUZZ_KIT_H

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "k4xemulator_config.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_settings.h"

// The kit's profiles folder in the source tree.
inline std::string FuzzProfilesFolder()
{
    return std::string(K4X_FUZZ_SOURCE_DIR) + "/k4x/emulator/profiles";
}

// Both stores as the kit's schemas define them (profiles included).
// Loading a file changes values unmarked: after one, restore them all.
inline void FuzzKitStores(bool afterLoad = false)
{
    static k4xEmulatorSettings* config;
    static k4xEmulatorSettings* prefs;
    static std::vector<k4xEmulatorProfile>* profiles;
    if (!config) {
        std::string folder = FuzzProfilesFolder();
        if (k4xEmulatorConfigInitIn(&folder) != 0) {
            fprintf(stderr, "the kit's schemas in %s do not load\n", folder.c_str());
            abort();
        }
        config = new k4xEmulatorSettings(*g_k4xEmulatorConfig.store);
        prefs = new k4xEmulatorSettings(*g_k4xEmulatorPrefs.store);
        profiles = new std::vector<k4xEmulatorProfile>(*g_k4xEmulatorConfig.profiles);
    }
    // A setting changes only through Set, which marks it: an unmarked store
    // is still the kit's.
    if (g_k4xEmulatorConfig.profiles->size() != profiles->size())
        *g_k4xEmulatorConfig.profiles = *profiles;
    if (afterLoad || k4xEmulatorSettingsAnyChanged(g_k4xEmulatorConfig.store))
        *g_k4xEmulatorConfig.store = *config;
    if (afterLoad || k4xEmulatorSettingsAnyChanged(g_k4xEmulatorPrefs.store))
        *g_k4xEmulatorPrefs.store = *prefs;
    g_k4xEmulatorConfig.restartPending = false;
    g_k4xEmulatorConfig.saveDisabled = true;  // no data folder: nothing to save
}

#endif
