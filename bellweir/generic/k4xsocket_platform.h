// What the socket service's generic half needs from its host: WinSock's
// calls, one function each, on host sockets that are always non-blocking.
// Addresses and ports are in network byte order. Every call that can fail
// returns 0 or the host's error number (the WinSock numbers below), which
// the generic half maps to the socket device's codes.
#ifndef K4XSOCKET_PLATFORM_H
#define K4XSOCKET_PLATFORM_H

#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A host socket (SOCKET): pointer-sized.
typedef uintptr_t k4xHostSocket;
#define K4X_HOST_SOCKET_NONE (~(k4xHostSocket)0)

// Host error numbers the generic half tells apart.
enum {
    K4X_HOST_EINVAL = 22,  // the C library's EINVAL and EPIPE
    K4X_HOST_EPIPE = 32,
    K4X_HOST_WSAEBADF = 10009,
    K4X_HOST_WSAEACCES = 10013,
    K4X_HOST_WSAEINVAL = 10022,
    K4X_HOST_WSAEWOULDBLOCK = 10035,
    K4X_HOST_WSAEINPROGRESS = 10036,
    K4X_HOST_WSAEALREADY = 10037,
    K4X_HOST_WSAENOTSOCK = 10038,
    K4X_HOST_WSAEMSGSIZE = 10040,
    K4X_HOST_WSAEPFNOSUPPORT = 10046,
    K4X_HOST_WSAEAFNOSUPPORT = 10047,
    K4X_HOST_WSAEADDRINUSE = 10048,
    K4X_HOST_WSAEADDRNOTAVAIL = 10049,
    K4X_HOST_WSAENETDOWN = 10050,
    K4X_HOST_WSAENETUNREACH = 10051,
    K4X_HOST_WSAECONNABORTED = 10053,
    K4X_HOST_WSAECONNRESET = 10054,
    K4X_HOST_WSAEISCONN = 10056,
    K4X_HOST_WSAENOTCONN = 10057,
    K4X_HOST_WSAETIMEDOUT = 10060,
    K4X_HOST_WSAECONNREFUSED = 10061,
    K4X_HOST_WSAEHOSTUNREACH = 10065,
    K4X_HOST_WSASYSNOTREADY = 10091,
    K4X_HOST_WSANOTINITIALISED = 10093
};

// The host options the service sets (level and name are the host's).
typedef enum k4xHostSocketOption {
    K4X_HOST_OPT_REUSEADDR,       // SOL_SOCKET, SO_REUSEADDR
    K4X_HOST_OPT_TCP_NODELAY,     // IPPROTO_TCP, TCP_NODELAY
    K4X_HOST_OPT_KEEPALIVE,       // SOL_SOCKET, SO_KEEPALIVE
    K4X_HOST_OPT_BROADCAST,       // SOL_SOCKET, SO_BROADCAST
    K4X_HOST_OPT_ADD_MEMBERSHIP,  // IPPROTO_IP, IP_ADD_MEMBERSHIP (12)
    K4X_HOST_OPT_DROP_MEMBERSHIP  // IPPROTO_IP, IP_DROP_MEMBERSHIP (13)
} k4xHostSocketOption;

// WSAStartup 2.2 / WSACleanup.
int k4xSocketStartup_platform(void);
void k4xSocketCleanup_platform(void);

// A new IPv4 socket: UDP for datagram, else TCP.
int k4xSocketOpen_platform(bool datagram, k4xHostSocket* out);
void k4xSocketClose_platform(k4xHostSocket s);
int k4xSocketSetNonBlocking_platform(k4xHostSocket s);
// WSAAsyncSelect: read, write, accept, connect and close events post the
// socket message to the main window.
int k4xSocketAsyncSelect_platform(k4xHostSocket s);
// setsockopt / getsockopt with the value and length as given.
int k4xSocketSetOption_platform(k4xHostSocket s, k4xHostSocketOption option, const void* value, s32 length);
int k4xSocketGetOption_platform(k4xHostSocket s, k4xHostSocketOption option, void* value, s32* length);

int k4xSocketConnect_platform(k4xHostSocket s, u32 address, u16 port);
int k4xSocketBind_platform(k4xHostSocket s, u32 address, u16 port);
int k4xSocketListen_platform(k4xHostSocket s, int backlog);
int k4xSocketAccept_platform(k4xHostSocket s, k4xHostSocket* accepted, u32* address, u16* port);
int k4xSocketSend_platform(k4xHostSocket s, const void* data, s32 length, s32* sent);
int k4xSocketRecv_platform(k4xHostSocket s, void* data, s32 length, s32* received);
int k4xSocketSendTo_platform(k4xHostSocket s, const void* data, s32 length, u32 address, u16 port, s32* sent);
int k4xSocketRecvFrom_platform(k4xHostSocket s, void* data, s32 length, u32* address, u16* port,
                               s32* received);
int k4xSocketPeerName_platform(k4xHostSocket s, u32* address, u16* port);
int k4xSocketLocalName_platform(k4xHostSocket s, u32* address, u16* port);

// select over two lists (each at most 64 sockets, no duplicates): timeout
// in ms, -1 without limit. readReady[i] / writeReady[i] become 1 for the
// sockets that are ready; *active is select's count.
int k4xSocketSelect_platform(const k4xHostSocket* reads, u32 readCount, const k4xHostSocket* writes,
                             u32 writeCount, s32 timeoutMs, u8* readReady, u8* writeReady, s32* active);

// gethostbyname's first IPv4 address (network order), 0 when none.
u32 k4xSocketResolve_platform(const char* name);
// gethostname: 0 ok (terminated, cut to size - 1), else failed.
int k4xSocketHostName_platform(char* out, u32 size);
// The machine's full name: gethostname, gethostbyname of it and
// gethostbyaddr of its first address.
typedef enum k4xSocketFullNameResult {
    K4X_SOCKET_FULL_NAME_OK = 0,
    K4X_SOCKET_FULL_NAME_FAILED = 1,
    K4X_SOCKET_FULL_NAME_NO_ADDRESS = 2
} k4xSocketFullNameResult;
k4xSocketFullNameResult k4xSocketFullHostName_platform(char* out, u32 size);

// A thread running body(argument), its handle closed at once; false when
// it could not be created.
bool k4xSocketStartThread_platform(void (*body)(void*), void* argument);
void k4xSocketSleep_platform(u32 ms);

#ifdef __cplusplus
}
#endif

#endif
