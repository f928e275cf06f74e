// What the services' test fakes share: settings stores by name whose
// handler runs when a value changes, and a search of recorded lines.
#ifndef FAKE_SETTINGS_H
#define FAKE_SETTINGS_H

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
