// The typed settings store behind the device configuration and the
// preferences: named settings with a type, value, default, optional range
// and allowed list, a change handler and a changed flag; read from and
// written to settings files (schema and values files alike).
#ifndef K4XEMULATOR_SETTINGS_H
#define K4XEMULATOR_SETTINGS_H

#include <map>
#include <string>
#include <vector>

#include "k4x/k4x_types.h"
#include "qzarray.h"
#include "qzstring.h"

typedef void (*k4xEmulatorSettingHandler)(const char* settingName);

struct k4xEmulatorSetting {
    std::string name;
    std::string value;
    s32 type = 0;  // k4xEmulatorConfigType / k4xEmulatorPrefType
    std::string def = "0";
    float min = 0.0f;
    float max = 0.0f;                  // a range is in force when min != max
    std::vector<std::string> allowed;  // empty: any value
    k4xEmulatorSettingHandler handler = nullptr;
    bool changed = false;
    bool marked = false;  // named by the file being applied
};

// Ordered by byte-wise comparison of the names.
struct k4xEmulatorSettings {
    std::map<std::string, k4xEmulatorSetting> settings;
};

typedef std::map<std::string, std::string> k4xEmulatorSettingsText;

#define K4X_SETTING_INT    0
#define K4X_SETTING_BOOL   1
#define K4X_SETTING_STRING 2
#define K4X_SETTING_FLOAT  3

const char* k4xEmulatorSettingsGetString(k4xEmulatorSettings* store, const char* name);
int k4xEmulatorSettingsGetInt(k4xEmulatorSettings* store, const char* name);
double k4xEmulatorSettingsGetFloat(k4xEmulatorSettings* store, const char* name);
const char* k4xEmulatorSettingsGetDefault(k4xEmulatorSettings* store, const char* name);
int k4xEmulatorSettingsGetType(k4xEmulatorSettings* store, const char* name);
const char* k4xEmulatorSettingsGetAllowed(k4xEmulatorSettings* store, const char* name);
bool k4xEmulatorSettingsExists(k4xEmulatorSettings* store, const char* name);
int k4xEmulatorSettingsValidate(k4xEmulatorSettings* store, const char* name, const char* text, bool quiet);
int k4xEmulatorSettingsSet(k4xEmulatorSettings* store, const char* name, const char* text, bool quiet);
void k4xEmulatorSettingsSetHandler(k4xEmulatorSettings* store, const char* name,
                                   k4xEmulatorSettingHandler handler);
// Appends each name, in store order.
void k4xEmulatorSettingsListNames(k4xEmulatorSettings* store, QzArray<QzString<160>>* names);
int k4xEmulatorSettingsReadFile(const char* hostPath, k4xEmulatorSettingsText* specs);
int k4xEmulatorSettingsApplySpecs(k4xEmulatorSettings* store, const k4xEmulatorSettingsText& specs,
                                  bool* needWrite);
int k4xEmulatorSettingsLoad(k4xEmulatorSettings* store, const char* hostPath);
int k4xEmulatorSettingsWrite(k4xEmulatorSettings* store, const char* hostPath);
bool k4xEmulatorSettingsAnyChanged(k4xEmulatorSettings* store);
void k4xEmulatorSettingsClearChanged(k4xEmulatorSettings* store);
void k4xEmulatorSettingsCopyDefaults(k4xEmulatorSettings* store, k4xEmulatorSettingsText* out);
int k4xEmulatorSettingsApplyValues(k4xEmulatorSettings* store, const k4xEmulatorSettingsText& values);
void k4xEmulatorSettingsResetToDefaults(k4xEmulatorSettings* store);
void k4xEmulatorSettingsTrimNumber(char* text);

// Parses one command list into a setting; 0, or 1 with the error shown.
// From a values file (valuesFile), an explicit Value is kept even where a
// schema's first allowed item would replace it.
int k4xEmulatorSettingsParseCommands(const char* name, const char* commands, k4xEmulatorSetting* out,
                                     bool valuesFile = false);

#endif
