// What the drive resolution of the file service calls beyond its own
// source, for the drives fuzzer: the rest of the file service and the
// services under it do not build natively. Each answers as a host without
// the thing would: no host folders, no file systems, no files, nothing
// copied; the loader heap is the C heap.
#include <stdlib.h>

#include "k4xfile.h"

extern "C" {
const k4xFileSystemCallbacks* k4xFileHostFolderCallbacks_platform(bool)
{
    return nullptr;
}
bool k4xFileHostIsDirectory_platform(const char*)
{
    return false;
}
int k4xFileHostMakeDirectory_platform(const char*)
{
    return 1;
}
void k4xFileSetupMemoryFileSystem(void)
{}
void k4xFileMountHostFolder(s32, bool)
{}
int k4xFileRemoveFileSystem(bool, s32)
{
    return 1;
}
void k4xFileRemoveAllUserFileSystems(void)
{}
void k4xFileApplyStorageSettings(void)
{}
int k4xFileCopyToRAM_platform(const char*)
{
    return 1;
}
s32 k4xFileCloseInternal(k4xFile*)
{
    return 1;
}
s32 k4xFileListCloseInternal(k4xFileList*)
{
    return 1;
}
int k4xFileAppVersion(void)
{
    return 0;
}
bool k4xFileAppLoaded(void)
{
    return false;
}
void k4xFileRunOnGameStack(void (*fn)(void* closure), void* closure)
{
    fn(closure);
}
void k4xFileReportDeletedFileSystem(void)
{}
k4xFile* k4xFileOpen(const char*, const char*)
{
    return nullptr;
}
s32 k4xFileGetChar(k4xFile*)
{
    return -1;
}
s32 k4xFileEOF(k4xFile*)
{
    return 1;
}
s32 k4xFileClose(k4xFile*)
{
    return 0;
}
void* k4xMallocLoader(s32 size)
{
    return calloc(1, (size_t)size);
}
void k4xFreeLoader(void* p)
{
    free(p);
}
}
