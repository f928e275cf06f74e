#include "launcher_path.h"

#include <string.h>

bool LauncherRuntimePath(char* path, size_t size)
{
    char* slash = strrchr(path, '\\');
    if (slash == NULL)
        return true;
    size_t keep = (size_t)(slash + 1 - path);
    size_t name = sizeof LAUNCHER_RUNTIME_NAME;  // with its terminator
    if (keep + name > size)
        return false;
    memcpy(slash + 1, LAUNCHER_RUNTIME_NAME, name);
    return true;
}
