// The settings stores' host half: a values file is replaced by rename, which
// replaces its target in one step; with no box to ask in, the restart
// question is written to stderr and answered no.
#include <stdio.h>

#include "k4xemulator_internal.h"
#include "k4xnull.h"

K4X_NULL_REPLACEABLE bool k4xEmulatorAskRestart_platform(void)
{
    fputs("Configuration changes have been made that require the application to be restarted\n", stderr);
    return false;
}

K4X_NULL_REPLACEABLE bool k4xEmulatorReplaceFile_platform(const char* from, const char* to)
{
    return rename(from, to) == 0;
}
