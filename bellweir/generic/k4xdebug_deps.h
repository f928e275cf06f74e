// What the debug, metrics, extension and splash modules call in services
// whose headers are not in the tree yet. Each declaration goes when the
// owning service's header arrives.
#ifndef K4XDEBUG_DEPS_H
#define K4XDEBUG_DEPS_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Preferences.
int k4xEmulatorPrefGetInt(const char* name);
void k4xEmulatorPrefSetHandler(const char* name, void (*handler)(const char* name));

#ifdef __cplusplus
}
#endif

#endif
