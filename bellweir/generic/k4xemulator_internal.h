// What the device configuration and the preferences share: the kit's
// profiles folder, the data folders' host paths and the host hooks.
#ifndef K4XEMULATOR_INTERNAL_H
#define K4XEMULATOR_INTERNAL_H

#include <string>
#include <vector>

#include "k4x/k4x_types.h"

struct k4xEmulatorSettings;

struct k4xEmulatorProfile {
    std::string path;
    std::string profileName;
    std::vector<std::string> handsets;
};

// The device configuration's state, shared by its files.
struct k4xEmulatorConfigState {
    bool initialised;
    k4xEmulatorSettings* store;
    std::vector<k4xEmulatorProfile>* profiles;
    bool noProfilesFolder;
    bool restartPending;
    bool saveDisabled;
    bool userActing;  // a save for a user's own action (k4xEmulatorConfigSetUserActing)
};
extern k4xEmulatorConfigState g_k4xEmulatorConfig;

// Init with a profiles folder (null: none), as the kit lookup found it.
int k4xEmulatorConfigInitIn(const std::string* profilesFolder);

// The preferences' state, shared by their files.
struct k4xEmulatorPrefState {
    bool initialised;
    k4xEmulatorSettings* store;
    bool noProfilesFolder;
    bool saveFailureNotShown;
    std::string profilesFolder;
};
extern k4xEmulatorPrefState g_k4xEmulatorPrefs;

// "<kit folder>/emulator/profiles" when it exists as a folder (at most
// MAX_PATH - 1 characters); false otherwise.
bool k4xEmulatorGetProfilesFolder(std::string* out);
// The host folder of the values files.
// The ROM drive's host folder, or the RAM drive's when no ROM drive is
// mounted; false when neither is.
bool k4xEmulatorGetDataFolder(std::string* out);
bool k4xEmulatorHostFileExists(const char* path);
bool k4xEmulatorHostFolderExists(const char* path);

extern "C" {
// Services of other owners.
int k4xDesktopGetK4XDir_platform(char* out, s32 size);
const char* k4xFileGetDrivePrefix(int drive);
// The platform half: the "Restart required" question; true for Yes.
bool k4xEmulatorAskRestart_platform(void);
// Moves from over to in one step, replacing to; true on success.
bool k4xEmulatorReplaceFile_platform(const char* from, const char* to);
}

#endif
