// The socket service: start and stop, the 32-record pool with its open
// list, the host error map, and the calls that make, connect, bind, listen
// on, accept and close sockets and read their names.
#include "k4xsocket.h"

#include <stdlib.h>
#include <string.h>

#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "qztrace.h"

// Makes and tracks non-blocking host sockets for the application, turning host failures into the
// device's error codes. The public calls that take a handle first ask whether the service is up,
// then whether the handle is a live pool record, before they do their work. Create and accept
// share one set-up path that takes a pool record and appends it to the open list; close undoes
// both and also clears the socket from running poll lists. Connect stores its target in the
// record, so the update can repeat the attempt until it ends.
k4xSocketGlobals g_k4xSocketGlobals;

namespace {

k4xSocketGlobals* const g = &g_k4xSocketGlobals;

struct HostErrorCode {
    int host;
    s32 code;
};

// Searched from the top, first match wins. Several host errors share one device code
// (WSAENETUNREACH and WSAEHOSTUNREACH both give NETDOWN), so a device code cannot be turned back
// into the host's. SelectFailed has a mapping of its own: WSAEINVAL is PARAM here but CONNREFUSED
// there.
const HostErrorCode kErrorMap[] = {
    {0, K4X_SOCKET_ERR_NONE},
    {K4X_HOST_EINVAL, K4X_SOCKET_ERR_PARAM},
    {K4X_HOST_WSAEBADF, K4X_SOCKET_ERR_PARAM},
    {K4X_HOST_WSAEINVAL, K4X_SOCKET_ERR_PARAM},
    {K4X_HOST_WSAEADDRNOTAVAIL, K4X_SOCKET_ERR_PARAM},
    {K4X_HOST_WSAEACCES, K4X_SOCKET_ERR_UNAVAIL},
    {K4X_HOST_WSAEPFNOSUPPORT, K4X_SOCKET_ERR_UNSUPPORTED},
    {K4X_HOST_WSAEAFNOSUPPORT, K4X_SOCKET_ERR_UNSUPPORTED},
    {K4X_HOST_EPIPE, K4X_SOCKET_ERR_SHUTDOWN},
    {K4X_HOST_WSAEWOULDBLOCK, K4X_SOCKET_ERR_WOULDBLOCK},
    {K4X_HOST_WSAEINPROGRESS, K4X_SOCKET_ERR_INPROGRESS},
    {K4X_HOST_WSAEALREADY, K4X_SOCKET_ERR_ALREADY},
    {K4X_HOST_WSAENOTSOCK, K4X_SOCKET_ERR_NOTSOCK},
    // A datagram larger than the caller's buffer: the device has the code.
    {K4X_HOST_WSAEMSGSIZE, K4X_SOCKET_ERR_MSGSIZE},
    {K4X_HOST_WSAEADDRINUSE, K4X_SOCKET_ERR_ADDRINUSE},
    {K4X_HOST_WSAENETUNREACH, K4X_SOCKET_ERR_NETDOWN},
    {K4X_HOST_WSAEHOSTUNREACH, K4X_SOCKET_ERR_NETDOWN},
    {K4X_HOST_WSAECONNABORTED, K4X_SOCKET_ERR_CONNRESET},
    {K4X_HOST_WSAECONNRESET, K4X_SOCKET_ERR_CONNRESET},
    {K4X_HOST_WSAEISCONN, K4X_SOCKET_ERR_ISCONN},
    {K4X_HOST_WSAENOTCONN, K4X_SOCKET_ERR_NOTCONN},
    {K4X_HOST_WSAETIMEDOUT, K4X_SOCKET_ERR_TIMEDOUT},
    {K4X_HOST_WSAECONNREFUSED, K4X_SOCKET_ERR_CONNREFUSED},
};

const char kNetworkLoss[] = "SocketNetworkLoss";

// Runs once from k4xSocketInit for the starting value, then as the handler of the setting. The
// argument is ignored, since the setting is read again by its own name.
void OnNetworkLossChanged(const char*)
{
    // A nonzero setting is stored as 1. Connect then fails with NETDOWN, while the data calls fail
    // with WOULDBLOCK.
    g->networkLoss = k4xEmulatorConfigGetInt(kNetworkLoss) != 0 ? 1 : 0;
}

// Records a socket error without a message of its own and hands back the recorder's result, so
// that a caller can record and fail in one return statement.
int Raise(s32 code, s32 priority = K4X_ERROR_PRIORITY_NORMAL)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, code, priority, NULL);
}

// WSAAsyncSelect's failures, each with its own code.
int SelectFailed(int hostError)
{
    s32 code;
    switch (hostError) {
    case K4X_HOST_WSAEINVAL: code = K4X_SOCKET_ERR_CONNREFUSED; break;
    case K4X_HOST_WSAEINPROGRESS: code = K4X_SOCKET_ERR_INPROGRESS; break;
    case K4X_HOST_WSAENOTSOCK: code = K4X_SOCKET_ERR_NOTSOCK; break;
    case K4X_HOST_WSAENETDOWN: code = K4X_SOCKET_ERR_NETDOWN; break;
    case K4X_HOST_WSANOTINITIALISED: code = K4X_SOCKET_ERR_UNAVAIL; break;
    default:
        // Raised apart from the codes above because only this message carries the host's number,
        // which the UNSUPPORTED code alone would lose.
        return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_UNSUPPORTED, K4X_ERROR_PRIORITY_NORMAL,
                             "Socket initialisation failed with error code %d.", hostError);
    }
    return k4xErrorRaise(K4X_DEVICE_SOCKET, code, K4X_ERROR_PRIORITY_NORMAL, "Socket initialisation failed.");
}

// A record for a host socket (create and accept), appended to the open
// list. On failure the host socket is closed, no record stays taken, and
// the error is recorded.
k4xSocket* SetUp(k4xHostSocket host, u8 kind)
{
    // The record is taken before the host socket is configured. From here on each failure must
    // both close the host socket and free the record, since the caller gets only NULL and cannot
    // do either.
    k4xSocket* s = g->pool.Alloc();
    if (s == NULL) {
        k4xSocketClose_platform(host);
        Raise(K4X_SOCKET_ERR_TOO_MANY);
        return NULL;
    }
    s->host = host;
    s->kind = kind;
    int err = k4xSocketSetNonBlocking_platform(host);
    if (err != 0) {
        k4xSocketClose_platform(host);
        g->pool.Free(s);
        k4xSocketHostError(err, false);
        return NULL;
    }
    err = k4xSocketAsyncSelect_platform(host);
    if (err != 0) {
        k4xSocketClose_platform(host);
        g->pool.Free(s);
        SelectFailed(err);
        return NULL;
    }
    // -1 means not configured and leaves the host's default alone; 0 is a real value and is passed
    // on to the host. The option's result is not looked at, so a refusal does not fail the set-up.
    int noDelay = k4xConfigGetK4XIntDefault("SO_NODELAY", -1);
    if (noDelay != -1)
        k4xSocketSetOption_platform(host, K4X_HOST_OPT_TCP_NODELAY, &noDelay, (s32)sizeof noDelay);
    // Appended last, so a socket whose set-up failed never shows in the open list. The index stays
    // in range because create and accept both refuse at K4X_SOCKET_MAX before they come here.
    g->open[g->openCount++] = s;
    return s;
}

void Dispatch(k4xSocket* s, s32 notification, s32* value)
{
    // The size follows the pointer: 4 bytes for a value, 0 when there is none. The socket is
    // passed along so that the notification belongs to this one record.
    k4xCallbacksDispatch(K4X_DEVICE_SOCKET, notification, value, value != NULL ? sizeof *value : 0, NULL, s,
                         true);
}

// The record's address and port (network order), as the host takes them.
void HostAddress(const k4xInetAddress* a, u32* address, u16* port)
{
    *address = a->address;
    *port = k4xInetPortToNet(a->port);
}

// QV_CLIENT_PORT as a port (network order), or 0 when it is unset or not
// a port number.
u16 ClientPort()
{
    const char* text = getenv("QV_CLIENT_PORT");
    if (text == NULL)
        return 0;
    char* end = NULL;
    long v = strtol(text, &end, 10);
    // The whole text must be a number from 1 to 65535. Empty text leaves end at the start, "80x"
    // stops at the x, and "70000" is out of range; a number too big for long comes back as its
    // limit and is refused too. "0" is also refused, as 0 is this function's answer for no port.
    if (end == text || *end != 0 || v < 1 || v > 65535) {
        QZ_TRACE(SOCKET, ("QV_CLIENT_PORT ignored: '%.32s' is not a port", text));
        return 0;
    }
    return k4xInetHtons((u16)v);
}

// The peer's or the local name of the socket into the record.
k4xResult Name(k4xSocket* s, k4xInetAddress* address, bool peer)
{
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return 1;
    if (address == NULL)
        return Raise(K4X_SOCKET_ERR_PARAM);
    // The host writes into locals first, so the caller's record is changed only when the name was
    // read.
    u32 host = 0;
    u16 port = 0;
    int err = peer ? k4xSocketPeerName_platform(s->host, &host, &port)
                   : k4xSocketLocalName_platform(s->host, &host, &port);
    if (err != 0) {
        QZ_TRACE(SOCKET, ("%s", peer ? "getpeername failed" : "getsockname failed"));
        return k4xSocketHostError(err, false);
    }
    // Converts the network-order port to the form the application's version keeps in its records.
    k4xInetFill(address, host, port);
    char text[128];
    k4xInetFormat(address, text);
    QZ_TRACE(SOCKET, ("%s: %s", peer ? "k4xSocketGetPeerName" : "k4xSocketGetLocalName", text));
    return 0;
}

}  // namespace

bool k4xSocketServiceOff(void)
{
    // Asked before k4xSocketCheck in the calls, so a call made while the service is down records
    // UNAVAIL and not an invalid handle.
    return !k4xErrorServiceUp(K4X_DEVICE_INIT_SOCKET, K4X_DEVICE_SOCKET);
}

bool k4xSocketCheck(k4xSocket* s)
{
    // A closed socket fails here as well, because k4xSocketClose gives its record back to the
    // pool. Nothing may be read from the record before this has passed.
    if (g->pool.IsValid(s))
        return true;
    k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                  "Invalid k4xSocket handle %p", (void*)s);
    return false;
}

int k4xSocketHostError(int hostError, bool minor)
{
    // WSAEWOULDBLOCK is the ordinary answer of a non-blocking socket, so it is recorded at the
    // lowest priority used here even when the caller did not ask for minor.
    s32 priority =
        minor || hostError == K4X_HOST_WSAEWOULDBLOCK ? K4X_ERROR_PRIORITY_MINOR : K4X_ERROR_PRIORITY_NORMAL;
    return Raise(k4xSocketErrorCode(hostError), priority);
}

// The connect attempt on the record's target. report: record the errors
// (the application's connect), else only watch (the update).
bool k4xSocketTryConnect(k4xSocket* s, bool report)
{
    u32 address;
    u16 port;
    HostAddress(&s->target, &address, &port);
    // Asking the host to connect again is also how a pending attempt is watched. A typical run:
    // the first call gives WSAEWOULDBLOCK and the attempt stays pending, later calls give
    // WSAEALREADY, and the call after the connection is made gives WSAEISCONN, which counts as
    // success.
    int err = k4xSocketConnect_platform(s->host, address, port);
    // Cleared first and set again only in the two pending branches, so success and failure both
    // end the pending state.
    s->connectPending = 0;
    bool connected = err == 0;
    bool failed = false;
    if (err != 0) {
        // WinSock may report a connect that is still running as WSAEINVAL. Without this step that
        // would take the failure branch and end an attempt that is still alive.
        if (err == K4X_HOST_WSAEINVAL)
            err = K4X_HOST_WSAEALREADY;
        // Still pending: the update goes on watching it, and data calls are
        // refused until it ends.
        if (err == K4X_HOST_WSAEALREADY) {
            s->connectPending = 1;
            if (report) {
                QZ_TRACE(SOCKET, ("connection already in progress"));
                Raise(K4X_SOCKET_ERR_ALREADY);
            }
        } else if (err == K4X_HOST_WSAEWOULDBLOCK || err == K4X_HOST_WSAEINPROGRESS) {
            s->connectPending = 1;
            if (report)
                Raise(K4X_SOCKET_ERR_INPROGRESS);
        } else if (err == K4X_HOST_WSAEISCONN) {
            connected = true;
        } else {
            failed = true;
            if (report)
                k4xSocketHostError(err, false);
        }
        if (err != K4X_HOST_WSAEALREADY)
            QZ_TRACE(SOCKET, ("%s: %d", "TryConnect error", err));
    }
    if (failed) {
        QZ_TRACE(SOCKET, ("Connection failed on socket %p", (void*)s));
        // The notification's value tells the outcome: 1 for failure, 0 for success. An attempt
        // still pending sends none and just returns false.
        s32 value = 1;
        Dispatch(s, K4X_SOCKET_NOTIFY_CONNECT, &value);
        return false;
    }
    if (!connected)
        return false;
    QZ_TRACE(SOCKET, ("Connection succeeded on socket %p", (void*)s));
    // Set before the dispatch, so a callback already sees a socket with a local address. The
    // record is not touched after the dispatch, because a callback may close the socket.
    s->ready = 1;
    s32 value = 0;
    Dispatch(s, K4X_SOCKET_NOTIFY_CONNECT, &value);
    return true;
}

extern "C" {

s32 k4xSocketErrorCode(int hostError)
{
    for (const HostErrorCode& e : kErrorMap)
        if (e.host == hostError)
            return e.code;
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "got unknown socket error: %d", hostError);
    return K4X_SOCKET_ERR_GENERIC;
}

k4xResult k4xSocketInit(void)
{
    // The globals are prepared before the setting is read, as OnNetworkLossChanged stores into
    // them.
    k4xInitGlobals(K4X_GLOBALS_SOCKET, g, sizeof *g);
    OnNetworkLossChanged(kNetworkLoss);
    k4xEmulatorConfigSetHandler(kNetworkLoss, OnNetworkLossChanged);
    if (k4xSocketStartup_platform() != 0) {
        // Undoes the steps above in reverse: the handler goes before the globals it writes to.
        k4xEmulatorConfigSetHandler(kNetworkLoss, NULL);
        k4xTerminateGlobals(K4X_GLOBALS_SOCKET);
        return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL,
                             "Socket initialisation failed.");
    }
    return 0;
}

void k4xSocketTerminate(void)
{
    // Close shifts the list down, so the next socket is again at index 0. A close that fails ends
    // the loop, which would otherwise retry the same entry forever.
    while (g->openCount > 0 && k4xSocketClose(g->open[0]) == 0) {
    }
    // The lookup is forgotten and the setting's handler removed while the globals still exist,
    // since both use them. The host's cleanup comes after the sockets have been closed.
    k4xInetLookupForget();
    k4xEmulatorConfigSetHandler(kNetworkLoss, NULL);
    k4xSocketCleanup_platform();
    k4xTerminateGlobals(K4X_GLOBALS_SOCKET);
}

k4xSocket* k4xSocketCreate(s32 type, s32 protocol)
{
    if (k4xSocketServiceOff())
        return NULL;
    if (type != K4X_SOCKET_TCP && type != K4X_SOCKET_UDP) {
        Raise(K4X_SOCKET_ERR_PARAM);
        return NULL;
    }
    // Checked before the host is asked, so that no host socket is opened only to be closed again.
    if (g->openCount >= K4X_SOCKET_MAX) {
        Raise(K4X_SOCKET_ERR_TOO_MANY);
        return NULL;
    }
    // Only 0 is accepted; the type alone decides between TCP and UDP.
    if (protocol != 0) {
        Raise(K4X_SOCKET_ERR_UNSUPPORTED);
        return NULL;
    }
    const bool udp = type == K4X_SOCKET_UDP;
    k4xHostSocket host = K4X_HOST_SOCKET_NONE;
    int err = k4xSocketOpen_platform(udp, &host);
    QZ_TRACE(SOCKET, ("new: (%s, %s, %s) %d", "PF_INET", udp ? "SOCK_DGRAM" : "SOCK_STREAM",
                      udp ? "IPPROTO_UDP" : "IPPROTO_TCP", (int)host));
    if (err != 0) {
        k4xSocketHostError(err, false);
        return NULL;
    }
    k4xSocket* s = SetUp(host, (u8)type);
    if (s != NULL)
        QZ_TRACE(SOCKET, ("k4xSocketCreate -> %p", (void*)s));
    return s;
}

k4xResult k4xSocketClose(k4xSocket* s)
{
    QZ_TRACE(SOCKET, ("k4xSocketClose: %p %u", (void*)s, g->openCount));
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return 1;
    // The callbacks go first, while the record still belongs to this socket. The pool may hand the
    // same record out again, and a callback left behind would then be tied to the new socket.
    k4xCallbacksUnRegisterAll(K4X_DEVICE_SOCKET, s);
    QZ_TRACE(SOCKET, ("close: %d %p", (int)s->host, (void*)s));
    k4xSocketClose_platform(s->host);
    s->host = K4X_HOST_SOCKET_NONE;

    u32 i = 0;
    while (i < g->openCount && g->open[i] != s)
        ++i;
    if (i < g->openCount) {
        // Closes the gap and keeps the opening order. With four sockets open and the second
        // closed, i is 1, two pointers move down, the last entry becomes NULL and the count drops
        // to 3.
        memmove(&g->open[i], &g->open[i + 1], (g->openCount - i - 1) * sizeof g->open[0]);
        g->open[--g->openCount] = NULL;
    } else {
        Raise(K4X_SOCKET_ERR_PARAM);
    }
    // A callback may close a socket while an update is walking its list, and updates can nest. The
    // entry is cleared in each running frame, so none of them goes on to use the freed record.
    for (k4xSocketPollFrame* f = g->polling; f != NULL; f = f->outer)
        for (u32 j = 0; j < f->count; ++j)
            if (f->list[j] == s)
                f->list[j] = NULL;
    g->pool.Free(s);
    QZ_TRACE(SOCKET, ("k4xSocketClose done: %u", g->openCount));
    return 0;
}

// Returns 0 only when the connection is made at once. A TCP connect normally returns 1 with
// INPROGRESS recorded, and the connect notification brings the outcome later.
k4xResult k4xSocketConnect(k4xSocket* s, const k4xInetAddress* address, k4xSocketCallback callback,
                           void* userData)
{
    char text[128] = "(null)";
    if (address != NULL)
        k4xInetFormat(address, text);
    QZ_TRACE(SOCKET, ("k4xSocketConnect: %p -> %s", (void*)s, text));
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return 1;
    if (address == NULL)
        return Raise(K4X_SOCKET_ERR_PARAM);
    if (g->networkLoss)
        return Raise(K4X_SOCKET_ERR_NETDOWN);
    // Registered before the attempt, because k4xSocketTryConnect can send the notification
    // straight away. A NULL callback leaves an earlier registration in place.
    if (callback != NULL) {
        // Replaces this socket's connect callback.
        if (k4xCallbacksIsRegistered(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_CONNECT, s))
            k4xSocketSetCallback(s, K4X_SOCKET_NOTIFY_CONNECT, NULL, NULL);
        if (k4xSocketSetCallback(s, K4X_SOCKET_NOTIFY_CONNECT, (void*)callback, userData) != 0)
            return 1;
    }
    // Copied into the record because later attempts by the update read the target from there, when
    // the caller's address may be gone.
    s->target = *address;
    s->connectPending = 1;
    bool connected = k4xSocketTryConnect(s, true);
    if (connected) {
        QZ_TRACE(SOCKET, ("Connect: SUCCESS"));
    } else {
        const char* why = NULL;
        s32 code = k4xErrorPeek(K4X_DEVICE_SOCKET, &why);
        QZ_TRACE(SOCKET, ("Connect: FAILED (%d: %s)", (int)code, why != NULL && why[0] != 0 ? why : "NULL"));
    }
    return connected ? 0 : 1;
}

k4xResult k4xSocketBind(k4xSocket* s, const k4xInetAddress* address, u8 reuseAddress)
{
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return 1;
    k4xInetAddress any;
    // No address means all zeros: any local interface and port 0.
    if (address == NULL) {
        memset(&any, 0, sizeof any);
        address = &any;
    }
    char text[128];
    k4xInetFormat(address, text);
    QZ_TRACE(SOCKET, ("k4xSocketBind: [%s]", text));
    // A socket that is bound, connected or has sent a datagram already has its local address.
    if (s->ready)
        return Raise(K4X_SOCKET_ERR_PARAM);
    u32 host;
    u16 port;
    HostAddress(address, &host, &port);
    // Port 0 lets QV_CLIENT_PORT choose. If that gives 0 too, the host picks a free port.
    if (port == 0)
        port = ClientPort();
    char dotted[16];
    k4xInetNtoa(host, dotted, sizeof dotted);
    QZ_TRACE(SOCKET, ("binding %p to: %s:%d%s", (void*)s, dotted, (int)k4xInetNtohs(port),
                      reuseAddress ? " [reuse]" : ""));
    // The option only has an effect when set before the bind.
    if (reuseAddress) {
        int one = 1;
        int err = k4xSocketSetOption_platform(s->host, K4X_HOST_OPT_REUSEADDR, &one, (s32)sizeof one);
        if (err != 0) {
            QZ_TRACE(SOCKET, ("k4xSocketBind_platform: setsockopt SO_REUSEADDR"));
            return k4xSocketHostError(err, false);
        }
    }
    int err = k4xSocketBind_platform(s->host, host, port);
    if (err != 0) {
        k4xSocketHostError(err, false);
        if (err != K4X_HOST_WSAEWOULDBLOCK)
            QZ_TRACE(SOCKET, ("%s: %d", "bind error", err));
        QZ_TRACE(SOCKET, ("bind failed"));
        return 1;
    }
    s->ready = 1;
    QZ_TRACE(SOCKET, ("bound to socket: [%s]", text));
    u32 localAddress = 0;
    u16 localPort = 0;
    // Read back for the trace only, which shows the port the host picked when 0 was asked. A
    // failure here does not undo the bind.
    k4xSocketLocalName_platform(s->host, &localAddress, &localPort);
    k4xInetAddress local;
    k4xInetFill(&local, localAddress, localPort);
    k4xInetFormat(&local, text);
    QZ_TRACE(SOCKET, ("bound to: [%s]", text));
    return 0;
}

k4xResult k4xSocketListen(k4xSocket* s, u16 backlog)
{
    QZ_TRACE(SOCKET, ("k4xSocketListen: %p", (void*)s));
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return 1;
    int err = k4xSocketListen_platform(s->host, (int)backlog);
    if (err != 0)
        return k4xSocketHostError(err, false);
    // Armed only once the host is listening, so that the next readable event is reported as a
    // connection to accept.
    s->acceptArmed = 1;
    QZ_TRACE(SOCKET, ("k4xSocketListen_platform: socket %p is now listening", (void*)s));
    return 0;
}

k4xSocket* k4xSocketAccept(k4xSocket* s, k4xInetAddress* address, k4xSocketCallback callback, void* userData)
{
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketAccept %p", (void*)s));
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return NULL;
    // Refused before the host's accept, so the waiting connection stays queued there and can be
    // accepted after another socket is closed.
    if (g->openCount >= K4X_SOCKET_MAX) {
        Raise(K4X_SOCKET_ERR_TOO_MANY);
        return NULL;
    }
    k4xInternalCallBegin();
    // The earlier accept callback is taken off before the attempt; it is registered again below
    // only if no socket results.
    k4xCallbacksUnRegister(K4X_DEVICE_SOCKET, 5, K4X_SOCKET_NOTIFY_ACCEPT, (void*)callback, s);
    k4xInternalCallEnd();

    k4xHostSocket accepted = K4X_HOST_SOCKET_NONE;
    u32 peer = 0;
    u16 port = 0;
    k4xSocket* result = NULL;
    int err = k4xSocketAccept_platform(s->host, &accepted, &peer, &port);
    if (err != 0) {
        // Recorded as minor, since having no connection waiting is the usual result of polling
        // with accept.
        k4xSocketHostError(err, true);
    } else {
        k4xInetAddress from;
        k4xInetFill(&from, peer, port);
        // Filled before the new record is set up, so the address can be written even when the call
        // returns NULL.
        if (address != NULL)
            *address = from;
        char text[128];
        k4xInetFormat(&from, text);
        QZ_TRACE(SOCKET, ("k4xSocketAccept: accept from: '%s'", text));
        // Armed again after each accepted connection, so the next one is notified too.
        s->acceptArmed = 1;
        result = SetUp(accepted, K4X_SOCKET_TCP);
    }
    // Covers both an accept that failed and a connection that got no record: the callback waits
    // for the next one.
    if (result == NULL && callback != NULL)
        k4xSocketSetCallback(s, K4X_SOCKET_NOTIFY_ACCEPT, (void*)callback, userData);
    return result;
}

k4xResult k4xSocketReadable(k4xSocket* s, k4xSocketCallback callback, void* userData)
{
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return 1;
    return k4xSocketSetCallback(s, K4X_SOCKET_NOTIFY_READABLE, (void*)callback, userData);
}

k4xResult k4xSocketWritable(k4xSocket* s, k4xSocketCallback callback, void* userData)
{
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return 1;
    return k4xSocketSetCallback(s, K4X_SOCKET_NOTIFY_WRITABLE, (void*)callback, userData);
}

k4xResult k4xSocketGetPeerName(k4xSocket* s, k4xInetAddress* address)
{
    return Name(s, address, true);
}

k4xResult k4xSocketGetLocalName(k4xSocket* s, k4xInetAddress* address)
{
    return Name(s, address, false);
}

}  // extern "C"
