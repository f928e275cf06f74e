// The debug printer on the device surface: k4xDebugPrint and
// k4xDebugPrintf draw at the debug font scale into the handset's screen.
#include <stdarg.h>
#include <stdio.h>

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

}  // extern "C"
