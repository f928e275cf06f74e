// The location extension ("Location"): a fixed position from the device
// configuration, readable between start and stop.
#ifndef K4XLOCATION_H
#define K4XLOCATION_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_ext_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_LOCATION_NAME "Location"

// Extension init: 1 (unavailable) while LocationAvailable is off.
int k4xLocationInit(void);
k4xResult k4xLocationStart(void);  // 1 when started already
k4xResult k4xLocationStop(void);   // 1 when not started
// 1 when not started or location is NULL; else the configured values.
k4xResult k4xLocationGet(k4xLocation* location);

#ifdef __cplusplus
}
#endif

#endif
