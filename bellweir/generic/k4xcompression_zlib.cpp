// zlib and gzip streams of the COMPRESSION service: inflate over a 2048-byte
// input buffer (the one-shot call's block is read in place), the gzip
// header parser with raw inflate, the fall-back of an automatic stream that
// is not gzip to zlib, and the gzip trailer check. A gzip file is a series
// of members (zero bytes may pad it): they are decoded one after another.
#include <stdio.h>
#include <string.h>

#include "k4xcompression.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "qztrace.h"

namespace {

// zlib's own allocations: the host heap, zero-filled.
voidpf ZlibAlloc(voidpf, uInt items, uInt size)
{
    if (size != 0 && items > 0xffffffffu / size)
        return Z_NULL;
    u32 n = (u32)items * (u32)size;
    void* p = k4xMallocOS(n, false);
    if (p != NULL)
        memset(p, 0, n);
    return p;
}

void ZlibFree(voidpf, voidpf p)
{
    k4xFreeOS(p);
}

// The next input: the one-shot call's block in place, else up to 2048
// bytes into the input buffer.
void Refill(k4xDecompressionStruct* h)
{
    const u8* whole;
    u32 len;
    if (k4xCompressionTakeWholeInput(h, &whole, &len)) {
        h->zstream.next_in = (Bytef*)whole;
        h->zstream.avail_in = (uInt)len;
    } else {
        h->zstream.next_in = h->inputBuffer;
        h->zstream.avail_in =
            (uInt)k4xCompressionReadInput(h, h->inputBuffer, K4X_COMPRESSION_ZLIB_INPUT, true);
    }
    h->refillStart = h->zstream.next_in;
}

int Inflate(k4xDecompressionStruct* h)
{
    z_stream* s = &h->zstream;
    int r;
    do {
        // Input used up: refill first rather than ask inflate to say so.
        if (s->avail_in == 0 && !h->endOfInput)
            Refill(h);
        r = inflate(s, Z_NO_FLUSH);
        QZ_TRACE(COMPR_VERBOSE, ("inflate returned %d avail_in=%u avail_out=%u", r, (unsigned)s->avail_in,
                                 (unsigned)s->avail_out));
        if (r == Z_BUF_ERROR) {
            if (h->endOfInput)
                return r;
            Refill(h);
            r = Z_OK;
        }
    } while (s->avail_out != 0 && r == Z_OK);
    return r;
}

u32 LittleEndian32(const u8* p)
{
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

// After the deflate data of a gzip member: its CRC-32 and length, when the
// input holds them. An input that ends right after the deflate data is
// taken as it is; a trailer cut short or one that does not match is bad
// data.
bool GzipTrailerMatches(k4xDecompressionStruct* h)
{
    z_stream* s = &h->zstream;
    u8 trailer[K4X_COMPRESSION_GZIP_TRAILER];
    s32 got = s->avail_in < sizeof trailer ? (s32)s->avail_in : (s32)sizeof trailer;
    memcpy(trailer, s->next_in, (size_t)got);
    s->next_in += got;
    s->avail_in -= (uInt)got;
    if (got < (s32)sizeof trailer)
        got += k4xCompressionReadInput(h, trailer + got, (s32)sizeof trailer - got, true);
    h->gzipTrailerDone = 1;
    if (got == 0)
        return true;
    return got == (s32)sizeof trailer && LittleEndian32(trailer) == h->gzipCrc &&
           LittleEndian32(trailer + 4) == (u32)s->total_out;
}

// Moves what is left of the buffered input to the buffer's start and fills
// the rest, so that a member header lies whole in it (the one-shot call's
// block is all there already).
void TopUp(k4xDecompressionStruct* h)
{
    z_stream* s = &h->zstream;
    if (h->refillStart != h->inputBuffer || h->endOfInput)
        return;
    memmove(h->inputBuffer, s->next_in, s->avail_in);
    s->next_in = h->inputBuffer;
    s->avail_in += (uInt)k4xCompressionReadInput(h, h->inputBuffer + s->avail_in,
                                                 K4X_COMPRESSION_ZLIB_INPUT - (s32)s->avail_in, true);
}

// After a member's trailer: Z_OK when another member starts (its header
// parsed), Z_STREAM_END at the end of the input, Z_DATA_ERROR for bytes
// that are no member.
int NextGzipMember(k4xDecompressionStruct* h)
{
    z_stream* s = &h->zstream;
    for (;;) {
        while (s->avail_in != 0 && *s->next_in == 0) {
            ++s->next_in;
            --s->avail_in;
        }
        if (s->avail_in != 0)
            break;
        if (h->endOfInput)
            return Z_STREAM_END;
        TopUp(h);
    }
    TopUp(h);
    if (k4xCompressionGzipHeader(s) != Z_OK || inflateReset(s) != Z_OK)
        return Z_DATA_ERROR;
    h->gzipCrc = (u32)crc32(0L, Z_NULL, 0);
    h->gzipTrailerDone = 0;
    return Z_OK;
}

}  // namespace

int k4xCompressionGzipHeader(z_stream* s)
{
    const u8* p = s->next_in;
    const u8* end = p + s->avail_in;
    if (end - p < 10 || p[0] != 0x1F || p[1] != 0x8B)
        return Z_DATA_ERROR;
    const u8 flags = p[3];
    if (p[2] != Z_DEFLATED || (flags & 0xE0) != 0)
        return Z_DATA_ERROR;
    p += 10;             // magic, method, flags, time, extra flags, OS
    if (flags & 0x04) {  // FEXTRA
        if (end - p < 2)
            return Z_DATA_ERROR;
        size_t len = (size_t)p[0] | (size_t)p[1] << 8;
        p += 2;
        if ((size_t)(end - p) < len)
            return Z_DATA_ERROR;
        p += len;
    }
    const u8 zeroEnded[] = {0x08, 0x10};  // FNAME, FCOMMENT
    for (u8 bit : zeroEnded) {
        if (!(flags & bit))
            continue;
        const u8* zero = (const u8*)memchr(p, 0, (size_t)(end - p));
        if (zero == NULL)
            return Z_DATA_ERROR;
        p = zero + 1;
    }
    if (flags & 0x02) {  // FHCRC
        if (end - p < 2)
            return Z_DATA_ERROR;
        p += 2;
    }
    s->avail_in -= (uInt)(p - s->next_in);
    s->next_in = (Bytef*)p;
    return Z_OK;
}

k4xResult k4xCompressionZlibInit(k4xDecompressionStruct* h, s32 alg)
{
    h->inputBuffer = (u8*)k4xMallocOS(K4X_COMPRESSION_ZLIB_INPUT, false);
    if (h->inputBuffer == NULL)
        return k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_COMPRESSION_ERR_MEM, K4X_ERROR_PRIORITY_MAJOR,
                             "Out of memory during decompression");
    h->algorithm = alg;
    z_stream* s = &h->zstream;
    s->zalloc = ZlibAlloc;
    s->zfree = ZlibFree;
    s->opaque = Z_NULL;
    s->next_in = h->inputBuffer;
    s->avail_in = 0;
    int r;
    if (alg == K4X_COMPRESSION_ALG_ZLIB) {
        r = inflateInit(s);
    } else {
        h->gzipHeaderPending = 1;
        r = inflateInit2(s, -MAX_WBITS);
    }
    if (r != Z_OK) {
        k4xFreeOS(h->inputBuffer);
        h->inputBuffer = NULL;
        return k4xErrorRaise(K4X_DEVICE_COMPRESSION, K4X_COMPRESSION_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL,
                             "call to inflateInit failed");
    }
    return 0;
}

k4xResult k4xCompressionZlibRead(k4xDecompressionStruct* h, u8* out, u32* lenOut)
{
    z_stream* s = &h->zstream;
    if (h->gzipHeaderPending) {
        Refill(h);
        h->gzipHeaderPending = 0;
        // The header must lie within the first buffer's worth of input.
        const uInt loaded = s->avail_in;
        const uInt first = loaded < K4X_COMPRESSION_ZLIB_INPUT ? loaded : K4X_COMPRESSION_ZLIB_INPUT;
        s->avail_in = first;
        if (k4xCompressionGzipHeader(s) == Z_OK) {
            s->avail_in += loaded - first;
            h->gzipMember = 1;
            h->gzipCrc = (u32)crc32(0L, Z_NULL, 0);
        } else {
            // Not gzip: the same bytes again, from the first, as zlib.
            inflateEnd(s);
            s->avail_in = 0;
            if (inflateInit(s) != Z_OK)
                return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_DEVICE,
                                                "call to inflateInit failed");
            s->next_in = (Bytef*)h->refillStart;
            s->avail_in = loaded;
        }
    }
    s->next_out = out;
    s->avail_out = (uInt)*lenOut;
    int r;
    for (;;) {
        Bytef* start = s->next_out;
        r = Inflate(h);
        if (h->gzipMember && s->next_out != start)
            h->gzipCrc = (u32)crc32(h->gzipCrc, start, (uInt)(s->next_out - start));
        // The last member's trailer done means the file has ended.
        if (r != Z_STREAM_END || !h->gzipMember || h->gzipTrailerDone)
            break;
        if (!GzipTrailerMatches(h)) {
            r = Z_DATA_ERROR;
            break;
        }
        r = NextGzipMember(h);
        if (r != Z_OK)
            break;
        if (s->avail_out == 0)
            break;
    }
    u32 produced = *lenOut - (u32)s->avail_out;
    h->lastProduced = produced;
    switch (r) {
    case Z_STREAM_END:
    case Z_OK: *lenOut = produced; return 0;
    case Z_NEED_DICT:
    case Z_DATA_ERROR:
        return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_BAD_DATA,
                                        "incorrect data format or corrupt data");
    case Z_BUF_ERROR:
        return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_INSUFF,
                                        "Input stream ended before all output data could be produced");
    default: {
        char detail[48];
        snprintf(detail, sizeof detail, "unexpected error from inflate: %d", r);
        return k4xCompressionStreamFail(h, lenOut, K4X_COMPRESSION_ERR_DEVICE, detail);
    }
    }
}

void k4xCompressionZlibEnd(k4xDecompressionStruct* h)
{
    if (h->inputBuffer == NULL)
        return;
    inflateEnd(&h->zstream);
    k4xFreeOS(h->inputBuffer);
    h->inputBuffer = NULL;
}
