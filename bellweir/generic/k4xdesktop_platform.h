// Host-side services: where the runtime library lives, the kit's k4x
// folder, the per-user folder, the command line, the environment and the
// loading of host shared libraries.
#ifndef K4XDESKTOP_PLATFORM_H
#define K4XDESKTOP_PLATFORM_H

#include "k4x/k4x_types.h"
#include "k4xfile_library.h"

#ifdef __cplusplus
extern "C" {
#endif

// A buffer for the runtime library's full path: more than MAX_PATH, as the
// library may lie in a folder whose own path is close to MAX_PATH.
#define K4X_DESKTOP_MODULE_PATH_SIZE 512

// Full host path of the module holding address, bounded by size: its
// length + 1, or 0 (out empty) when it is unknown or does not fit. Safe
// while other threads load and free libraries.
int k4xDesktopGetModulePath_platform(const void* address, char* out, s32 size);
// Full host path of the module holding this code (out holds
// K4X_DESKTOP_MODULE_PATH_SIZE bytes); its length + 1, or 0 (out empty).
int k4xDesktopGetCurrentModulePath_platform(char* out);
// The same, bounded by size: a path that does not fit gives 0, never a cut
// path.
int k4xDesktopGetNameOfCurrentDll_platform(char* out, s32 size);
// 0 found, 1 not found.
int k4xDesktopGetK4XDir_platform(char* out, s32 size);
// The same search starting from a given library path.
int k4xDesktopFindK4XDir_platform(const char* libraryPath, char* out, s32 size);
// 0 ok, 1 failure; the folder is created when missing.
int k4xDesktopGetUserDataFolder_platform(char* out, s32 size);
// The arguments of the command line kept by Main (out holds 1024 bytes).
void k4xDesktopGetCommandLineArgs_platform(char* out);
// Same, from a given command line (the kept one is Main's).
void k4xDesktopSkipProgramName_platform(const char* commandLine, char* out);
// 0 when the variable exists, 1 when not.
int k4xDesktopGetEnv_platform(const char* name, char* out, s32 size);
char* k4xDesktopGetCwd_platform(char* out, s32 size);

#ifdef __cplusplus
}
#endif

#endif
