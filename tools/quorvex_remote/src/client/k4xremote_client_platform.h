// What the remote-control client needs of the platform: one TCP socket to
// the handset (WinSock on Windows, bellweir/windows/k4xremote_client_platform.cpp).
#ifndef K4XREMOTE_CLIENT_PLATFORM_H
#define K4XREMOTE_CLIENT_PLATFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of k4xRemoteConnect_platform.
#define K4X_REMOTE_CONNECTED       0
#define K4X_REMOTE_CONNECT_PENDING 1  // non-blocking connect under way
#define K4X_REMOTE_UNRESOLVED      2  // no IPv4 address for the host
#define K4X_REMOTE_CONNECT_FAILED  3  // *error holds the socket error code

// Results of send and receive besides a byte count.
#define K4X_REMOTE_IO_FAILED      (-1)
#define K4X_REMOTE_IO_WOULD_BLOCK (-2)

// Opens a TCP socket (send buffer sendBufferBytes), resolves host (first
// IPv4 address) and connects to it; the socket is non-blocking afterwards
// in every case but a failure. *socket is set unless the result is
// UNRESOLVED or CONNECT_FAILED (the socket is closed then).
int k4xRemoteConnect_platform(const char* host, int port, bool nonBlocking, int sendBufferBytes,
                              intptr_t* socket, int* error);
// Zero-timeout test of a connect under way: 1 connected, -1 failed, 0 not yet.
int k4xRemotePollConnect_platform(intptr_t socket);
// Bytes sent (at least 1), K4X_REMOTE_IO_WOULD_BLOCK or K4X_REMOTE_IO_FAILED.
int k4xRemoteSend_platform(intptr_t socket, const void* data, int bytes);
// Bytes received (at least 1), 0 when the peer closed the connection,
// K4X_REMOTE_IO_WOULD_BLOCK or K4X_REMOTE_IO_FAILED.
int k4xRemoteRecv_platform(intptr_t socket, void* data, int bytes);
// Zero-timeout test: data (or a close) is waiting.
bool k4xRemoteReadable_platform(intptr_t socket);
void k4xRemoteClose_platform(intptr_t socket);

#ifdef __cplusplus
}
#endif

#endif
