// The mDNS speaker's socket engine: one thread per process that owns the
// multicast socket (224.0.0.251:5353 on every up IPv4 interface), runs the
// core on the clock and hands the core's replies to the DNS-SD layer. It
// runs while at least one DNS-SD reference exists.
#ifndef K4XDNSSD_ENGINE_H
#define K4XDNSSD_ENGINE_H

#include <stdint.h>

#include "k4xmdns_core.h"

// Called with the engine lock held, on the engine thread, for each reply
// the core produces.
typedef void (*k4xDnssdEventSink)(k4xMdnsEvent* event);

// One more user; the first starts the engine. false (and no user added)
// when the socket or thread cannot be set up.
bool k4xDnssdEngineAcquire(k4xDnssdEventSink sink);
// One user less; the last stops the engine after the packets the core
// still has (goodbyes) are sent.
void k4xDnssdEngineRelease();

// The lock guarding the core and the DNS-SD layer's references.
void k4xDnssdEngineLock();
void k4xDnssdEngineUnlock();
// The running core (lock held, between Acquire and Release).
k4xMdnsCore* k4xDnssdEngineCore();
int64_t k4xDnssdEngineNow();
// After a change to the core: lets the engine run it and send.
void k4xDnssdEngineWake();

#endif
