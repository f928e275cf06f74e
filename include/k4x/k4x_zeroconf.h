/* The service-discovery extension: k4xExtGet(K4X_EXT_ZEROCONF, &table,
   sizeof table). Browse for DNS-SD services of a type (each found one
   resolved to host, port, IPv4 address and TXT strings), publish services
   of the application and update their TXT records.

   Results arrive as callbacks during k4xDeviceYield, called as
   callback(search, data, userData) with the search handle:
   - found: data is a k4xZeroConfFoundService, valid during the call;
   - TXT changed: data is a k4xZeroConfTxtRecord, valid during the call;
   - removed: data is the service's key, the same pointer as the found
     service's key.
   A NULL domain means "local". */
#ifndef K4X_ZEROCONF_H
#define K4X_ZEROCONF_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_EXT_ZEROCONF "k4xExtZeroConf"

typedef enum k4xZeroConfNotification {
    K4X_ZEROCONF_NOTIFY_FOUND = 1,
    K4X_ZEROCONF_NOTIFY_TXT = 2,
    K4X_ZEROCONF_NOTIFY_REMOVED = 3
} k4xZeroConfNotification;

typedef struct k4xZeroConfSearch k4xZeroConfSearch;
typedef struct k4xZeroConfService k4xZeroConfService;

typedef struct k4xZeroConfFoundService {
    void* key;          /* identifies the service until it is removed */
    s32 reserved;       /* 0 */
    const char* name;   /* the instance name, as published */
    const char* type;   /* "_name._tcp." */
    const char* domain; /* "local." */
    const char* host;   /* "host.local." */
    u16 port;           /* host byte order */
    u16 txtCount;
    const char* const* txt; /* txtCount strings */
    u32 address;            /* IPv4, network byte order; 0 when not resolved */
} k4xZeroConfFoundService;

typedef struct k4xZeroConfTxtRecord {
    void* key;    /* the found service's key */
    u16 reserved; /* 0 */
    u16 count;
    const char* const* strings;
} k4xZeroConfTxtRecord;

typedef s32 (*k4xZeroConfCallback)(k4xZeroConfSearch* search, void* data, void* userData);

typedef struct k4xExtZeroConfTable {
    /* NULL when the search cannot start. */
    k4xZeroConfSearch* (*startSearch)(const char* type, const char* domain, k4xZeroConfCallback found,
                                      k4xZeroConfCallback txtChanged, k4xZeroConfCallback removed,
                                      void* userData);
    k4xResult (*stopSearch)(k4xZeroConfSearch* search);
    /* port in host byte order; NULL when it cannot be published. */
    k4xZeroConfService* (*publish)(u16 port, const char* name, const char* type, const char* domain,
                                   s32 txtCount, const char** txt);
    k4xResult (*updateTxtRecord)(k4xZeroConfService* service, s32 txtCount, const char** txt);
    k4xResult (*unpublish)(k4xZeroConfService* service);
} k4xExtZeroConfTable;

#ifdef __cplusplus
}
#endif

#endif
