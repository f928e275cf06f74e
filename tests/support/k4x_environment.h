// An environment variable of the test process set for a while: what the
// process starts meanwhile inherits it, and the old value (or its absence)
// comes back when the object goes, so that no later run inherits a value
// that points at a folder already taken away.
#ifndef K4X_ENVIRONMENT_H
#define K4X_ENVIRONMENT_H

#include <windows.h>

#include <string>

namespace k4xtest {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        char old[32768];
        const DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
        had_ = n > 0 && n < sizeof old;
        if (had_)
            old_.assign(old, n);
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : NULL); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// TMP and TEMP, the temporary folder a started process uses.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& folder) : tmp_("TMP", folder), temp_("TEMP", folder) {}

private:
    ScopedEnvironment tmp_, temp_;
};

}  // namespace k4xtest

#endif
