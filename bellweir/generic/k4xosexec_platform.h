// What the OS exec extension needs from its host: the shell's open.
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

#ifdef __cplusplus
}
#endif

#endif
