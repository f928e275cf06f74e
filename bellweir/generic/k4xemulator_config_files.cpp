// The device configuration's values file development.vfg, saving with the
// restart question, and profiles.
#include <string>

#include "k4xconfig_deps.h"
#include "k4xemulator_config.h"
#include "k4xemulator_internal.h"
#include "k4xemulator_settings.h"

// Loads and saves the device settings in development.vfg, and applies a device profile or the
// defaults to the store. The file's path is worked out from the data folder on each load and save,
// so both follow the drive mounted at that moment. Profile and reset changes go into the settings
// store first and then through k4xEmulatorConfigSave, which writes when a setting is marked
// changed or the caller forces it, and afterwards puts a pending restart question.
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
    k4xEmulatorConfigState& c = g_k4xEmulatorConfig;
    std::string path;
    // A missing values file is an error only when there was no profiles folder either; otherwise
    // the store keeps the values the schema gave it.
    if (!k4xEmulatorConfigValuesPath(&path) || !k4xEmulatorHostFileExists(path.c_str())) {
        if (c.noProfilesFolder) {
            QzErrorShow(
                "Couldn't load configuration (development.vfg/configdb.vfg)\nPlease check your applicaton "
                "deployment");
            return 1;
        }
        return 0;
    }
    if (k4xEmulatorSettingsLoad(c.store, path.c_str()) != 0) {
        QzErrorShow("Couldn't read configuration settings from %s", path.c_str());
        return 1;
    }
    return 0;
}

void k4xEmulatorConfigSave(bool force)
{
    k4xEmulatorConfigState& c = g_k4xEmulatorConfig;
    // Disabling saves holds back the restart question too, and restartPending stays set.
    if (c.saveDisabled || !c.store)
        return;
    if (force || k4xEmulatorSettingsAnyChanged(c.store)) {
        std::string path;
        bool written =
            k4xEmulatorConfigValuesPath(&path) && k4xEmulatorSettingsWrite(c.store, path.c_str()) == 0;
        if (!written) {
            if (c.restartPending) {
                QzErrorShow(
                    "Could not save configuration change to %s.\nConfiguration changes will be lost on "
                    "exit.\nThose configuration changes that require a restart will not take effect.",
                    path.c_str());
                return;
            }
            QzErrorShow(
                "Could not save configuration change to %s.\nConfiguration settings will be lost on exit.",
                path.c_str());
        }
    }
    if (c.restartPending && !g_k4xDeviceGlobals.uiOnly) {
        // Cleared before asking, so one request leads to one question whatever the answer is.
        c.restartPending = false;
        // Yes sets the device's restart-request byte, which the message pump
        // acts on.
        if (k4xEmulatorAskRestart_platform())
            g_k4xDeviceGlobals.restartRequest = 1;
    }
}

void k4xEmulatorConfigApplyProfile(const char* profileName)
{
    k4xEmulatorConfigState& c = g_k4xEmulatorConfig;
    if (!c.profiles || !profileName)
        return;
    for (const k4xEmulatorProfile& p : *c.profiles) {
        if (p.profileName != profileName)
            continue;
        k4xEmulatorSettingsText values;
        // Starting from the defaults means that a setting the profile leaves out goes back to its
        // default instead of keeping its current value.
        k4xEmulatorSettingsCopyDefaults(c.store, &values);
        k4xEmulatorSettingsText file;
        if (k4xEmulatorSettingsReadFile(p.path.c_str(), &file) != 0) {
            QzErrorShow("Couldn't read device profile %s", profileName);
            return;
        }
        for (const auto& kv : file)
            values[kv.first] = kv.second;
        // The numbered Handset keys, up to the first missing number, and ProfileName describe the
        // profile. Left in, a name unknown to the store would stop k4xEmulatorSettingsApplyValues
        // at that point.
        for (int i = 1;; ++i) {
            auto h = values.find("Handset" + std::to_string(i));
            if (h == values.end())
                break;
            values.erase(h);
        }
        values.erase("ProfileName");
        k4xEmulatorSettingsApplyValues(c.store, values);
    }
    k4xEmulatorConfigSave(false);
}

void k4xEmulatorConfigResetToDefaults(void)
{
    k4xEmulatorSettingsResetToDefaults(g_k4xEmulatorConfig.store);
    k4xEmulatorConfigSave(false);
}
