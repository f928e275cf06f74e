// Backlight timeout and the per-pixel-type dimming routines. The dimming
// darkens the window output only, never the surfaces the application sees.
#include <string.h>

#include "k4xbacklight.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"

namespace {

// One straight loop over 16-bit or 32-bit words: every channel masked,
// scaled and masked again; bits outside the masks come out 0.
template <typename Word, u32 M1, u32 M2, u32 M3>
void DimLoop(const k4xSurfaceBuffer* b, u8 f)
{
    u8* row = (u8*)b->pixels;
    const u32 n = b->width;
    // The s32 cast sign-extends the pitch, so a negative one steps back through memory with 64-bit
    // pointers too.
    for (u32 y = 0; y < b->height; ++y, row += (intptr_t)(s32)b->pitch) {
        u8* p = row;
        Word w[16];
        // The odd pixels go first so that the rest divides into blocks of 16: a width of 37 takes
        // 5 single pixels, then 2 rounds.
        u32 rem = n % 16;
        for (u32 i = 0; i < rem; ++i, p += sizeof(Word)) {
            memcpy(&w[0], p, sizeof(Word));
            u32 v = w[0];
            // Channels are scaled in place, in 32 bits because the product outgrows 16. The second
            // mask drops the fraction that would spill into the channel below: 565 red 0xF800 at f
            // = 128 gives 0x7C00, masked to 0x7800, which is 31 scaled to 15.
            w[0] =
                (Word)((((v & M1) * f) >> 8 & M1) | (((v & M2) * f) >> 8 & M2) | (((v & M3) * f) >> 8 & M3));
            memcpy(p, &w[0], sizeof(Word));
        }
        for (u32 round = n / 16; round != 0; --round, p += 16 * sizeof(Word)) {
            // Copying through w asks no alignment or Word type of the pixel memory.
            memcpy(w, p, sizeof w);
#pragma GCC unroll 16
            for (u32 i = 0; i < 16; ++i) {
                u32 v = w[i];
                w[i] = (Word)((((v & M1) * f) >> 8 & M1) | (((v & M2) * f) >> 8 & M2) |
                              (((v & M3) * f) >> 8 & M3));
            }
            memcpy(p, w, sizeof w);
        }
    }
}

// The type is checked before any pixel is touched, so a mismatch leaves the buffer unchanged. RGB
// and BGR variants share masks because all three channels are scaled alike.
template <k4xPixelType T, typename Word, u32 M1, u32 M2, u32 M3>
int Dim(const k4xSurfaceBuffer* b, u8 f)
{
    if (b->pixelType != T)
        return 1;
    DimLoop<Word, M1, M2, M3>(b, f);
    return 0;
}

}  // namespace

extern "C" {

int k4xSurfaceDimRGB444(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_RGB444, u16, 0xF00, 0xF0, 0xF>(b, f);
}
int k4xSurfaceDimRGB555(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_RGB555, u16, 0x7C00, 0x3E0, 0x1F>(b, f);
}
int k4xSurfaceDimBGR555(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_BGR555, u16, 0x7C00, 0x3E0, 0x1F>(b, f);
}
// The masks leave out bit 0, so that bit is cleared in the output.
int k4xSurfaceDimRGB5551(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_RGB5551, u16, 0xF800, 0x7C0, 0x3E>(b, f);
}
int k4xSurfaceDimBGR5551(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_BGR5551, u16, 0xF800, 0x7C0, 0x3E>(b, f);
}
int k4xSurfaceDimRGB565(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_RGB565, u16, 0xF800, 0x7E0, 0x1F>(b, f);
}
int k4xSurfaceDimBGR565(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_BGR565, u16, 0xF800, 0x7E0, 0x1F>(b, f);
}
int k4xSurfaceDimRGB666(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_RGB666, u32, 0x3F000, 0xFC0, 0x3F>(b, f);
}
int k4xSurfaceDimBGR666(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_BGR666, u32, 0x3F000, 0xFC0, 0x3F>(b, f);
}
int k4xSurfaceDimRGB888(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_RGB888, u32, 0xFF0000, 0xFF00, 0xFF>(b, f);
}
int k4xSurfaceDimBGR888(const k4xSurfaceBuffer* b, u8 f)
{
    return Dim<K4X_PIXELTYPE_BGR888, u32, 0xFF0000, 0xFF00, 0xFF>(b, f);
}

int k4xSurfaceDim(const k4xSurfaceBuffer* b, u8 f)
{
    switch (b->pixelType) {
    case K4X_PIXELTYPE_RGB444: return k4xSurfaceDimRGB444(b, f);
    // BGR444 has no routine of its own; the case label has already done the type check.
    case K4X_PIXELTYPE_BGR444: DimLoop<u16, 0xF00, 0xF0, 0xF>(b, f); return 0;
    case K4X_PIXELTYPE_RGB555: return k4xSurfaceDimRGB555(b, f);
    case K4X_PIXELTYPE_BGR555: return k4xSurfaceDimBGR555(b, f);
    case K4X_PIXELTYPE_RGB5551: return k4xSurfaceDimRGB5551(b, f);
    case K4X_PIXELTYPE_BGR5551: return k4xSurfaceDimBGR5551(b, f);
    case K4X_PIXELTYPE_RGB565: return k4xSurfaceDimRGB565(b, f);
    case K4X_PIXELTYPE_BGR565: return k4xSurfaceDimBGR565(b, f);
    case K4X_PIXELTYPE_RGB666: return k4xSurfaceDimRGB666(b, f);
    case K4X_PIXELTYPE_BGR666: return k4xSurfaceDimBGR666(b, f);
    case K4X_PIXELTYPE_RGB888: return k4xSurfaceDimRGB888(b, f);
    case K4X_PIXELTYPE_BGR888: return k4xSurfaceDimBGR888(b, f);
    default: return 1;
    }
}

void k4xBacklightRestartTimeout(void)
{
    s64 timeout = (s64)k4xEmulatorConfigGetInt("BacklightTimeout");
    // The timeout is in milliseconds. A changed setting moves the deadline at the next restart,
    // not before.
    g_k4xSurfaceGlobals.backlightDeadline = k4xTimerGetMsInternal() + (u64)timeout;
}

u8 k4xBacklightFactor(u64 now, u64 deadline)
{
    // Must precede the unsigned subtraction, which would wrap for a deadline still ahead.
    if (now <= deadline)
        return 255;
    // The fade lasts about one second: level reaches 255 at 997 ms and is held there.
    u64 level = (now - deadline) * 256 / 1000;
    if (level > 255)
        level = 255;
    // Falls from 255 to a floor of 80, so the picture never goes black. At 500 ms level is 128,
    // 128 * 11 >> 4 is 88, and the factor is 167.
    return (u8)(255 - ((level * 11) >> 4));
}

void k4xBacklightDim(const k4xSurfaceBuffer* output)
{
    u64 now = k4xTimerGetMsInternal();
    u64 deadline = g_k4xSurfaceGlobals.backlightDeadline;
    // Returning early matters even at full brightness, since f = 255 still turns a channel of 31
    // into 30. A timeout of 0 turns dimming off, though the deadline has then passed.
    if (now <= deadline || k4xEmulatorPrefGetInt("BacklightShow") == 0 ||
        k4xEmulatorConfigGetInt("BacklightTimeout") == 0)
        return;
    // The result is ignored: an output type without a routine stays at full brightness.
    k4xSurfaceDim(output, k4xBacklightFactor(now, deadline));
}

}  // extern "C"
