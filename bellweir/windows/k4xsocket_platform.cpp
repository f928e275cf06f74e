// The socket service's host: WinSock 2.2. Host sockets post
// K4X_WM_SOCKET_EVENT to the main window, whose procedure runs the
// service's update.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "k4xmainwnd.h"
#include "k4xsocket_platform.h"
#include "k4xsurface.h"

// Wraps WinSock for IPv4 stream and datagram sockets, one small call per operation. A socket call
// that reports failure returns the WinSock error number, and 0 means success. Addresses and ports
// pass through in network byte order in both directions. Startup has to succeed before the other
// socket calls work, and cleanup comes last. Readiness reaches the service either as window
// messages, once a socket is registered with the main window, or from a blocking select over two
// lists of sockets.
static_assert(sizeof(k4xHostSocket) == sizeof(SOCKET), "a host socket holds a SOCKET");
static_assert(K4X_HOST_WSAEWOULDBLOCK == WSAEWOULDBLOCK && K4X_HOST_WSAEINPROGRESS == WSAEINPROGRESS &&
                  K4X_HOST_WSAEALREADY == WSAEALREADY && K4X_HOST_WSAEINVAL == WSAEINVAL &&
                  K4X_HOST_WSAEISCONN == WSAEISCONN && K4X_HOST_WSAENOTSOCK == WSAENOTSOCK &&
                  K4X_HOST_WSAEMSGSIZE == WSAEMSGSIZE && K4X_HOST_WSAECONNRESET == WSAECONNRESET &&
                  K4X_HOST_WSAECONNREFUSED == WSAECONNREFUSED && K4X_HOST_WSAENETDOWN == WSAENETDOWN &&
                  K4X_HOST_WSANOTINITIALISED == WSANOTINITIALISED &&
                  K4X_HOST_WSAEHOSTUNREACH == WSAEHOSTUNREACH,
              "the generic half's numbers are WinSock's");
// The older winsock.h gives these two options the values 5 and 6. The check catches a build that
// picked up that header, which is also why winsock2.h is included before windows.h.
static_assert(IP_ADD_MEMBERSHIP == 12 && IP_DROP_MEMBERSHIP == 13, "WinSock 2's membership options");

namespace {

// WinSock keeps the error per thread and a later call may overwrite it, so this has to run on the
// failing thread directly after the failure.
int LastError()
{
    return WSAGetLastError();
}

SOCKET Host(k4xHostSocket s)
{
    return (SOCKET)s;
}

// Neither value is byte-swapped here, so the caller supplies network order: port 80 arrives as
// 0x5000 on a little-endian machine. The memset also clears the structure's padding field.
sockaddr_in Address(u32 address, u16 port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = port;
    return a;
}

// Setting and getting share this mapping, so a new option needs a case here to work in both
// directions.
void LevelAndName(k4xHostSocketOption option, int* level, int* name)
{
    switch (option) {
    case K4X_HOST_OPT_REUSEADDR:
        *level = SOL_SOCKET;
        *name = SO_REUSEADDR;
        break;
    case K4X_HOST_OPT_TCP_NODELAY:
        *level = IPPROTO_TCP;
        *name = TCP_NODELAY;
        break;
    case K4X_HOST_OPT_KEEPALIVE:
        *level = SOL_SOCKET;
        *name = SO_KEEPALIVE;
        break;
    case K4X_HOST_OPT_BROADCAST:
        *level = SOL_SOCKET;
        *name = SO_BROADCAST;
        break;
    case K4X_HOST_OPT_ADD_MEMBERSHIP:
        *level = IPPROTO_IP;
        *name = IP_ADD_MEMBERSHIP;
        break;
    case K4X_HOST_OPT_DROP_MEMBERSHIP:
        *level = IPPROTO_IP;
        *name = IP_DROP_MEMBERSHIP;
        break;
    }
}

// Serves both the peer and the local name. The outputs are written only on success, so after an
// error the caller's values are unchanged.
int Name(k4xHostSocket s, bool peer, u32* address, u16* port)
{
    sockaddr_in a;
    int length = sizeof a;
    memset(&a, 0, sizeof a);
    int r =
        peer ? getpeername(Host(s), (sockaddr*)&a, &length) : getsockname(Host(s), (sockaddr*)&a, &length);
    if (r == SOCKET_ERROR)
        return LastError();
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    return 0;
}

// Carries the body and its argument through the single pointer CreateThread passes. It lives on
// the heap because the starting function may return before the new thread reads it.
struct ThreadStart {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI ThreadMain(LPVOID p)
{
    // The thread owns the block. Copying it and freeing it before the body runs means nothing
    // stays allocated for the thread's lifetime, even if the body runs until the process ends.
    ThreadStart start = *(ThreadStart*)p;
    delete (ThreadStart*)p;
    start.body(start.argument);
    return 0;
}

// Fills the set with count sockets (FD_SETSIZE is at least the 64 the
// generic half passes).
void Fill(fd_set* set, const k4xHostSocket* sockets, u32 count)
{
    FD_ZERO(set);
    for (u32 i = 0; i < count && i < FD_SETSIZE; ++i)
        FD_SET(Host(sockets[i]), set);
}

}  // namespace

extern "C" {

// WSAStartup returns its error directly; WSAGetLastError can't be used for it, since WinSock isn't
// loaded yet when it fails. WinSock counts successful startups, and each needs its own cleanup.
int k4xSocketStartup_platform(void)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
}

void k4xSocketCleanup_platform(void)
{
    WSACleanup();
}

int k4xSocketOpen_platform(bool datagram, k4xHostSocket* out)
{
    // Protocol 0 lets WinSock choose TCP for a stream socket. On failure the output still gets a
    // definite value, K4X_HOST_SOCKET_NONE.
    SOCKET s = socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, datagram ? IPPROTO_UDP : 0);
    *out = s == INVALID_SOCKET ? K4X_HOST_SOCKET_NONE : (k4xHostSocket)s;
    return s == INVALID_SOCKET ? LastError() : 0;
}

void k4xSocketClose_platform(k4xHostSocket s)
{
    closesocket(Host(s));
}

int k4xSocketSetNonBlocking_platform(k4xHostSocket s)
{
    u_long on = 1;
    return ioctlsocket(Host(s), FIONBIO, &on) == SOCKET_ERROR ? LastError() : 0;
}

// The main window must exist by now, since the notifications are posted to it. WSAAsyncSelect also
// switches the socket to non-blocking mode, and a later call for the same socket replaces the
// earlier event selection.
int k4xSocketAsyncSelect_platform(k4xHostSocket s)
{
    HWND window = (HWND)g_k4xSurfaceGlobals.mainWindow;
    int r = WSAAsyncSelect(Host(s), window, K4X_WM_SOCKET_EVENT,
                           FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE);
    return r == SOCKET_ERROR ? LastError() : 0;
}

int k4xSocketSetOption_platform(k4xHostSocket s, k4xHostSocketOption option, const void* value, s32 length)
{
    int level = 0, name = 0;
    LevelAndName(option, &level, &name);
    int r = setsockopt(Host(s), level, name, (const char*)value, (int)length);
    return r == SOCKET_ERROR ? LastError() : 0;
}

int k4xSocketGetOption_platform(k4xHostSocket s, k4xHostSocketOption option, void* value, s32* length)
{
    int level = 0, name = 0;
    LevelAndName(option, &level, &name);
    // The length works both ways: it goes in as the buffer's capacity and comes back as the size
    // WinSock wrote. It is left alone on failure.
    int n = (int)*length;
    int r = getsockopt(Host(s), level, name, (char*)value, &n);
    if (r == SOCKET_ERROR)
        return LastError();
    *length = n;
    return 0;
}

// On a non-blocking stream socket this normally returns WSAEWOULDBLOCK, meaning the connection is
// under way; FD_CONNECT reports the outcome later.
int k4xSocketConnect_platform(k4xHostSocket s, u32 address, u16 port)
{
    sockaddr_in a = Address(address, port);
    return connect(Host(s), (const sockaddr*)&a, sizeof a) == SOCKET_ERROR ? LastError() : 0;
}

int k4xSocketBind_platform(k4xHostSocket s, u32 address, u16 port)
{
    sockaddr_in a = Address(address, port);
    return bind(Host(s), (const sockaddr*)&a, sizeof a) == SOCKET_ERROR ? LastError() : 0;
}

int k4xSocketListen_platform(k4xHostSocket s, int backlog)
{
    return listen(Host(s), backlog) == SOCKET_ERROR ? LastError() : 0;
}

// The new socket inherits the listener's WSAAsyncSelect registration, so its events go to the same
// window without another call.
int k4xSocketAccept_platform(k4xHostSocket s, k4xHostSocket* accepted, u32* address, u16* port)
{
    sockaddr_in a;
    int length = sizeof a;
    memset(&a, 0, sizeof a);
    SOCKET n = accept(Host(s), (sockaddr*)&a, &length);
    if (n == INVALID_SOCKET)
        return LastError();
    *accepted = (k4xHostSocket)n;
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    return 0;
}

// The count may be smaller than the length on a non-blocking stream socket, so the caller has to
// send the remainder itself.
int k4xSocketSend_platform(k4xHostSocket s, const void* data, s32 length, s32* sent)
{
    int n = send(Host(s), (const char*)data, (int)length, 0);
    if (n == SOCKET_ERROR)
        return LastError();
    *sent = n;
    return 0;
}

int k4xSocketRecv_platform(k4xHostSocket s, void* data, s32 length, s32* received)
{
    // A return of 0 with a received count of 0 on a stream socket means the peer has closed its
    // side in an orderly way; it is not an error.
    int n = recv(Host(s), (char*)data, (int)length, 0);
    if (n == SOCKET_ERROR)
        return LastError();
    *received = n;
    return 0;
}

int k4xSocketSendTo_platform(k4xHostSocket s, const void* data, s32 length, u32 address, u16 port, s32* sent)
{
    sockaddr_in a = Address(address, port);
    int n = sendto(Host(s), (const char*)data, (int)length, 0, (const sockaddr*)&a, sizeof a);
    if (n == SOCKET_ERROR)
        return LastError();
    *sent = n;
    return 0;
}

int k4xSocketRecvFrom_platform(k4xHostSocket s, void* data, s32 length, u32* address, u16* port,
                               s32* received)
{
    sockaddr_in a;
    int size = sizeof a;
    memset(&a, 0, sizeof a);
    // A datagram larger than the buffer comes back as WSAEMSGSIZE. As with other errors, the
    // sender's address and the count are then not written.
    int n = recvfrom(Host(s), (char*)data, (int)length, 0, (sockaddr*)&a, &size);
    if (n == SOCKET_ERROR)
        return LastError();
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    *received = n;
    return 0;
}

int k4xSocketPeerName_platform(k4xHostSocket s, u32* address, u16* port)
{
    return Name(s, true, address, port);
}

int k4xSocketLocalName_platform(k4xHostSocket s, u32* address, u16* port)
{
    return Name(s, false, address, port);
}

int k4xSocketSelect_platform(const k4xHostSocket* reads, u32 readCount, const k4xHostSocket* writes,
                             u32 writeCount, s32 timeoutMs, u8* readReady, u8* writeReady, s32* active)
{
    fd_set readSet, writeSet;
    Fill(&readSet, reads, readCount);
    Fill(&writeSet, writes, writeCount);
    // WinSock ignores select's first argument; the highest socket plus one is what the Berkeley
    // interface expects there.
    k4xHostSocket highest = 0;
    for (u32 i = 0; i < readCount; ++i)
        highest = reads[i] > highest ? reads[i] : highest;
    for (u32 i = 0; i < writeCount; ++i)
        highest = writes[i] > highest ? writes[i] : highest;
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us. A
    // negative timeout passes NULL instead, which waits without limit, and 0 polls.
    timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    int n = select((int)(highest + 1), &readSet, &writeSet, NULL, timeoutMs < 0 ? NULL : &wait);
    if (n == SOCKET_ERROR)
        return LastError();
    // Select has cut each set down to its ready sockets, so membership is now the answer. The
    // active count is the total over both sets: one socket ready for reading and writing counts as
    // 2.
    for (u32 i = 0; i < readCount; ++i)
        readReady[i] = FD_ISSET(Host(reads[i]), &readSet) ? 1 : 0;
    for (u32 i = 0; i < writeCount; ++i)
        writeReady[i] = FD_ISSET(Host(writes[i]), &writeSet) ? 1 : 0;
    *active = n;
    return 0;
}

// Blocks while the name is looked up and returns the first IPv4 address in network order. 0 stands
// for every failure, so the reason for it is lost to the caller.
u32 k4xSocketResolve_platform(const char* name)
{
    hostent* h = gethostbyname(name);
    if (h == NULL || h->h_addrtype != AF_INET || h->h_addr_list[0] == NULL)
        return 0;
    u32 address;
    memcpy(&address, h->h_addr_list[0], sizeof address);
    return address;
}

int k4xSocketHostName_platform(char* out, u32 size)
{
    char name[256];
    if (gethostname(name, sizeof name) == SOCKET_ERROR)
        return LastError();
    // Guarantees a terminator before the name is formatted. The snprintf below then cuts the name
    // to fit the caller's buffer.
    name[sizeof name - 1] = 0;
    snprintf(out, size, "%s", name);
    return 0;
}

// Looks up the machine's own name, then asks for the name belonging to its first address. A name
// that resolves without a usable IPv4 address gets its own result, distinct from a failed lookup.
k4xSocketFullNameResult k4xSocketFullHostName_platform(char* out, u32 size)
{
    char name[256];
    if (gethostname(name, sizeof name) == SOCKET_ERROR)
        return K4X_SOCKET_FULL_NAME_FAILED;
    name[sizeof name - 1] = 0;
    hostent* h = gethostbyname(name);
    if (h == NULL)
        return K4X_SOCKET_FULL_NAME_FAILED;
    if (h->h_addrtype != AF_INET || h->h_addr_list[0] == NULL)
        return K4X_SOCKET_FULL_NAME_NO_ADDRESS;
    in_addr first;
    // The hostent belongs to WinSock and is reused by the thread's next lookup, so the address is
    // copied out before gethostbyaddr runs.
    memcpy(&first, h->h_addr_list[0], sizeof first);
    hostent* named = gethostbyaddr((const char*)&first, sizeof first, AF_INET);
    if (named == NULL || named->h_name == NULL)
        return K4X_SOCKET_FULL_NAME_FAILED;
    snprintf(out, size, "%s", named->h_name);
    return K4X_SOCKET_FULL_NAME_OK;
}

bool k4xSocketStartThread_platform(void (*body)(void*), void* argument)
{
    ThreadStart* start = new ThreadStart{body, argument};
    HANDLE thread = CreateThread(NULL, 0, ThreadMain, start, 0, NULL);
    if (thread == NULL) {
        // No thread exists to take ownership, so the block is freed here.
        delete start;
        return false;
    }
    // Closing the handle doesn't stop the thread; it only gives up the means to wait for it. The
    // body has to signal its own end if anyone needs to know.
    CloseHandle(thread);
    return true;
}

void k4xSocketSleep_platform(u32 ms)
{
    Sleep(ms);
}

}  // extern "C"
