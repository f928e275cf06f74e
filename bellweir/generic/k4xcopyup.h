// Copy-up: one conversion between two surface records (pixel type,
// clockwise quarter turns, 16.16 nearest-lower scaling).
#ifndef K4XCOPYUP_H
#define K4XCOPYUP_H

#include <k4x/k4x_surface.h>

#ifdef __cplusplus
extern "C" {
#endif

void k4xPixelUnpack(k4xPixelType type, u32 v, u8* r, u8* g, u8* b);
u32 k4xPixelPack(k4xPixelType type, u8 r, u8 g, u8 b);

int k4xCopyup(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir);
int k4xCopyupGeneric(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir);
// 0 when a fast converter did the copy, 1 when none fits.
int k4xCopyupFast(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir);
// The fast converters use the processor's widest vectors (AVX2) where it
// has them, else SSE2 (on by default; the tests compare both paths with
// the generic converter).
void k4xCopyupAllowWideVectors(bool allow);
int k4xCopyupRect(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir, s32 x, s32 y, s32 w,
                  s32 h);
int k4xCopyupExcluding(const k4xSurfaceBuffer* src, const k4xSurfaceBuffer* dst, u32 dir, s32 x, s32 y, s32 w,
                       s32 h);

void k4xSurfaceRotatePoint(u32 dir, s32 w, s32 h, s32* x, s32* y);
void k4xSurfaceRotateRect(u32 dir, s32 w, s32 h, s32* x, s32* y, s32* rw, s32* rh);

#ifdef __cplusplus
}
#endif

#endif
