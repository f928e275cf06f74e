// What the configuration service uses of other services, in one place.
#ifndef K4XCONFIG_DEPS_H
#define K4XCONFIG_DEPS_H

#include "k4x/k4x_device.h"
#include "k4x/k4x_file.h"
#include "k4x/k4x_types.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "k4xsurface.h"
#include "qztrace.h"

#endif
