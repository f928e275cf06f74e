/* The k4x socket API: up to 32 non-blocking IPv4 TCP and UDP sockets whose
   callbacks run at a yield, and the socket-option extension. */
#ifndef K4X_SOCKET_H
#define K4X_SOCKET_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_SOCKET_ERR_* */
#include "k4x_inet.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open socket; opaque to the application. */
typedef struct k4xSocket k4xSocket;

#define K4X_SOCKET_MAX 32

/* Types of k4xSocketCreate (the protocol is always 0). */
#define K4X_SOCKET_TCP 0
#define K4X_SOCKET_UDP 1

/* Notifications of device 12 (K4X_DEVICE_SOCKET). */
#define K4X_SOCKET_NOTIFY_LOOKUP   0 /* k4xInetLookup's callback */
#define K4X_SOCKET_NOTIFY_CONNECT  1 /* systemData: s32*, 0 connected, 1 failed; once */
#define K4X_SOCKET_NOTIFY_ACCEPT   2 /* a connection waits for k4xSocketAccept */
#define K4X_SOCKET_NOTIFY_READABLE 3 /* once */
#define K4X_SOCKET_NOTIFY_WRITABLE 4 /* once */

/* The socket callbacks: the socket, the notification's data (NULL unless
   given above) and the caller's user data. */
typedef s32 (*k4xSocketCallback)(k4xSocket* socket, void* systemData, void* userData);

/* Properties of k4xSocketGetInt. */
#define K4X_SOCKET_MAX_SOCKETS       0 /* 32 */
#define K4X_SOCKET_NETWORK_AVAILABLE 1 /* 1 or 0 */
#define K4X_SOCKET_NETWORK_TYPE      2 /* 0 Unknown, 1 GPRS, 2 EDGE, 3 3G, 4 WLAN, 5 Ethernet */
                                       /* property 6 reads 1 */
/* Properties of k4xSocketGetString. */
#define K4X_SOCKET_DOMAIN_NAME 3
#define K4X_SOCKET_HOST_NAME   4
#define K4X_SOCKET_HTTP_PROXY  5

/* type K4X_SOCKET_TCP or K4X_SOCKET_UDP, protocol 0; NULL on failure
   (K4X_SOCKET_ERR_TOO_MANY with 32 open). */
k4xSocket* k4xSocketCreate(s32 type, s32 protocol);
k4xResult k4xSocketClose(k4xSocket* socket);
/* 0 connected at once; 1 pending (K4X_SOCKET_ERR_INPROGRESS) or failed.
   The callback (K4X_SOCKET_NOTIFY_CONNECT) tells how a pending one ended. */
k4xResult k4xSocketConnect(k4xSocket* socket, const k4xInetAddress* address, k4xSocketCallback callback,
                           void* userData);
/* address NULL: any address; a port of 0 takes the environment variable
   QV_CLIENT_PORT when it is set. */
k4xResult k4xSocketBind(k4xSocket* socket, const k4xInetAddress* address, u8 reuseAddress);
k4xResult k4xSocketListen(k4xSocket* socket, u16 backlog);
/* The next waiting connection (its peer into *address when given), or
   NULL; then the callback, when given, hears of the next one
   (K4X_SOCKET_NOTIFY_ACCEPT). */
k4xSocket* k4xSocketAccept(k4xSocket* socket, k4xInetAddress* address, k4xSocketCallback callback,
                           void* userData);
/* flags: 0 (bit 0 is ignored). Bytes moved, or -1 (K4X_SOCKET_ERR_WOULDBLOCK
   when nothing can move now); k4xSocketRecv's 0 means the peer closed. */
s32 k4xSocketSend(k4xSocket* socket, const void* buffer, s32 length, s32 flags);
s32 k4xSocketRecv(k4xSocket* socket, void* buffer, s32 length, s32 flags);
/* UDP only. k4xSocketRecvFrom needs a bound socket (or one that sent). */
s32 k4xSocketSendTo(k4xSocket* socket, const void* buffer, s32 length, s32 flags, const k4xInetAddress* to);
s32 k4xSocketRecvFrom(k4xSocket* socket, void* buffer, s32 length, s32 flags, k4xInetAddress* from);
/* One call of the callback when the socket can be read / written; a NULL
   callback removes it. */
k4xResult k4xSocketReadable(k4xSocket* socket, k4xSocketCallback callback, void* userData);
k4xResult k4xSocketWritable(k4xSocket* socket, k4xSocketCallback callback, void* userData);
k4xResult k4xSocketGetPeerName(k4xSocket* socket, k4xInetAddress* address);
k4xResult k4xSocketGetLocalName(k4xSocket* socket, k4xInetAddress* address);
/* -1 for an unknown property. */
s32 k4xSocketGetInt(s32 property);
/* "" for an unknown property; the text is overwritten by the next call. */
const char* k4xSocketGetString(s32 property);

/* The socket-option extension: k4xExtGet(K4X_EXT_SOCKET_OPT, &table,
   sizeof table). The value and length are those of the host's socket
   options (an int for options 1 to 3, the group and interface addresses
   for 4 and 5). 0 done, 1 failed. */
#define K4X_EXT_SOCKET_OPT "k4xExtSocketOpt"

#define K4X_SOCKET_OPT_TCP_NODELAY     1
#define K4X_SOCKET_OPT_KEEPALIVE       2
#define K4X_SOCKET_OPT_BROADCAST       3
#define K4X_SOCKET_OPT_ADD_MEMBERSHIP  4
#define K4X_SOCKET_OPT_DROP_MEMBERSHIP 5

typedef struct k4xSocketOptMembership {
    u32 group; /* network order */
    u32 local; /* the interface's address, network order; 0 any */
} k4xSocketOptMembership;

typedef struct k4xExtSocketOptTable {
    k4xResult (*setOption)(k4xSocket* socket, s32 option, const void* value, s32 length);
    /* *length: the room at value, then the bytes written */
    k4xResult (*getOption)(k4xSocket* socket, s32 option, void* value, s32* length);
} k4xExtSocketOptTable;

#ifdef __cplusplus
}
#endif

#endif
