// State of the stand-ins in file_fakes.cpp, for the file tests.
#ifndef FILE_FAKES_H
#define FILE_FAKES_H

#include <map>
#include <string>
#include <vector>

#include "k4x/k4x_types.h"

namespace filefakes {
extern unsigned g_initialised;                               // service bits that are up
extern std::map<std::string, std::string> g_k4xSettings;     // [k4x] settings
extern std::map<std::string, std::string> g_emulatorSettings;
extern std::map<std::string, std::string> g_metricStrings;
extern std::map<std::string, s64> g_metricInts;
extern std::vector<std::string> g_asserts;                   // messages of failed asserts
extern int g_restartRequests;
// Clears every device's error and enables recording (application code runs).
void ResetErrors(void);
// Sets a device setting and runs its change handler.
void SetEmulatorSetting(const char* name, const char* value);
}  // namespace filefakes

#endif
