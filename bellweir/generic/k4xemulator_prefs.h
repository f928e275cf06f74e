// The simulator's preferences: a typed settings store with the schema
// preferencesdb.vfg from the kit's profiles folder and the values file
// preferences.vfg. They never ask for a restart.
#ifndef K4XEMULATOR_PREFS_H
#define K4XEMULATOR_PREFS_H

#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum k4xEmulatorPrefType {
    PREF_TYPE_INT = 0,
    PREF_TYPE_BOOL = 1,
    PREF_TYPE_STRING = 2,
    PREF_TYPE_FLOAT = 3
} k4xEmulatorPrefType;

typedef void (*k4xEmulatorSettingHandler)(const char* settingName);

int k4xEmulatorPrefInit(void);
int k4xEmulatorPrefLoadSchema(const char* folder);
int k4xEmulatorPrefLoad(void);
void k4xEmulatorPrefSave(void);
void k4xEmulatorPrefTerminate(void);
// out needs K4X_PREF_PATH_SIZE bytes: a host path of at most MAX_PATH - 1
// characters; empty (with a trace) when the path would not fit.
#define K4X_PREF_PATH_SIZE 260
void k4xEmulatorPrefGetPath(char* out);

int k4xEmulatorPrefGetInt(const char* name);
float k4xEmulatorPrefGetFloat(const char* name);
const char* k4xEmulatorPrefGetString(const char* name);
int k4xEmulatorPrefSet(const char* name, const char* value, bool quiet);
void k4xEmulatorPrefSetHandler(const char* name, k4xEmulatorSettingHandler handler);
const char* k4xEmulatorPrefGetAllowed(const char* name);
int k4xEmulatorPrefGetType(const char* name);
bool k4xEmulatorPrefExists(const char* name);

#ifdef __cplusplus
}

#include <string>
// Init with a given profiles folder (null: none) instead of the kit's.
int k4xEmulatorPrefInitIn(const std::string* profilesFolder);
#endif

#endif
