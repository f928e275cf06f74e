// The SOCKET service (device 12, globals 17): up to 32 non-blocking IPv4
// TCP and UDP sockets over the host's WinSock (k4xsocket_platform.h), with
// callbacks dispatched by k4xSocketUpdate, which the per-yield updates and
// the main window's socket message run; internet addresses, host-name
// lookup, the device's properties and the socket-option extension.
#ifndef K4XSOCKET_H
#define K4XSOCKET_H

#include "k4x/k4x_socket.h"
#include "k4xhandle_allocator.h"
#include "k4xsocket_platform.h"

// The record behind a k4xSocket handle.
struct k4xSocket {
    k4xHostSocket host;     // K4X_HOST_SOCKET_NONE after close
    u8 kind;                // K4X_SOCKET_TCP / K4X_SOCKET_UDP
    u8 connectPending;      // a connect attempt has not ended yet
    u8 ready;               // has a local address (bound, sent or connected)
    u8 acceptArmed;         // the next readable event fires the accept notification
    k4xInetAddress target;  // of the last connect
};

// The lookup the application started (one at a time).
struct k4xSocketLookup {
    char name[128];
    k4xInetAddress* out;  // written only by the device thread
};

// The poll list of a running k4xSocketUpdate, whose entry a close clears;
// a callback that yields runs an update inside it (outer).
struct k4xSocketPollFrame {
    k4xSocket** list;
    u32 count;
    k4xSocketPollFrame* outer;
};

// Globals id 17.
struct k4xSocketGlobals {
    u32 openCount;
    u8 networkLoss;  // the device setting SocketNetworkLoss
    k4xHandleAllocator<k4xSocket, K4X_SOCKET_MAX> pool;
    k4xSocket* open[K4X_SOCKET_MAX];  // opening order; the first openCount valid
    k4xSocketPollFrame* polling;      // while k4xSocketUpdate dispatches
    k4xSocketLookup lookup;
    char text[64];  // k4xSocketGetString's result
};

extern k4xSocketGlobals g_k4xSocketGlobals;

extern "C" {

k4xResult k4xSocketInit(void);
void k4xSocketTerminate(void);
// Dispatches what the sockets with interest are ready for (device thread).
void k4xSocketUpdate(void);

// Poll flags: bit 0 read, bit 1 write.
#define K4X_SOCKET_POLL_READ  1u
#define K4X_SOCKET_POLL_WRITE 2u
// select over the handles for the flags asked in flags[i]; flags[i] then
// holds what is ready. timeoutMs -1 waits without limit. 0 when something
// is ready, 1 when nothing is or select failed (the error is recorded).
k4xResult k4xSocketPoll(k4xSocket** handles, u8* flags, u32 count, s32 timeoutMs);

// The socket device's code for a host error (an unknown one asserts and
// gives GENERIC).
s32 k4xSocketErrorCode(int hostError);

// The extension's two slots.
k4xResult k4xSocketOptSet(k4xSocket* socket, s32 option, const void* value, s32 length);
k4xResult k4xSocketOptGet(k4xSocket* socket, s32 option, void* value, s32* length);

}  // extern "C"

// ---- shared by the service's sources

// True (after UNAVAIL) while the service is down.
bool k4xSocketServiceOff(void);
// True for an open record of the pool; otherwise PARAM, priority 2,
// "Invalid k4xSocket handle %p".
bool k4xSocketCheck(k4xSocket* s);
// Records the mapped host error; priority 0 for WSAEWOULDBLOCK (or when
// minor), else 1. Returns 1.
int k4xSocketHostError(int hostError, bool minor);
// One connect attempt on the record's target; true when connected (the
// connect notification tells either end). report: record the errors.
bool k4xSocketTryConnect(k4xSocket* s, bool report);

// The port rule: applications of versions 2.0 to 2.4 keep the port in host
// byte order, every other one in network order.
bool k4xInetPortIsHostOrder(void);
u16 k4xInetPortToNet(u16 field);  // the record's port field in network order
u16 k4xInetPortFromNet(u16 net);  // a network-order port as the record keeps it
// A record of a host address (and port, network order).
void k4xInetFill(k4xInetAddress* out, u32 address, u16 port);
// The text form into out (at most 127 characters), without touching the
// record.
void k4xInetFormat(const k4xInetAddress* address, char out[128]);
// Completes a finished asynchronous lookup (the update's second step).
void k4xInetLookupPoll(void);
// Forgets the pending lookup at terminate.
void k4xInetLookupForget(void);

#endif
