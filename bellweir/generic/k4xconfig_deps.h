// What the configuration service uses of other services. Services whose
// headers are not in this tree yet are declared here with their owners'
// signatures; each block gives way to its owner's header as it lands.
#ifndef K4XCONFIG_DEPS_H
#define K4XCONFIG_DEPS_H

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

typedef struct k4xFile k4xFile;

// Device properties (13 OS version, 2 id string).
s32 k4xDeviceGetInt(s32 property);
const char* k4xDeviceGetString(s32 property);

// Files.
k4xFile* k4xFileOpen(const char* path, const char* mode);
s32 k4xFileClose(k4xFile* file);
s32 k4xFileGetChar(k4xFile* file);
s32 k4xFileEOF(k4xFile* file);

#ifdef __cplusplus
}
#endif

#endif
