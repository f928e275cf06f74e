// What the timer, callback, fibre and stack-switch modules call in services
// whose headers are not in the tree yet. Each declaration goes when the
// owning service's header arrives.
#ifndef K4XSTACKSWITCH_DEPS_H
#define K4XSTACKSWITCH_DEPS_H

#include "k4x/k4x_types.h"
#include "k4xemulator_config.h"
#include "k4xmemory.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// API table: the API name of an implementation address, or null.
const char* k4xApiTableGetName(const void* address);

// Metrics store.
bool k4xMetricsIsEnabled(void);
void k4xMetricsAddInt(const char* name, s32 delta);
void k4xMetricsSetFrameReset(const char* name, bool reset);
void k4xMetricsSetInt(const char* name, s64 value);
typedef struct k4xMetric k4xMetric;
k4xMetric* k4xMetricsFind(const char* name);

// Yield and pump: wake a waiting yield.
void k4xDeviceNotifyEvent(void);
void k4xDeviceUnYield(void);

// Debug service.
bool k4xDebugIsDebuggerPresent(void);

#ifdef __cplusplus
}
#endif

#endif
