// Test applications of the decompression, crypto and secure-storage
// services. Each leaves what it saw in files on the writable drive; the
// test or benchmark program reads them after the run.
//   SVC_APP_CHECK  decodes the tool-made files of rom:// by stream and in
//                  one call, digests and checks a signature, and reads
//                  (or stores) its record.
//   SVC_APP_BENCH  output rates of the service's reads and one-shot calls
//                  against zlib and the LZMA decoder called directly.
#include "k4x.h"
#include "../support/k4x_testapp.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(SVC_APP_BENCH)
#include <windows.h>
#include <zlib.h>
#include <LzmaDec.h>
#endif

using k4xtestapp::Append;

namespace {

// The whole file from the application's heap (k4xFree it), or NULL.
u8* ReadWhole(const char* name, u32* len)
{
    k4xFile* f = k4xFileOpen(name, "rb");
    if (f == NULL)
        return NULL;
    s32 size = k4xFileGetSize(f);
    // An empty file still gets one byte, so its result is a valid pointer with length 0 and
    // differs from the NULL of a failure.
    u8* data = size >= 0 ? (u8*)k4xMalloc(size > 0 ? size : 1) : NULL;
    // A short read counts as a failure: no caller ever gets a partly filled buffer.
    if (data != NULL && k4xFileRead(data, 1, (u32)size, f) != (u32)size) {
        k4xFree(data);
        data = NULL;
    }
    k4xFileClose(f);
    *len = data ? (u32)size : 0;
    return data;
}

}  // namespace

#if defined(SVC_APP_CHECK)

namespace {

void WriteWhole(const char* name, const void* data, u32 len)
{
    k4xFile* f = k4xFileOpen(name, "wb");
    if (f != NULL) {
        // An empty result still leaves an empty file, which tells "decoded to nothing" from "not
        // decoded".
        if (len > 0)
            k4xFileWrite(data, 1, len, f);
        k4xFileClose(f);
    }
}

const char kResults[] = "ram://results.txt";

// The format must take exactly two %ld values, in this order.
void Result(const char* fmt, long a, long b)
{
    char line[200];
    snprintf(line, sizeof line, fmt, a, b);
    Append(kResults, line);
}

// Returns the number of bytes read, so the end of the file shows as 0.
s32 ReadFromFile(k4xCompressionReadInfo* info, void* file)
{
    return (s32)k4xFileRead(info->buffer, 1, (u32)info->size, (k4xFile*)file);
}

// The file decoded through a stream whose callback reads the open file, in
// reads of 3000 bytes, to ram://<name>.stream.
void DecodeByStream(const char* name, k4xCompressionAlg alg)
{
    char in[64], out[80];
    snprintf(in, sizeof in, "rom://%s", name);
    snprintf(out, sizeof out, "ram://%s.stream", name);
    k4xFile* f = k4xFileOpen(in, "rb");
    k4xDecompressionHandle h = f ? k4xCompressionDecompInit(alg, ReadFromFile, f) : NULL;
    k4xFile* o = k4xFileOpen(out, "wb");
    long total = 0;
    // A stream that could not be opened is reported as 1 with a total of 0, since the loop is then
    // skipped.
    k4xResult r = h ? 0 : 1;
    static u8 buffer[3000];
    while (h != NULL && o != NULL) {
        // Goes in as the room in the buffer and comes back as the bytes produced, so it must be
        // set again before each read.
        u32 len = sizeof buffer;
        r = k4xCompressionDecompRead(h, buffer, &len);
        // Success with no bytes is the end of the stream; r stays 0 then, while an error leaves
        // its code in r for the report.
        if (r != 0 || len == 0)
            break;
        k4xFileWrite(buffer, 1, len, o);
        total += (long)len;
    }
    // The stream is ended before its file is closed, because its callback reads from f.
    if (h != NULL)
        k4xCompressionDecompFinal(h);
    if (o != NULL)
        k4xFileClose(o);
    if (f != NULL)
        k4xFileClose(f);
    char fmt[100];
    // Formatted twice: %%ld becomes %ld here and is filled in by Result. The name becomes part of
    // a format, so it must not contain a percent sign.
    snprintf(fmt, sizeof fmt, "stream %s %%ld %%ld\n", name);
    Result(fmt, (long)r, total);
}

// The file decoded in one call into the service's own buffer, to
// ram://<name>.oneshot.
void DecodeInOneCall(const char* name)
{
    char in[64], out[80];
    snprintf(in, sizeof in, "rom://%s", name);
    snprintf(out, sizeof out, "ram://%s.oneshot", name);
    u32 len = 0;
    u8* packed = ReadWhole(in, &len);
    void* plain = NULL;
    u32 plainLen = 0;
    // A NULL output pointer asks the service to allocate the buffer, which is then freed here. The
    // format is left for the service to detect, unlike in DecodeByStream, where it is named.
    k4xResult r = packed ? k4xCompressionDecomp(packed, len, &plain, &plainLen, K4X_COMPRESSION_ALG_AUTO) : 1;
    if (r == 0)
        WriteWhole(out, plain, plainLen);
    k4xFree(plain);
    k4xFree(packed);
    char fmt[100];
    snprintf(fmt, sizeof fmt, "oneshot %s %%ld %%ld\n", name);
    Result(fmt, (long)r, (long)plainLen);
}

void Digest()
{
    k4xFile* f = k4xFileOpen("rom://plain.txt", "rb");
    k4xSHA1* h = k4xCryptoSha1Init();
    static u8 buffer[1000];
    // Feeds the file in pieces of up to 1000 bytes; the last may be shorter, so n is passed and
    // not the buffer size.
    for (u32 n; f != NULL && (n = k4xFileRead(buffer, 1, sizeof buffer, f)) > 0;)
        k4xCryptoSha1Update(h, buffer, (s32)n);
    u8 d[20];
    k4xResult r = k4xCryptoSha1Final(h, d);
    if (f != NULL)
        k4xFileClose(f);
    char line[80] = "sha1 ";
    // "sha1 " takes 5 characters and the 20 bytes take 40 digits, at 5 to 44, so the result code
    // goes in at 45. Each call writes two digits and a terminator that the next one overwrites.
    for (int i = 0; i < 20; ++i)
        snprintf(line + 5 + 2 * i, 3, "%02x", d[i]);
    snprintf(line + 45, sizeof line - 45, " %d\n", (int)r);
    Append(kResults, line);
}

void CheckSignature()
{
    u32 sigLen = 0, modLen = 0, plainLen = 0;
    u8* sig = ReadWhole("rom://plain.sig", &sigLen);
    u8* mod = ReadWhole("rom://modulus.bin", &modLen);
    u8* plain = ReadWhole("rom://plain.txt", &plainLen);
    u8 digest[20];
    k4xCryptoSha1(plain, (s32)plainLen, digest);
    // 65537, the usual RSA public exponent, as three bytes.
    const u8 exponent[] = {0x01, 0x00, 0x01};
    k4xResult r = k4xCryptoVerifyRsa(sig, (s32)sigLen, digest, 20, mod, (s32)modLen, exponent, 3);
    Result("rsa %ld %ld\n", (long)r, (long)k4xCryptoGetError());
    // Changes a single bit in the middle of the signature and repeats the same call, so the two
    // result lines differ only by that bit.
    sig[sigLen / 2] ^= 0x10;
    r = k4xCryptoVerifyRsa(sig, (s32)sigLen, digest, 20, mod, (s32)modLen, exponent, 3);
    Result("rsa-flipped %ld %ld\n", (long)r, (long)k4xCryptoGetError());
    k4xFree(sig);
    k4xFree(mod);
    k4xFree(plain);
    s32 a = k4xCryptoRand(), b = k4xCryptoRand();
    Result("rand %ld %ld\n", (long)(a != b), (long)k4xCryptoGetError());
}

void Record()
{
    static const char record[] = "the record this application stored";
    // Zeroed and larger than the 34 characters of the record, which is stored without its
    // terminator, so the text read back still ends properly.
    char back[64] = {0};
    k4xResult r = k4xSecureStorageGet(back, sizeof back);
    s32 code = k4xSecureStorageGetError();
    char line[160];
    snprintf(line, sizeof line, "get %d %d %s\n", (int)r, (int)code, r == 0 ? back : "-");
    Append(kResults, line);
    // The first run finds nothing and stores the record; a later run on the same storage reads it
    // back and does not store it again.
    if (code == K4X_SECURESTORAGE_ERR_NOT_FOUND)
        Result("put %ld %ld\n", (long)k4xSecureStoragePut(record, (u16)strlen(record)),
               (long)k4xSecureStorageGetError());
}

}  // namespace

void k4xAppMain(void)
{
    // Each step appends its lines to the same results file, so their order there is the order of
    // these calls.
    DecodeByStream("plain.gz", K4X_COMPRESSION_ALG_GZIP);
    DecodeByStream("plain.zz", K4X_COMPRESSION_ALG_ZLIB);
    DecodeByStream("plain.lzma", K4X_COMPRESSION_ALG_LZMA);
    DecodeInOneCall("plain.gz");
    DecodeInOneCall("plain.zz");
    DecodeInOneCall("plain.lzma");
    Digest();
    CheckSignature();
    Record();
}

#elif defined(SVC_APP_BENCH)

namespace {

double Seconds()
{
    // Zero until the first call fills it; the frequency is then kept, as it does not change while
    // the system runs.
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

// A read position in a packed buffer that it does not own; pos never passes len.
struct Memory {
    const u8* data;
    u32 len;
    u32 pos;
};

s32 FromMemory(k4xCompressionReadInfo* info, void* user)
{
    Memory* m = (Memory*)user;
    // The smaller of what is left and what is asked for: with len 100, pos 90 and a size of 64 it
    // is 10. At the end it is 0.
    u32 n = m->len - m->pos < (u32)info->size ? m->len - m->pos : (u32)info->size;
    memcpy(info->buffer, m->data + m->pos, n);
    m->pos += n;
    return (s32)n;
}

const u32 kChunk = 64 * 1024;

// Each way of decoding: the bytes it produced, 0 on failure.
u32 ServiceReads(const u8* in, u32 len, u8* out, u32 room, k4xCompressionAlg alg)
{
    Memory m = {in, len, 0};
    k4xDecompressionHandle h = k4xCompressionDecompInit(alg, FromMemory, &m);
    if (h == NULL)
        return 0;
    u32 total = 0;
    for (;;) {
        // Never asks for more than the room left. With 16 MiB expected and one byte of spare room,
        // 256 full chunks are followed by a request for 1 byte, which finds the end of the stream.
        u32 n = room - total < kChunk ? room - total : kChunk;
        // The first test stops at a full buffer, the last at the end of the stream. An error also
        // ends the loop, and the shorter total then fails the length check in Rate.
        if (n == 0 || k4xCompressionDecompRead(h, out + total, &n) != 0 || n == 0)
            break;
        total += n;
    }
    k4xCompressionDecompFinal(h);
    return total;
}

u32 ServiceCallersBuffer(const u8* in, u32 len, u8* out, u32 room, k4xCompressionAlg alg)
{
    // A pointer that is already set makes the service decode into this buffer; n goes in as its
    // size and comes back as the length produced.
    void* p = out;
    u32 n = room;
    return k4xCompressionDecomp(in, len, &p, &n, alg) == 0 ? n : 0;
}

// Frees the service's buffer inside the timed call, so allocation and release count towards its
// rate. The caller's buffer stays untouched.
u32 ServiceOwnBuffer(const u8* in, u32 len, u8*, u32, k4xCompressionAlg alg)
{
    void* p = NULL;
    u32 n = 0;
    if (k4xCompressionDecomp(in, len, &p, &n, alg) != 0)
        return 0;
    k4xFree(p);
    return n;
}

u32 DirectInflate(const u8* in, u32 len, u8* out, u32 room, k4xCompressionAlg alg)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    // For zlib, 15 is the largest window, and adding 16 makes it expect a gzip wrapper instead of
    // a zlib one.
    if (inflateInit2(&s, alg == K4X_COMPRESSION_ALG_GZIP ? 15 + 16 : 15) != Z_OK)
        return 0;
    s.next_in = (Bytef*)in;
    s.avail_in = len;
    s.next_out = out;
    s.avail_out = room;
    // All input and room are given at once, so one call must reach the end; anything but
    // Z_STREAM_END counts as a failure.
    int r = inflate(&s, Z_FINISH);
    u32 n = (u32)s.total_out;
    inflateEnd(&s);
    return r == Z_STREAM_END ? n : 0;
}

void* LzmaAlloc(void*, size_t size)
{
    return k4xMalloc((s32)size);
}
void LzmaFree(void*, void* p)
{
    k4xFree(p);
}

u32 DirectLzma(const u8* in, u32 len, u8* out, u32 room, k4xCompressionAlg)
{
    ISzAlloc alloc = {LzmaAlloc, LzmaFree};
    CLzmaDec state;
    LzmaDec_Construct(&state);
    // The header is 13 bytes: 5 of properties, which set up the decoder, and 8 of length, which
    // are skipped and not used.
    if (len < 13 || LzmaDec_Allocate(&state, in, LZMA_PROPS_SIZE, &alloc) != SZ_OK)
        return 0;
    LzmaDec_Init(&state);
    SizeT outLen = room, inLen = len - 13;
    ELzmaStatus status;
    // Both lengths go in as what is available and come back as what was used, so outLen is then
    // the size of the output.
    SRes r = LzmaDec_DecodeToBuf(&state, out, &outLen, in + 13, &inLen, LZMA_FINISH_ANY, &status);
    LzmaDec_Free(&state, &alloc);
    return r == SZ_OK ? (u32)outLen : 0;
}

// The common signature lets Rate time the service and the bare libraries alike; a way ignores the
// parameters it does not need.
typedef u32 (*Way)(const u8*, u32, u8*, u32, k4xCompressionAlg);

// The best of three runs, in MB/s of output.
double Rate(Way way, const u8* in, u32 len, u8* out, u32 room, k4xCompressionAlg alg, u32 expected)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        double t0 = Seconds();
        u32 n = way(in, len, out, room, alg);
        double t = Seconds() - t0;
        // A wrong length in any of the three runs gives -1, so a failed decode never passes for a
        // fast one.
        if (n != expected)
            return -1;
        // 16 MiB in 0.1 seconds gives 160.
        double rate = (double)n / (1024.0 * 1024.0) / t;
        if (rate > best)
            best = rate;
    }
    return best;
}

}  // namespace

void k4xAppMain(void)
{
    const char* kinds[] = {"text", "random", "repetitive"};
    const struct {
        const char* ext;
        k4xCompressionAlg alg;
        Way direct;
    } formats[] = {{"zz", K4X_COMPRESSION_ALG_ZLIB, DirectInflate},
                   {"gz", K4X_COMPRESSION_ALG_GZIP, DirectInflate},
                   {"lzma", K4X_COMPRESSION_ALG_LZMA, DirectLzma}};
    for (const char* kind : kinds) {
        char name[64];
        snprintf(name, sizeof name, "rom://%s", kind);
        u32 plainLen = 0;
        u8* plain = ReadWhole(name, &plainLen);
        // One byte more than the expected output, so that a decoder producing too much returns a
        // wrong length instead of stopping at just the right one.
        u8* out = (u8*)k4xMalloc((s32)plainLen + 1);
        for (const auto& f : formats) {
            snprintf(name, sizeof name, "rom://%s.%s", kind, f.ext);
            u32 len = 0;
            u8* in = ReadWhole(name, &len);
            char line[256];
            if (plain == NULL || out == NULL || in == NULL) {
                // The benchmark program searches the results for "no input" and "DIFFERS" to
                // choose its exit code, so these words must stay the same in both places.
                snprintf(line, sizeof line, "%s %s: no input\n", kind, f.ext);
                Append("ram://bench.txt", line);
                k4xFree(in);
                continue;
            }
            double direct = Rate(f.direct, in, len, out, plainLen + 1, f.alg, plainLen);
            // Compared straight after each way, because the next one decodes into the same buffer.
            bool same = memcmp(out, plain, plainLen) == 0;
            double reads = Rate(ServiceReads, in, len, out, plainLen + 1, f.alg, plainLen);
            same = same && memcmp(out, plain, plainLen) == 0;
            double callers = Rate(ServiceCallersBuffer, in, len, out, plainLen + 1, f.alg, plainLen);
            same = same && memcmp(out, plain, plainLen) == 0;
            // No comparison follows, as this way leaves nothing in out; only its length is
            // checked, in Rate.
            double own = Rate(ServiceOwnBuffer, in, len, out, plainLen + 1, f.alg, plainLen);
            // The factors are the direct rate divided by the service's: 300 against 150 MB/s
            // prints 2.000x, so a larger factor means a slower service.
            snprintf(line, sizeof line,
                     "%s %s %u -> %u: direct %.1f MB/s, DecompRead %.1f (%.3fx), Decomp caller's %.1f "
                     "(%.3fx), own %.1f (%.3fx)%s\n",
                     kind, f.ext, (unsigned)len, (unsigned)plainLen, direct, reads, direct / reads, callers,
                     direct / callers, own, direct / own, same ? "" : " OUTPUT DIFFERS");
            Append("ram://bench.txt", line);
            k4xFree(in);
        }
        k4xFree(out);
        k4xFree(plain);
    }
}

#endif
