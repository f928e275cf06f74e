// The DEBUG service: where trace lines go (debugger output, the trace
// file, the on-screen ring), the debug settings and properties, and the
// assert and error boxes.
#ifndef K4XDEBUG_H
#define K4XDEBUG_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

// After an assert site's report answered "stop": break into an attached
// debugger, else leave the loader.
void k4xDebugAssertStop(void);

#ifdef __cplusplus
}
#endif

#endif
