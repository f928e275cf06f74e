// The service-discovery extension "k4xExtZeroConf" over the DNS-SD calls
// of dnssd.dll, loaded at run time. Searches and publishes are records of
// a fixed pool; a worker thread waits on the DNS-SD references' sockets and
// runs their replies, which chain browse -> resolve -> address query and
// queue the application's notifications (found, TXT changed, removed) on
// the extension's device id, the hash of its name.
#ifndef K4XZEROCONF_H
#define K4XZEROCONF_H

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif
#include "k4x/k4x_zeroconf.h"
#include "k4xdnssd.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_ZEROCONF_EXT_NAME "k4xExtZeroConf"
#define K4X_ZEROCONF_RECORDS  200
// Registrations take ids below this count (found, TXT and removed are 1-3).
#define K4X_ZEROCONF_NOTIFICATIONS 4
// Error code of NULL and unknown arguments (the extension's PARAM).
#define K4X_ZEROCONF_ERR_PARAM 1
// How long a new search waits for publishes still registering.
#define K4X_ZEROCONF_REGISTRATION_WAIT_MS 15000

// What a record is used for (which list holds it).
typedef enum k4xZeroConfKind {
    K4X_ZEROCONF_FREE = 0,
    K4X_ZEROCONF_SEARCH,   // active list: a browse, its own owner
    K4X_ZEROCONF_RESOLVE,  // active list: one found service of a search
    K4X_ZEROCONF_QUERY,    // active list: the address query of a found service
    K4X_ZEROCONF_PUBLISH   // publish list
} k4xZeroConfKind;

// Search and publish handles are records.
typedef struct k4xZeroConfRecord {
    void* event;              // WSA event of its DNS-SD socket; NULL none yet
    DNSServiceRef reference;  // NULL while free or before its DNS-SD call
    char* name;               // copies (resolve records), OS heap
    char* type;
    char* domain;
    struct k4xZeroConfRecord* prev;
    struct k4xZeroConfRecord* next;
    struct k4xZeroConfRecord* owner;  // the search it belongs to
    void* pending;                    // address query: the found service it completes
    u8 waiting;                       // in use; publish: until its registration reply
    u8 resolved;                      // resolve: notification 1 built
    u8 kind;                          // k4xZeroConfKind
} k4xZeroConfRecord;

// The lock: a critical section, laid out as the host's.
typedef struct k4xZeroConfLock {
    void* debugInfo;
    s32 lockCount;
    s32 recursionCount;
    void* owningThread;
    void* lockSemaphore;
    uintptr_t spinCount;
} k4xZeroConfLock;

// The extension's global data (allocated and zeroed by the registry).
typedef struct k4xZeroConfGlobals {
    void* module;  // dnssd.dll
    k4xDnssdCalls dnssd;
    k4xZeroConfLock lock;           // guards the lists, the free list and the records
    k4xZeroConfRecord* activeHead;  // searches, resolves, address queries
    k4xZeroConfRecord* activeTail;
    k4xZeroConfRecord* publishHead;
    k4xZeroConfRecord* freeHead;
    k4xZeroConfRecord* pool;  // K4X_ZEROCONF_RECORDS
    void* worker;             // the worker thread
    void* wakeEvent;          // WSA event
    u8 stop;                  // set by terminate, cleared by the worker when it ends
} k4xZeroConfGlobals;

// System data of notification 1: one OS-heap block holding the strings
// and the TXT pointers it points at.
typedef struct k4xZeroConfFoundBlock {
    k4xZeroConfRecord* record;  // the resolve record (the service's key)
    s32 reserved;
    const char* name;
    const char* type;
    const char* domain;
    const char* host;
    u16 port;  // host byte order
    u16 txtCount;
    const char** txt;
    u32 address;  // network order; 0 not resolved
} k4xZeroConfFoundBlock;

// System data of notification 2: one OS-heap block.
typedef struct k4xZeroConfTxtBlock {
    k4xZeroConfRecord* record;
    u16 reserved;
    u16 count;
    const char** strings;
} k4xZeroConfTxtBlock;

// The five slots of the front end.
k4xZeroConfRecord* k4xZeroConfStartSearch(const char* type, const char* domain, void* found, void* txtChanged,
                                          void* removed, void* userData);
k4xResult k4xZeroConfStopSearch(k4xZeroConfRecord* search);
k4xZeroConfRecord* k4xZeroConfPublish(u16 port, const char* name, const char* type, const char* domain,
                                      s32 txtCount, const char** txt);
k4xResult k4xZeroConfUpdateTxtRecord(k4xZeroConfRecord* service, s32 txtCount, const char** txt);
k4xResult k4xZeroConfUnpublish(k4xZeroConfRecord* service);

// The registry's init (0 ready, 1 failed: dnssd.dll or one of its calls
// missing, no memory) and terminate.
int k4xZeroConfInit(void);
void k4xZeroConfTerminate(void);

// TXT data of a string list: one length byte and the characters per
// string. A string over 254 characters, a NULL string or more than 65535
// bytes in all make the list empty (length 0). The buffer (OS heap, one
// zero byte behind the data; NULL for none) is freed with k4xFreeOS.
u8* k4xZeroConfBuildTxt(s32 count, const char** strings, u16* length);

// For the worker (the platform half). The events to wait on, in order:
// active records, then publish records still registering; records not yet
// armed are left out. Fills up to max entries (lock held); returns how many.
typedef struct k4xZeroConfWaitItem {
    k4xZeroConfRecord* record;
    DNSServiceRef reference;
    void* event;
} k4xZeroConfWaitItem;
int k4xZeroConfCollect(k4xZeroConfGlobals* g, k4xZeroConfWaitItem* items, int max);
// Whether the item's record is still in use with the same reference and
// may be served (lock held after the wait).
bool k4xZeroConfStillServed(k4xZeroConfGlobals* g, const k4xZeroConfWaitItem* item);

#ifdef __cplusplus
}
#endif

#endif
