// The debug printer on the device surface: k4xDebugPrint and
// k4xDebugPrintf draw at the debug font scale into the handset's screen.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "k4xcopyup.h"
#include "k4xdebug.h"
#include "k4xdebug_print.h"
#include "k4xsurface.h"

namespace {

// Colours are packed in the device surface's own pixel type, which is the
// surface the text goes into.
u32 DeviceRGB(u32 r, u32 g, u32 b)
{
    return k4xPixelPack(g_k4xSurfaceGlobals.g_DeviceSurface.pixelType, (u8)r, (u8)g, (u8)b);
}

}  // namespace

extern "C" {

void k4xDebugPrint(int x, int y, const char* text, bool wrap)
{
    const k4xSurfaceBuffer& d = g_k4xSurfaceGlobals.g_DeviceSurface;
    if (text == NULL || d.pixels == NULL)
        return;
    k4xDebugCanvas canvas;
    canvas.pixels = (u8*)d.pixels;
    canvas.width = (s32)d.width;
    canvas.height = (s32)d.height;
    canvas.pitch = (s32)d.pitch;
    canvas.bytesPerPixel = (s32)k4xPixelTypeBytes(d.pixelType);
    canvas.convertRGB = DeviceRGB;
    int scale = g_k4xDebugGlobals.fontScale != 0 ? g_k4xDebugGlobals.fontScale : 1;
    k4xDebugPrintOn(&canvas, scale, x, y, text, wrap);
}

void k4xDebugPrintf(int x, int y, bool wrap, const char* fmt, ...)
{
    if (fmt == NULL)
        return;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    k4xDebugPrint(x, y, buf, wrap);
}

void k4xDebugDrawOverlay(void)
{
    if (!g_k4xDebugGlobals.traceToSurface)
        return;
    s32 count = g_k4xDebugGlobals.ringCount;
    if (count <= 0)
        return;
    if (count > K4X_DEBUG_RING_LINES)
        count = K4X_DEBUG_RING_LINES;
    u8* pixels = (u8*)k4xSurfacePtr();
    const k4xSurfaceBuffer& u = g_k4xSurfaceGlobals.g_UserSurface;
    if (pixels != NULL && u.height > 16) {
        // pitch x 8 x n bytes from row 16, never past the last row.
        u32 rows = 8 * (u32)count;
        if (rows > u.height - 16)
            rows = u.height - 16;
        memset(pixels + (size_t)16 * u.pitch, 0, (size_t)rows * u.pitch);
    }
    s32 newest = g_k4xDebugGlobals.ringNewest;
    for (s32 i = 0; i < count; i++) {
        s32 slot = ((newest - count + 1 + i) % K4X_DEBUG_RING_LINES + K4X_DEBUG_RING_LINES) %
                   K4X_DEBUG_RING_LINES;
        char line[K4X_DEBUG_RING_CHARS + 2];
        snprintf(line, sizeof line, "`a%s", g_k4xDebugGlobals.ring[slot]);
        k4xDebugPrint(0, 24 + 8 * i, line, false);
    }
}

}  // extern "C"
