/* The k4x inet API: IPv4 addresses, their texts and host-name lookup. */
#ifndef K4X_INET_H
#define K4X_INET_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An IPv4 address with a port (or a host name), owned by the application.
   The address is in network byte order, 0 meaning none or any. The port
   is in network byte order too (k4xInetHtons(80)); an application built
   for versions 2.0 to 2.4 keeps it in host byte order (80). */
typedef struct k4xInetAddress {
    u8 isName; /* non-zero: the record holds name, not address */
    char name[128];
    u8 isShortName; /* with isName: the text shows "@" and 6 characters */
    u8 unused[2];
    u32 address;
    u16 port;
    char text[130]; /* filled by k4xInetToString */
} k4xInetAddress;

/* The lookup's callback (notification K4X_SOCKET_NOTIFY_LOOKUP of the
   socket device): systemData is the caller's record with the address, or
   NULL when the name was not found. */
typedef s32 (*k4xInetLookupCallback)(void* systemData, void* userData);

/* *address := the dotted text's address (network order). 0 ok; 1 when the
   text is not four decimal parts of 0..255 (*address is then 0xFFFFFFFF). */
k4xResult k4xInetAton(u32* address, const char* text);
/* The dotted text of address into buffer; NULL when it does not fit (with
   its terminator) in size bytes. */
char* k4xInetNtoa(u32 address, char* buffer, u32 size);
u32 k4xInetHtonl(u32 value);
u16 k4xInetHtons(u16 value);
u32 k4xInetNtohl(u32 value);
u16 k4xInetNtohs(u16 value);
/* "a.b.c.d:port", the name, or "@" and the first 6 characters of a short
   name, written into the record's text field, which is returned. */
char* k4xInetToString(k4xInetAddress* address);
/* Looks a host name (at most 127 characters) up into *out. Without a
   callback the call waits (SocketDNSDelay ms, then the query): 0 found, 1
   failed (K4X_SOCKET_ERR_UNKNOWN_HOST). With one it returns 0 at once and
   the callback follows at a yield. One lookup at a time: another while one
   is pending fails with K4X_SOCKET_ERR_ALREADY. */
k4xResult k4xInetLookup(const char* name, k4xInetAddress* out, k4xInetLookupCallback callback,
                        void* userData);
/* Forgets the pending lookup: its callback is not called and its result
   never written. */
void k4xInetLookupCancel(void);

#ifdef __cplusplus
}
#endif

#endif
