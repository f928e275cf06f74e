// LZMA streams of the COMPRESSION service: a 13-byte header (properties,
// dictionary size, uncompressed size), then the raw LZMA data, decoded by
// the LZMA SDK decoder over a 1024-byte input buffer. The detection takes
// only sizes below 4 GiB, so the size is always known: the data ends when
// that many bytes came out, with an end marker or without one (the
// encoder's default). The decoder's memory
// is the application's heap while the application runs (the dictionary
// can be large), otherwise the host heap.
#include <LzmaDec.h>

#include <string.h>

#include "k4xcompression.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "qztrace.h"

namespace {

void* AppAlloc(void*, size_t size)
{
    return size > 0x7fffffff ? NULL : k4xMalloc((s32)size);
}

void AppFree(void*, void* p)
{
    if (p != NULL)
        k4xFree(p);
}

void* HostAlloc(void*, size_t size)
{
    return size > 0xffffffffu ? NULL : k4xMallocOS((u32)size, false);
}

void HostFree(void*, void* p)
{
    k4xFreeOS(p);
}

ISzAlloc s_appHeap = {AppAlloc, AppFree};
ISzAlloc s_hostHeap = {HostAlloc, HostFree};

ISzAlloc* AllocatorOf(const k4xDecompressionStruct* h)
{
    return h->allocatedWhileAppRan ? &s_appHeap : &s_hostHeap;
}

int Fail(s32 code, k4xErrorPriority priority, const char* detail)
{
    if (detail == NULL)
        return k4xErrorRaise(K4X_DEVICE_COMPRESSION, code, priority, NULL);
    return k4xErrorRaise(K4X_DEVICE_COMPRESSION, code, priority, "%s", detail);
}

}  // namespace

k4xResult k4xCompressionLzmaInit(k4xDecompressionStruct* h)
{
    QZ_TRACE(COMPR_VERBOSE, ("k4xCompressionLzmaInit"));
    h->allocatedWhileAppRan = g_k4xDeviceGlobals.appRunning ? 1 : 0;
    u8 header[K4X_COMPRESSION_LZMA_HEADER];
    if (k4xCompressionReadInput(h, header, sizeof header, true) != (s32)sizeof header)
        return Fail(K4X_COMPRESSION_ERR_BAD_DATA, K4X_ERROR_PRIORITY_NORMAL, NULL);

    ISzAlloc* alloc = AllocatorOf(h);
    CLzmaDec* state = (CLzmaDec*)alloc->Alloc(alloc, sizeof(CLzmaDec));
    if (state == NULL)
        return Fail(K4X_COMPRESSION_ERR_MEM, K4X_ERROR_PRIORITY_NORMAL, "Out of memory during decompression");
    LzmaDec_Construct(state);
    SRes r = LzmaDec_Allocate(state, header, LZMA_PROPS_SIZE, alloc);
    if (r != SZ_OK) {
        alloc->Free(alloc, state);
        if (r == SZ_ERROR_MEM) {
            u32 dictionary =
                (u32)header[1] | (u32)header[2] << 8 | (u32)header[3] << 16 | (u32)header[4] << 24;
            return k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_COMPRESSION_ERR_MEM, K4X_ERROR_PRIORITY_NORMAL,
                                 "Out of memory during lzma init, dictionary buf size = %d bytes",
                                 (int)dictionary);
        }
        return Fail(K4X_COMPRESSION_ERR_BAD_DATA, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
    LzmaDec_Init(state);
    u8* input = (u8*)alloc->Alloc(alloc, K4X_COMPRESSION_LZMA_INPUT);
    if (input == NULL) {
        LzmaDec_Free(state, alloc);
        alloc->Free(alloc, state);
        return Fail(K4X_COMPRESSION_ERR_MEM, K4X_ERROR_PRIORITY_NORMAL, "Out of memory during decompression");
    }
    h->lzma = state;
    h->lzmaInput = input;
    h->lzmaInPos = 0;
    h->lzmaInLeft = 0;
    h->lzmaInUse = 1;
    h->lzmaLeft = (u32)header[5] | (u32)header[6] << 8 | (u32)header[7] << 16 | (u32)header[8] << 24;
    QZ_TRACE(COMPR_VERBOSE, ("k4xCompressionLzmaInit done"));
    return 0;
}

k4xResult k4xCompressionLzmaRead(k4xDecompressionStruct* h, u8* out, u32* lenOut)
{
    QZ_TRACE(COMPR_VERBOSE, ("k4xCompressionLzmaRead"));
    h->lastProduced = 0;
    if (h->lzmaFinished) {
        *lenOut = 0;
        return 0;
    }
    CLzmaDec* state = (CLzmaDec*)h->lzma;
    const u32 room = *lenOut;
    u32 produced = 0;
    while (produced < room) {
        u32 want = room - produced;
        if (want > h->lzmaLeft)
            want = h->lzmaLeft;
        if (want == 0) {
            h->lzmaFinished = 1;
            break;
        }
        if (h->lzmaInLeft == 0 && !h->endOfInput) {
            h->lzmaInPos = 0;
            const u8* whole;
            u32 len;
            if (k4xCompressionTakeWholeInput(h, &whole, &len)) {
                h->lzmaData = whole;
                h->lzmaInLeft = (s32)len;
            } else {
                h->lzmaData = h->lzmaInput;
                h->lzmaInLeft = k4xCompressionReadInput(h, h->lzmaInput, K4X_COMPRESSION_LZMA_INPUT, true);
            }
        }
        // With no input left the decoder is still asked: it may hold
        // output of what it has already taken.
        SizeT outLen = want;
        SizeT inLen = (SizeT)h->lzmaInLeft;
        ELzmaStatus status;
        SRes r = LzmaDec_DecodeToBuf(state, out + produced, &outLen, h->lzmaData + h->lzmaInPos, &inLen,
                                     LZMA_FINISH_ANY, &status);
        if (r != SZ_OK) {
            h->lastProduced = produced;
            return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_BAD_DATA, NULL);
        }
        produced += (u32)outLen;
        h->lzmaLeft -= (u32)outLen;
        h->lzmaInPos += (s32)inLen;
        h->lzmaInLeft -= (s32)inLen;
        // An end marker before the promised size, or a decoder that can
        // take no more of the input it has, is damaged data.
        const bool stuck = outLen == 0 && inLen == 0;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || (stuck && h->lzmaInLeft != 0)) {
            h->lastProduced = produced;
            return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_BAD_DATA, NULL);
        }
        if (stuck && h->endOfInput) {
            h->lastProduced = produced;
            return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_INSUFF, NULL);
        }
    }
    *lenOut = produced;
    h->lastProduced = produced;
    QZ_TRACE(COMPR_VERBOSE, ("k4xCompressionLzmaRead done"));
    return 0;
}

void k4xCompressionLzmaEnd(k4xDecompressionStruct* h)
{
    // Memory of the application's heap is gone once the application is.
    if (!h->allocatedWhileAppRan || g_k4xDeviceGlobals.appRunning) {
        ISzAlloc* alloc = AllocatorOf(h);
        if (h->lzma != NULL) {
            LzmaDec_Free((CLzmaDec*)h->lzma, alloc);
            alloc->Free(alloc, h->lzma);
        }
        alloc->Free(alloc, h->lzmaInput);
    }
    h->lzma = NULL;
    h->lzmaInput = NULL;
    h->lzmaData = NULL;
    h->lzmaInUse = 0;
}
