// The socket service's update and poll: which sockets have interest
// (a pending connect, an armed accept, readable and writable callbacks),
// one select over them, and the callbacks of what is ready. A callback may
// close any socket, its own included, or yield (running an update inside
// this one): the poll list it is dispatched from is published, so a close
// clears its entry.
#include "k4xsocket.h"

#include <string.h>

#include "k4xcallback.h"
#include "k4xerror.h"
#include "qztrace.h"

namespace {

k4xSocketGlobals* const g = &g_k4xSocketGlobals;

#define K4X_SOCKET_SELECT_MAX 64

bool Registered(k4xSocket* s, s32 notification)
{
    return k4xCallbacksIsRegistered(K4X_DEVICE_SOCKET, notification, s);
}

// Adds h to set (without duplicates, at most K4X_SOCKET_SELECT_MAX).
void AddTo(k4xHostSocket* set, u32* count, k4xHostSocket h)
{
    for (u32 i = 0; i < *count; ++i)
        if (set[i] == h)
            return;
    if (*count < K4X_SOCKET_SELECT_MAX)
        set[(*count)++] = h;
}

bool ReadyIn(const k4xHostSocket* set, const u8* ready, u32 count, k4xHostSocket h)
{
    for (u32 i = 0; i < count; ++i)
        if (set[i] == h)
            return ready[i] != 0;
    return false;
}

}  // namespace

extern "C" {

k4xResult k4xSocketPoll(k4xSocket** handles, u8* flags, u32 count, s32 timeoutMs)
{
    k4xHostSocket reads[K4X_SOCKET_SELECT_MAX], writes[K4X_SOCKET_SELECT_MAX];
    u8 readReady[K4X_SOCKET_SELECT_MAX] = {}, writeReady[K4X_SOCKET_SELECT_MAX] = {};
    u32 readCount = 0, writeCount = 0;
    for (u32 i = 0; i < count; ++i) {
        if (handles[i] == NULL)
            continue;
        if (flags[i] & K4X_SOCKET_POLL_READ)
            AddTo(reads, &readCount, handles[i]->host);
        if (flags[i] & K4X_SOCKET_POLL_WRITE)
            AddTo(writes, &writeCount, handles[i]->host);
    }
    s32 active = 0;
    // With nothing to watch the host refuses select; nothing is ready.
    if (readCount + writeCount > 0) {
        int err = k4xSocketSelect_platform(reads, readCount, writes, writeCount, timeoutMs, readReady,
                                           writeReady, &active);
        if (err != 0)
            return k4xSocketHostError(err, false);
    }
    if (active == 0) {
        QZ_TRACE(SOCKET_VERBOSE, ("select : 0"));
        memset(flags, 0, count);
        return 1;
    }
    QZ_TRACE(SOCKET_VERBOSE, ("got socket activity: %d/%u", (int)active, (unsigned)count));
    for (u32 i = 0; i < count; ++i) {
        k4xSocket* s = handles[i];
        u8 got = 0;
        if (s != NULL) {
            if (ReadyIn(reads, readReady, readCount, s->host))
                got |= K4X_SOCKET_POLL_READ;
            if (ReadyIn(writes, writeReady, writeCount, s->host))
                got |= K4X_SOCKET_POLL_WRITE;
            if ((got & K4X_SOCKET_POLL_READ) && !(flags[i] & K4X_SOCKET_POLL_READ) && !s->acceptArmed)
                QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketPoll: socket readable but no callback registered"));
        }
        flags[i] = got;
    }
    return 0;
}

void k4xSocketUpdate(void)
{
    if (k4xSocketServiceOff() || g->networkLoss)
        return;
    k4xInetLookupPoll();
    if (g->openCount == 0)
        return;

    // The open list as it is now: a connect callback below may open or
    // close sockets.
    k4xSocket* open[K4X_SOCKET_MAX];
    const u32 openCount = g->openCount;
    memcpy(open, g->open, openCount * sizeof open[0]);

    k4xSocket* list[K4X_SOCKET_MAX];
    u8 flags[K4X_SOCKET_MAX];
    u32 n = 0;
    for (u32 i = 0; i < openCount; ++i) {
        k4xSocket* s = open[i];
        if (!g->pool.IsValid(s))
            continue;
        if (s->connectPending || Registered(s, K4X_SOCKET_NOTIFY_CONNECT)) {
            k4xSocketTryConnect(s, false);
            if (!g->pool.IsValid(s))
                continue;
        }
        u8 f = 0;
        if (s->acceptArmed || Registered(s, K4X_SOCKET_NOTIFY_READABLE))
            f |= K4X_SOCKET_POLL_READ;
        else
            QZ_TRACE(SOCKET_VERBOSE, ("%p not readable", (void*)s));
        if (Registered(s, K4X_SOCKET_NOTIFY_WRITABLE))
            f |= K4X_SOCKET_POLL_WRITE;
        if (f != 0) {
            list[n] = s;
            flags[n] = f;
            ++n;
        }
    }
    if (n == 0 || k4xSocketPoll(list, flags, n, 0) != 0)
        return;
    QZ_TRACE(SOCKET_VERBOSE, ("act"));

    k4xSocketPollFrame frame = {list, n, g->polling};
    g->polling = &frame;
    for (u32 i = 0; i < n; ++i) {
        if (list[i] != NULL && (flags[i] & K4X_SOCKET_POLL_WRITE)) {
            QZ_TRACE(SOCKET_VERBOSE, ("writable"));
            k4xCallbacksDispatch(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_WRITABLE, NULL, 0, NULL, list[i], true);
        }
        if (list[i] == NULL || !(flags[i] & K4X_SOCKET_POLL_READ))
            continue;
        k4xSocket* s = list[i];
        QZ_TRACE(SOCKET_VERBOSE, ("readable %p", (void*)s));
        if (s->acceptArmed) {
            QZ_TRACE(SOCKET, ("firing accept callback"));
            s->acceptArmed = 0;
            k4xCallbacksDispatch(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_ACCEPT, NULL, 0, NULL, s, false);
        }
        if (list[i] != NULL)
            k4xCallbacksDispatch(K4X_DEVICE_SOCKET, K4X_SOCKET_NOTIFY_READABLE, NULL, 0, NULL, s, true);
    }
    g->polling = frame.outer;
}

}  // extern "C"
