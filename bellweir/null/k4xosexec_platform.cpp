// What an OS exec path names, on the host's own file system: the shell's
// open itself has no null form (a test provides it).
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "k4xnull.h"
#include "k4xosexec_platform.h"

extern "C" K4X_NULL_REPLACEABLE int k4xOSExecTargetKind_platform(const char* path, char* full, unsigned size)
{
    char resolved[PATH_MAX];
    struct stat st;
    if (realpath(path, resolved) == NULL || stat(resolved, &st) != 0)
        return K4X_OSEXEC_MISSING;
    if (strlen(resolved) >= size)
        return K4X_OSEXEC_MISSING;
    strcpy(full, resolved);
    return S_ISREG(st.st_mode) ? K4X_OSEXEC_FILE : K4X_OSEXEC_OTHER;
}
