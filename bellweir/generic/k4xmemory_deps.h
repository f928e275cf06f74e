// What the memory modules call in services whose headers are not in the
// tree yet. Each declaration goes when the owning service's header
// arrives.
#ifndef K4XMEMORY_DEPS_H
#define K4XMEMORY_DEPS_H

#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Device properties (6: free RAM).
s32 k4xDeviceGetInt(s32 property);

// Metrics store.
bool k4xMetricsIsEnabled(void);
void k4xMetricsAddInt(const char* name, s32 delta);
void k4xMetricsSetInt(const char* name, s64 value);
void k4xMetricsSetString(const char* name, const char* value);
void k4xMetricsSetFrameReset(const char* name, bool reset);
void k4xMetricsRemove(const char* name);

#ifdef __cplusplus
}
#endif

#endif
