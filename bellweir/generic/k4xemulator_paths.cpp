// Host paths of the values files: the data folders; replacing a file.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "k4xemulator_internal.h"

// Tests with stat whether a host path is a regular file or a folder, null counting as neither, and
// picks the data folder: drive 0's prefix, or drive 1's when the first is null or empty.
bool k4xEmulatorHostFileExists(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

bool k4xEmulatorHostFolderExists(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

bool k4xEmulatorGetDataFolder(std::string* out)
{
    const char* rom = k4xFileGetDrivePrefix(0);
    if (rom && rom[0]) {
        *out = rom;
        return true;
    }
    const char* ram = k4xFileGetDrivePrefix(1);
    if (ram && ram[0]) {
        *out = ram;
        return true;
    }
    return false;
}
