// The OS exec extension's host half: the shell opens the target as a file
// or URL; nothing is handed to a command interpreter. What a path names is
// the file system's answer for its full path.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include "k4xosexec_platform.h"

extern "C" intptr_t k4xOSExecOpen_platform(const char* target)
{
    return (intptr_t)ShellExecuteA(NULL, "open", target, NULL, NULL, SW_SHOWNORMAL);
}

extern "C" int k4xOSExecTargetKind_platform(const char* path, char* full, unsigned size)
{
    DWORD n = GetFullPathNameA(path, size, full, NULL);
    if (n == 0 || n >= size)
        return K4X_OSEXEC_MISSING;
    DWORD attributes = GetFileAttributesA(full);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return K4X_OSEXEC_MISSING;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ? K4X_OSEXEC_OTHER
                                                                                  : K4X_OSEXEC_FILE;
}
