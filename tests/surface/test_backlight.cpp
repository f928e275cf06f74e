// Backlight: when the picture dims and by how much, and the dimming
// routine of each pixel type.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "k4xbacklight.h"
#include "k4xsurface.h"
#include "surface_fakes.h"

namespace {

// One pixel type with its own dimming routine, the bits of its three channels, and whether a pixel
// takes four bytes (wide) or two. A NULL routine means the type is tested through k4xSurfaceDim
// alone.
struct DimCase {
    k4xPixelType type;
    int (*routine)(const k4xSurfaceBuffer*, u8);
    u32 masks[3];
    bool wide;
};

const DimCase kDimCases[] = {
    {K4X_PIXELTYPE_RGB444, k4xSurfaceDimRGB444, {0xF00, 0xF0, 0xF}, false},
    {K4X_PIXELTYPE_BGR444, NULL, {0xF00, 0xF0, 0xF}, false},
    {K4X_PIXELTYPE_RGB555, k4xSurfaceDimRGB555, {0x7C00, 0x3E0, 0x1F}, false},
    {K4X_PIXELTYPE_BGR555, k4xSurfaceDimBGR555, {0x7C00, 0x3E0, 0x1F}, false},
    {K4X_PIXELTYPE_RGB5551, k4xSurfaceDimRGB5551, {0xF800, 0x7C0, 0x3E}, false},
    {K4X_PIXELTYPE_BGR5551, k4xSurfaceDimBGR5551, {0xF800, 0x7C0, 0x3E}, false},
    {K4X_PIXELTYPE_RGB565, k4xSurfaceDimRGB565, {0xF800, 0x7E0, 0x1F}, false},
    {K4X_PIXELTYPE_BGR565, k4xSurfaceDimBGR565, {0xF800, 0x7E0, 0x1F}, false},
    {K4X_PIXELTYPE_RGB666, k4xSurfaceDimRGB666, {0x3F000, 0xFC0, 0x3F}, true},
    {K4X_PIXELTYPE_BGR666, k4xSurfaceDimBGR666, {0x3F000, 0xFC0, 0x3F}, true},
    {K4X_PIXELTYPE_RGB888, k4xSurfaceDimRGB888, {0xFF0000, 0xFF00, 0xFF}, true},
    {K4X_PIXELTYPE_BGR888, k4xSurfaceDimBGR888, {0xFF0000, 0xFF00, 0xFF}, true},
};

// 19 x 3 pixels (a remainder and one round of 16 per row), pitch padded.
struct Buffer {
    std::vector<u32> words;
    // Points into words, so a copied Buffer still addresses the original's pixels until rec.pixels
    // is set again.
    k4xSurfaceBuffer rec;
    Buffer(k4xPixelType type, bool wide, u32 value)
    {
        u32 bytes = wide ? 4 : 2;
        // Rows are 21 pixels long, of which 19 are used. The extra word rounds up the two-byte
        // case: 126 bytes need 32 words. With four-byte pixels it lies past the last row.
        words.assign(21 * 3 * bytes / 4 + 1, 0xA5A5A5A5);
        rec = {19, 3, 21 * bytes, type, words.data()};
        for (u32 y = 0; y < 3; ++y)
            for (u32 x = 0; x < 19; ++x)
                Set(x, y, value + x * 0x1357 + y);
    }
    // The pitch divided by 21 gives back the bytes per pixel: 42 / 21 = 2, 84 / 21 = 4.
    u8* At(u32 x, u32 y) { return (u8*)rec.pixels + y * rec.pitch + x * (rec.pitch / 21); }
    u32 Get(u32 x, u32 y)
    {
        u32 v = 0;
        memcpy(&v, At(x, y), rec.pitch / 21);
        return v;
    }
    // Copies the low bytes of v on a little-endian machine, so a two-byte pixel keeps the lower 16
    // bits.
    void Set(u32 x, u32 y, u32 v) { memcpy(At(x, y), &v, rec.pitch / 21); }
};

// Gives each test fresh fakes and surface globals. The fakes come first, so that whatever the
// surface reset reports would be recorded.
class BacklightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeReset();
        k4xSurfaceResetGlobals();
    }
    void TearDown() override { FakeEnd(); }
};

TEST_F(BacklightTest, EachRoutineScalesItsChannelsAndClearsTheRest)
{
    for (const DimCase& c : kDimCases) {
        SCOPED_TRACE(k4xPixelTypeName(c.type));
        // Even 255 is not neutral: a full 8-bit channel becomes 255 * 255 >> 8 = 254. A factor of
        // 0 must give black.
        for (u8 f : {(u8)255, (u8)167, (u8)80, (u8)60, (u8)0}) {
            // Chosen so that the last pixel of row 0 has all bits set: x = 18 adds back what is
            // subtracted here. In rows 1 and 2 that pixel wraps round to 0 and 1.
            Buffer before(c.type, c.wide, 0xFFFFFFFF - 0x1357 * 18);
            Buffer after = before;
            after.rec.pixels = after.words.data();
            if (c.routine) {
                EXPECT_EQ(0, c.routine(&after.rec, f));
            }
            EXPECT_EQ(0, k4xSurfaceDim(&after.rec, f));  // the dispatcher, on top
            for (u32 y = 0; y < 3; ++y)
                for (u32 x = 0; x < 19; ++x) {
                    u32 v = before.Get(x, y), want = 0;
                    for (u32 m : c.masks) {
                        // Each channel is scaled in place, and the mask drops the fraction that
                        // slides into the bits below. At factor 80 a channel of 0xFF gives 255 *
                        // 80 >> 8 = 79, or 0x4F.
                        u32 once = ((v & m) * f >> 8) & m;
                        // A type with a routine was dimmed twice, by the routine and by the
                        // dispatcher: 79 * 80 >> 8 = 24. Without one only the dispatcher's pass
                        // counts.
                        want |= c.routine ? ((once * f) >> 8) & m : once;
                    }
                    ASSERT_EQ(want, after.Get(x, y)) << x << "," << y << " f " << (int)f;
                }
            // Row padding is not touched.
            EXPECT_EQ(before.words.back(), after.words.back());
        }
        if (c.routine) {
            // A routine handed another pixel type must return 1 and leave the pixels alone.
            Buffer other(K4X_PIXELTYPE_XRGB888, true, 0x12345678);
            EXPECT_EQ(1, c.routine(&other.rec, 80));
            EXPECT_EQ(0x12345678u, other.Get(0, 0));
        }
    }
    Buffer white(K4X_PIXELTYPE_RGB888, true, 0);
    white.Set(0, 0, 0xFFFFFFFF);
    k4xSurfaceDimRGB888(&white.rec, 80);
    EXPECT_EQ(0x004F4F4Fu, white.Get(0, 0));
}

// The arguments are the current time and the deadline. Full brightness still holds 1 ms past the
// deadline, half a second gives 167, and from one second on the factor stays at 80 however late it
// gets.
TEST_F(BacklightTest, FactorFallsToAThirdWithinASecond)
{
    EXPECT_EQ(255, k4xBacklightFactor(1000, 1000));
    EXPECT_EQ(255, k4xBacklightFactor(1001, 1000));
    EXPECT_EQ(167, k4xBacklightFactor(1500, 1000));
    EXPECT_EQ(80, k4xBacklightFactor(2000, 1000));
    EXPECT_EQ(80, k4xBacklightFactor(900000, 1000));
}

TEST_F(BacklightTest, DimsOnlyWhenDueAndWanted)
{
    g_fake.config["BacklightTimeout"] = 3000;
    g_fake.now = 10000;
    k4xBacklightRestartTimeout();
    EXPECT_EQ(13000u, g_k4xSurfaceGlobals.backlightDeadline);

    Buffer out(K4X_PIXELTYPE_RGB888, true, 0);
    out.Set(0, 0, 0xFFFFFF);
    // Exactly at the deadline the picture is not dimmed yet.
    g_fake.now = 13000;
    k4xBacklightDim(&out.rec);
    EXPECT_EQ(0xFFFFFFu, out.Get(0, 0));
    // A second past the deadline the factor is 80, but the preference, switched off, keeps the
    // picture bright. Once it is on, 0xFF becomes 0x4F.
    g_fake.now = 14000;
    g_fake.prefs["BacklightShow"] = 0;
    k4xBacklightDim(&out.rec);
    EXPECT_EQ(0xFFFFFFu, out.Get(0, 0));
    g_fake.prefs["BacklightShow"] = 1;
    k4xBacklightDim(&out.rec);
    EXPECT_EQ(0x4F4F4Fu, out.Get(0, 0));

    // Input restarts the timeout: the next frame is at full brightness.
    k4xBacklightRestartTimeout();
    // Dimming changed the buffer in place, so white is set again. The restart moved the deadline
    // to 14000 + 3000 = 17000.
    out.Set(0, 0, 0xFFFFFF);
    k4xBacklightDim(&out.rec);
    EXPECT_EQ(0xFFFFFFu, out.Get(0, 0));

    // No timeout: never dimmed.
    g_fake.config["BacklightTimeout"] = 0;
    // Far beyond the deadline of 17000, so only the timeout of 0 can keep the pixel white.
    g_fake.now = 1000000;
    k4xBacklightDim(&out.rec);
    EXPECT_EQ(0xFFFFFFu, out.Get(0, 0));

    // Types without a routine stay as they are.
    g_fake.config["BacklightTimeout"] = 1;
    // Dimming is due here, so the unchanged pixel, top byte included, is down to its type.
    for (k4xPixelType t : {K4X_PIXELTYPE_XRGB888, K4X_PIXELTYPE_XBGR888}) {
        Buffer x(t, true, 0);
        x.Set(0, 0, 0xFFFFFFFF);
        k4xBacklightDim(&x.rec);
        EXPECT_EQ(0xFFFFFFFFu, x.Get(0, 0));
    }
    k4xSurfaceBuffer three = {4, 1, 12, K4X_PIXELTYPE_RGB888_3B, out.words.data()};
    EXPECT_EQ(1, k4xSurfaceDim(&three, 80));

    // A negative timeout is sign-extended.
    g_fake.config["BacklightTimeout"] = -500;
    // 2000 - 500 = 1500, a deadline that already lies behind the clock.
    g_fake.now = 2000;
    k4xBacklightRestartTimeout();
    EXPECT_EQ(1500u, g_k4xSurfaceGlobals.backlightDeadline);
}

}  // namespace
