// Copy-up entry points, the generic converter (every pair of pixel types,
// every direction, any size) and the rectangle helpers.
#include <string.h>

#include "k4xcopyup.h"
#include "k4xcopyup_pixel.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"

using namespace k4xpixel;

namespace {

// Same type, no turn, same size: plain row moves.
void CopyRows(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst)
{
    u32 rowBytes = src->width * Bytes(src->pixelType);
    if (src->pitch == dst->pitch && src->pitch == rowBytes) {
        memmove(dst->pixels, src->pixels, (size_t)src->pitch * src->height);
        return;
    }
    const u8* s = (const u8*)src->pixels;
    u8* d = (u8*)dst->pixels;
    for (u32 y = 0; y < src->height; ++y) {
        memmove(d, s, rowBytes);
        s += Pitch(src);
        d += Pitch(dst);
    }
}

// The generic conversion of the destination's columns [x0, x1) and rows
// [y0, y1), each sampled as a copy of the whole would sample it.
void GenericWindow(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir, u32 x0, u32 y0, u32 x1,
                   u32 y1)
{
    const u32 bs = Bytes(src->pixelType);
    const u32 bd = Bytes(dst->pixelType);
    const intptr_t B = (intptr_t)bs;
    const intptr_t P = Pitch(src);
    const u32 W = src->width, H = src->height;
    if (W == 0 || H == 0 || dst->width == 0 || dst->height == 0)
        return;

    // Start pixel, step along a destination row, step per destination row.
    intptr_t start, along, across;
    u32 alongExtent, acrossExtent;
    switch (dir) {
    default:
    case 0:
        start = 0;
        along = B;
        across = P;
        break;
    case 1:
        start = (intptr_t)(H - 1) * P;
        along = -P;
        across = B;
        break;
    case 2:
        start = (intptr_t)(H - 1) * P + (intptr_t)(W - 1) * B;
        along = -B;
        across = -P;
        break;
    case 3:
        start = (intptr_t)(W - 1) * B;
        along = P;
        across = -B;
        break;
    }
    if (dir & 1) {
        alongExtent = H;
        acrossExtent = W;
    } else {
        alongExtent = W;
        acrossExtent = H;
    }
    const u32 sx = Step(alongExtent, dst->width);
    const u32 sy = Step(acrossExtent, dst->height);

    const u8* s = (const u8*)src->pixels;
    u8* drow = (u8*)dst->pixels + (intptr_t)y0 * Pitch(dst);
    for (u32 y = y0; y < y1; ++y) {
        const intptr_t rowStart = start + (intptr_t)Sample(y, sy, acrossExtent) * across;
        u8* d = drow + (size_t)x0 * bd;
        for (u32 x = x0; x < x1; ++x) {
            const u8* p = s + rowStart + (intptr_t)Sample(x, sx, alongExtent) * along;
            Write(d, bd, Convert(src->pixelType, dst->pixelType, Read(p, bs)));
            d += bd;
        }
        drow += Pitch(dst);
    }
}

// The destination indices [*first, *last) whose samples of a source extent
// scaled to count fall in [from, to).
void SampledSpan(u32 extent, u32 count, s32 from, s32 to, u32* first, u32* last)
{
    const u32 step = Step(extent, count);
    u32 i = 0;
    while (i < count && (s32)Sample(i, step, extent) < from)
        ++i;
    *first = i;
    while (i < count && (s32)Sample(i, step, extent) < to)
        ++i;
    *last = i;
}

}  // namespace

extern "C" {

void k4xPixelUnpack(k4xPixelType type, u32 v, u8* r, u8* g, u8* b)
{
    Unpack(type, v, r, g, b);
}

u32 k4xPixelPack(k4xPixelType type, u8 r, u8 g, u8 b)
{
    return Pack(type, r, g, b);
}

int k4xCopyupGeneric(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir)
{
    dir &= 3;
    if (src->pixelType == dst->pixelType && dir == 0 && src->width == dst->width &&
        src->height == dst->height) {
        CopyRows(src, dst);
        return 0;
    }
    GenericWindow(src, dst, dir, 0, 0, dst->width, dst->height);
    return 0;
}

int k4xCopyup(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir)
{
    if (k4xCopyupFast(src, dst, dir) == 0)
        return 0;
    if (src->pixelType != dst->pixelType)
        QZ_TRACE(SURFACE, ("resorting to generic copyup for %s -> %s (blit dir %d)",
                           k4xPixelTypeName(src->pixelType), k4xPixelTypeName(dst->pixelType), (int)dir));
    return k4xCopyupGeneric(src, dst, dir);
}

void k4xSurfaceRotatePoint(u32 dir, s32 w, s32 h, s32* x, s32* y)
{
    s32 px = *x, py = *y;
    switch (dir) {
    case 1:
        *x = h - 1 - py;
        *y = px;
        break;
    case 2:
        *x = w - 1 - px;
        *y = h - 1 - py;
        break;
    case 3:
        *x = py;
        *y = w - 1 - px;
        break;
    default: break;
    }
}

void k4xSurfaceRotateRect(u32 dir, s32 w, s32 h, s32* x, s32* y, s32* rw, s32* rh)
{
    s32 x1 = *x, y1 = *y;
    s32 x2 = *x + *rw, y2 = *y + *rh;
    k4xSurfaceRotatePoint(dir, w, h, &x1, &y1);
    k4xSurfaceRotatePoint(dir, w, h, &x2, &y2);
    s32 left = x1, right = x2, top = y1, bottom = y2;
    if (x2 < x1) {
        left = x2 + 1;
        right = x1 + 1;
    }
    if (y2 < y1) {
        top = y2 + 1;
        bottom = y1 + 1;
    }
    *x = left;
    *y = top;
    *rw = right - left;
    *rh = bottom - top;
}

int k4xCopyupRect(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir, s32 x, s32 y, s32 w,
                  s32 h)
{
    if (x == -1)
        return k4xCopyup(src, dst, dir);
    // An empty (or inverted) rectangle has no pixels to copy.
    if (w <= 0 || h <= 0)
        return 0;
    k4xSurfaceBuffer s = *src;
    s.width = (u32)w;
    s.height = (u32)h;
    s.pixels = (u8*)src->pixels + (intptr_t)x * Bytes(src->pixelType) + (intptr_t)y * Pitch(src);

    s32 rx = x, ry = y, rw = w, rh = h;
    k4xSurfaceRotateRect(dir, (s32)src->width, (s32)src->height, &rx, &ry, &rw, &rh);
    const u32 srcAcrossW = (dir & 1) ? src->height : src->width;
    const u32 srcAcrossH = (dir & 1) ? src->width : src->height;
    if (srcAcrossW == 0 || srcAcrossH == 0)
        return 0;
    if (dst->width % srcAcrossW != 0 || dst->height % srcAcrossH != 0) {
        // A scale of no whole number: exactly the destination pixels whose
        // samples lie in the rectangle, sampled as the whole frame's copy
        // samples them, so that no edge differs from it.
        u32 x0, x1, y0, y1;
        SampledSpan(srcAcrossW, dst->width, rx, rx + rw, &x0, &x1);
        SampledSpan(srcAcrossH, dst->height, ry, ry + rh, &y0, &y1);
        GenericWindow(src, dst, dir & 3, x0, y0, x1, y1);
        return 0;
    }
    // Same size or whole multiples: the rectangle's own copy samples alike.
    const s32 kx = (s32)(dst->width / srcAcrossW), ky = (s32)(dst->height / srcAcrossH);
    rx *= kx;
    rw *= kx;
    ry *= ky;
    rh *= ky;
    k4xSurfaceBuffer d = *dst;
    d.width = (u32)(rw > 0 ? rw : 0);
    d.height = (u32)(rh > 0 ? rh : 0);
    d.pixels = (u8*)dst->pixels + (intptr_t)rx * Bytes(dst->pixelType) + (intptr_t)ry * Pitch(dst);
    return k4xCopyup(&s, &d, dir);
}

int k4xCopyupExcluding(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir, s32 x, s32 y, s32 w,
                       s32 h)
{
    s32 sw = (s32)src->width, sh = (s32)src->height;
    k4xCopyupRect(src, dst, dir, 0, 0, x, sh);
    k4xCopyupRect(src, dst, dir, x + w, 0, sw - x - w, sh);
    k4xCopyupRect(src, dst, dir, x, 0, w, y);
    k4xCopyupRect(src, dst, dir, x, y + h, w, sh - y - h);
    return 0;
}

}  // extern "C"
