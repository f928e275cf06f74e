// What the surface service calls in the other services.
#ifndef K4XSURFACE_DEPS_H
#define K4XSURFACE_DEPS_H

#include <stddef.h>

#include <k4x/k4x_types.h>

#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xtimer.h"
#include "qztrace.h"

#endif
