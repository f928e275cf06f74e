// What the memory service's sources share: the services they report through.
#ifndef K4XMEMORY_INTERNAL_H
#define K4XMEMORY_INTERNAL_H

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory_deps.h"
#include "k4xtimer.h"
#include "qztrace.h"

#endif
