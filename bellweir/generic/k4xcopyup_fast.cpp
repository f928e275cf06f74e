// Fast converters for the pairs on the common paths. Each writes exactly
// what the generic converter writes for the same arguments: the pixel
// values come from the same pack-of-unpack, folded for fixed types.
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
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
template <>
struct Compute16<K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888> {
    static inline void Run(const u16* in, u32* out)
    {
#ifdef __SSE2__
        const __m128i blue = _mm_set1_epi16(0xF8), green = _mm_set1_epi16((short)0xFC00);
        const __m128i top = _mm_set1_epi16((short)0xFF00);
        for (u32 i = 0; i < 16; i += 8) {
            __m128i v = _mm_loadu_si128((const __m128i*)(in + i));
            __m128i lo = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 3), blue),
                                      _mm_and_si128(_mm_slli_epi16(v, 5), green));
            __m128i hi = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 8), blue), top);
            _mm_storeu_si128((__m128i*)(out + i), _mm_unpacklo_epi16(lo, hi));
            _mm_storeu_si128((__m128i*)(out + i + 4), _mm_unpackhi_epi16(lo, hi));
        }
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
// x * along.
template <k4xPixelType S, k4xPixelType D>
void Turn(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, intptr_t start, intptr_t along,
          intptr_t across)
{
    const u32 kTile = 32;
    const u8* s = (const u8*)src->pixels + start;
    u8* d = (u8*)dst->pixels;
    for (u32 y0 = 0; y0 < dst->height; y0 += kTile) {
        u32 y1 = y0 + kTile < dst->height ? y0 + kTile : dst->height;
        for (u32 x0 = 0; x0 < dst->width; x0 += kTile) {
            u32 n = x0 + kTile < dst->width ? kTile : dst->width - x0;
            for (u32 y = y0; y < y1; ++y)
                ConvertRow<S, D>(s + (intptr_t)y * across + (intptr_t)x0 * along, along,
                                 d + (intptr_t)y * Pitch(dst) + x0 * Pair<S, D>::kDstBytes, n);
        }
    }
}

template <k4xPixelType S, k4xPixelType D>
int Rot90(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32)
{
    if (!OwnTypes<S, D>(src, dst))
        return 1;
    if (dst->width != src->height || dst->height != src->width)
        return 1;
    if (src->width == 0 || src->height == 0)
        return 0;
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

extern "C" int k4xCopyupFast(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir)
{
    for (const FastCase& c : kFastCases) {
        if (c.src == src->pixelType && c.dst == dst->pixelType && c.dir == dir && c.fn(src, dst, dir) == 0)
            return 0;
    }
    return 1;
}
