// Pixel packing and unpacking shared by the generic and the fast
// converters, inline so that a converter for fixed types folds to shifts
// and masks.
#ifndef K4XCOPYUP_PIXEL_H
#define K4XCOPYUP_PIXEL_H

#include <string.h>

#include <k4x/k4x_surface.h>

namespace k4xpixel {

inline u32 Bytes(k4xPixelType type)
{
    return (type >> 4) & 7;
}
inline bool IsBgr(k4xPixelType type)
{
    return (type & 0x800) != 0;
}

// Channels move to the top of the byte; low bits stay zero. An unknown
// type leaves the outputs as they are.
inline void Unpack(k4xPixelType type, u32 v, u8* r, u8* g, u8* b)
{
    u32 x, y, z;
    switch (type & 0xF) {
    case 1:
        x = ((v >> 8) & 0xF) << 4;
        y = ((v >> 4) & 0xF) << 4;
        z = (v & 0xF) << 4;
        break;
    case 2:
        x = ((v >> 11) & 0x1F) << 3;
        y = ((v >> 5) & 0x3F) << 2;
        z = (v & 0x1F) << 3;
        break;
    case 3:
        x = ((v >> 10) & 0x1F) << 3;
        y = ((v >> 5) & 0x1F) << 3;
        z = (v & 0x1F) << 3;
        break;
    case 4:
        x = ((v >> 12) & 0x3F) << 2;
        y = ((v >> 6) & 0x3F) << 2;
        z = (v & 0x3F) << 2;
        break;
    case 5:
        x = (v >> 16) & 0xFF;
        y = (v >> 8) & 0xFF;
        z = v & 0xFF;
        break;
    case 6:
        x = ((v >> 11) & 0x1F) << 3;
        y = ((v >> 6) & 0x1F) << 3;
        z = ((v >> 1) & 0x1F) << 3;
        break;
    case 7:
        x = (v >> 24) & 0xFF;
        y = (v >> 16) & 0xFF;
        z = (v >> 8) & 0xFF;
        break;
    default: return;
    }
    if (IsBgr(type)) {
        u32 t = x;
        x = z;
        z = t;
    }
    *r = (u8)x;
    *g = (u8)y;
    *b = (u8)z;
}

// Truncates each channel to its top bits; an unknown type gives 0.
inline u32 Pack(k4xPixelType type, u32 r, u32 g, u32 b)
{
    if (IsBgr(type)) {
        u32 t = r;
        r = b;
        b = t;
    }
    switch (type & 0xF) {
    case 1: return (r & 0xF0) << 4 | (g & 0xF0) | b >> 4;
    case 2: return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
    case 3: return 0x8000u | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3;
    case 4: return 0xFF000000u | (r & 0xFC) << 10 | (g & 0xFC) << 4 | b >> 2;
    case 5: return 0xFF000000u | r << 16 | g << 8 | b;
    case 6: return (r & 0xF8) << 8 | (g & 0xF8) << 3 | ((b >> 2) & 0x3E);
    case 7: return r << 24 | g << 16 | b << 8 | 0xFF;
    default: return 0;
    }
}

inline u32 Convert(k4xPixelType from, k4xPixelType to, u32 v)
{
    u8 r = 0, g = 0, b = 0;
    Unpack(from, v, &r, &g, &b);
    return Pack(to, r, g, b);
}

// Little-endian reads and writes of 1 to 4 bytes.
inline u32 Read(const u8* p, u32 bytes)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: {
        u16 v;
        memcpy(&v, p, 2);
        return v;
    }
    case 3: return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16;
    case 4: {
        u32 v;
        memcpy(&v, p, 4);
        return v;
    }
    default: return 0;
    }
}

inline void Write(u8* p, u32 bytes, u32 v)
{
    switch (bytes) {
    case 1: p[0] = (u8)v; break;
    case 2: {
        u16 w = (u16)v;
        memcpy(p, &w, 2);
        break;
    }
    case 3:
        p[0] = (u8)v;
        p[1] = (u8)(v >> 8);
        p[2] = (u8)(v >> 16);
        break;
    case 4: memcpy(p, &v, 4); break;
    default: break;
    }
}

// Pitch is stored unsigned, but read-backs hand over bottom-up records with
// a negative pitch: rows are stepped with signed arithmetic.
inline intptr_t Pitch(const k4xSurfaceBuffer* s)
{
    return (intptr_t)(s32)s->pitch;
}

// 16.16 step for sampling `extent` source pixels over `count` destination
// pixels, rounded up.
inline u32 Step(u32 extent, u32 count)
{
    return ((extent << 16) + count - 1) / count;
}

// Source index sampled for destination index i. Rounding the step up can
// land one past the source for large non-integer enlargements; that pixel
// does not exist, so the last one is taken.
inline u32 Sample(u32 i, u32 step, u32 extent)
{
    u32 s = (u32)(((u64)i * step) >> 16);
    return s < extent ? s : extent - 1;
}

}  // namespace k4xpixel

#endif
