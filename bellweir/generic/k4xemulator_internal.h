// What the device configuration and the preferences share: the kit's
// profiles folder, the data folders' host paths and the host hooks.
#ifndef K4XEMULATOR_INTERNAL_H
#define K4XEMULATOR_INTERNAL_H

#include <string>

#include "k4x/k4x_types.h"

// "<kit folder>/emulator/profiles" when it exists as a folder (at most 127
// characters); false otherwise.
bool k4xEmulatorGetProfilesFolder(std::string* out);
// The ROM drive's host folder, or the RAM drive's when no ROM drive is
// mounted; false when neither is.
bool k4xEmulatorGetDataFolder(std::string* out);
bool k4xEmulatorHostFileExists(const char* path);
bool k4xEmulatorHostFolderExists(const char* path);

extern "C" {
// Services of other owners.
int k4xDesktopGetK4XDir(char* out, s32 size);
const char* k4xFileGetDrivePrefix(int drive);
void k4xDeviceRequestRestart(void);
// The platform half: the "Restart required" question; true for Yes.
bool k4xEmulatorPlatformAskRestart(void);
}

#endif
