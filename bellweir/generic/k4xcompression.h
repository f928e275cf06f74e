// The COMPRESSION service: zlib, gzip and LZMA decompression for the
// application, in one call from a memory block (k4xCompressionDecomp) or as
// a stream fed by the application's read callback. zlib inflates, the LZMA
// SDK decoder decodes; the detection, the gzip header and trailer, the
// buffering and the error mapping are this service's.
#ifndef K4XCOMPRESSION_H
#define K4XCOMPRESSION_H

#include <zlib.h>

#include "k4x/k4x_compression.h"
#include "k4x/k4x_types.h"
#include "k4xhandle_allocator.h"

#define K4X_COMPRESSION_ZLIB_INPUT   2048  // zlib input buffer
#define K4X_COMPRESSION_LZMA_INPUT   1024  // LZMA input buffer
#define K4X_COMPRESSION_PEEK         13    // bytes the detection holds back
#define K4X_COMPRESSION_LZMA_HEADER  13    // properties, dictionary, size
#define K4X_COMPRESSION_GZIP_TRAILER 8     // CRC-32 and length, little-endian

// Dictionaries above this are not taken for LZMA by the detection.
#define K4X_COMPRESSION_LZMA_MAX_DICTIONARY 0x900000u

// One open stream; the handle is its address.
struct k4xDecompressionStruct {
    z_stream zstream;
    s32 streamError;  // the error code once the stream has failed, 0 healthy
    u8* inputBuffer;  // zlib input, K4X_COMPRESSION_ZLIB_INPUT bytes
    k4xCompressionReadCallback callback;
    void* userData;
    s32 gzipHeaderPending;  // 1 until the gzip header is parsed
    s32 algorithm;          // k4xCompressionAlg the reads dispatch on
    u8 endOfInput;          // the callback gave fewer bytes than asked
    u8 directCallback;      // 1: call it here, 0: on the application's stack
    u8 peek[K4X_COMPRESSION_PEEK];
    s32 peekPos;
    s32 peekLeft;
    u8 lzmaInUse;
    void* lzma;          // the decoder's state (CLzmaDec)
    u8* lzmaInput;       // K4X_COMPRESSION_LZMA_INPUT bytes
    const u8* lzmaData;  // the input being decoded: lzmaInput, or in place
    s32 lzmaInPos;
    s32 lzmaInLeft;
    u8 lzmaFinished;
    u32 lzmaLeft;             // bytes the header's size still promises
    u8 allocatedWhileAppRan;  // LZMA memory is the application's heap's
    // The gzip trailer: the member's data is checked against it.
    u8 gzipMember;  // a gzip header was parsed
    u8 gzipTrailerDone;
    u32 gzipCrc;  // CRC-32 of the output so far
    // Bytes the last read produced, also when it failed (the one-shot call
    // keeps what a stream that ended early gave).
    u32 lastProduced;
    const u8* refillStart;  // where the input of the last zlib refill begins
};

// Globals id 21.
struct k4xCompressionGlobals {
    k4xHandleAllocator<k4xDecompressionStruct, K4X_COMPRESSION_MAX_STREAMS> streams;
    // The one-shot call's source.
    s32 oneShotLeft;
    const u8* oneShotPos;
};

extern k4xCompressionGlobals g_k4xCompressionGlobals;

extern "C" {

k4xResult k4xCompressionInit(void);
void k4xCompressionTerminate(void);
}

// Shared by the readers (k4xcompression.cpp).
//
// Reads up to count bytes of input into dst: held-back detection bytes
// first (fromPeek), then the callback. Returns the bytes delivered; fewer
// than count ends the input.
s32 k4xCompressionReadInput(k4xDecompressionStruct* h, u8* dst, s32 count, bool fromPeek);
// For the one-shot call's stream: the rest of its input as it lies in the
// caller's block (held-back bytes included), which ends the input, so that
// zlib reads it in place. False for streams of the application.
bool k4xCompressionTakeWholeInput(k4xDecompressionStruct* h, const u8** data, u32* len);
// Records a failure of the stream: its code kept for every further read,
// *lenOut 0, the error raised. Returns 1.
int k4xCompressionStreamFail(k4xDecompressionStruct* h, u32* lenOut, s32 code, const char* detail);

// The format the first bytes of the input show (k4xCompressionAlg, never
// AUTO); the bytes read stay in the peek buffer.
s32 k4xCompressionDetect(k4xDecompressionStruct* h);

// zlib and gzip (k4xcompression_zlib.cpp).
k4xResult k4xCompressionZlibInit(k4xDecompressionStruct* h, s32 alg);
k4xResult k4xCompressionZlibRead(k4xDecompressionStruct* h, u8* out, u32* lenOut);
void k4xCompressionZlibEnd(k4xDecompressionStruct* h);
// Skips the gzip header at the stream's current input: 0, or -3 when the
// input does not start with a whole, well-formed gzip header.
int k4xCompressionGzipHeader(z_stream* stream);

// LZMA (k4xcompression_lzma.cpp).
k4xResult k4xCompressionLzmaInit(k4xDecompressionStruct* h);
k4xResult k4xCompressionLzmaRead(k4xDecompressionStruct* h, u8* out, u32* lenOut);
void k4xCompressionLzmaEnd(k4xDecompressionStruct* h);

#endif
