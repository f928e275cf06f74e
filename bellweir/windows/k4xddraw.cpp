// DirectDraw output: a primary surface clipped to the main window and one
// off-screen surface per display in the primary's pixel format; the frame
// is rendered into the off-screen surface and blitted to the window.
#include <string.h>

#include <ddraw.h>

#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_window.h"

namespace {

k4xSurfaceGlobals* G() { return &g_k4xSurfaceGlobals; }
k4xSurfaceWindowGlobals* W() { return &g_k4xSurfaceWindow; }

template <typename T> void Release(T*& p)
{
    if (p != NULL)
        p->Release();
    p = NULL;
}

struct FormatRow {
    u32 red, green, blue, bits;
    k4xPixelType type;
};

const FormatRow kFormats[] = {
    {0x7C00, 0x3E0, 0x1F, 16, K4X_PIXELTYPE_RGB555},
    {0x1F, 0x3E0, 0x7C00, 16, K4X_PIXELTYPE_BGR555},
    {0xF800, 0x7E0, 0x1F, 16, K4X_PIXELTYPE_RGB565},
    {0x1F, 0x7E0, 0xF800, 16, K4X_PIXELTYPE_BGR565},
    {0xFF0000, 0xFF00, 0xFF, 24, K4X_PIXELTYPE_RGB888_3B},
    {0xFF, 0xFF00, 0xFF0000, 24, K4X_PIXELTYPE_BGR888_3B},
    {0xFF0000, 0xFF00, 0xFF, 32, K4X_PIXELTYPE_RGB888},
    {0xFF, 0xFF00, 0xFF0000, 32, K4X_PIXELTYPE_BGR888},
};

}  // namespace

extern "C" {

s32 k4xDirectDrawPixelType(u32 redMask, u32 greenMask, u32 blueMask, u32 bits)
{
    s32 type = -1;
    for (const FormatRow& f : kFormats)
        if (f.red == redMask && f.green == greenMask && f.blue == blueMask && f.bits == bits)
            type = (s32)f.type;
    return type;
}

void k4xDirectDrawRelease(void)
{
    k4xSurfaceWindowGlobals* w = W();
    Release(w->g_Offscreen[1]);
    Release(w->g_Offscreen[0]);
    Release(w->g_Primary);
    Release(w->g_Clipper);
    Release(w->g_DirectDraw);
    w->g_OffscreenWidth[0] = w->g_OffscreenWidth[1] = 0;
    w->g_OffscreenHeight[0] = w->g_OffscreenHeight[1] = 0;
    w->g_PrimaryPixelType = -1;
    w->g_DirectDrawUp = 0;
}

int k4xDirectDrawCreateOffscreen(s32 display, u32 width, u32 height)
{
    k4xSurfaceWindowGlobals* w = W();
    Release(w->g_Offscreen[display]);
    w->g_OffscreenWidth[display] = w->g_OffscreenHeight[display] = 0;
    if (w->g_DirectDraw == NULL || width == 0 || height == 0)
        return 1;
    DDSURFACEDESC sd;
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    sd.dwWidth = width;
    sd.dwHeight = height;
    if (FAILED(w->g_DirectDraw->CreateSurface(&sd, &w->g_Offscreen[display], NULL)))
        return 1;
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    w->g_Offscreen[display]->Blt(NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    w->g_OffscreenWidth[display] = width;
    w->g_OffscreenHeight[display] = height;
    return 0;
}

int k4xDirectDrawInit(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    const bool fullScreen = w->g_ModeSet != 0;
    if (w->g_DirectDraw != NULL && !w->g_DirectDrawFullScreen && !fullScreen)
        return 0;
    k4xDirectDrawRelease();
    HWND hwnd = (HWND)g->g_MainWindow;
    if (FAILED(DirectDrawCreate(NULL, &w->g_DirectDraw, NULL)))
        return 1;
    DWORD level = fullScreen ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL;
    if (FAILED(w->g_DirectDraw->SetCooperativeLevel(hwnd, level)))
        return 1;
    if (fullScreen &&
        FAILED(w->g_DirectDraw->SetDisplayMode(k4xSurfaceWindowWidth(), k4xSurfaceWindowHeight(), 32)))
        QzErrorShow("Couldn't set required display mode");
    if (FAILED(w->g_DirectDraw->CreateClipper(0, &w->g_Clipper, NULL)) ||
        FAILED(w->g_Clipper->SetHWnd(0, hwnd)))
        return 1;
    DDSURFACEDESC sd;
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(w->g_DirectDraw->CreateSurface(&sd, &w->g_Primary, NULL)) ||
        FAILED(w->g_Primary->SetClipper(w->g_Clipper)))
        return 1;
    DDPIXELFORMAT pf;
    memset(&pf, 0, sizeof pf);
    pf.dwSize = sizeof pf;
    if (FAILED(w->g_Primary->GetPixelFormat(&pf)))
        return 1;
    s32 type = k4xDirectDrawPixelType(pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask, pf.dwRGBBitCount);
    w->g_PrimaryPixelType = type;
    if (type < 0)
        return 1;
    g->g_OutputPixelType = type;

    u32 width = k4xSurfaceWindowWidth(), height = k4xSurfaceWindowHeight();
    if (!w->g_Filter) {
        float zx = w->g_ZoomX < 0.1f ? 0.1f : w->g_ZoomX;
        float zy = w->g_ZoomY < 0.1f ? 0.1f : w->g_ZoomY;
        width = (u32)((float)width * zx);
        height = (u32)((float)height * zy);
    }
    if (k4xDirectDrawCreateOffscreen(0, width, height) != 0)
        return 1;
    if (g->g_TwoDisplays && k4xDirectDrawCreateOffscreen(1, width, height) != 0)
        return 1;
    w->g_DirectDrawFullScreen = fullScreen;
    w->g_DirectDrawUp = 1;
    return 0;
}

int k4xDirectDrawLock(s32 display, k4xSurfaceBuffer* out)
{
    IDirectDrawSurface* s = W()->g_Offscreen[display];
    if (s == NULL)
        return 1;
    DDSURFACEDESC sd;
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    HRESULT hr = s->Lock(NULL, &sd, DDLOCK_WAIT | DDLOCK_SURFACEMEMORYPTR, NULL);
    if (hr == DDERR_SURFACELOST && SUCCEEDED(s->Restore()))
        hr = s->Lock(NULL, &sd, DDLOCK_WAIT | DDLOCK_SURFACEMEMORYPTR, NULL);
    if (FAILED(hr))
        return 1;
    out->width = sd.dwWidth;
    out->height = sd.dwHeight;
    out->pitch = (u32)sd.lPitch;
    out->pixelType = (k4xPixelType)G()->g_OutputPixelType;
    out->pixels = sd.lpSurface;
    return 0;
}

void k4xDirectDrawUnlock(s32 display)
{
    (void)display;
    for (IDirectDrawSurface* s : W()->g_Offscreen)
        if (s != NULL)
            s->Unlock(NULL);
}

void k4xDirectDrawPresent(s32 display, const RECT* clientRect)
{
    k4xSurfaceWindowGlobals* w = W();
    HWND hwnd = (HWND)G()->g_MainWindow;
    if (w->g_Primary == NULL || w->g_Offscreen[display] == NULL || hwnd == NULL)
        return;
    RECT dst = *clientRect;
    MapWindowPoints(hwnd, NULL, (POINT*)&dst, 2);
    RECT window;
    GetWindowRect(hwnd, &window);
    if (!IntersectRect(&dst, &dst, &window))
        return;
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwROP = SRCCOPY;
    HRESULT hr = w->g_Primary->Blt(&dst, w->g_Offscreen[display], NULL, DDBLT_WAIT | DDBLT_ROP, &fx);
    if (hr == DDERR_SURFACELOST) {
        k4xDirectDrawRelease();
        k4xDirectDrawInit();
    }
}

}  // extern "C"
