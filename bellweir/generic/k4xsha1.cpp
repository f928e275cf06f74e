// SHA-1: the context, the padding, and two block compressors (the SHA
// instructions of x86 processors that have them, and portable C).
#include "k4xsha1.h"

#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Computes SHA-1 over data fed in pieces of any size. k4xSha1Start sets the initial state,
// k4xSha1Add fills the context's 64-byte block and hands whole blocks to a compressor, and
// k4xSha1Finish pads through that same Add before writing the digest. The bit count in length also
// tells how many bytes wait in the block, so the two must stay in step. Choose picks the
// compressor on every Add; both keep the state in the same form, so switching midway leaves the
// digest unchanged. A finished context needs a new Start.
#define K4X_SHA1_X86 1
#endif

namespace {

// Takes whole 64-byte blocks, at any alignment, and updates the state in place.
typedef void (*Compressor)(u32 state[5], const u8* blocks, size_t count);

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
u32 Rotl(u32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

u32 BigEndian32(const u8* p)
{
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | (u32)p[3];
}

void CompressPortable(u32 state[5], const u8* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        u32 w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = BigEndian32(blocks + 4 * i);
        // Each word needs the one three places before it, so the order must be ascending.
        for (int i = 16; i < 80; ++i)
            w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        u32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
// Uses a to e, w and i of the surrounding scope; t is computed first, while f still sees the old
// values.
#define K4X_SHA1_ROUND(f, k)                       \
    do {                                           \
        u32 t = Rotl(a, 5) + (f) + e + (k) + w[i]; \
        e = d;                                     \
        d = c;                                     \
        c = Rotl(b, 30);                           \
        b = a;                                     \
        a = t;                                     \
    } while (0)
        int i = 0;
        for (; i < 20; ++i)
            K4X_SHA1_ROUND((b & c) | (~b & d), 0x5A827999u);
        for (; i < 40; ++i)
            K4X_SHA1_ROUND(b ^ c ^ d, 0x6ED9EBA1u);
        for (; i < 60; ++i)
            K4X_SHA1_ROUND((b & c) | (b & d) | (c & d), 0x8F1BBCDCu);
        for (; i < 80; ++i)
            K4X_SHA1_ROUND(b ^ c ^ d, 0xCA62C1D6u);
#undef K4X_SHA1_ROUND
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#ifdef K4X_SHA1_X86

// Four rounds per group; the message words of group k (k >= 4) come from
// those of groups k-4 .. k-1, kept in a ring of four.
#define K4X_SHA1_GROUP(k, func)                                                                    \
    do {                                                                                           \
        if ((k) >= 4)                                                                              \
            m[(k) % 4] = _mm_sha1msg2_epu32(                                                       \
                _mm_xor_si128(_mm_sha1msg1_epu32(m[(k) % 4], m[((k) + 1) % 4]), m[((k) + 2) % 4]), \
                m[((k) + 3) % 4]);                                                                 \
        __m128i e = (k) == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(prev, m[(k) % 4]);    \
        prev = abcd;                                                                               \
        abcd = _mm_sha1rnds4_epu32(abcd, e, func);                                                 \
    } while (0)

__attribute__((target("sha,sse4.1,ssse3"))) void CompressShaNi(u32 state[5], const u8* blocks, size_t count)
{
    // Reverses all 16 bytes, which makes the words big-endian and puts the first one in the top
    // lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the lanes, so that a sits on top as the SHA instructions expect.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0x1B);
    __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd, e0Saved = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(blocks + 16 * i)), byteSwap);
        __m128i prev = abcd;
        // The first group adds e directly; later ones derive it from the state four rounds
        // earlier, kept in prev.
        K4X_SHA1_GROUP(0, 0);
        K4X_SHA1_GROUP(1, 0);
        K4X_SHA1_GROUP(2, 0);
        K4X_SHA1_GROUP(3, 0);
        K4X_SHA1_GROUP(4, 0);
        // The round function changes every five groups, which is 20 rounds.
        K4X_SHA1_GROUP(5, 1);
        K4X_SHA1_GROUP(6, 1);
        K4X_SHA1_GROUP(7, 1);
        K4X_SHA1_GROUP(8, 1);
        K4X_SHA1_GROUP(9, 1);
        K4X_SHA1_GROUP(10, 2);
        K4X_SHA1_GROUP(11, 2);
        K4X_SHA1_GROUP(12, 2);
        K4X_SHA1_GROUP(13, 2);
        K4X_SHA1_GROUP(14, 2);
        K4X_SHA1_GROUP(15, 3);
        K4X_SHA1_GROUP(16, 3);
        K4X_SHA1_GROUP(17, 3);
        K4X_SHA1_GROUP(18, 3);
        K4X_SHA1_GROUP(19, 3);
        // After the last group e still has to be derived from prev; this also adds the block's
        // starting e.
        e0 = _mm_sha1nexte_epu32(prev, e0Saved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128((__m128i*)state, _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = (u32)_mm_extract_epi32(e0, 3);
}

#undef K4X_SHA1_GROUP

bool CpuHasShaInstructions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // Read now, because the second query overwrites c.
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

#else

bool CpuHasShaInstructions()
{
    return false;
}

#endif

bool s_allowSha = true;

Compressor Choose()
{
#ifdef K4X_SHA1_X86
    // The processor is queried once, on first use, while s_allowSha is read on every call.
    static const bool has = CpuHasShaInstructions();
    if (has && s_allowSha)
        return CompressShaNi;
#endif
    return CompressPortable;
}

void AddBits(k4xSHA1* c, size_t bytes)
{
    // Summed in 64 bits so the carry reaches the upper half: 0xFFFFFFF8 plus one byte gives 0 and
    // 1.
    u64 bits = ((u64)c->length[1] << 32 | c->length[0]) + (u64)bytes * 8;
    c->length[0] = (u32)bits;
    c->length[1] = (u32)(bits >> 32);
}

// After 100 bytes the count is 800 bits, and 100 & 63 leaves 36 bytes waiting. The low half is
// enough, as 2^32 bits are whole blocks.
size_t Buffered(const k4xSHA1* c)
{
    return (c->length[0] >> 3) & 63;
}

}  // namespace

extern "C" {

bool k4xSha1UsesShaInstructions(void)
{
    return Choose() != CompressPortable;
}

void k4xSha1AllowShaInstructions(bool allow)
{
    s_allowSha = allow;
}

void k4xSha1Start(k4xSHA1* c)
{
    memset(c, 0, sizeof *c);
    c->state[0] = 0x67452301;
    c->state[1] = 0xEFCDAB89;
    c->state[2] = 0x98BADCFE;
    c->state[3] = 0x10325476;
    c->state[4] = 0xC3D2E1F0;
}

void k4xSha1Add(k4xSHA1* c, const void* data, size_t len)
{
    const u8* p = (const u8*)data;
    const Compressor compress = Choose();
    // Must be read before AddBits moves the count.
    size_t have = Buffered(c);
    AddBits(c, len);
    if (have > 0) {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and 6 go on below.
        size_t take = 64 - have < len ? 64 - have : len;
        memcpy(c->block + have, p, take);
        p += take;
        len -= take;
        if (have + take < 64)
            return;
        compress(c->state, c->block, 1);
    }
    if (len >= 64) {
        compress(c->state, p, len / 64);
        p += len & ~(size_t)63;
        len &= 63;
    }
    // Fewer than 64 bytes remain, stored from the start of the block as Buffered will assume.
    memcpy(c->block, p, len);
}

void k4xSha1Finish(k4xSHA1* c, u8 digest[20])
{
    // Taken before the padding, since the Adds below count their own bytes too.
    u8 lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = (u8)(c->length[1] >> (24 - 8 * i));
        lengthBytes[4 + i] = (u8)(c->length[0] >> (24 - 8 * i));
    }
    static const u8 pad[64] = {0x80};
    size_t have = Buffered(c);
    // Pads to 8 bytes short of a block end: 3 waiting bytes take 53, but 60 take 60 and spill into
    // a second block. The most is 64, at 56 waiting, which is all that pad holds.
    k4xSha1Add(c, pad, have < 56 ? 56 - have : 120 - have);
    // Completes the last block, so the state is final afterwards.
    k4xSha1Add(c, lengthBytes, 8);
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = (u8)(c->state[i] >> 24);
        digest[4 * i + 1] = (u8)(c->state[i] >> 16);
        digest[4 * i + 2] = (u8)(c->state[i] >> 8);
        digest[4 * i + 3] = (u8)c->state[i];
    }
}

}  // extern "C"
