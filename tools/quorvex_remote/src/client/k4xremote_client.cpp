// The remote-control client: connection, the batched request stream, the
// reply and callback reader with its FIFO of pending handlers, and the
// synchronous and asynchronous calls. Everything that arrives from the
// handset is checked before it is used: a packet's length bounds what is
// allocated and read, replies need a pending request, callback ids and
// data sizes must match a registration.
#include "k4xremote_client.h"

#include <stdlib.h>
#include <string.h>

#include <k4x/k4x_timer.h>

#include "k4xdevice.h"
#include "k4xremote_client_platform.h"
#include "qztrace.h"

k4xRemoteClient g_k4xRemoteClient = [] {
    k4xRemoteClient c;
    memset(&c, 0, sizeof c);
    c.socket = K4X_REMOTE_NO_SOCKET;
    return c;
}();
k4xRemoteCallback g_CallbackFuncs[K4X_REMOTE_CALLBACKS];

namespace {

k4xRemoteClient* C()
{
    return &g_k4xRemoteClient;
}

u32 ReadWord(const u8* p)
{
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

bool AppendBytes(const void* data, u32 bytes)
{
    QzArray<u8>& b = C()->sendBuffer;
    if (bytes == 0)
        return true;
    if (b.num_p > UINT32_MAX - bytes || !b.EnsureCapacity(b.num_p + bytes))
        return false;
    memcpy(b.p + b.num_p, data, bytes);
    b.num_p += bytes;
    return true;
}

bool AppendWord(u32 w)
{
    const u8 bytes[4] = {(u8)w, (u8)(w >> 8), (u8)(w >> 16), (u8)(w >> 24)};
    return AppendBytes(bytes, 4);
}

// Appends one request; the request sequence moves on when a reply is
// expected.
void WriteRequest(const char* name, const void* args, u32 argBytes, const void* extra, u32 extraBytes,
                  bool expectReply)
{
    k4xRemoteClient* c = C();
    if (c->socket == K4X_REMOTE_NO_SOCKET)
        return;
    const u32 nameBytes = (u32)strlen(name) + 1;
    const u32 length = 4 + nameBytes + argBytes + extraBytes;
    const u32 start = c->sendBuffer.num_p;
    if (!(AppendWord(length) && AppendWord(c->requestSequence) && AppendBytes(name, nameBytes) &&
          AppendBytes(args, argBytes) && AppendBytes(extra, extraBytes))) {
        // Out of memory: the half-written request goes, the link reconnects.
        c->sendBuffer.num_p = start;
        c->error = -1;
        return;
    }
    QZ_TRACE(REMOTE_VERBOSE,
             ("sending message: '%s' [%d] seq=%d", name, (int)length, (int)c->requestSequence));
    if (expectReply)
        c->requestSequence++;
}

void QueuePending(const char* name, k4xRemoteHandler handler, int handlerArg, u64 sendTime)
{
    k4xRemotePending p;
    memset(&p, 0, sizeof p);
    const size_t n = strlen(name);
    QZ_ASSERT_AS("REMOTE", 0, n < K4X_REMOTE_NAME_SIZE, "strlen(name) < 32", NULL,
                 "remote procedure name too long: %s", name);
    memcpy(p.name, name, n < K4X_REMOTE_NAME_SIZE ? n : K4X_REMOTE_NAME_SIZE - 1);
    p.handler = handler;
    p.handlerArg = handlerArg;
    p.sendTime = sendTime;
    if (!C()->pending.Append(p))
        C()->error = -1;
}

// A reply overdue past the time-out drops the link (the link reconnects).
void CheckOverdue(void)
{
    k4xRemoteClient* c = C();
    if (c->error != 0 || c->pending.num_p == 0)
        return;
    const u64 waited = k4xTimerGetMs() - c->pending.p[0].sendTime;
    if (waited <= K4X_REMOTE_TIMEOUT_MS)
        return;
    QZ_TRACE(REMOTE, ("no reply to '%s' for %d ms: link dropped", c->pending.p[0].name, (int)waited));
    c->error = -1;
}

// A handset that stops answering would have the queue grow every frame;
// the time-out drops such a link long before it is full.
bool RoomForReply(void)
{
    k4xRemoteClient* c = C();
    if (c->pending.num_p < K4X_REMOTE_MAX_PENDING)
        return true;
    QZ_TRACE(REMOTE, ("%d requests waiting for a reply: link dropped", K4X_REMOTE_MAX_PENDING));
    c->error = -1;
    return false;
}

void IgnoreReply(const void*, int, int)
{}

// The synchronous call's handler: the payload is copied, since the
// receive buffer is reused by the next packet.
void StoreSyncReply(const void* payload, int bytes, int)
{
    k4xRemoteClient* c = C();
    c->syncReplyBytes = bytes;
    memcpy(c->syncReply, payload, bytes < 8 ? (size_t)bytes : 8);
}

// Reads exactly n bytes, pumping messages while the socket has nothing;
// false (with the client error set) on a close, a failure or the deadline
// (k4xTimerGetMs), and false without touching out or the error when the
// pump dropped the link (out was its receive buffer).
bool ReadBytes(u8* out, u32 n, u64 deadline)
{
    k4xRemoteClient* c = C();
    if (c->socket == K4X_REMOTE_NO_SOCKET) {
        c->error = -1;
        return false;
    }
    const u32 generation = c->generation;
    const u64 start = k4xTimerGetMs();
    u32 got = 0;
    while (got < n) {
        int r = k4xRemoteRecv_platform(c->socket, out + got, (int)(n - got));
        if (r > 0) {
            got += (u32)r;
            continue;
        }
        if (r == 0) {
            QZ_TRACE(REMOTE_VERBOSE, ("recv: no data"));
            c->error = -1;
            return false;
        }
        if (r != K4X_REMOTE_IO_WOULD_BLOCK) {
            c->error = -1;
            return false;
        }
        if (k4xTimerGetMs() >= deadline) {
            QZ_TRACE(REMOTE, ("Timeout waiting for response from target"));
            c->error = -1;
            return false;
        }
        k4xDevicePumpMessages(0);
        if (c->generation != generation)
            return false;
    }
    QZ_TRACE(REMOTE_VERBOSE, ("recv done %d [time=%lld]", (int)n, (long long)(k4xTimerGetMs() - start)));
    return true;
}

void HandleReply(const u8* body, u32 length)
{
    k4xRemoteClient* c = C();
    const u32 sequence = ReadWord(body + 4);
    if (c->pending.num_p == 0) {
        QZ_TRACE(REMOTE, ("reply seq = %u with no request waiting for it", (unsigned)sequence));
        c->error = -1;
        return;
    }
    k4xRemotePending first = c->pending.p[0];
    const u64 rtt = k4xTimerGetMs() - first.sendTime;
    QZ_TRACE(REMOTE_VERBOSE, ("response to '%s' size=%d seq = %d [time=%d]", first.name, (int)length,
                              (int)sequence, (int)rtt));
    c->latency = (s32)(0.2 * c->latency + 0.8 * (double)rtt);
    if (sequence != c->expectedSequence) {
        // A handset that keeps sending them gets one box, not one each.
        if (!c->badReplyShown) {
            c->badReplyShown = 1;
            QzErrorShow("got wrong seqence number in reply: %d", (int)sequence);
        } else {
            QZ_TRACE(REMOTE, ("got wrong seqence number in reply: %d", (int)sequence));
        }
        return;
    }
    c->expectedSequence++;
    // Taken off the queue before the handler runs: it may queue calls.
    memmove(c->pending.p, c->pending.p + 1, (c->pending.num_p - 1) * sizeof(k4xRemotePending));
    c->pending.num_p--;
    first.handler(body + 8, (int)(length - 8), first.handlerArg);
}

void HandleCallback(const u8* body, u32 length)
{
    const u32 id = ReadWord(body + 4);
    const u32 word = ReadWord(body + 8);
    QZ_TRACE(REMOTE_VERBOSE, ("Got callback for id %d", (int)id));
    if (id >= K4X_REMOTE_CALLBACKS || g_CallbackFuncs[id] == NULL) {
        QZ_ASSERT_AS("REMOTE", 0, false, "id < 10 && g_CallbackFuncs[id]", NULL,
                     "Invalid callback id %d recieved", (int)id);
        return;
    }
    const u32 bytes = length - 12;
    if ((s32)bytes < C()->callbackSizes[id]) {
        QZ_TRACE(REMOTE, ("callback id %d: %d data bytes, %d expected: dropped", (int)id, (int)bytes,
                          (int)C()->callbackSizes[id]));
        return;
    }
    g_CallbackFuncs[id](body + 12, word);
}

// Reads one packet and acts on it; its bytes must arrive by the deadline.
void ReadPacket(u64 deadline)
{
    k4xRemoteClient* c = C();
    u8 lengthBytes[4];
    if (!ReadBytes(lengthBytes, 4, deadline))
        return;
    const u32 length = ReadWord(lengthBytes);
    // The shortest packet is a reply {type, sequence}; nothing longer than
    // the limit is allocated.
    if (length < 8 || length > K4X_REMOTE_MAX_PACKET) {
        QZ_TRACE(REMOTE, ("bad packet length %u from target", (unsigned)length));
        c->error = -1;
        return;
    }
    if (c->receiveSize < length) {
        u8* grown = (u8*)realloc(c->receiveBuffer, length);
        if (grown == NULL) {
            c->error = -1;
            return;
        }
        c->receiveBuffer = grown;
        c->receiveSize = length;
    }
    if (!ReadBytes(c->receiveBuffer, length, deadline))
        return;
    const u8* body = c->receiveBuffer;
    const u32 type = ReadWord(body);
    if (type == K4X_REMOTE_PACKET_REPLY) {
        HandleReply(body, length);
    } else if (type == K4X_REMOTE_PACKET_CALLBACK) {
        if (length < 12) {
            QZ_TRACE(REMOTE, ("bad callback packet length %u from target", (unsigned)length));
            c->error = -1;
            return;
        }
        HandleCallback(body, length);
    } else {
        QZ_ASSERT_AS("REMOTE", 0, false, "false", NULL, "Invalid reply packet type");
    }
}

}  // namespace

extern "C" {

int k4xRemoteConnect(const char* host, int port, bool nonBlocking)
{
    k4xRemoteClient* c = C();
    QZ_TRACE(REMOTE_VERBOSE, ("k4xRemoteConnect: %s:%d", host, port));
    if (c->socket != K4X_REMOTE_NO_SOCKET)
        k4xRemoteDisconnect();
    c->requestSequence = K4X_REMOTE_FIRST_SEQUENCE;
    c->expectedSequence = K4X_REMOTE_FIRST_SEQUENCE;
    c->error = 0;
    c->connecting = 0;
    // A restart from a pump inside a wait leaves the processing it
    // interrupted for good: the generation tells it so.
    c->generation++;
    c->processing = 0;
    c->flushing = 0;
    c->badReplyShown = 0;
    intptr_t s = K4X_REMOTE_NO_SOCKET;
    int error = 0;
    switch (k4xRemoteConnect_platform(host, port, nonBlocking, K4X_REMOTE_SEND_BUFFER, &s, &error)) {
    case K4X_REMOTE_CONNECTED:
        c->socket = s;
        QZ_TRACE(REMOTE, ("Connected to %s:%d", host, port));
        return 0;
    case K4X_REMOTE_CONNECT_PENDING:
        c->socket = s;
        c->connecting = 1;
        return 0;
    case K4X_REMOTE_UNRESOLVED: return 1;
    default:
        c->error = error != 0 ? error : -1;
        QZ_TRACE(REMOTE, ("Failed to connect to %s:%d", host, port));
        return 1;
    }
}

bool k4xRemotePollConnect(int* failed)
{
    k4xRemoteClient* c = C();
    int r = c->socket == K4X_REMOTE_NO_SOCKET ? -1 : k4xRemotePollConnect_platform(c->socket);
    if (r > 0) {
        c->connecting = 0;
        QZ_TRACE(REMOTE, ("Connected"));
        return true;
    }
    if (r < 0) {
        c->connecting = 0;
        c->error = -1;
        *failed = 1;
        if (c->socket != K4X_REMOTE_NO_SOCKET)
            k4xRemoteClose_platform(c->socket);
        c->socket = K4X_REMOTE_NO_SOCKET;
        return false;
    }
    *failed = 0;
    return false;
}

void k4xRemoteDisconnect(void)
{
    k4xRemoteClient* c = C();
    if (c->socket != K4X_REMOTE_NO_SOCKET)
        k4xRemoteClose_platform(c->socket);
    c->socket = K4X_REMOTE_NO_SOCKET;
    c->connecting = 0;
    c->generation++;
    c->processing = 0;
    c->flushing = 0;
    free(c->jpeg);
    c->jpeg = NULL;
    c->jpegSize = 0;
    free(c->receiveBuffer);
    c->receiveBuffer = NULL;
    c->receiveSize = 0;
    c->pending.Free();
    c->sendBuffer.Free();
    memset(g_CallbackFuncs, 0, sizeof g_CallbackFuncs);
    memset(c->callbackSizes, 0, sizeof c->callbackSizes);
}

int k4xRemoteCall(const char* name, const void* args, int argBytes, k4xRemoteHandler handler, int handlerArg)
{
    k4xRemoteClient* c = C();
    if (c->socket == K4X_REMOTE_NO_SOCKET || argBytes < 0 || !RoomForReply())
        return 1;
    const u64 now = k4xTimerGetMs();
    WriteRequest(name, args, (u32)argBytes, NULL, 0, true);
    QueuePending(name, handler != NULL ? handler : IgnoreReply, handlerArg, now);
    return 0;
}

uint64_t k4xRemoteCallSync(const char* name, const uint32_t* args, int words, int* failed)
{
    k4xRemoteClient* c = C();
    int dummy;
    if (failed == NULL)
        failed = &dummy;
    *failed = 1;
    if (c->socket == K4X_REMOTE_NO_SOCKET || words < 0 || words > 4 || !RoomForReply())
        return 0;
    u8 argBytes[16];
    for (int i = 0; i < words; ++i)
        for (int b = 0; b < 4; ++b)
            argBytes[i * 4 + b] = (u8)(args[i] >> (8 * b));
    const u64 now = k4xTimerGetMs();
    const u32 generation = c->generation;
    WriteRequest(name, argBytes, (u32)words * 4, NULL, 0, true);
    c->syncReplyBytes = -1;
    QueuePending(name, StoreSyncReply, 0, now);
    k4xRemoteProcessIncoming(true);
    // Processing returns at once when re-entered or after an error: only
    // a reply that really arrived on this link counts.
    if (c->generation != generation || c->error != 0 || c->syncReplyBytes < 0)
        return 0;
    if (c->syncReplyBytes != 8) {
        QzErrorShow("got wrong reply size: %d", (int)c->syncReplyBytes);
        return 0;
    }
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b)
        v = v << 8 | c->syncReply[b];
    QZ_TRACE(REMOTE_VERBOSE, ("got response: %#llx (%d)", (unsigned long long)v, 8));
    *failed = 0;
    return v;
}

uint32_t k4xRemoteRegisterCallback(k4xRemoteCallback callback, int dataSize)
{
    k4xRemoteClient* c = C();
    int slot = 0;
    while (slot < K4X_REMOTE_CALLBACKS && g_CallbackFuncs[slot] != NULL)
        ++slot;
    if (slot == K4X_REMOTE_CALLBACKS) {
        QZ_ASSERT_AS("REMOTE", 0, false, "false", NULL, "Out of callback id's (max is %d)",
                     K4X_REMOTE_CALLBACKS);
        return 0;
    }
    const uint32_t args[2] = {(uint32_t)slot, (uint32_t)dataSize};
    int failed = 0;
    uint64_t value = k4xRemoteCallSync("k4xRemoteGetCallbackFn", args, 2, &failed);
    if (failed)
        return 0;
    g_CallbackFuncs[slot] = callback;
    c->callbackSizes[slot] = dataSize;
    return (uint32_t)value;
}

void k4xRemoteSendFrame(uint32_t surfaceAddress, const uint8_t* pixels, int width, int height, int pitch,
                        int quality)
{
    k4xRemoteClient* c = C();
    if (width <= 0 || height <= 0 || pixels == NULL)
        return;
    // The usual size of a frame's JPEG is well below its pixels; the
    // encoder grows the buffer when it is not.
    const u64 want = (u64)width * (u64)height * 4;
    if (c->jpegSize < want && want <= UINT32_MAX) {
        u8* grown = (u8*)realloc(c->jpeg, (size_t)want);
        if (grown != NULL) {
            c->jpeg = grown;
            c->jpegSize = (u32)want;
        }
    }
    const u32 size = k4xRemoteCompressJpeg(pixels, width, height, pitch, quality, &c->jpeg, &c->jpegSize);
    if (size == 0) {
        QZ_TRACE(REMOTE, ("could not compress a %dx%d frame", width, height));
        return;
    }
    QZ_TRACE(REMOTE_VERBOSE, ("writing %d bytes of jpeg to remote surface address %p", (int)size,
                              (void*)(uintptr_t)surfaceAddress));
    const u8 words[8] = {
        (u8)surfaceAddress, (u8)(surfaceAddress >> 8), (u8)(surfaceAddress >> 16), (u8)(surfaceAddress >> 24),
        (u8)size,           (u8)(size >> 8),           (u8)(size >> 16),           (u8)(size >> 24)};
    WriteRequest("write_jpeg", words, sizeof words, c->jpeg, size, false);
}

int k4xRemoteFlush(void)
{
    k4xRemoteClient* c = C();
    WriteRequest("flush", NULL, 0, NULL, 0, false);
    if (c->socket == K4X_REMOTE_NO_SOCKET) {
        c->error = -1;
        c->sendBuffer.num_p = 0;
        return -1;
    }
    // A flush reached through the pump below leaves its batch queued
    // behind the one being sent.
    if (c->flushing)
        return 0;
    c->flushing = 1;
    const u32 generation = c->generation;
    const u32 total = c->sendBuffer.num_p;
    QZ_TRACE(REMOTE_VERBOSE, ("sending %d bytes", (int)total));
    const u64 start = k4xTimerGetMs();
    u32 sent = 0;
    bool ok = true;
    while (sent < total) {
        // Indexed afresh each round: the pump may grow (and move) the buffer.
        int r = k4xRemoteSend_platform(c->socket, c->sendBuffer.p + sent, (int)(total - sent));
        QZ_TRACE(REMOTE_VERBOSE, ("send result %d", r));
        if (r > 0) {
            sent += (u32)r;
            continue;
        }
        if (r != K4X_REMOTE_IO_WOULD_BLOCK || k4xTimerGetMs() - start >= K4X_REMOTE_TIMEOUT_MS) {
            ok = false;
            break;
        }
        k4xDevicePumpMessages(0);
        // A link dropped or made again meanwhile has another buffer (or
        // none): this batch went with the old one.
        if (c->generation != generation)
            return -1;
    }
    c->flushing = 0;
    if (!ok) {
        c->error = -1;
        c->sendBuffer.num_p = 0;
        return -1;
    }
    QzArray<u8>& b = c->sendBuffer;
    if (b.num_p > total)
        memmove(b.p, b.p + total, b.num_p - total);
    b.num_p -= total;
    return (int)total;
}

int k4xRemoteProcessIncoming(bool flushAndWait)
{
    k4xRemoteClient* c = C();
    // Nested calls (through the message pump inside a wait) return at
    // once, as do calls while an error or a connect is pending.
    if (c->processing || c->error != 0 || c->connecting || c->socket == K4X_REMOTE_NO_SOCKET)
        return 0;
    c->processing = 1;
    // The pump inside a read (or a box a packet shows) may drop the link or
    // make it again; the flags and buffers are the new link's then.
    const u32 generation = c->generation;
    if (flushAndWait) {
        int r = k4xRemoteFlush();
        if (c->generation != generation)
            return -1;
        if (r < 0) {
            c->processing = 0;
            return r;
        }
        // One deadline for the whole wait: packets that keep arriving
        // without the replies awaited do not keep it going.
        const u64 deadline = k4xTimerGetMs() + K4X_REMOTE_TIMEOUT_MS;
        while (c->pending.num_p > 0 && c->error == 0 && c->generation == generation) {
            if (k4xTimerGetMs() >= deadline) {
                QZ_TRACE(REMOTE, ("Timeout waiting for response from target"));
                c->error = -1;
                break;
            }
            ReadPacket(deadline);
        }
    }
    while (c->generation == generation && c->error == 0 && c->socket != K4X_REMOTE_NO_SOCKET &&
           k4xRemoteReadable_platform(c->socket))
        ReadPacket(k4xTimerGetMs() + K4X_REMOTE_TIMEOUT_MS);
    if (c->generation != generation)
        return -1;
    CheckOverdue();
    c->processing = 0;
    return c->error;
}

int k4xRemoteGetClientError(void)
{
    return C()->error;
}

int k4xRemoteGetLatency(void)
{
    return C()->latency;
}

}  // extern "C"
