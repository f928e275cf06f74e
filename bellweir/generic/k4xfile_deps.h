// What the FILE service uses of other services, in one place.
#ifndef K4XFILE_DEPS_H
#define K4XFILE_DEPS_H

#include "k4x/k4x_types.h"
#include "k4xcallback.h"
#include "k4xhandle_allocator.h"
#include "k4xmemory.h"
#include "k4xstackswitch.h"
#include "qzpath.h"

#include <string.h>

#endif
