// What the timer, callback, fibre and stack-switch modules use of other
// services: the API table's names, the metrics store, the yield's wake-up
// and the debug service's debugger test.
#ifndef K4XSTACKSWITCH_DEPS_H
#define K4XSTACKSWITCH_DEPS_H

#include "k4x/k4x_debug.h"
#include "k4x/k4x_device.h"
#include "k4x/k4x_types.h"
#include "k4xapi_table.h"
#include "k4xdevice.h"
#include "k4xemulator_config.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"

#endif
