// What the service-discovery extension's generic half needs from its host:
// the list lock, WSA events on the DNS-SD references' sockets, and the
// worker thread, which waits on them and runs the references' replies.
#ifndef K4XZEROCONF_PLATFORM_H
#define K4XZEROCONF_PLATFORM_H

#include "k4xzeroconf.h"

#ifdef __cplusplus
extern "C" {
#endif

void k4xZeroConfLockInit_platform(k4xZeroConfLock* lock);
void k4xZeroConfLockDelete_platform(k4xZeroConfLock* lock);
void k4xZeroConfLock_platform(k4xZeroConfLock* lock);
void k4xZeroConfUnlock_platform(k4xZeroConfLock* lock);

// A manual-reset event, not set; NULL on failure.
void* k4xZeroConfEventCreate_platform(void);
void k4xZeroConfEventClose_platform(void* event);
void k4xZeroConfEventSet_platform(void* event);
// Resets the event and lets it be set when the socket turns readable (or
// closes); false on failure.
bool k4xZeroConfEventSelect_platform(void* event, k4xDnssdSocket socket);

// Starts the worker on g (g->worker); false when it cannot start. The
// worker runs until g->stop is set and the wake event fires, then clears
// g->stop and ends.
bool k4xZeroConfWorkerStart_platform(k4xZeroConfGlobals* g);
// After the worker has cleared g->stop: waits for its end, frees g->worker.
void k4xZeroConfWorkerJoin_platform(k4xZeroConfGlobals* g);

void k4xZeroConfSleep_platform(u32 ms);

#ifdef __cplusplus
}
#endif

#endif
