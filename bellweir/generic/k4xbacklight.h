// Backlight: the picture in the window fades after a period without input.
#ifndef K4XBACKLIGHT_H
#define K4XBACKLIGHT_H

#include <k4x/k4x_surface.h>

#ifdef __cplusplus
extern "C" {
#endif

void k4xBacklightRestartTimeout(void);
// Dims the window output when the timeout has passed.
void k4xBacklightDim(const k4xSurfaceBuffer* output);
// The dimming factor at `now` for a deadline (255 full brightness).
u8 k4xBacklightFactor(u64 now, u64 deadline);

// Each channel c becomes (c * f) >> 8; 0 done, 1 the buffer has another
// pixel type.
int k4xSurfaceDimRGB444(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimRGB555(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimBGR555(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimRGB5551(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimBGR5551(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimRGB565(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimBGR565(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimRGB666(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimBGR666(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimRGB888(const k4xSurfaceBuffer* buffer, u8 f);
int k4xSurfaceDimBGR888(const k4xSurfaceBuffer* buffer, u8 f);
// The routine of the buffer's type (BGR444 through the RGB444 loop);
// 1 when the type has none (3-byte and X888 types are never dimmed).
int k4xSurfaceDim(const k4xSurfaceBuffer* buffer, u8 f);

#ifdef __cplusplus
}
#endif

#endif
