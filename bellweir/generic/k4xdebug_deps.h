// What the debug service and the splash call in the device service, whose
// header is not in the tree yet; it goes when that header arrives.
#ifndef K4XDEBUG_DEPS_H
#define K4XDEBUG_DEPS_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Device properties. A string property lives in one shared buffer until
// the next string property is read.
s32 k4xDeviceGetInt(s32 property);
const char* k4xDeviceGetString(s32 property);

#ifdef __cplusplus
}
#endif

#endif
