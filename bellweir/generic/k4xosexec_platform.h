// What the OS exec extension needs from its host: the shell's open, and
// what a path names.
#ifndef K4XOSEXEC_PLATFORM_H
#define K4XOSEXEC_PLATFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens target with the shell's verb "open": target is the file (or URL)
// only, with no parameters, no folder and no command interpreter. The
// shell's answer, pointer-sized: above 32 it opened.
intptr_t k4xOSExecOpen_platform(const char* target);

#define K4X_OSEXEC_MISSING 0
#define K4X_OSEXEC_FILE    1
#define K4X_OSEXEC_OTHER   2  // a folder, a device
// What the path names (a relative one from the current folder), with its
// full path in full (size bytes; K4X_OSEXEC_MISSING when it does not fit).
int k4xOSExecTargetKind_platform(const char* path, char* full, unsigned size);

#ifdef __cplusplus
}
#endif

#endif
