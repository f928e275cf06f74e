// Host paths of the settings files: the kit's profiles folder and the data
// folders.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "k4xemulator_internal.h"

#define K4X_PROFILES_PATH_MAX 127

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

bool k4xEmulatorGetProfilesFolder(std::string* out)
{
    char kit[256] = {0};
    if (k4xDesktopGetK4XDir(kit, (s32)sizeof kit) != 0 || !kit[0])
        return false;
    char folder[K4X_PROFILES_PATH_MAX + 1];
    int n = snprintf(folder, sizeof folder, "%s/emulator/profiles", kit);
    if (n < 0 || n > K4X_PROFILES_PATH_MAX || !k4xEmulatorHostFolderExists(folder))
        return false;
    *out = folder;
    return true;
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
