// Fast converters for the pairs on the common paths. Each writes exactly
// what the generic converter writes for the same arguments: the pixel
// values come from the same pack-of-unpack, folded for fixed types.
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "k4xcopyup.h"
#include "k4xcopyup_pixel.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"

using namespace k4xpixel;

namespace {

template <u32 Bytes>
struct Word;
template <>
struct Word<2> {
    typedef u16 T;
};
template <>
struct Word<4> {
    typedef u32 T;
};

// The fast pairs are all of 2-byte and 4-byte types.
template <k4xPixelType S, k4xPixelType D>
struct Pair {
    static constexpr u32 kSrcBytes = (S >> 4) & 7;
    static constexpr u32 kDstBytes = (D >> 4) & 7;
    typedef typename Word<kSrcBytes>::T SrcWord;
    typedef typename Word<kDstBytes>::T DstWord;
    static inline u32 Get(const u8* p)
    {
        SrcWord v;
        memcpy(&v, p, sizeof v);
        return v;
    }
    static inline DstWord Value(u32 v) { return (DstWord)Convert(S, D, v); }
    static inline void Move(const u8* s, u8* d)
    {
        DstWord v = Value(Get(s));
        memcpy(d, &v, sizeof v);
    }
};

// The values of 16 pixels.
template <k4xPixelType S, k4xPixelType D>
struct Compute16 {
    static inline void Run(const typename Pair<S, D>::SrcWord* in, typename Pair<S, D>::DstWord* out)
    {
#pragma GCC unroll 16
        for (u32 i = 0; i < 16; ++i)
            out[i] = Pair<S, D>::Value(in[i]);
    }
};

// RGB565 to RGB888, the window's format: the two halves of each result
// are built in 16-bit lanes (blue and green, red and the 0xFF top) and
// interleaved, half the operations of the 32-bit form (SSE2 where the
// target has it).
#ifdef __SSE2__
// Eight RGB565 pixels to eight RGB888 ones, stored at out.
inline void Expand565(__m128i v, u8* out)
{
    const __m128i blue = _mm_set1_epi16(0xF8), green = _mm_set1_epi16((short)0xFC00);
    const __m128i top = _mm_set1_epi16((short)0xFF00);
    __m128i lo =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 3), blue), _mm_and_si128(_mm_slli_epi16(v, 5), green));
    __m128i hi = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 8), blue), top);
    _mm_storeu_si128((__m128i*)out, _mm_unpacklo_epi16(lo, hi));
    _mm_storeu_si128((__m128i*)(out + 16), _mm_unpackhi_epi16(lo, hi));
}
#endif

template <>
struct Compute16<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888> {
    static inline void Run(const u16* in, u32* out)
    {
#ifdef __SSE2__
        for (u32 i = 0; i < 16; i += 8)
            Expand565(_mm_loadu_si128((const __m128i*)(in + i)), (u8*)(out + i));
#else
        u16 lo[16], hi[16];
#pragma GCC unroll 16
        for (u32 i = 0; i < 16; ++i) {
            u16 v = in[i];
            lo[i] = (u16)(((v << 3) & 0xF8) | ((v << 5) & 0xFC00));
            hi[i] = (u16)(((v >> 8) & 0xF8) | 0xFF00);
        }
#pragma GCC unroll 16
        for (u32 i = 0; i < 16; ++i)
            out[i] = lo[i] | (u32)hi[i] << 16;
#endif
    }
};

// 16 pixels: gathered into a local block, converted there (vector code
// where the target has it) and stored in one piece.
template <k4xPixelType S, k4xPixelType D>
inline void Round16(const u8* s, intptr_t sstep, u8* d)
{
    typedef Pair<S, D> P;
    typename P::SrcWord in[16];
    typename P::DstWord out[16];
    if (sstep == (intptr_t)P::kSrcBytes) {
        memcpy(in, s, sizeof in);
    } else {
#pragma GCC unroll 16
        for (u32 i = 0; i < 16; ++i)
            memcpy(&in[i], s + (intptr_t)i * sstep, sizeof in[i]);
    }
    Compute16<S, D>::Run(in, out);
    memcpy(d, out, sizeof out);
}

// Every member first makes sure it was handed its own pair of types.
template <k4xPixelType S, k4xPixelType D>
bool OwnTypes(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst)
{
    if (src->pixelType == S && dst->pixelType == D)
        return true;
    QZ_TRACE(SURFACE, ("attempt to use wrong k4xCopyupFastCopyup %s->%s is not %s->%s",
                       k4xPixelTypeName(src->pixelType), k4xPixelTypeName(dst->pixelType),
                       k4xPixelTypeName(S), k4xPixelTypeName(D)));
    return false;
}

// One row of n pixels, the remainder first, then 16 per round; the source
// steps by `sstep` bytes (a column walk for the turns).
template <k4xPixelType S, k4xPixelType D>
inline void ConvertRow(const u8* s, intptr_t sstep, u8* d, u32 n)
{
    typedef Pair<S, D> P;
    u32 rem = n % 16;
    for (u32 i = 0; i < rem; ++i) {
        P::Move(s, d);
        s += sstep;
        d += P::kDstBytes;
    }
    for (u32 round = n / 16; round != 0; --round) {
        Round16<S, D>(s, sstep, d);
        s += 16 * sstep;
        d += 16 * P::kDstBytes;
    }
}

// Direction 0, same size.
template <k4xPixelType S, k4xPixelType D>
void Same(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst)
{
    const u8* s = (const u8*)src->pixels;
    u8* d = (u8*)dst->pixels;
    for (u32 y = 0; y < dst->height; ++y) {
        ConvertRow<S, D>(s, Pair<S, D>::kSrcBytes, d, dst->width);
        s += Pitch(src);
        d += Pitch(dst);
    }
}

// Direction 0, destination exactly twice as wide and high: 2 x 2 blocks.
template <k4xPixelType S, k4xPixelType D>
void Double(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst)
{
    typedef Pair<S, D> P;
    const u8* s = (const u8*)src->pixels;
    u8* d = (u8*)dst->pixels;
    const size_t rowBytes = (size_t)dst->width * P::kDstBytes;
    for (u32 y = 0; y < src->height; ++y) {
        const u8* sp = s;
        u8* dp = d;
        u32 rem = src->width % 16;
        for (u32 i = 0; i < rem; ++i) {
            P::Move(sp, dp);
            memcpy(dp + P::kDstBytes, dp, P::kDstBytes);
            sp += P::kSrcBytes;
            dp += 2 * P::kDstBytes;
        }
        for (u32 round = src->width / 16; round != 0; --round) {
#pragma GCC unroll 16
            for (u32 i = 0; i < 16; ++i) {
                u8* q = dp + 2 * i * P::kDstBytes;
                P::Move(sp + i * P::kSrcBytes, q);
                memcpy(q + P::kDstBytes, q, P::kDstBytes);
            }
            sp += 16 * P::kSrcBytes;
            dp += 32 * P::kDstBytes;
        }
        memcpy(d + Pitch(dst), d, rowBytes);
        s += Pitch(src);
        d += 2 * Pitch(dst);
    }
}

// Direction 0, any other size: 16.16 nearest-lower sampling.
template <k4xPixelType S, k4xPixelType D>
void Scaled(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst)
{
    typedef Pair<S, D> P;
    const u32 sx = Step(src->width, dst->width);
    const u32 sy = Step(src->height, dst->height);
    const u8* s = (const u8*)src->pixels;
    u8* drow = (u8*)dst->pixels;
    for (u32 y = 0; y < dst->height; ++y) {
        const u8* srow = s + (intptr_t)Sample(y, sy, src->height) * Pitch(src);
        u8* d = drow;
        if (sx < 0x10000) {
            // Growing: each source pixel covers one or more destination pixels.
            for (u32 x = 0; x < dst->width; ++x, d += P::kDstBytes)
                P::Move(srow + Sample(x, sx, src->width) * P::kSrcBytes, d);
        } else {
            // Shrinking: the accumulator skips source pixels.
            u32 frac = 0, pos = 0;
            for (u32 x = 0; x < dst->width; ++x, d += P::kDstBytes) {
                P::Move(srow + (pos < src->width ? pos : src->width - 1) * P::kSrcBytes, d);
                frac += sx;
                pos += frac >> 16;
                frac &= 0xFFFF;
            }
        }
        drow += Pitch(dst);
    }
}

// Direction 0 at any size.
template <k4xPixelType S, k4xPixelType D>
int Normal(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32)
{
    if (!OwnTypes<S, D>(src, dst))
        return 1;
    // A rectangle scaled below one pixel has nothing to copy.
    if (dst->width == 0 || dst->height == 0 || src->width == 0 || src->height == 0)
        return 0;
    if (dst->width == src->width && dst->height == src->height)
        Same<S, D>(src, dst);
    else if (dst->width == 2 * src->width && dst->height == 2 * src->height)
        Double<S, D>(src, dst);
    else
        Scaled<S, D>(src, dst);
    return 0;
}

// Turns: tiles keep the column walks of the source within a few cache
// lines. Destination (x, y) reads the source pixel at start + y * across +
// x * along; this fills the destination's columns x0..x1, rows y0..y1.
const u32 kTile = 64;

template <k4xPixelType S, k4xPixelType D>
void Turn(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, intptr_t start, intptr_t along,
          intptr_t across, u32 x0, u32 x1, u32 y0, u32 y1)
{
    const u8* s = (const u8*)src->pixels + start;
    u8* d = (u8*)dst->pixels;
    for (u32 ty = y0; ty < y1; ty += kTile) {
        u32 ty1 = ty + kTile < y1 ? ty + kTile : y1;
        for (u32 tx = x0; tx < x1; tx += kTile) {
            u32 n = tx + kTile < x1 ? kTile : x1 - tx;
            for (u32 y = ty; y < ty1; ++y)
                ConvertRow<S, D>(s + (intptr_t)y * across + (intptr_t)tx * along, along,
                                 d + (intptr_t)y * Pitch(dst) + tx * Pair<S, D>::kDstBytes, n);
        }
    }
}

template <k4xPixelType S, k4xPixelType D>
void Turn(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, intptr_t start, intptr_t along,
          intptr_t across)
{
    Turn<S, D>(src, dst, start, along, across, 0, dst->width, 0, dst->height);
}

#ifdef __SSE2__
// What the blocks of a quarter turn leave: the columns right of bw over
// every row, the rows below bh under the blocks, by the row walk.
void TurnRest565(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, bool clockwise, u32 bw, u32 bh)
{
    const intptr_t sp = Pitch(src);
    intptr_t start, along, across;
    if (clockwise) {
        start = (intptr_t)(src->height - 1) * sp;
        along = -sp;
        across = 2;
    } else {
        start = (intptr_t)(src->width - 1) * 2;
        along = sp;
        across = -2;
    }
    Turn<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888>(src, dst, start, along, across, bw, dst->width, 0,
                                                     dst->height);
    Turn<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888>(src, dst, start, along, across, 0, bw, bh, dst->height);
}

// RGB565 to RGB888 quarter turns in 8 x 8 blocks: eight source rows of
// eight pixels each loaded whole, transposed in registers, and each
// transposed row expanded and stored as a destination row; the columns
// and rows short of a whole block take the row walk. Clockwise,
// destination (x, y) is source (y, h - 1 - x); counter-clockwise it is
// source (w - 1 - y, x).
void TurnBlocks565(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, bool clockwise)
{
    const intptr_t sp = Pitch(src), dp = Pitch(dst);
    const u8* base = (const u8*)src->pixels;
    u8* out = (u8*)dst->pixels;
    const u32 bw = dst->width & ~7u, bh = dst->height & ~7u;
    for (u32 ty = 0; ty < bh; ty += kTile) {
        u32 ty1 = ty + kTile < bh ? ty + kTile : bh;
        for (u32 tx = 0; tx < bw; tx += kTile) {
            u32 tx1 = tx + kTile < bw ? tx + kTile : bw;
            for (u32 y0 = ty; y0 < ty1; y0 += 8)
                for (u32 x0 = tx; x0 < tx1; x0 += 8) {
                    // Row i of the block: the source pixels of destination
                    // column x0 + i, in destination-row order (reversed
                    // counter-clockwise, handled at the stores).
                    const u8* s0;
                    intptr_t step;
                    if (clockwise) {
                        s0 = base + (intptr_t)(src->height - 1 - x0) * sp + (intptr_t)y0 * 2;
                        step = -sp;
                    } else {
                        s0 = base + (intptr_t)x0 * sp + (intptr_t)(src->width - 8 - y0) * 2;
                        step = sp;
                    }
                    const __m128i r0 = _mm_loadu_si128((const __m128i*)s0);
                    const __m128i r1 = _mm_loadu_si128((const __m128i*)(s0 + step));
                    const __m128i r2 = _mm_loadu_si128((const __m128i*)(s0 + 2 * step));
                    const __m128i r3 = _mm_loadu_si128((const __m128i*)(s0 + 3 * step));
                    const __m128i r4 = _mm_loadu_si128((const __m128i*)(s0 + 4 * step));
                    const __m128i r5 = _mm_loadu_si128((const __m128i*)(s0 + 5 * step));
                    const __m128i r6 = _mm_loadu_si128((const __m128i*)(s0 + 6 * step));
                    const __m128i r7 = _mm_loadu_si128((const __m128i*)(s0 + 7 * step));
                    // Pairs of rows interleaved (columns 0-3 and 4-7), then
                    // quads (column pairs), then the eight rows of a column.
                    const __m128i a0 = _mm_unpacklo_epi16(r0, r1), a1 = _mm_unpackhi_epi16(r0, r1);
                    const __m128i a2 = _mm_unpacklo_epi16(r2, r3), a3 = _mm_unpackhi_epi16(r2, r3);
                    const __m128i a4 = _mm_unpacklo_epi16(r4, r5), a5 = _mm_unpackhi_epi16(r4, r5);
                    const __m128i a6 = _mm_unpacklo_epi16(r6, r7), a7 = _mm_unpackhi_epi16(r6, r7);
                    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
                    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
                    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
                    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
                    // Column j goes to destination row y0 + j (clockwise) or
                    // y0 + 7 - j.
                    u8* o = out + (intptr_t)x0 * 4;
                    intptr_t rowStep = dp;
                    if (clockwise) {
                        o += (intptr_t)y0 * dp;
                    } else {
                        o += (intptr_t)(y0 + 7) * dp;
                        rowStep = -dp;
                    }
                    Expand565(_mm_unpacklo_epi64(b0, b4), o);
                    Expand565(_mm_unpackhi_epi64(b0, b4), o + rowStep);
                    Expand565(_mm_unpacklo_epi64(b1, b5), o + 2 * rowStep);
                    Expand565(_mm_unpackhi_epi64(b1, b5), o + 3 * rowStep);
                    Expand565(_mm_unpacklo_epi64(b2, b6), o + 4 * rowStep);
                    Expand565(_mm_unpackhi_epi64(b2, b6), o + 5 * rowStep);
                    Expand565(_mm_unpacklo_epi64(b3, b7), o + 6 * rowStep);
                    Expand565(_mm_unpackhi_epi64(b3, b7), o + 7 * rowStep);
                }
        }
    }
    TurnRest565(src, dst, clockwise, bw, bh);
}
#endif

#ifdef __x86_64__
// The same with AVX2 where the processor has it: two 8 x 8 blocks side by
// side in the two halves of each register, so that one transposition
// gives 16 pixels of a destination row.
__attribute__((target("avx2"))) inline void Expand565x16(__m256i v, u8* out)
{
    const __m256i blue = _mm256_set1_epi16(0xF8), green = _mm256_set1_epi16((short)0xFC00);
    const __m256i top = _mm256_set1_epi16((short)0xFF00);
    __m256i lo = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 3), blue),
                                 _mm256_and_si256(_mm256_slli_epi16(v, 5), green));
    __m256i hi = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(v, 8), blue), top);
    // Per half: pixels 0-3 and 4-7 of that half's eight.
    __m256i a = _mm256_unpacklo_epi16(lo, hi), b = _mm256_unpackhi_epi16(lo, hi);
    _mm256_storeu_si256((__m256i*)out, _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256((__m256i*)(out + 32), _mm256_permute2x128_si256(a, b, 0x31));
}

__attribute__((target("avx2"))) inline __m256i LoadPair(const u8* lo, const u8* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)lo)),
                                   _mm_loadu_si128((const __m128i*)hi), 1);
}

__attribute__((target("avx2"))) void TurnBlocks565Wide(const k4xSurfaceBuffer* src,
                                                       const k4xSurfaceBuffer* dst, bool clockwise)
{
    const intptr_t sp = Pitch(src), dp = Pitch(dst);
    const u8* base = (const u8*)src->pixels;
    u8* out = (u8*)dst->pixels;
    const u32 bw = dst->width & ~15u, bh = dst->height & ~7u;
    // Tiles of 64 rows by 32 columns: half the lines of a square tile in
    // use at once (8 KB of destination, 4 KB of source), which measured
    // faster at 1280x720 by a tenth or more of memcpy's time.
    const u32 tileW = kTile / 2;
    for (u32 ty = 0; ty < bh; ty += kTile) {
        u32 ty1 = ty + kTile < bh ? ty + kTile : bh;
        for (u32 tx = 0; tx < bw; tx += tileW) {
            u32 tx1 = tx + tileW < bw ? tx + tileW : bw;
            for (u32 y0 = ty; y0 < ty1; y0 += 8)
                for (u32 x0 = tx; x0 < tx1; x0 += 16) {
                    // Row i of a half: the source pixels of destination
                    // column x0 + i (low half) or x0 + 8 + i (high half).
                    const u8* s0;
                    intptr_t step;
                    if (clockwise) {
                        s0 = base + (intptr_t)(src->height - 1 - x0) * sp + (intptr_t)y0 * 2;
                        step = -sp;
                    } else {
                        s0 = base + (intptr_t)x0 * sp + (intptr_t)(src->width - 8 - y0) * 2;
                        step = sp;
                    }
                    const u8* s8 = s0 + 8 * step;
                    const __m256i r0 = LoadPair(s0, s8);
                    const __m256i r1 = LoadPair(s0 + step, s8 + step);
                    const __m256i r2 = LoadPair(s0 + 2 * step, s8 + 2 * step);
                    const __m256i r3 = LoadPair(s0 + 3 * step, s8 + 3 * step);
                    const __m256i r4 = LoadPair(s0 + 4 * step, s8 + 4 * step);
                    const __m256i r5 = LoadPair(s0 + 5 * step, s8 + 5 * step);
                    const __m256i r6 = LoadPair(s0 + 6 * step, s8 + 6 * step);
                    const __m256i r7 = LoadPair(s0 + 7 * step, s8 + 7 * step);
                    const __m256i a0 = _mm256_unpacklo_epi16(r0, r1), a1 = _mm256_unpackhi_epi16(r0, r1);
                    const __m256i a2 = _mm256_unpacklo_epi16(r2, r3), a3 = _mm256_unpackhi_epi16(r2, r3);
                    const __m256i a4 = _mm256_unpacklo_epi16(r4, r5), a5 = _mm256_unpackhi_epi16(r4, r5);
                    const __m256i a6 = _mm256_unpacklo_epi16(r6, r7), a7 = _mm256_unpackhi_epi16(r6, r7);
                    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
                    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
                    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
                    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
                    u8* o = out + (intptr_t)x0 * 4;
                    intptr_t rowStep = dp;
                    if (clockwise) {
                        o += (intptr_t)y0 * dp;
                    } else {
                        o += (intptr_t)(y0 + 7) * dp;
                        rowStep = -dp;
                    }
                    Expand565x16(_mm256_unpacklo_epi64(b0, b4), o);
                    Expand565x16(_mm256_unpackhi_epi64(b0, b4), o + rowStep);
                    Expand565x16(_mm256_unpacklo_epi64(b1, b5), o + 2 * rowStep);
                    Expand565x16(_mm256_unpackhi_epi64(b1, b5), o + 3 * rowStep);
                    Expand565x16(_mm256_unpacklo_epi64(b2, b6), o + 4 * rowStep);
                    Expand565x16(_mm256_unpackhi_epi64(b2, b6), o + 5 * rowStep);
                    Expand565x16(_mm256_unpacklo_epi64(b3, b7), o + 6 * rowStep);
                    Expand565x16(_mm256_unpackhi_epi64(b3, b7), o + 7 * rowStep);
                }
        }
    }
    TurnRest565(src, dst, clockwise, bw, bh);
}

bool g_allowWide = true;

bool UseWide()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_allowWide;
}
#endif

#ifdef __SSE2__
// RGB565 to RGB888 quarter turns: the widest block code the processor has.
void TurnBlocks565Best(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, bool clockwise)
{
#ifdef __x86_64__
    if (UseWide()) {
        TurnBlocks565Wide(src, dst, clockwise);
        return;
    }
#endif
    TurnBlocks565(src, dst, clockwise);
}
#endif

template <k4xPixelType S, k4xPixelType D>
int Rot90(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32)
{
    if (!OwnTypes<S, D>(src, dst))
        return 1;
    if (dst->width != src->height || dst->height != src->width)
        return 1;
    if (src->width == 0 || src->height == 0)
        return 0;
#ifdef __SSE2__
    if constexpr (S == K4X_PIXELTYPE_RGB565 && D == K4X_PIXELTYPE_RGB888) {
        TurnBlocks565Best(src, dst, true);
        return 0;
    }
#endif
    const intptr_t P = Pitch(src), B = Pair<S, D>::kSrcBytes;
    Turn<S, D>(src, dst, (intptr_t)(src->height - 1) * P, -P, B);
    return 0;
}

template <k4xPixelType S, k4xPixelType D>
int Rot180(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32)
{
    if (!OwnTypes<S, D>(src, dst))
        return 1;
    if (dst->width != src->width || dst->height != src->height)
        return 1;
    if (src->width == 0 || src->height == 0)
        return 0;
    const intptr_t P = Pitch(src), B = Pair<S, D>::kSrcBytes;
    const u8* s = (const u8*)src->pixels + (intptr_t)(src->height - 1) * P + (intptr_t)(src->width - 1) * B;
    u8* d = (u8*)dst->pixels;
    for (u32 y = 0; y < dst->height; ++y) {
        ConvertRow<S, D>(s, -B, d, dst->width);
        s -= P;
        d += Pitch(dst);
    }
    return 0;
}

template <k4xPixelType S, k4xPixelType D>
int Rot270(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32)
{
    if (!OwnTypes<S, D>(src, dst))
        return 1;
    if (dst->width != src->height || dst->height != src->width)
        return 1;
    if (src->width == 0 || src->height == 0)
        return 0;
#ifdef __SSE2__
    if constexpr (S == K4X_PIXELTYPE_RGB565 && D == K4X_PIXELTYPE_RGB888) {
        TurnBlocks565Best(src, dst, false);
        return 0;
    }
#endif
    const intptr_t P = Pitch(src), B = Pair<S, D>::kSrcBytes;
    Turn<S, D>(src, dst, (intptr_t)(src->width - 1) * B, P, -B);
    return 0;
}

typedef int (*FastFn)(const k4xSurfaceBuffer*, const k4xSurfaceBuffer*, u32);

struct FastCase {
    k4xPixelType src;
    k4xPixelType dst;
    u32 dir;
    FastFn fn;
};

const FastCase kFastCases[] = {
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB666, 0, Normal<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB666>},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 1, Rot90<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888>},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 2, Rot180<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888>},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 3, Rot270<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888>},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 0, Normal<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888>},
    {K4X_PIXELTYPE_BGR888, K4X_PIXELTYPE_RGB565, 0, Normal<K4X_PIXELTYPE_BGR888, K4X_PIXELTYPE_RGB565>},
    {K4X_PIXELTYPE_BGR888, K4X_PIXELTYPE_RGB888, 0, Normal<K4X_PIXELTYPE_BGR888, K4X_PIXELTYPE_RGB888>},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB565, 1, Rot90<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB565>},
    {K4X_PIXELTYPE_RGB444, K4X_PIXELTYPE_RGB565, 0, Normal<K4X_PIXELTYPE_RGB444, K4X_PIXELTYPE_RGB565>},
    {K4X_PIXELTYPE_RGB888, K4X_PIXELTYPE_RGB565, 0, Normal<K4X_PIXELTYPE_RGB888, K4X_PIXELTYPE_RGB565>},
};

}  // namespace

extern "C" void k4xCopyupAllowWideVectors(bool allow)
{
#ifdef __x86_64__
    g_allowWide = allow;
#else
    (void)allow;
#endif
}

extern "C" int k4xCopyupFast(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir)
{
    for (const FastCase& c : kFastCases) {
        if (c.src == src->pixelType && c.dst == dst->pixelType && c.dir == dir && c.fn(src, dst, dir) == 0)
            return 0;
    }
    return 1;
}
