// The two settings stores start from the kit's profiles folder.
#include <stdio.h>

#include <string>

#include "k4xemulator_config.h"
#include "k4xemulator_internal.h"
#include "k4xfile.h"
#include "k4xemulator_prefs.h"

// The profiles folder is a host path like any other: at most MAX_PATH - 1
// characters, refused (not found) beyond.
#define K4X_PROFILES_PATH_MAX (K4X_FILE_HOST_PATH_SIZE - 1)

bool k4xEmulatorGetProfilesFolder(std::string* out)
{
    char kit[K4X_FILE_HOST_PATH_SIZE] = {0};
    if (k4xDesktopGetK4XDir_platform(kit, (s32)sizeof kit) != 0 || !kit[0])
        return false;
    char folder[K4X_PROFILES_PATH_MAX + 1];
    int n = snprintf(folder, sizeof folder, "%s/emulator/profiles", kit);
    if (n < 0 || n > K4X_PROFILES_PATH_MAX || !k4xEmulatorHostFolderExists(folder))
        return false;
    *out = folder;
    return true;
}

int k4xEmulatorConfigInit(void)
{
    std::string folder;
    bool found = k4xEmulatorGetProfilesFolder(&folder);
    return k4xEmulatorConfigInitIn(found ? &folder : nullptr);
}

int k4xEmulatorPrefInit(void)
{
    std::string folder;
    bool found = k4xEmulatorGetProfilesFolder(&folder);
    return k4xEmulatorPrefInitIn(found ? &folder : nullptr);
}
