// The remote-control client's socket on WinSock 2: one TCP connection,
// non-blocking once connected, tested with zero-timeout selects.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string.h>

#include "k4xremote_client_platform.h"

namespace {

// Carries one TCP connection over WinSock, which is started on first use and tried again on a
// later connect if starting failed. k4xRemoteConnect_platform resolves the host and connects; if
// it reports pending, k4xRemotePollConnect_platform is asked until it gives 1 or -1. Sending,
// receiving and the readable test then work on the same handle until it is closed. Handles travel
// as intptr_t, and S turns them back.
bool Started()
{
    static bool started;
    if (!started) {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    return started;
}

SOCKET S(intptr_t socket)
{
    return (SOCKET)socket;
}

bool SetNonBlocking(SOCKET s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

// 1 when the one socket is in the set select returned.
int SelectOne(SOCKET s, bool read, bool write, bool except)
{
    fd_set r, w, e;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&e);
    if (read)
        FD_SET(s, &r);
    if (write)
        FD_SET(s, &w);
    if (except)
        FD_SET(s, &e);
    timeval zero = {0, 0};
    // WinSock ignores the first argument, and the zero timeout makes this a test that does not
    // wait.
    int n = select(0, read ? &r : NULL, write ? &w : NULL, except ? &e : NULL, &zero);
    if (n == SOCKET_ERROR)
        return -1;
    // WinSock reports a failed non-blocking connect in the except set, so that set is looked at
    // before the count.
    if (except && FD_ISSET(s, &e))
        return 2;
    return n > 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int k4xRemoteConnect_platform(const char* host, int port, bool nonBlocking, int sendBufferBytes,
                              intptr_t* socket, int* error)
{
    *error = 0;
    if (!Started()) {
        *error = WSANOTINITIALISED;
        return K4X_REMOTE_CONNECT_FAILED;
    }
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return K4X_REMOTE_CONNECT_FAILED;
    }
    // The buffer size is set before connecting so that it holds from the start of the connection.
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char*)&sendBufferBytes, sizeof sendBufferBytes);
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = NULL;
    // No service name is passed, so the port is filled in below. An unresolved host leaves the
    // error at 0.
    if (getaddrinfo(host, NULL, &hints, &found) != 0 || found == NULL) {
        closesocket(s);
        return K4X_REMOTE_UNRESOLVED;
    }
    // The address is copied out because freeaddrinfo releases the list it lives in.
    sockaddr_in to = *(const sockaddr_in*)found->ai_addr;
    freeaddrinfo(found);
    to.sin_port = htons((u_short)port);
    if (nonBlocking)
        SetNonBlocking(s);
    if (connect(s, (const sockaddr*)&to, sizeof to) == 0) {
        // A blocking connect has finished waiting by now; from here on, send and recv must not
        // wait either.
        SetNonBlocking(s);
        *socket = (intptr_t)s;
        return K4X_REMOTE_CONNECTED;
    }
    // The code is read at once, since closesocket could replace it.
    int e = WSAGetLastError();
    if (nonBlocking && e == WSAEWOULDBLOCK) {
        *socket = (intptr_t)s;
        return K4X_REMOTE_CONNECT_PENDING;
    }
    closesocket(s);
    *error = e;
    return K4X_REMOTE_CONNECT_FAILED;
}

int k4xRemotePollConnect_platform(intptr_t socket)
{
    int r = SelectOne(S(socket), false, true, true);
    // Both a failed select and a failed connect become -1; 0 means still pending and 1 connected.
    if (r == 2 || r < 0)
        return -1;
    return r;
}

int k4xRemoteSend_platform(intptr_t socket, const void* data, int bytes)
{
    int r = send(S(socket), (const char*)data, bytes, 0);
    if (r != SOCKET_ERROR)
        return r;
    return WSAGetLastError() == WSAEWOULDBLOCK ? K4X_REMOTE_IO_WOULD_BLOCK : K4X_REMOTE_IO_FAILED;
}

int k4xRemoteRecv_platform(intptr_t socket, void* data, int bytes)
{
    int r = recv(S(socket), (char*)data, bytes, 0);
    // A result of 0 is passed on as it is; for TCP it means the peer closed its side, provided
    // bytes was not 0.
    if (r != SOCKET_ERROR)
        return r;
    return WSAGetLastError() == WSAEWOULDBLOCK ? K4X_REMOTE_IO_WOULD_BLOCK : K4X_REMOTE_IO_FAILED;
}

bool k4xRemoteReadable_platform(intptr_t socket)
{
    return SelectOne(S(socket), true, false, false) == 1;
}

void k4xRemoteClose_platform(intptr_t socket)
{
    closesocket(S(socket));
}

}  // extern "C"
