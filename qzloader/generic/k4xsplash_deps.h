// What the splash calls in the device service and the exec stack, whose
// headers are not in the tree yet.
#ifndef K4XSPLASH_DEPS_H
#define K4XSPLASH_DEPS_H

#include "k4x/k4x_types.h"
#include "k4xdebug_deps.h"

#ifdef __cplusplus
extern "C" {
#endif

s32 k4xDeviceYield(s32 ms);
bool k4xDeviceCheckQuitRequest(void);
int k4xExecStackCount(void);

#ifdef __cplusplus
}
#endif

#endif
