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

// The machine type (the PE file header's Machine, e.g. 0x014c i386, 0x8664
// x86-64) of a library whose first size bytes are head; 0 when head is not
// the start of a PE image.
unsigned k4xLibraryPeMachine(const unsigned char* head, unsigned size);
// A short name of a machine type ("i386", "x86-64", ...; "unknown").
const char* k4xLibraryMachineName(unsigned machine);

// The platform half.
void* k4xLibraryLoad_platform(const char* path);
void* k4xLibraryGetSymbol_platform(void* module, const char* name);
int k4xLibraryUnload_platform(void* module);
const char* k4xLibraryGetError_platform(void);

#ifdef __cplusplus
}
#endif

#endif
