// The loader's start-up and shutdown sequence on the device thread.
#ifndef K4XLOADER_H
#define K4XLOADER_H

#include "k4xfile.h"

#ifdef __cplusplus
extern "C" {
#endif

int k4xExecInit(void);
int k4xExecStartUp(void);
int k4xExecStartupCheck(void);
int k4xExecDoInit(const char* root);
int SetupPaths(const char* root);
int k4xExecMemoryCheck(void);
void k4xExecShowPendingOutOfMemory(void);
int k4xExecTerminate(void);
int k4xExecRun(void);
void k4xLoaderCleanup(void);

// Data folders and configuration (command line, data paths, load order).
int k4xExecSetupPaths(void);
int k4xExecReadConfigFiles(void);
int k4xExecCheckK4XDir(void);
void k4xExecSetDataFolders(const char* romFolder, const char* ramFolder);
void SetupROMRAMDrives(bool noRom, bool verbose);
void k4xExecOnSeparateRomRamChanged(const char* settingName);
const char* k4xExecGetRomFolder(void);
const char* k4xExecGetRamFolder(void);
// A command-line setting that names a host path (out holds
// K4X_FILE_HOST_PATH_SIZE bytes), whole or not at all: a value too long for
// a host path is refused with a trace, never cut into the name of another
// file or folder. Absent or refused: false.
bool k4xExecGetCommandLinePath(const char* name, char* out);
// Reads one open configuration file into the store and closes it.
void k4xExecReadConfigFile(k4xFile* file, const char* name);

#ifdef __cplusplus
}
#endif

#endif
