// What the exec loader needs of the host: running the application on a
// fibre of its own with a guarded stack, leaving it, catching its faults.
#ifndef K4XEXEC_PLATFORM_H
#define K4XEXEC_PLATFORM_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Runs entry(NULL) on a fibre with a stack of stackSize bytes until it
// returns or the application exits.
void k4xExecRunOnFibre_platform(k4xEntryPoint entry, int stackSize);
// Whether the application's fibre is running (something to leave).
bool k4xExecFibreRunning_platform(void);
// Leaves the application's fibre for the loader's.
void k4xExecExit_platform(void);
// Runs fn(arg) on a stack of the host's own size. Without stack switching
// the runtime's calls run on the application's stack (32 KB by default),
// which the host's window work (message pumps, menu loops, dialogs) can
// overrun.
void k4xExecRunOnHostStack_platform(void (*fn)(void*), void* arg);
void k4xExecWriteMiniDump_platform(void* exceptionPointers);
void k4xExecSetErrorMode_platform(void);
bool k4xExecIsF5Down_platform(void);

#ifdef __cplusplus
}
#endif

#endif
