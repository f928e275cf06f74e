/*
 * Both overloads share one template, which finds the last backslash, checks the room and only then
 * overwrites the tail with the name.
 */
#include "launcher_path.h"

#include <string.h>
#include <wchar.h>

namespace {

size_t Length(const char* s)
{
    return strlen(s);
}
size_t Length(const wchar_t* s)
{
    return wcslen(s);
}

template <typename C>
bool RuntimePath(C* path, size_t size)
{
    C* slash = nullptr;
    for (C* p = path; *p; ++p)
        if (*p == '\\')
            slash = p;
    if (slash == nullptr)
        return true;
    size_t keep = (size_t)(slash + 1 - path);
    static const char kName[] = LAUNCHER_RUNTIME_NAME;
    size_t name = sizeof kName;  // with its terminator
    // name counts the terminator, so a total equal to size still fits. Testing before the copy
    // keeps path intact on refusal.
    if (keep + name > size)
        return false;
    for (size_t i = 0; i < name; ++i)
        slash[1 + i] = (C)kName[i];
    return Length(path) == keep + name - 1;
}

}  // namespace

bool LauncherRuntimePath(char* path, size_t size)
{
    return RuntimePath(path, size);
}

bool LauncherRuntimePath(wchar_t* path, size_t size)
{
    return RuntimePath(path, size);
}
