// What the memory modules use of other services: device properties (6,
// free RAM) and the metrics store.
#ifndef K4XMEMORY_DEPS_H
#define K4XMEMORY_DEPS_H

#include "k4x/k4x_device.h"
#include "k4x/k4x_types.h"
#include "k4xmetrics.h"

#endif
