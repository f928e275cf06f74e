// The socket service's data calls: send and receive on connected sockets,
// send-to and receive-from on UDP ones, with the byte metrics.
#include "k4xsocket.h"

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmetrics.h"
#include "qztrace.h"

namespace {

// Moves bytes between the application's buffers and the host sockets, adding what was moved to a
// sent or a received metric. The four calls share one set of checks, then apply their own: the
// connected calls refuse while a connect is pending, the datagram calls want an address and a UDP
// socket. Failures return -1 with an error recorded, and only a successful transfer reaches the
// metrics. Sending a datagram marks the socket ready, which receive-from requires.
const char kBytesSent[] = "Quorvex System/Socket/Bytes sent";
const char kBytesReceived[] = "Quorvex System/Socket/Bytes received";

int Raise(s32 code)
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, code, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

void Moved(const char* metric, s32 bytes)
{
    k4xMetricsAddInt(metric, bytes);
    // Frame reset is switched off so that the metric keeps adding up over frames.
    k4xMetricsSetFrameReset(metric, false);
}

// The checks every data call makes before the host is asked: service,
// handle, buffer and length, network loss, flags. False: fail with -1.
bool Usable(k4xSocket* s, const void* buffer, s32 length, s32 flags)
{
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return false;
    // A NULL buffer is accepted with length 0, which allows an empty send.
    if (length < 0 || (buffer == NULL && length > 0)) {
        Raise(K4X_SOCKET_ERR_PARAM);
        return false;
    }
    // WOULDBLOCK at minor priority makes the loss look like a socket that is not ready yet, so the
    // application can simply try again.
    if (g_k4xSocketGlobals.networkLoss) {
        k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_WOULDBLOCK, K4X_ERROR_PRIORITY_MINOR,
                      "Simulated network loss");
        return false;
    }
    // Bit 0 means nothing here; any other bit is reported once. The host
    // is always asked with no flags.
    static bool s_told;
    // Flags 1 leaves nothing after the mask and passes silently; flags 2 is reported. s_told is
    // shared by the sockets and the four calls and is not reset with the service. Odd flags do not
    // fail the call.
    if ((flags & ~1) != 0 && !s_told) {
        s_told = true;
        QZ_ASSERT_AS("K4X", 0, false, "!flags", NULL, "not all socekt flags handled: %x", flags);
    }
    return true;
}

// The address a data call goes to or comes from; PARAM when there is none.
bool HasAddress(const k4xInetAddress* a)
{
    if (a != NULL)
        return true;
    Raise(K4X_SOCKET_ERR_PARAM);
    return false;
}

}  // namespace

extern "C" {

s32 k4xSocketSend(k4xSocket* s, const void* buffer, s32 length, s32 flags)
{
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketSend %p len=%u flags=%x", (void*)s, (unsigned)length, flags));
    if (!Usable(s, buffer, length, flags))
        return -1;
    // Refused here without asking the host, until the update or another connect sees the attempt
    // end.
    if (s->connectPending) {
        Raise(K4X_SOCKET_ERR_NOTCONN);
        return -1;
    }
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketSend_platform %d len=%u", (int)s->host, (unsigned)length));
    s32 sent = -1;
    int err = k4xSocketSend_platform(s->host, buffer, length, &sent);
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketSend_platform -> %d", err != 0 ? -1 : (int)sent));
    if (err != 0) {
        k4xSocketHostError(err, false);
        return -1;
    }
    // The host may take fewer bytes than asked, so the metric and the result use its count and not
    // length.
    Moved(kBytesSent, sent);
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketSend -> %d", (int)sent));
    return sent;
}

s32 k4xSocketRecv(k4xSocket* s, void* buffer, s32 length, s32 flags)
{
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketRecv %p len=%u flags=%x", (void*)s, (unsigned)length, flags));
    if (!Usable(s, buffer, length, flags))
        return -1;
    if (s->connectPending) {
        Raise(K4X_SOCKET_ERR_NOTCONN);
        return -1;
    }
    s32 received = -1;
    int err = k4xSocketRecv_platform(s->host, buffer, length, &received);
    if (err != 0) {
        // A datagram too large for the buffer also ends here, as MSGSIZE: the call returns -1 and
        // its bytes are not counted.
        k4xSocketHostError(err, false);
        return -1;
    }
    Moved(kBytesReceived, received);
    // On a TCP socket, 0 for a nonzero length means the peer has closed its side. It is a result
    // and not an error, so no error is recorded and callers must tell it from -1.
    if (received == 0)
        QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketRecv: client disconnected"));
    else
        QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketRecv -> %d", (int)received));
    return received;
}

s32 k4xSocketSendTo(k4xSocket* s, const void* buffer, s32 length, s32 flags, const k4xInetAddress* to)
{
    char text[128] = "(null)";
    if (to != NULL)
        k4xInetFormat(to, text);
    QZ_TRACE(SOCKET_VERBOSE,
             ("k4xSocketSendTo %p len=%u flags=%x to=%s", (void*)s, (unsigned)length, flags, text));
    // The address is checked last, so under simulated network loss a missing address still gives
    // WOULDBLOCK and not PARAM.
    if (!Usable(s, buffer, length, flags) || !HasAddress(to))
        return -1;
    if (s->kind != K4X_SOCKET_UDP) {
        Raise(K4X_SOCKET_ERR_UNSUPPORTED);
        return -1;
    }
    s32 sent = -1;
    // The port is converted because some application versions keep it in host order, while the
    // host expects network order.
    int err =
        k4xSocketSendTo_platform(s->host, buffer, length, to->address, k4xInetPortToNet(to->port), &sent);
    if (err != 0) {
        k4xSocketHostError(err, false);
        return -1;
    }
    // A datagram sent gives the socket its local address.
    s->ready = 1;
    Moved(kBytesSent, sent);
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketSendTo -> %d", (int)sent));
    return sent;
}

s32 k4xSocketRecvFrom(k4xSocket* s, void* buffer, s32 length, s32 flags, k4xInetAddress* from)
{
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketRecvFrom %p len=%u flags=%x", (void*)s, (unsigned)length, flags));
    if (!Usable(s, buffer, length, flags) || !HasAddress(from))
        return -1;
    if (s->kind != K4X_SOCKET_UDP) {
        Raise(K4X_SOCKET_ERR_UNSUPPORTED);
        return -1;
    }
    // Without a local address nothing can arrive, so the socket must have been bound, connected or
    // used for a send first.
    if (!s->ready) {
        Raise(K4X_SOCKET_ERR_PARAM);
        return -1;
    }
    s32 received = -1;
    u32 address = 0;
    u16 port = 0;
    int err = k4xSocketRecvFrom_platform(s->host, buffer, length, &address, &port, &received);
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketRecvFrom_platform: recvfrom %u -> %d", (unsigned)s->host,
                              err != 0 ? -1 : (int)received));
    if (err != 0) {
        k4xSocketHostError(err, false);
        QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketRecvFrom -> %d", -1));
        return -1;
    }
    // Written only on success; after a failure the caller's record is as it was. A result of 0 is
    // an empty datagram here, not a disconnect, and its sender is still filled in.
    k4xInetFill(from, address, port);
    Moved(kBytesReceived, received);
    char text[128];
    k4xInetFormat(from, text);
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketRecvFrom -> %d from=%s", (int)received, text));
    return received;
}

}  // extern "C"
