/* The k4x compression API: zlib, gzip and LZMA data decompressed in one
   call from a memory block, or as a stream whose input the application
   supplies through a read callback. The format is detected from the first
   bytes of the input. */
#ifndef K4X_COMPRESSION_H
#define K4X_COMPRESSION_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_COMPRESSION_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

typedef s32 k4xCompressionAlg;
#define K4X_COMPRESSION_ALG_AUTO 0 /* detected from the data */
#define K4X_COMPRESSION_ALG_NONE 1 /* stored data, copied through */
#define K4X_COMPRESSION_ALG_ZLIB 2
#define K4X_COMPRESSION_ALG_GZIP 3
#define K4X_COMPRESSION_ALG_LZMA 4 /* 13-byte header, then raw LZMA data */

/* Up to four streams may be open at a time. */
#define K4X_COMPRESSION_MAX_STREAMS 4

/* What a read callback is asked for: it fills up to size bytes of buffer. */
typedef struct k4xCompressionReadInfo {
    void* buffer;
    s32 size;
} k4xCompressionReadInfo;

/* Returns the number of bytes delivered; fewer than asked (a negative count
   counts as 0) ends the input, and the callback is not called again. */
typedef s32 (*k4xCompressionReadCallback)(k4xCompressionReadInfo* info, void* userData);

typedef struct k4xDecompressionStruct* k4xDecompressionHandle;

/* Opens a stream (NULL on failure). alg AUTO takes what the data is; any
   other alg must match what the data is detected as. */
k4xDecompressionHandle k4xCompressionDecompInit(k4xCompressionAlg alg, k4xCompressionReadCallback callback,
                                                void* userData);
/* *lenOut is the room in bufferOut on entry and the bytes produced on
   return: fewer than the room only at the end of the data. 0 ok, 1 error
   (a stream that failed keeps failing until it is finalised). */
k4xResult k4xCompressionDecompRead(k4xDecompressionHandle handle, void* bufferOut, u32* lenOut);
/* Ends the stream and frees its handle. */
k4xResult k4xCompressionDecompFinal(k4xDecompressionHandle handle);
/* One call: with *bufferOut set, the output goes there (*lenOut bytes of
   room, cut silently when too small); with *bufferOut NULL the output is
   allocated from the application heap (free it with k4xFree). On success
   *bufferOut and *lenOut describe the output; on failure they are NULL
   and 0. Input that ends early counts as success with what it gave. */
k4xResult k4xCompressionDecomp(const void* bufferIn, u32 lenIn, void** bufferOut, u32* lenOut,
                               k4xCompressionAlg alg);

#ifdef __cplusplus
}
#endif

#endif
