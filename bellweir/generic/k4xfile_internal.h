// What the FILE service's sources share: the service guard, helpers and the
// small interface to its platform half.
#ifndef K4XFILE_INTERNAL_H
#define K4XFILE_INTERNAL_H

#include "k4xfile.h"

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xfile_deps.h"
#include "k4xmetrics.h"
#include "qztrace.h"

#include <string.h>

#define K4X_FILE_DEVICE K4X_DEVICE_FILE

// The guard of the file calls: true (after error UNAVAIL) while the file
// service is down.
inline bool ServiceOff(void)
{
    return !k4xErrorServiceUp(K4X_DEVICE_INIT_FILE, K4X_DEVICE_FILE);
}

// True while the runtime calls its own API (errors are not recorded then).
inline bool k4xFileInInternalCall(void)
{
    return k4xInternalCallDepth() != 0;
}
extern "C" {
// The low byte of the running application's version, 0 without one.
int k4xFileAppVersion(void);
// Whether an application is loaded (a setting change then needs a restart).
bool k4xFileAppLoaded(void);
}

extern "C" {

// Bounded copy: at most size - 1 characters, always terminated.
void k4xFileCopyText(char* out, const char* in, size_t size);
// djb2 with A-Z folded.
u32 k4xFilePathHash(const char* path);
// The directory part of a normalised path for the parent tests.
void k4xFileParentOf(const char* path, char parent[K4X_FILE_DEVICE_PATH_SIZE]);

// The platform half.
const k4xFileSystemCallbacks* k4xFileHostFolderCallbacks_platform(bool writable);
bool k4xFileHostIsDirectory_platform(const char* hostPath);
int k4xFileHostMakeDirectory_platform(const char* hostPath);
int k4xFileOpen_platform(k4xSysFile* item, const char* hostPath, s32 accessCode);
s32 k4xFileWrite_platform(const void* buffer, s32 count, void* stream);
int k4xFileFlush_platform(void* stream);
bool k4xFileCheckExists_platform(const char* hostPath);
// The full host path of a relative or absolute host path; false when it
// cannot be made or does not fit in size bytes.
bool k4xFileHostFullPath_platform(const char* hostPath, char* out, size_t size);

}  // extern "C"

#endif
