// Where the launcher finds the runtime library.
#ifndef LAUNCHER_PATH_H
#define LAUNCHER_PATH_H

#include <stddef.h>

#define LAUNCHER_RUNTIME_NAME "QuorvexSystem.dll"

// Replaces everything after the last backslash of path (a NUL-terminated
// text in a buffer of size bytes) with the runtime library's name; a path
// without a backslash stays as it is. Returns false, leaving path
// unchanged, when the result would not fit the buffer.
bool LauncherRuntimePath(char* path, size_t size);
// The same for a wide path: the launcher takes its own path and loads the
// runtime in wide characters, so that a folder longer than the ANSI calls
// accept (MAX_PATH) still works.
bool LauncherRuntimePath(wchar_t* path, size_t size);

#endif
