// The debug printer on the application's surface: k4xDebugPrint and
// k4xDebugPrintf draw at the debug font scale into the surface that
// k4xSurfacePtr answers, so that the next Show carries the text to the
// screen whatever conversion (pixel type, turn, doubling, dead-surface
// ring) lies between that surface and the device.
#include <stdarg.h>
#include <stdio.h>

#include "k4xcopyup.h"
#include "k4xdebug.h"
#include "k4xdebug_print.h"
#include "k4xsurface.h"

namespace {

// Colours are packed in the application surface's own pixel type.
u32 SurfaceRGB(u32 r, u32 g, u32 b)
{
    return k4xPixelPack(g_k4xSurfaceGlobals.userSurface.pixelType, (u8)r, (u8)g, (u8)b);
}

}  // namespace

extern "C" {

void k4xDebugPrint(int x, int y, const char* text, bool wrap)
{
    if (text == NULL || g_k4xSurfaceGlobals.deviceSurface.pixels == NULL)
        return;
    void* pixels = k4xSurfacePtr();
    if (pixels == NULL)
        return;
    const k4xSurfaceBuffer& u = g_k4xSurfaceGlobals.userSurface;
    k4xDebugCanvas canvas;
    canvas.pixels = (u8*)pixels;
    canvas.width = (s32)u.width;
    canvas.height = (s32)u.height;
    canvas.pitch = (s32)u.pitch;
    canvas.bytesPerPixel = (s32)k4xPixelTypeBytes(u.pixelType);
    canvas.convertRGB = SurfaceRGB;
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

}  // extern "C"
