// What the services' test fakes share: settings stores by name whose
// handler runs when a value changes, and a search of recorded lines.
#ifndef FAKE_SETTINGS_H
#define FAKE_SETTINGS_H

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

typedef std::map<std::string, std::string> FakeSettings;
typedef std::map<std::string, void (*)(const char*)> FakeSettingHandlers;

inline const char* FakeSettingFind(const FakeSettings& m, const char* name)
{
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second.c_str();
}

// A stored value as the stores read an integer: "true" 1, "false" 0,
// else the number; 0 when absent.
inline int FakeSettingInt(const char* v)
{
    if (v == nullptr)
        return 0;
    if (strcmp(v, "true") == 0)
        return 1;
    if (strcmp(v, "false") == 0)
        return 0;
    return atoi(v);
}

// Stores value; the name's handler runs only when the value changes.
inline void FakeSettingSet(FakeSettings& m, FakeSettingHandlers& handlers, const char* name,
                           const char* value)
{
    std::string& slot = m[name];
    if (slot == value)
        return;
    slot = value;
    auto h = handlers.find(name);
    if (h != handlers.end() && h->second != nullptr)
        h->second(name);
}

inline bool FakeLinesHave(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& t : lines)
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

#endif
