// The simulated device's configuration: a typed settings store with the
// schema configdb.vfg from the kit's profiles folder, the values file
// development.vfg in the data folder, and device profiles.
#ifndef K4XEMULATOR_CONFIG_H
#define K4XEMULATOR_CONFIG_H

#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum k4xEmulatorConfigType {
    CONFIG_TYPE_INT = 0,
    CONFIG_TYPE_BOOL = 1,
    CONFIG_TYPE_STRING = 2,
    CONFIG_TYPE_FLOAT = 3
} k4xEmulatorConfigType;

typedef void (*k4xEmulatorSettingHandler)(const char* settingName);

int k4xEmulatorConfigInit(void);
void k4xEmulatorConfigTerminate(void);
int k4xEmulatorConfigLoadSchema(const char* folder);
void k4xEmulatorConfigScanProfiles(const char* folder);
void k4xEmulatorConfigAddProfile(const char* path);
int k4xEmulatorConfigLoad(void);
void k4xEmulatorConfigSave(bool force);
void k4xEmulatorConfigRequireRestart(void);
void k4xEmulatorConfigDisableSave(bool disabled);
void k4xEmulatorConfigApplyProfile(const char* profileName);
void k4xEmulatorConfigResetToDefaults(void);

int k4xEmulatorConfigGetInt(const char* name);
double k4xEmulatorConfigGetFloat(const char* name);
const char* k4xEmulatorConfigGetString(const char* name);
int k4xEmulatorConfigSet(const char* name, const char* value, bool quiet);
// 0 when Set would take the value, without setting it.
int k4xEmulatorConfigValidate(const char* name, const char* value, bool quiet);
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler);
const char* k4xEmulatorConfigGetDefault(const char* name);
const char* k4xEmulatorConfigGetAllowed(const char* name);
int k4xEmulatorConfigGetType(const char* name);
bool k4xEmulatorConfigExists(const char* name);

// Init with a given profiles folder (null: none) instead of the kit's.
int k4xEmulatorConfigInitWithFolder(const char* profilesFolder);
bool k4xEmulatorConfigRestartPending(void);
// Brackets the saves of a change the user made (a dialog's OK): the
// restart question is then asked even in an unattended run, since someone
// is there to answer it.
void k4xEmulatorConfigSetUserActing(bool acting);
bool k4xEmulatorConfigUserActing(void);

#ifdef __cplusplus
}

#include "qzarray.h"
#include "qzstring.h"
struct k4xEmulatorSettings;
// Names in store order.
void k4xEmulatorConfigListNames(QzArray<QzString<160>>* names);
k4xEmulatorSettings* k4xEmulatorConfigStore(void);
#endif

#endif
