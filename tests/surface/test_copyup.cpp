// Copy-up: the generic converter against a per-pixel reference built from
// the pixel-format table, and every fast converter against the generic one.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <random>
#include <vector>

#include "k4xcopyup.h"
#include "k4xsurface.h"
#include "surface_fakes.h"

namespace {

// The formats as fields: each channel's top bit and width (888 channels of
// the 3-byte and 4-byte types alike), plus the bits a pack always sets.
struct Format {
    k4xPixelType type;
    u32 bytes;
    int hi[3], width[3];  // red, green, blue
    u32 packSet;
};

const Format kFormats[] = {
    {0x421, 2, {11, 7, 3}, {4, 4, 4}, 0},           {0x422, 2, {15, 10, 4}, {5, 6, 5}, 0},
    {0x423, 2, {14, 9, 4}, {5, 5, 5}, 0x8000},      {0x426, 2, {15, 10, 5}, {5, 5, 5}, 0},
    {0x435, 3, {23, 15, 7}, {8, 8, 8}, 0xFF000000}, {0x444, 4, {17, 11, 5}, {6, 6, 6}, 0xFF000000},
    {0x445, 4, {23, 15, 7}, {8, 8, 8}, 0xFF000000}, {0x447, 4, {31, 23, 15}, {8, 8, 8}, 0xFF},
};

Format FormatOf(k4xPixelType type)
{
    for (const Format& f : kFormats)
        if (f.type == (type & ~0xC00u) + 0x400) {
            Format r = f;
            if (type & 0x800) {  // red and blue change places
                std::swap(r.hi[0], r.hi[2]);
                std::swap(r.width[0], r.width[2]);
            }
            r.type = type;
            return r;
        }
    ADD_FAILURE() << "no format " << std::hex << type;
    return kFormats[0];
}

std::vector<k4xPixelType> AllTypes()
{
    std::vector<k4xPixelType> t;
    for (const Format& f : kFormats) {
        t.push_back(f.type);
        t.push_back(f.type - 0x400 + 0x800);
    }
    return t;
}

u32 RefConvert(k4xPixelType from, k4xPixelType to, u32 v)
{
    Format a = FormatOf(from), b = FormatOf(to);
    u32 out = b.packSet;
    for (int c = 0; c < 3; ++c) {
        u32 field = (v >> (a.hi[c] - a.width[c] + 1)) & ((1u << a.width[c]) - 1);
        u32 byte = (field << (8 - a.width[c])) & 0xFF;
        u32 top = byte >> (8 - b.width[c]);
        out |= top << (b.hi[c] - b.width[c] + 1);
    }
    if (b.bytes == 3)
        out &= 0xFFFFFF;
    return out;
}

u32 ReadPixel(const u8* p, u32 bytes)
{
    u32 v = 0;
    for (u32 i = 0; i < bytes; ++i)
        v |= (u32)p[i] << (8 * i);
    return v;
}

void WritePixel(u8* p, u32 bytes, u32 v)
{
    for (u32 i = 0; i < bytes; ++i)
        p[i] = (u8)(v >> (8 * i));
}

// An image with row padding and a margin after it, all bytes known.
struct Image {
    k4xSurfaceBuffer rec;
    std::vector<u8> bytes;
    Image(k4xPixelType type, u32 w, u32 h, u32 padBytes, u8 fill)
    {
        u32 b = FormatOf(type).bytes;
        rec.width = w;
        rec.height = h;
        rec.pitch = w * b + padBytes * b;
        rec.pixelType = type;
        bytes.assign((size_t)rec.pitch * (h ? h : 1) + 64, fill);
        rec.pixels = bytes.data();
    }
    u8* At(u32 x, u32 y) { return bytes.data() + (size_t)y * rec.pitch + x * FormatOf(rec.pixelType).bytes; }
};

void FillRandom(Image& img, std::mt19937& rng)
{
    for (auto& b : img.bytes)
        b = (u8)rng();
}

// What the destination must hold: every pixel sampled nearest-lower
// through the turn, padding and margin untouched.
std::vector<u8> Reference(Image& src, Image& dst, u32 dir)
{
    Image out = dst;
    out.rec.pixels = out.bytes.data();
    u32 W = src.rec.width, H = src.rec.height;
    u32 wd = dst.rec.width, hd = dst.rec.height;
    if (W == 0 || H == 0)
        return out.bytes;
    dir &= 3;
    u32 bs = FormatOf(src.rec.pixelType).bytes, bd = FormatOf(dst.rec.pixelType).bytes;
    if (src.rec.pixelType == dst.rec.pixelType && dir == 0 && W == wd && H == hd) {
        // The same format moves as raw bytes, unused bits included.
        for (u32 y = 0; y < H; ++y)
            memcpy(out.At(0, y), src.At(0, y), (size_t)W * bs);
        return out.bytes;
    }
    u64 along = (dir & 1) ? H : W, across = (dir & 1) ? W : H;
    u64 sx = wd ? ((along << 16) + wd - 1) / wd : 0;
    u64 sy = hd ? ((across << 16) + hd - 1) / hd : 0;
    for (u32 y = 0; y < hd; ++y)
        for (u32 x = 0; x < wd; ++x) {
            u64 i = std::min<u64>(x * sx >> 16, along - 1);
            u64 j = std::min<u64>(y * sy >> 16, across - 1);
            u32 c, r;
            switch (dir) {
            case 0:
                c = (u32)i;
                r = (u32)j;
                break;
            case 1:
                c = (u32)j;
                r = H - 1 - (u32)i;
                break;
            case 2:
                c = W - 1 - (u32)i;
                r = H - 1 - (u32)j;
                break;
            default:
                c = W - 1 - (u32)j;
                r = (u32)i;
                break;
            }
            u32 v = ReadPixel(src.At(c, r), bs);
            WritePixel(out.At(x, y), bd, RefConvert(src.rec.pixelType, dst.rec.pixelType, v));
        }
    return out.bytes;
}

// Source size, destination size before the turn (swapped for odd
// directions), row padding in pixels of source and destination.
struct SizeCase {
    u32 w, h, dw, dh, spad, dpad;
};

const SizeCase kSizes[] = {
    {17, 9, 17, 9, 0, 0},    // same size, odd, tight rows
    {33, 5, 33, 5, 3, 1},    // same size, more than 16 per row, padding
    {21, 35, 21, 35, 2, 3},  // several 8 x 8 blocks, both remainders, padding
    {70, 67, 70, 67, 1, 2},  // more than one tile each way
    {1, 1, 1, 1, 1, 0},      // a single pixel
    {7, 3, 14, 6, 0, 2},     // exactly double
    {100, 4, 30, 3, 0, 0},   // shrink
    {5, 6, 13, 11, 2, 1},    // non-integer enlargement
    {3, 2, 1000, 3, 0, 0},   // rounding up the step would sample past the row
    {1, 1, 4, 3, 0, 0},      // one pixel to many
};

class CopyupTest : public ::testing::Test {
protected:
    void SetUp() override { FakeReset(); }
    void TearDown() override { FakeEnd(); }
};

TEST_F(CopyupTest, EveryPairDirectionAndSizeMatchesReferenceAndFastMatchesGeneric)
{
    std::mt19937 rng(14);
    int fastTaken = 0;
    for (k4xPixelType st : AllTypes())
        for (k4xPixelType dt : AllTypes())
            for (u32 dir = 0; dir <= 4; ++dir)
                for (const SizeCase& sc : kSizes) {
                    bool odd = (dir & 1) && dir != 4;
                    u32 dw = odd ? sc.dh : sc.dw, dh = odd ? sc.dw : sc.dh;
                    Image src(st, sc.w, sc.h, sc.spad, 0);
                    FillRandom(src, rng);
                    Image dst(dt, dw, dh, sc.dpad, 0xA5);
                    std::vector<u8> want = Reference(src, dst, dir);
                    SCOPED_TRACE(::testing::Message()
                                 << k4xPixelTypeName(st) << " -> " << k4xPixelTypeName(dt) << " dir " << dir
                                 << " " << sc.w << "x" << sc.h << " -> " << dw << "x" << dh);

                    Image gen = dst;
                    gen.rec.pixels = gen.bytes.data();
                    ASSERT_EQ(0, k4xCopyupGeneric(&src.rec, &gen.rec, dir));
                    ASSERT_EQ(want, gen.bytes);

                    Image fast = dst;
                    fast.rec.pixels = fast.bytes.data();
                    if (k4xCopyupFast(&src.rec, &fast.rec, dir) == 0) {
                        ++fastTaken;
                        ASSERT_EQ(gen.bytes, fast.bytes);
                    }

                    Image whole = dst;
                    whole.rec.pixels = whole.bytes.data();
                    ASSERT_EQ(0, k4xCopyup(&src.rec, &whole.rec, dir));
                    ASSERT_EQ(want, whole.bytes);
                }
    EXPECT_GT(fastTaken, 0);
}

// The quarter turns to the window's format have a block path per vector
// width (AVX2 where the processor has it, SSE2): each against the generic
// converter, at sizes around the 16 x 8 and 8 x 8 blocks and the 64-pixel
// tiles, with padded rows.
TEST_F(CopyupTest, QuarterTurnsMatchGenericWithEachVectorWidth)
{
    const struct {
        u32 w, h, spad, dpad;
    } sizes[] = {{16, 8, 0, 0},   {8, 16, 0, 0},    {37, 21, 3, 1},
                 {130, 67, 1, 2}, {320, 480, 0, 0}, {7, 5, 0, 3}};
    std::mt19937 rng(41);
    for (bool wide : {true, false}) {
        k4xCopyupAllowWideVectors(wide);
        for (u32 dir : {1u, 3u})
            for (const auto& sc : sizes) {
                SCOPED_TRACE(::testing::Message()
                             << (wide ? "wide" : "narrow") << " dir " << dir << " " << sc.w << "x" << sc.h);
                Image src(K4X_PIXELTYPE_RGB565, sc.w, sc.h, sc.spad, 0);
                FillRandom(src, rng);
                Image gen(K4X_PIXELTYPE_RGB888, sc.h, sc.w, sc.dpad, 0x5A);
                Image fast = gen;
                fast.rec.pixels = fast.bytes.data();
                ASSERT_EQ(0, k4xCopyupGeneric(&src.rec, &gen.rec, dir));
                ASSERT_EQ(0, k4xCopyupFast(&src.rec, &fast.rec, dir));
                ASSERT_EQ(gen.bytes, fast.bytes);
            }
    }
    k4xCopyupAllowWideVectors(true);
}

// The fast converters' cases: types, direction, whether the destination
// is turned, and whether any size is taken (else only the exact one).
struct FastPair {
    k4xPixelType s, d;
    u32 dir;
    bool turned;
    bool anySize;
};
const FastPair kFastPairs[] = {
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB666, 0, false, true},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 1, true, false},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 2, false, false},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 3, true, false},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB888, 0, false, true},
    {K4X_PIXELTYPE_BGR888, K4X_PIXELTYPE_RGB565, 0, false, true},
    {K4X_PIXELTYPE_BGR888, K4X_PIXELTYPE_RGB888, 0, false, true},
    {K4X_PIXELTYPE_RGB565, K4X_PIXELTYPE_RGB565, 1, true, false},
    {K4X_PIXELTYPE_RGB444, K4X_PIXELTYPE_RGB565, 0, false, true},
    {K4X_PIXELTYPE_RGB888, K4X_PIXELTYPE_RGB565, 0, false, true},
};

// Each fast case is taken for the sizes it names, so the differential
// test above really compares it.
TEST_F(CopyupTest, FastConvertersTakeTheirCases)
{
    for (const FastPair& c : kFastPairs) {
        SCOPED_TRACE(::testing::Message()
                     << k4xPixelTypeName(c.s) << " -> " << k4xPixelTypeName(c.d) << " dir " << c.dir);
        Image src(c.s, 19, 7, 1, 1);
        Image same(c.d, c.turned ? 7 : 19, c.turned ? 19 : 7, 0, 0);
        EXPECT_EQ(0, k4xCopyupFast(&src.rec, &same.rec, c.dir));
        Image other(c.d, 5, 4, 0, 0);
        EXPECT_EQ(c.anySize ? 0 : 1, k4xCopyupFast(&src.rec, &other.rec, c.dir));
    }
    Image src(K4X_PIXELTYPE_RGB555, 4, 4, 0, 0);
    Image dst(K4X_PIXELTYPE_RGB888, 4, 4, 0, 0);
    EXPECT_EQ(1, k4xCopyupFast(&src.rec, &dst.rec, 0));
}

// A narrow dirty rectangle on a much smaller destination (a skin at zoom
// below 1) updates exactly the destination pixels sampled from it: on
// every path the frame shown before plus the rectangle is the new frame,
// and a rectangle no destination pixel samples copies nothing.
TEST_F(CopyupTest, ARectangleOnAMuchSmallerDestinationCopiesWhatItsPixelsSample)
{
    struct Rect {
        s32 x, y, w, h;
    };
    const Rect rects[] = {{10, 10, 3, 3}, {0, 0, 3, 48}, {0, 0, 64, 2}, {63, 47, 1, 1}};
    for (const FastPair& c : kFastPairs) {
        for (const Rect& r : rects) {
            SCOPED_TRACE(::testing::Message()
                         << k4xPixelTypeName(c.s) << " -> " << k4xPixelTypeName(c.d) << " dir " << c.dir
                         << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h);
            Image before(c.s, 64, 48, 0, 0x5A), after(c.s, 64, 48, 0, 0x5A);
            for (s32 y = r.y; y < r.y + r.h; ++y)
                memset(after.At((u32)r.x, (u32)y), 0xC3, (size_t)r.w * FormatOf(c.s).bytes);
            const u32 dw = c.turned ? 6 : 8, dh = c.turned ? 8 : 6;
            Image shown(c.d, dw, dh, 0, 0xA5), want(c.d, dw, dh, 0, 0xA5);
            k4xCopyup(&before.rec, &shown.rec, c.dir);
            k4xCopyup(&after.rec, &want.rec, c.dir);
            ASSERT_EQ(0, k4xCopyupRect(&after.rec, &shown.rec, c.dir, r.x, r.y, r.w, r.h));
            EXPECT_EQ(want.bytes, shown.bytes);
        }
        // A zero-sized destination record on the fast path itself.
        Image src(c.s, 64, 48, 0, 0x5A);
        Image dst(c.d, 0, 0, 0, 0xA5);
        const std::vector<u8> before = dst.bytes;
        k4xCopyup(&src.rec, &dst.rec, c.dir);
        EXPECT_EQ(before, dst.bytes);
    }
}

TEST_F(CopyupTest, GenericFallbackIsTracedOnlyForDifferentTypes)
{
    Image src(K4X_PIXELTYPE_RGB555, 4, 4, 0, 0);
    Image dst(K4X_PIXELTYPE_RGB888, 4, 4, 0, 0);
    k4xCopyup(&src.rec, &dst.rec, 2);
    EXPECT_TRUE(g_fake.Traced("SURFACE: resorting to generic copyup for RGB555 -> RGB888 (blit dir 2)"));
    g_fake.traces.clear();
    Image same(K4X_PIXELTYPE_RGB555, 4, 4, 0, 0);
    k4xCopyup(&src.rec, &same.rec, 1);
    EXPECT_TRUE(g_fake.traces.empty());
}

TEST_F(CopyupTest, PixelValuesFromTheFormatTable)
{
    u8 r = 1, g = 2, b = 3;
    k4xPixelUnpack(0x999, 0xFFFF, &r, &g, &b);  // unknown type: untouched
    EXPECT_EQ(1, r);
    EXPECT_EQ(2, g);
    EXPECT_EQ(3, b);
    EXPECT_EQ(0u, k4xPixelPack(0x999, 255, 255, 255));
    EXPECT_EQ(0x8000u, k4xPixelPack(K4X_PIXELTYPE_RGB555, 0, 0, 0));
    EXPECT_EQ(0xFFu, k4xPixelPack(K4X_PIXELTYPE_XRGB888, 0, 0, 0));
    EXPECT_EQ(0x3Eu, k4xPixelPack(K4X_PIXELTYPE_RGB5551, 0, 0, 255));
    EXPECT_EQ(0xFF00FF00u | 0x12, k4xPixelPack(K4X_PIXELTYPE_BGR888, 0x12, 0xFF, 0));

    Image src(K4X_PIXELTYPE_RGB565, 1, 1, 0, 0xFF);
    Image dst(K4X_PIXELTYPE_RGB888, 1, 1, 0, 0);
    k4xCopyup(&src.rec, &dst.rec, 0);
    EXPECT_EQ(0xFFF8FCF8u, ReadPixel(dst.At(0, 0), 4));

    // Every RGB555 destination pixel has bit 15 set.
    std::mt19937 rng(5);
    Image any(K4X_PIXELTYPE_RGB888, 8, 8, 0, 0);
    FillRandom(any, rng);
    Image d555(K4X_PIXELTYPE_RGB555, 8, 8, 0, 0);
    k4xCopyup(&any.rec, &d555.rec, 0);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            EXPECT_NE(0u, ReadPixel(d555.At(x, y), 2) & 0x8000);
}

TEST_F(CopyupTest, PlacementAndSamplingEdgeCases)
{
    // 10 x 4 turned once into 4 x 10: top-left lands top-right.
    Image src(K4X_PIXELTYPE_RGB565, 10, 4, 0, 0);
    WritePixel(src.At(0, 0), 2, 0xFFFF);
    Image dst(K4X_PIXELTYPE_RGB888, 4, 10, 0, 0);
    k4xCopyup(&src.rec, &dst.rec, 1);
    EXPECT_EQ(0xFFF8FCF8u, ReadPixel(dst.At(3, 0), 4));

    // 100 columns into 30 sample 0, 3, 6, 10, ...
    Image row(K4X_PIXELTYPE_RGB888, 100, 1, 0, 0);
    for (u32 x = 0; x < 100; ++x)
        WritePixel(row.At(x, 0), 4, x);
    Image narrow(K4X_PIXELTYPE_RGB888, 30, 1, 0, 0);
    k4xCopyup(&row.rec, &narrow.rec, 0);
    const u32 want[] = {0, 3, 6, 10, 13};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(0xFF000000u | want[i], ReadPixel(narrow.At(i, 0), 4));

    // A destination of width 0 stays untouched.
    Image zero(K4X_PIXELTYPE_RGB888, 0, 4, 2, 0x5A);
    std::vector<u8> before = zero.bytes;
    EXPECT_EQ(0, k4xCopyup(&row.rec, &zero.rec, 0));
    EXPECT_EQ(before, zero.bytes);

    // 2 x 2 RGB565 into 4 x 4 RGB666: four 2 x 2 blocks.
    Image small(K4X_PIXELTYPE_RGB565, 2, 2, 0, 0);
    const u16 v[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (u32 i = 0; i < 4; ++i)
        WritePixel(small.At(i % 2, i / 2), 2, v[i]);
    Image big(K4X_PIXELTYPE_RGB666, 4, 4, 0, 0);
    k4xCopyup(&small.rec, &big.rec, 0);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            EXPECT_EQ(RefConvert(0x422, 0x444, v[(y / 2) * 2 + x / 2]), ReadPixel(big.At(x, y), 4));
}

TEST_F(CopyupTest, BottomUpSourceWithNegativePitch)
{
    Image src(K4X_PIXELTYPE_RGB888, 3, 4, 0, 0);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 3; ++x)
            WritePixel(src.At(x, y), 4, y * 16 + x);
    k4xSurfaceBuffer up = src.rec;
    up.pixels = src.At(0, 3);
    up.pitch = (u32) - (s32)src.rec.pitch;
    Image dst(K4X_PIXELTYPE_RGB888, 3, 4, 0, 0);
    k4xCopyup(&up, &dst.rec, 2);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 3; ++x)
            EXPECT_EQ(0xFF000000u | (y * 16 + 2 - x), ReadPixel(dst.At(x, y), 4));
}

TEST_F(CopyupTest, RotatePointAndRect)
{
    s32 x = 0, y = 0;
    k4xSurfaceRotatePoint(1, 10, 4, &x, &y);
    EXPECT_EQ(3, x);
    EXPECT_EQ(0, y);
    x = 2;
    y = 1;
    k4xSurfaceRotatePoint(3, 10, 4, &x, &y);
    EXPECT_EQ(1, x);
    EXPECT_EQ(7, y);
    x = 2;
    y = 1;
    k4xSurfaceRotatePoint(4, 10, 4, &x, &y);
    EXPECT_EQ(2, x);
    EXPECT_EQ(1, y);

    s32 rx = 1, ry = 0, rw = 3, rh = 2;
    k4xSurfaceRotateRect(1, 10, 4, &rx, &ry, &rw, &rh);
    EXPECT_EQ(2, rx);
    EXPECT_EQ(1, ry);
    EXPECT_EQ(2, rw);
    EXPECT_EQ(3, rh);
}

// A rectangle copies exactly the pixels the whole copy-up would put
// there, and nothing else, at whole and fractional scales alike; the
// excluding copy plus that rectangle is the whole copy-up.
TEST_F(CopyupTest, RectAndExcludingPiecesMakeTheWhole)
{
    // Each source pixel distinct, so that a destination pixel names the
    // source pixel it was sampled from.
    Image src(K4X_PIXELTYPE_RGB565, 12, 8, 1, 0);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 12; ++x)
            WritePixel(src.At(x, y), 2, (y * 12 + x) * 677u & 0xFFFF);
    Image plain(K4X_PIXELTYPE_RGB888, 12, 8, 0, 0);
    k4xCopyup(&src.rec, &plain.rec, 0);
    std::map<u32, std::pair<u32, u32>> from;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 12; ++x)
            from[ReadPixel(plain.At(x, y), 4) & 0xFFFFFF] = {x, y};

    const struct {
        u32 num, den;
    } scales[] = {{1, 1}, {2, 1}, {3, 2}, {5, 4}};
    for (u32 dir = 0; dir < 4; ++dir)
        for (const auto& k : scales) {
            SCOPED_TRACE(::testing::Message() << "dir " << dir << " scale " << k.num << "/" << k.den);
            u32 dw = ((dir & 1) ? 8 : 12) * k.num / k.den, dh = ((dir & 1) ? 12 : 8) * k.num / k.den;
            Image whole(K4X_PIXELTYPE_RGB888, dw, dh, 1, 0x11);
            k4xCopyup(&src.rec, &whole.rec, dir);

            Image pieces(K4X_PIXELTYPE_RGB888, dw, dh, 1, 0x11);
            k4xCopyupExcluding(&src.rec, &pieces.rec, dir, 3, 2, 5, 4);
            EXPECT_NE(whole.bytes, pieces.bytes);
            k4xCopyupRect(&src.rec, &pieces.rec, dir, 3, 2, 5, 4);
            EXPECT_EQ(whole.bytes, pieces.bytes);

            Image rect(K4X_PIXELTYPE_RGB888, dw, dh, 1, 0x11);
            k4xCopyupRect(&src.rec, &rect.rec, dir, 3, 2, 5, 4);
            for (u32 y = 0; y < dh; ++y)
                for (u32 x = 0; x < dw; ++x) {
                    const u32 want = ReadPixel(whole.At(x, y), 4);
                    ASSERT_EQ(1u, from.count(want & 0xFFFFFF));
                    const std::pair<u32, u32> at = from[want & 0xFFFFFF];
                    const bool inside = at.first >= 3 && at.first < 8 && at.second >= 2 && at.second < 6;
                    EXPECT_EQ(inside ? want : 0x11111111u, ReadPixel(rect.At(x, y), 4)) << x << "," << y;
                }
        }

    Image flat(K4X_PIXELTYPE_RGB565, 12, 8, 0, 0x77);
    Image dst(K4X_PIXELTYPE_RGB565, 12, 8, 0, 0);
    std::vector<u8> before = dst.bytes;
    k4xCopyupRect(&flat.rec, &dst.rec, 0, 5, 0, 0, 8);
    EXPECT_EQ(before, dst.bytes);
    k4xCopyupRect(&flat.rec, &dst.rec, 0, -1, 0, 0, 0);
    EXPECT_NE(before, dst.bytes);
}

}  // namespace
