// The services around the FILE service, set up for the file tests: the
// trace core with its boxes answered, errors recorded as while application
// code runs, the configuration store and a device configuration with the
// storage settings, metrics.
#ifndef FILE_SERVICES_H
#define FILE_SERVICES_H

#include <string>
#include <vector>

namespace fileservices {

// Once per process: memory bootstrap, metrics store.
void Start(void);
// Per test: fresh trace state, errors enabled, an empty [k4x] group, the
// device configuration from a schema in profilesFolder (created there).
void Reset(const std::string& profilesFolder);
void End(void);

// Texts of the assert reports and error boxes since Reset.
const std::vector<std::string>& Asserts(void);
// True when some assert report contains text.
bool Asserted(const std::string& text);
void ClearAsserts(void);

void SetK4xSetting(const char* name, const char* value);
// Sets a device setting as the user would: its change handler runs.
void SetDeviceSetting(const char* name, const char* value);

}  // namespace fileservices

#endif
