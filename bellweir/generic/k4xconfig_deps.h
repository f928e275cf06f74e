// What the configuration service uses of other services. Services whose
// headers are not in this tree yet are declared here with their owners'
// signatures; each block gives way to its owner's header as it lands.
#ifndef K4XCONFIG_DEPS_H
#define K4XCONFIG_DEPS_H

#include "k4x/k4x_file.h"
#include "k4x/k4x_types.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "k4xsurface.h"
#include "qztrace.h"

#ifdef __cplusplus
extern "C" {
#endif

// Device properties (13 OS version, 2 id string).
s32 k4xDeviceGetInt(s32 property);
const char* k4xDeviceGetString(s32 property);

#ifdef __cplusplus
}
#endif

#endif
