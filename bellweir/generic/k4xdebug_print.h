// The debug printer: text straight into a surface's pixels with the
// built-in font, scaled by the debug font scale, with grave-accent escapes
// for colour and drawing mode.
#ifndef K4XDEBUG_PRINT_H
#define K4XDEBUG_PRINT_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const u8 g_k4xDebugFont[128][7];

// What the printer draws into: 2, 3 or 4 bytes per pixel, little-endian.
typedef struct k4xDebugCanvas {
    u8* pixels;
    s32 width;
    s32 height;
    s32 pitch;
    s32 bytesPerPixel;
    // The pixel value of an RGB triple in the canvas' format.
    u32 (*convertRGB)(u32 r, u32 g, u32 b);
} k4xDebugCanvas;

// Draws text with its top left corner at (x, y) at the font scale.
void k4xDebugPrintOn(const k4xDebugCanvas* canvas, int scale, int x, int y, const char* text, bool wrap);

// Formats with the C library into 256 bytes and prints on the device surface.
void k4xDebugPrintf(int x, int y, bool wrap, const char* fmt, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 4, 5)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#endif
