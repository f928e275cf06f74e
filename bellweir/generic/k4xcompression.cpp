// The COMPRESSION service: the stream pool, the detection, the input path
// from the application's callback, stored data, and the one-shot call.
#include "k4xcompression.h"

#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "k4xstackswitch.h"
#include "qztrace.h"

// Unpacks gzip, zlib, LZMA or stored data that arrives through a read callback.
// k4xCompressionDecompInit takes a slot from the stream pool, k4xCompressionDetect names the
// format from the first bytes, and those bytes stay in h->peek so that k4xCompressionReadInput can
// replay them to the chosen decoder. k4xCompressionDecompRead then dispatches on h->algorithm
// until k4xCompressionDecompFinal ends the decoder and gives the slot back. k4xCompressionDecomp
// drives the same path with MemoryReader, whose cursor lives in the shared globals, so two
// one-shot calls must not overlap.
k4xCompressionGlobals g_k4xCompressionGlobals;

namespace {

k4xCompressionGlobals* G()
{
    return &g_k4xCompressionGlobals;
}

// The service names no UNAVAIL code: a call while it is down just fails.
bool Up()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_COMPRESSION);
}

int Raise(s32 code, k4xErrorPriority priority, const char* detail)
{
    // The detail goes through "%s" because it can be an earlier error's text, whose percent signs
    // must not be taken as a format.
    if (detail)
        return k4xErrorRaise(K4X_DEVICE_COMPRESSION, code, priority, "%s", detail);
    return k4xErrorRaise(K4X_DEVICE_COMPRESSION, code, priority, NULL);
}

void FreeSlot(k4xDecompressionStruct* h)
{
    G()->streams.Free(h);
}

// The one-shot call's source: the block k4xCompressionDecomp was given.
s32 MemoryReader(k4xCompressionReadInfo* info, void*)
{
    k4xCompressionGlobals* g = G();
    // Near the end of the block this gives less than was asked for, which k4xCompressionReadInput
    // takes as the end of input.
    s32 n = info->size < g->oneShotLeft ? info->size : g->oneShotLeft;
    if (n <= 0)
        return 0;
    memcpy(info->buffer, g->oneShotPos, (size_t)n);
    g->oneShotPos += n;
    g->oneShotLeft -= n;
    return n;
}

// None: the input copied through.
k4xResult RawRead(k4xDecompressionStruct* h, u8* out, u32* lenOut)
{
    s32 want = *lenOut > 0x7fffffffu ? 0x7fffffff : (s32)*lenOut;
    // A short count is still a success: with 5 bytes left and 8 wanted, this read gives 5 and the
    // next one, getting 0, fails with INSUFF. k4xCompressionDecomp does not count that code as a
    // failure for stored data.
    s32 n = k4xCompressionReadInput(h, out, want, true);
    h->lastProduced = (u32)n;
    if (n > 0) {
        *lenOut = (u32)n;
        return 0;
    }
    return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_INSUFF, NULL);
}

// A record of the pool that is in use, else PARAM (major).
bool ValidHandle(k4xDecompressionHandle handle)
{
    if (G()->streams.IsValid(handle))
        return true;
    k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                  "Invalid k4xDecompressionStruct handle %p", (void*)handle);
    return false;
}

void EndStream(k4xDecompressionStruct* h)
{
    // Stored streams take the zlib branch too, so k4xCompressionZlibEnd has to cope with a record
    // that k4xCompressionZlibInit never saw.
    if (h->lzmaInUse)
        k4xCompressionLzmaEnd(h);
    else
        k4xCompressionZlibEnd(h);
}

}  // namespace

// Fills dst from the held-back bytes first and asks the callback once for the rest, returning the
// total, which may be short. Detection passes fromPeek false because it is filling h->peek itself.
s32 k4xCompressionReadInput(k4xDecompressionStruct* h, u8* dst, s32 count, bool fromPeek)
{
    s32 delivered = 0;
    // The held-back bytes are part of the input even when the callback has
    // already said it has no more.
    if (fromPeek && h->peekLeft > 0 && count > 0) {
        delivered = count < h->peekLeft ? count : h->peekLeft;
        memcpy(dst, h->peek + h->peekPos, (size_t)delivered);
        h->peekPos += delivered;
        h->peekLeft -= delivered;
        if (delivered == count)
            return delivered;
    }
    if (h->endOfInput || count <= 0)
        return delivered;

    k4xCompressionReadInfo info;
    info.buffer = dst + delivered;
    info.size = count - delivered;
    s32 got;
    if (h->directCallback) {
        got = h->callback(&info, h->userData);
    } else {
        got = (s32)(u32)k4xStackSwitchCallOnGameStack((void*)h->callback, &info, h->userData, NULL, NULL,
                                                      NULL, NULL);
    }
    QZ_TRACE(COMPR_VERBOSE, ("Called user data callback and retrieved %d bytes", got));
    // A callback that claims more than it was asked for gave what it was
    // asked for: nothing beyond that is read.
    if (got < 0)
        got = 0;
    if (got > count - delivered)
        got = count - delivered;
    // Any short answer is final: a callback asked for 100 bytes that gives 40 is not called again
    // for this stream. A negative answer counts as 0 and so ends the input as well.
    if (got < count - delivered)
        h->endOfInput = 1;
    return delivered + got;
}

// Lets a decoder work on the one-shot block in place instead of copying it piecewise; for any
// other callback it returns false and leaves data and len alone. With a 100-byte block of which
// detection took 2, oneShotPos is at 2 and peekLeft is 2, so data is the block's start and len is
// 2 + 98 = 100.
bool k4xCompressionTakeWholeInput(k4xDecompressionStruct* h, const u8** data, u32* len)
{
    if (h->callback != MemoryReader)
        return false;
    k4xCompressionGlobals* g = G();
    // The held-back bytes were the block's, right before the rest of it.
    *data = g->oneShotPos - h->peekLeft;
    *len = (u32)h->peekLeft + (u32)g->oneShotLeft;
    // Held-back bytes, cursor and end flag are all used up together, so a later
    // k4xCompressionReadInput delivers 0 and nothing is decoded twice. This must follow the two
    // results above, which are computed from the old values.
    h->peekPos += h->peekLeft;
    h->peekLeft = 0;
    g->oneShotPos += g->oneShotLeft;
    g->oneShotLeft = 0;
    h->endOfInput = 1;
    return true;
}

int k4xCompressionStreamFail(k4xDecompressionStruct* h, u32* lenOut, s32 code, const char* detail)
{
    // The code sticks to the stream: k4xCompressionDecompRead raises it again on each later read
    // instead of going back to the decoder.
    h->streamError = code;
    *lenOut = 0;
    return Raise(code, K4X_ERROR_PRIORITY_NORMAL, detail);
}

s32 k4xCompressionDetect(k4xDecompressionStruct* h)
{
    u8* p = h->peek;
    h->peekPos = 0;
    h->peekLeft = 0;
    // Two bytes decide gzip and zlib, so more is requested only when neither fits.
    s32 n = k4xCompressionReadInput(h, p, 2, false);
    h->peekLeft = n;
    if (n < 2)
        return K4X_COMPRESSION_ALG_NONE;
    if (p[0] == 0x1F && p[1] == 0x8B) {
        QZ_TRACE(COMPR_VERBOSE, ("Stream is gzip"));
        return K4X_COMPRESSION_ALG_GZIP;
    }
    const u32 cmf = p[0], flg = p[1];
    // The zlib header test: deflate method, window size in range, check value divisible by 31, no
    // preset dictionary. 78 9C passes, as 0x789C is 30876 = 31 * 996.
    if ((cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20)) {
        QZ_TRACE(COMPR_VERBOSE, ("Stream is zlib"));
        return K4X_COMPRESSION_ALG_ZLIB;
    }
    // fromPeek stays false here: peekLeft is already 2, and a replay would copy the first two
    // bytes in again behind themselves.
    n += k4xCompressionReadInput(h, p + 2, K4X_COMPRESSION_PEEK - 2, false);
    h->peekLeft = n;
    // Bytes 5 to 12 of an LZMA header hold the unpacked size, low byte first. Requiring the upper
    // four to be zero limits false matches, and means a header with an unknown size (all FF) is
    // treated as stored data.
    if (n == K4X_COMPRESSION_PEEK && p[0] <= 225 && p[9] == 0 && p[10] == 0 && p[11] == 0 && p[12] == 0) {
        // Little-endian: the bytes 00 00 80 00 give 0x800000, 8 MiB.
        u32 dictionary = (u32)p[1] | (u32)p[2] << 8 | (u32)p[3] << 16 | (u32)p[4] << 24;
        if (dictionary <= K4X_COMPRESSION_LZMA_MAX_DICTIONARY) {
            QZ_TRACE(COMPR_VERBOSE, ("Stream is lzma"));
            return K4X_COMPRESSION_ALG_LZMA;
        }
        QZ_TRACE(COMPR_VERBOSE, ("Rejecting stream as lzma because its dictionary size is too big"));
    }
    QZ_TRACE(COMPR_VERBOSE, ("Stream compression type not recognised"));
    return K4X_COMPRESSION_ALG_NONE;
}

extern "C" {

k4xResult k4xCompressionInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_COMPRESSION, &g_k4xCompressionGlobals, sizeof g_k4xCompressionGlobals);
    return 0;
}

void k4xCompressionTerminate(void)
{
    k4xCompressionGlobals* g = G();
    for (int i = 0; i < K4X_COMPRESSION_MAX_STREAMS; ++i) {
        if (g->streams.inUse[i]) {
            k4xDecompressionStruct* h = g->streams.ItemAt(i);
            // The decoder is ended before its slot is freed, since EndStream reads lzmaInUse from
            // the record.
            EndStream(h);
            FreeSlot(h);
        }
    }
    g->streams.Reset();
    g->oneShotLeft = 0;
    g->oneShotPos = NULL;
    k4xTerminateGlobals(K4X_GLOBALS_COMPRESSION);
}

k4xDecompressionHandle k4xCompressionDecompInit(k4xCompressionAlg alg, k4xCompressionReadCallback callback,
                                                void* userData)
{
    if (!Up())
        return NULL;
    QZ_TRACE(COMPR_VERBOSE, ("Init: %d", alg));
    if (alg < K4X_COMPRESSION_ALG_AUTO || alg > K4X_COMPRESSION_ALG_LZMA || callback == NULL) {
        Raise(K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return NULL;
    }
    k4xDecompressionStruct* h = G()->streams.Alloc();
    if (h == NULL) {
        Raise(K4X_COMPRESSION_ERR_TOO_MANY, K4X_ERROR_PRIORITY_MAJOR,
              "Out of k4xDecompressionHandle handles");
        return NULL;
    }
    h->callback = callback;
    h->userData = userData;
    // Settled once for the stream's life: a call from inside the runtime, or with no application
    // running, calls the callback directly, the others go through the game stack.
    h->directCallback = k4xInternalCallDepth() != 0 || !g_k4xDeviceGlobals.appRunning;

    // The callback already runs here, before the caller has a handle, so its userData must be
    // ready by then.
    s32 detected = k4xCompressionDetect(h);
    // A named algorithm must match the data: asking for zlib on a stream starting 1F 8B fails, and
    // so does asking for none.
    if (alg != K4X_COMPRESSION_ALG_AUTO && alg != detected) {
        k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_COMPRESSION_ERR_BAD_DATA, K4X_ERROR_PRIORITY_NORMAL,
                      "Wrong algorithm %d detected when decompression data (user specified %d)",
                      (int)detected, (int)alg);
        FreeSlot(h);
        return NULL;
    }
    QZ_TRACE(COMPR_VERBOSE, ("Detected alg %d", detected));

    h->algorithm = detected;
    k4xResult failed = 0;
    if (detected == K4X_COMPRESSION_ALG_LZMA)
        failed = k4xCompressionLzmaInit(h);
    else if (detected != K4X_COMPRESSION_ALG_NONE)
        failed = k4xCompressionZlibInit(h, alg);
    if (failed) {
        // Only the slot is released, so an init function that fails must leave no decoder state
        // behind.
        FreeSlot(h);
        return NULL;
    }
    return h;
}

k4xResult k4xCompressionDecompRead(k4xDecompressionHandle handle, void* bufferOut, u32* lenOut)
{
    if (!Up())
        return 1;
    if (!ValidHandle(handle))
        return 1;
    if (bufferOut == NULL || lenOut == NULL)
        return Raise(K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    if (*lenOut == 0)
        return Raise(K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "*lenOut is zero");
    k4xDecompressionStruct* h = handle;
    // Cleared on each read, because k4xCompressionDecomp adds this count to its total when a read
    // fails.
    h->lastProduced = 0;
    if (h->streamError != 0) {
        // The stream's own code again (the application may have read and
        // cleared the device's error since), with the last text.
        const char* text = NULL;
        k4xErrorPeek(K4X_DEVICE_COMPRESSION, &text);
        char detail[K4X_ERROR_TEXT_SIZE];
        strncpy(detail, text ? text : "", sizeof detail - 1);
        // strncpy writes no terminator when the text fills the space.
        detail[sizeof detail - 1] = 0;
        *lenOut = 0;
        return Raise(h->streamError, K4X_ERROR_PRIORITY_NORMAL, detail);
    }
    k4xResult r;
    if (h->algorithm == K4X_COMPRESSION_ALG_NONE)
        r = RawRead(h, (u8*)bufferOut, lenOut);
    else if (h->algorithm == K4X_COMPRESSION_ALG_LZMA)
        r = k4xCompressionLzmaRead(h, (u8*)bufferOut, lenOut);
    else
        r = k4xCompressionZlibRead(h, (u8*)bufferOut, lenOut);
    QZ_TRACE(COMPR_VERBOSE, ("Read done: %d", r));
    return r;
}

k4xResult k4xCompressionDecompFinal(k4xDecompressionHandle handle)
{
    if (!Up())
        return 1;
    if (!ValidHandle(handle))
        return 1;
    EndStream(handle);
    FreeSlot(handle);
    return 0;
}

// Unpacks a whole block, either into the caller's buffer (*bufferOut set, *lenOut its size) or
// into a new one the caller then owns. Refused arguments leave both outputs as they were; any
// later failure sets *bufferOut to NULL and the length to 0, even for a caller's buffer, so the
// caller needs its own copy of that pointer.
k4xResult k4xCompressionDecomp(const void* bufferIn, u32 lenIn, void** bufferOut, u32* lenOut,
                               k4xCompressionAlg alg)
{
    if (!Up())
        return 1;
    QZ_TRACE(COMPR_VERBOSE, ("Decomp: %d", alg));
    if (bufferIn == NULL || bufferOut == NULL)
        return Raise(K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "Null ptr bufferIn or bufferOut");
    // The cast makes a negative value huge, so one comparison refuses both ends.
    if ((u32)alg >= 5)
        return Raise(K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "Invalid compresion algorithm");
    if (*bufferOut != NULL && (lenOut == NULL || *lenOut == 0))
        return Raise(K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "valid lenOut required");
    if (lenIn == 0)
        return Raise(K4X_COMPRESSION_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "zero input length supplied");
    // The one-shot source counts in s32: larger blocks are taken in part.
    G()->oneShotPos = (const u8*)bufferIn;
    G()->oneShotLeft = lenIn > 0x7fffffffu ? 0x7fffffff : (s32)lenIn;
    // The cursor has to be set before this call, since detection reads through MemoryReader at
    // once.
    k4xDecompressionHandle h = k4xCompressionDecompInit(alg, MemoryReader, NULL);
    if (h == NULL) {
        *bufferOut = NULL;
        if (lenOut)
            *lenOut = 0;
        return 1;
    }

    u8* own = NULL;
    u32 produced = 0;
    k4xResult failed = 0;
    if (*bufferOut != NULL) {
        // A single read: a stored block of 100 bytes with room for 60 gives 60 and success, and
        // the rest stays unread.
        u32 room = *lenOut;
        failed = k4xCompressionDecompRead(h, *bufferOut, &room);
        produced = failed ? h->lastProduced : room;
    } else {
        u32 size = lenIn;
        for (;;) {
            // Grows by half, at least by 1: a lenIn of 100 tries 150, 225, 337, and a lenIn of 1
            // tries 2, 3, 4, 6.
            u32 grow = size / 2 > 0 ? size / 2 : 1;
            // Subtracting on the right keeps the test from wrapping; k4xRealloc takes the size as
            // s32.
            if (size > 0x7fffffffu - grow) {
                failed = Raise(K4X_COMPRESSION_ERR_MEM, K4X_ERROR_PRIORITY_NORMAL, NULL);
                break;
            }
            size += grow;
            // Kept apart from own, so that the old block can still be freed when growing fails.
            u8* bigger = (u8*)k4xRealloc(own, (s32)size);
            if (bigger == NULL) {
                failed = Raise(K4X_COMPRESSION_ERR_MEM, K4X_ERROR_PRIORITY_NORMAL, NULL);
                break;
            }
            own = bigger;
            // Never 0, which k4xCompressionDecompRead would refuse: another round starts only with
            // the buffer full, and size has just grown.
            u32 room = size - produced;
            failed = k4xCompressionDecompRead(h, own + produced, &room);
            if (failed) {
                produced += h->lastProduced;
                break;
            }
            produced += room;
            if (produced < size)
                break;
        }
    }
    // Stored data simply ends; compressed data that ends early is short
    // output, which is never a success.
    if (failed && h->algorithm == K4X_COMPRESSION_ALG_NONE && h->streamError == K4X_COMPRESSION_ERR_INSUFF)
        failed = 0;
    // Comes after the test above, which still reads the stream's record.
    k4xCompressionDecompFinal(h);

    if (failed) {
        if (own != NULL)
            k4xFree(own);
        *bufferOut = NULL;
        if (lenOut)
            *lenOut = 0;
        return 1;
    }
    if (own != NULL) {
        // An empty result is a success with *bufferOut NULL and length 0.
        if (produced == 0) {
            k4xFree(own);
            own = NULL;
        } else {
            // Gives back the spare room, such as 150 bytes cut to 100. If that fails the larger
            // block is still good and is returned as it is.
            u8* trimmed = (u8*)k4xRealloc(own, (s32)produced);
            if (trimmed != NULL)
                own = trimmed;
        }
        *bufferOut = own;
    }
    if (lenOut)
        *lenOut = produced;
    QZ_TRACE(COMPR_VERBOSE, ("Decomp done"));
    return 0;
}

}  // extern "C"
