// Host shared libraries (the application library, GL, service discovery):
// load by host or device path, look up, unload.
#ifndef K4XFILE_LIBRARY_H
#define K4XFILE_LIBRARY_H

#ifdef __cplusplus
extern "C" {
#endif

// A module handle, or null; a device path ("rom://...", or a name relative
// to the data folders) is resolved when the host loader cannot find it.
void* k4xLibraryLoad(const char* path);
void* k4xLibraryGetSymbol(void* module, const char* name);
// 0 unloaded, 1 failure.
int k4xLibraryUnload(void* module);
// Text of the last library error; always empty on this platform.
const char* k4xLibraryGetError(void);

// The platform half.
void* k4xLibraryLoad_platform(const char* path);
void* k4xLibraryGetSymbol_platform(void* module, const char* name);
int k4xLibraryUnload_platform(void* module);
const char* k4xLibraryGetError_platform(void);

#ifdef __cplusplus
}
#endif

#endif
