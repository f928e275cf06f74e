// Pixel-type codes and blit directions (validity, sizes, names), and the
// sizes of surface records.
#include "k4xsurface.h"
#include "k4xsurface_deps.h"

namespace {

struct PixelTypeName {
    k4xPixelType type;
    const char* name;
};

// One table serves both the validity check and the name lookup, so a type added here becomes valid
// and gets its name together. The size functions do not consult it.
const PixelTypeName kPixelTypes[] = {
    {K4X_PIXELTYPE_RGB444, "RGB444"},       {K4X_PIXELTYPE_RGB565, "RGB565"},
    {K4X_PIXELTYPE_RGB555, "RGB555"},       {K4X_PIXELTYPE_RGB5551, "RGB5551"},
    {K4X_PIXELTYPE_RGB888_3B, "RGB888_3B"}, {K4X_PIXELTYPE_RGB666, "RGB666"},
    {K4X_PIXELTYPE_RGB888, "RGB888"},       {K4X_PIXELTYPE_XRGB888, "XRGB888"},
    {K4X_PIXELTYPE_BGR444, "BGR444"},       {K4X_PIXELTYPE_BGR565, "BGR565"},
    {K4X_PIXELTYPE_BGR555, "BGR555"},       {K4X_PIXELTYPE_BGR5551, "BGR5551"},
    {K4X_PIXELTYPE_BGR888_3B, "BGR888_3B"}, {K4X_PIXELTYPE_BGR666, "BGR666"},
    {K4X_PIXELTYPE_BGR888, "BGR888"},       {K4X_PIXELTYPE_XBGR888, "XBGR888"},
};

// Indexed by the direction value itself, so the order must follow the codes 0 to 4, and the bound
// in k4xBlitDirName must match the length.
const char* const kBlitDirNames[] = {"NORMAL", "ROT90", "ROT180", "ROT270", "NATIVE"};

}  // namespace

extern "C" {

bool k4xPixelTypeIsValid(k4xPixelType type)
{
    for (const PixelTypeName& p : kPixelTypes)
        if (p.type == type)
            return true;
    return false;
}

u32 k4xPixelTypeBytes(k4xPixelType type)
{
    // Bits 4 to 6 of the code hold the bytes per pixel: a low byte of 0x25 gives 2. Values 0 and 5
    // to 7 give 0, but a code missing from the table can still yield a size.
    u32 bytes = (type >> 4) & 7;
    return bytes >= 1 && bytes <= 4 ? bytes : 0;
}

u32 k4xPixelTypeBits(k4xPixelType type)
{
    u32 bytes = k4xPixelTypeBytes(type);
    QZ_ASSERT_AS("K4X", 0, bytes != 0, "false", NULL, NULL);
    return bytes * 8;
}

const char* k4xPixelTypeName(k4xPixelType type)
{
    for (const PixelTypeName& p : kPixelTypes)
        if (p.type == type)
            return p.name;
    QZ_TRACE(SURFACE, ("unknown pixel type: %#x", type));
    return "";
}

const char* k4xBlitDirName(u32 dir)
{
    if (dir < 5)
        return kBlitDirNames[dir];
    QZ_TRACE(SURFACE, ("unknown blitdir: %#x", dir));
    return "";
}

u32 k4xSurfaceGetBufSize(const k4xSurfaceBuffer* s)
{
    // The last row counts only its pixels, not the whole pitch. RGB565 at 176 x 208 with pitch 360
    // takes 352 + 207 * 360 = 74872 bytes, 8 fewer than 208 full rows.
    u32 size = k4xPixelTypeBytes(s->pixelType) * s->width + (s->height - 1) * s->pitch;
    QZ_ASSERT_AS("K4X", 0, size > 0 && size < 10000000, "surfSize > 0 && surfSize < 10000000", NULL,
                 "k4xSurfaceGetBufSize is ridiculous/n pitch=%x, width=%x, height=%x", s->pitch, s->width,
                 s->height);
    return size;
}

u32 k4xSurfaceQuantiseSize(u32 size)
{
    static const u32 kSizes[] = {128, 176, 208, 220, 240, 288,  320,  352,  416,  480,  512, 540,
                                 600, 640, 768, 800, 960, 1024, 1152, 1280, 1600, 2048, 4096};
    // The sizes ascend, so the first one that fits is the smallest: 209 gives 220. Above 4096 the
    // assertion is raised and the size comes back unchanged.
    for (u32 s : kSizes)
        if (s >= size)
            return s;
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Surface size %d is too large to quantise", (int)size);
    return size;
}

}  // extern "C"
