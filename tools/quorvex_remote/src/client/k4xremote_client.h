// The remote-control client: one TCP connection to a handset running the
// remote-control agent. The simulator calls the handset's device API by
// name in batched, sequence-numbered requests, pushes JPEG screen frames,
// and receives replies and the handset's input as callbacks. Device
// thread only; waits pump the thread's messages.
//
// Wire format (every integer 32-bit little-endian on both architectures):
//   request  {length, sequence, name '\0', argument words, extra bytes}
//   reply    {length, type 0, sequence, payload}
//   callback {length, type 1, callback id, word, data}
// where length counts the bytes that follow it.
#ifndef K4XREMOTE_CLIENT_H
#define K4XREMOTE_CLIENT_H

#include <stdint.h>

#include <k4x/k4x_types.h>

#include "qzarray.h"

// A reply handler gets the reply's payload (the procedure's result).
typedef void (*k4xRemoteHandler)(const void* payload, int payloadBytes, int handlerArg);
// A callback gets the packet's data and the word that precedes it.
typedef void (*k4xRemoteCallback)(const void* data, u32 word);

#define K4X_REMOTE_NAME_SIZE      32      // pending-record name, terminator included
#define K4X_REMOTE_CALLBACKS      10      // callback ids 0..9
#define K4X_REMOTE_FIRST_SEQUENCE 10      // both sequences after a connect
#define K4X_REMOTE_TIMEOUT_MS     2000    // a send or a read gives up after this
#define K4X_REMOTE_MAX_PACKET     65536   // longest packet body accepted from the handset
#define K4X_REMOTE_SEND_BUFFER    200000  // the socket's send buffer
#define K4X_REMOTE_MAX_PENDING    4096    // requests waiting for a reply
#define K4X_REMOTE_NO_SOCKET      ((intptr_t)-1)

// Packet types of k4xRemoteReply.
#define K4X_REMOTE_PACKET_REPLY    0
#define K4X_REMOTE_PACKET_CALLBACK 1

// The fixed part of a request; name, words and extra bytes follow.
typedef struct k4xRemoteRequest {
    u32 length;    // bytes after this field: 4 + name + 1 + 4 * words + extra
    u32 sequence;  // the request sequence when it was written
} k4xRemoteRequest;

// The fixed part of a reply or callback packet; the payload follows.
typedef struct k4xRemoteReply {
    u32 length;  // bytes after this field
    u32 type;    // K4X_REMOTE_PACKET_*
    u32 id;      // reply: its sequence; callback: the callback id
    u32 word;    // callback only: the callback's second argument
} k4xRemoteReply;

// A request that waits for its reply, first in first out.
typedef struct k4xRemotePending {
    char name[K4X_REMOTE_NAME_SIZE];
    k4xRemoteHandler handler;
    s32 handlerArg;
    u64 sendTime;  // k4xTimerGetMs when written
} k4xRemotePending;

typedef struct k4xRemoteClient {
    intptr_t socket;  // K4X_REMOTE_NO_SOCKET when there is none
    u32 requestSequence;
    u32 expectedSequence;
    s32 error;  // 0, a socket error code, or -1
    u8 connecting;
    u8 processing;  // re-entry flag of k4xRemoteProcessIncoming
    u8 flushing;    // re-entry flag of k4xRemoteFlush
    // Moves on at every connect and disconnect: a read or flush reached
    // again through the pump that finds it changed has lost its buffers
    // and returns at once.
    u32 generation;
    u8 badReplyShown;  // a wrong-sequence reply was shown on this link
    QzArray<u8> sendBuffer;
    u8* receiveBuffer;
    u32 receiveSize;
    u8* jpeg;
    u32 jpegSize;
    QzArray<k4xRemotePending> pending;
    s32 latency;  // smoothed round trip, ms
    // The synchronous call's reply, copied on arrival.
    u8 syncReply[8];
    s32 syncReplyBytes;  // -1 until it arrives
    // Data bytes each registered callback expects.
    s32 callbackSizes[K4X_REMOTE_CALLBACKS];
} k4xRemoteClient;

extern k4xRemoteClient g_k4xRemoteClient;
extern k4xRemoteCallback g_CallbackFuncs[K4X_REMOTE_CALLBACKS];

#ifdef __cplusplus
extern "C" {
#endif

// 0 connected or connecting (nonBlocking), 1 failed.
int k4xRemoteConnect(const char* host, int port, bool nonBlocking);
// True once connected; otherwise *failed is 1 for a failed attempt, 0 while
// it is still in progress.
bool k4xRemotePollConnect(int* failed);
void k4xRemoteDisconnect(void);

// Queues an asynchronous call (args: argBytes bytes); handler may be null.
// 1 without a connection.
int k4xRemoteCall(const char* name, const void* args, int argBytes, k4xRemoteHandler handler, int handlerArg);
// A synchronous call: flushes, waits for the 8-byte result. On failure 0
// with *failed = 1 (failed may be null).
uint64_t k4xRemoteCallSync(const char* name, const uint32_t* args, int words, int* failed);
// The value to hand to the handset's register functions (0 when none).
uint32_t k4xRemoteRegisterCallback(k4xRemoteCallback callback, int dataSize);

// Compresses the frame (bytes 0, 1, 2 of each 4-byte pixel taken as red,
// green and blue) and queues it for the handset surface at surfaceAddress.
void k4xRemoteSendFrame(uint32_t surfaceAddress, const uint8_t* pixels, int width, int height, int pitch,
                        int quality);

// Appends "flush" and sends the batch: the byte count, or -1.
int k4xRemoteFlush(void);
// Reads what the handset sent (with flushAndWait: flushes and waits for
// every pending reply first); the client error.
int k4xRemoteProcessIncoming(bool flushAndWait);

int k4xRemoteGetClientError(void);
int k4xRemoteGetLatency(void);

// The JPEG encoder behind k4xRemoteSendFrame: compresses into *buffer
// (*capacity bytes, grown with realloc as needed); the JPEG size, or 0
// when it failed.
u32 k4xRemoteCompressJpeg(const uint8_t* pixels, int width, int height, int pitch, int quality, u8** buffer,
                          u32* capacity);

#ifdef __cplusplus
}
#endif

#endif
