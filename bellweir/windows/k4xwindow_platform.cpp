// The window extension on the main window: the display modes of the
// surface's DirectDraw object, full screen and the caption.
#include <windows.h>
#include <ddraw.h>

#include "k4xsurface_window.h"
#include "k4xwindow_platform.h"

namespace {

struct Walk {
    k4xWindowModeVisitFn visit;
    void* context;
};

HRESULT WINAPI OnMode(DDSURFACEDESC* desc, void* context)
{
    const Walk* walk = (const Walk*)context;
    k4xWindowMode mode;
    mode.width = (s32)desc->dwWidth;
    mode.height = (s32)desc->dwHeight;
    mode.bitsPerPixel = (s32)desc->ddpfPixelFormat.dwRGBBitCount;
    mode.refreshRate = (s32)desc->dwRefreshRate;
    mode.reserved = 0;
    walk->visit(&mode, walk->context);
    return DDENUMRET_OK;
}

}  // namespace

extern "C" {

int k4xWindowEachDisplayMode_platform(k4xWindowModeVisitFn visit, void* context)
{
    IDirectDraw* dd = g_k4xSurfaceWindow.directDraw;
    if (dd == NULL)
        return 1;
    Walk walk = {visit, context};
    dd->EnumDisplayModes(0, NULL, &walk, OnMode);
    return 0;
}

void k4xWindowEnterFullScreen_platform(void)
{
    k4xSurfaceSetFullScreen(true);
}

void k4xWindowSetTitle_platform(const char* text)
{
    k4xSurfaceSetWindowTitle(text);
}

}  // extern "C"
