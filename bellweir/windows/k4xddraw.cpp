// DirectDraw output: a primary surface clipped to the main window and one
// off-screen surface per display in the primary's pixel format; the frame
// is rendered into the off-screen surface and blitted to the window.
#include <windows.h>

#include <string.h>

#include <ddraw.h>

#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_window.h"
#include "k4xwindow.h"

namespace {

// Draws frames to the window through DirectDraw. k4xDirectDrawInit builds the DirectDraw object,
// clipper, primary and off-screen surfaces in the shared window globals and records the pixel
// format that k4xDirectDrawLock later reports. For each frame the caller locks an off-screen
// surface, writes the pixels, unlocks and then presents. k4xDirectDrawRelease tears the objects
// down and is also the first step of a rebuild. Init, lock and off-screen creation return 0 for
// success and 1 for failure.
k4xSurfaceGlobals* G()
{
    return &g_k4xSurfaceGlobals;
}
k4xSurfaceWindowGlobals* W()
{
    return &g_k4xSurfaceWindow;
}

// Takes the pointer by reference so that it can clear it: releasing the same slot twice does
// nothing the second time, and the NULL tests elsewhere see that the object is gone.
template <typename T>
void Release(T*& p)
{
    if (p != NULL)
        p->Release();
    p = NULL;
}

// DirectDraw is looked up when it is first used, not imported: the window
// draws through a DIB unless SurfaceUseDirectDraw is set, and under Wine
// loading ddraw.dll starts its 3D layer (tens of ms at every start).
typedef HRESULT(WINAPI* DirectDrawCreateFn)(GUID*, LPDIRECTDRAW*, IUnknown*);

HRESULT CreateDirectDraw(LPDIRECTDRAW* out)
{
    static DirectDrawCreateFn create;
    // Once a lookup has succeeded the static pointer is reused; after a failed one the next call
    // tries again.
    if (create == NULL) {
        HMODULE ddraw = LoadLibraryA("ddraw.dll");  // kept for the process
        if (ddraw != NULL)
            create = reinterpret_cast<DirectDrawCreateFn>(
                reinterpret_cast<void*>(GetProcAddress(ddraw, "DirectDrawCreate")));
        // The error code lets the caller's FAILED test treat a missing library like a DirectDraw
        // failure.
        if (create == NULL)
            return DDERR_GENERIC;
    }
    return create(NULL, out, NULL);
}

// A row matches only when all three masks and the bit count agree. The 24 and 32 bit rows have the
// same masks, so only the bit count tells them apart.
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

// Masks 0xF800, 0x7E0, 0x1F with 16 bits give K4X_PIXELTYPE_RGB565; the same masks with 32 bits
// match no row and give -1.
s32 k4xDirectDrawPixelType(u32 redMask, u32 greenMask, u32 blueMask, u32 bits)
{
    s32 type = -1;
    for (const FormatRow& f : kFormats)
        if (f.red == redMask && f.green == greenMask && f.blue == blueMask && f.bits == bits)
            type = (s32)f.type;
    return type;
}

// Works on a partly built set too, since empty slots are skipped. The surfaces and the clipper go
// before the DirectDraw object that created them.
void k4xDirectDrawRelease(void)
{
    k4xSurfaceWindowGlobals* w = W();
    Release(w->offscreen[1]);
    Release(w->offscreen[0]);
    Release(w->primary);
    Release(w->clipper);
    Release(w->directDraw);
    w->offscreenWidth[0] = w->offscreenWidth[1] = 0;
    w->offscreenHeight[0] = w->offscreenHeight[1] = 0;
    w->primaryPixelType = -1;
    w->directDrawUp = 0;
}

int k4xDirectDrawCreateOffscreen(s32 display, u32 width, u32 height)
{
    k4xSurfaceWindowGlobals* w = W();
    // The old surface and its size are dropped first, so a failure below does not leave the old
    // size standing.
    Release(w->offscreen[display]);
    w->offscreenWidth[display] = w->offscreenHeight[display] = 0;
    if (w->directDraw == NULL || width == 0 || height == 0)
        return 1;
    DDSURFACEDESC sd;
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    // No pixel format is asked for, so the surface takes the primary's; k4xDirectDrawLock relies
    // on this when it reports outputPixelType.
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    sd.dwWidth = width;
    sd.dwHeight = height;
    if (FAILED(w->directDraw->CreateSurface(&sd, &w->offscreen[display], NULL)))
        return 1;
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    // A new surface's contents are undefined; the fill makes it black until the first frame is
    // drawn.
    w->offscreen[display]->Blt(NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    w->offscreenWidth[display] = width;
    w->offscreenHeight[display] = height;
    return 0;
}

int k4xDirectDrawInit(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    const bool fullScreen = k4xWindowIsModeSet();
    // An existing object is kept only when neither it nor the current window mode is full screen.
    // Any other call rebuilds everything.
    if (w->directDraw != NULL && !w->directDrawFullScreen && !fullScreen)
        return 0;
    k4xDirectDrawRelease();
    HWND hwnd = (HWND)g->mainWindow;
    if (FAILED(CreateDirectDraw(&w->directDraw)))
        return 1;
    // SetDisplayMode needs the exclusive level, so the level is set before the mode.
    DWORD level = fullScreen ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL;
    if (FAILED(w->directDraw->SetCooperativeLevel(hwnd, level)))
        return 1;
    if (fullScreen &&
        FAILED(w->directDraw->SetDisplayMode(k4xSurfaceWindowWidth(), k4xSurfaceWindowHeight(), 32)))
        QzErrorShow("Couldn't set required display mode");
    // The primary covers the whole screen; the clipper tied to the window keeps blits off other
    // windows that overlap it.
    if (FAILED(w->directDraw->CreateClipper(0, &w->clipper, NULL)) || FAILED(w->clipper->SetHWnd(0, hwnd)))
        return 1;
    DDSURFACEDESC sd;
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(w->directDraw->CreateSurface(&sd, &w->primary, NULL)) ||
        FAILED(w->primary->SetClipper(w->clipper)))
        return 1;
    DDPIXELFORMAT pf;
    memset(&pf, 0, sizeof pf);
    pf.dwSize = sizeof pf;
    if (FAILED(w->primary->GetPixelFormat(&pf)))
        return 1;
    s32 type = k4xDirectDrawPixelType(pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask, pf.dwRGBBitCount);
    w->primaryPixelType = type;
    if (type < 0)
        return 1;
    g->outputPixelType = type;

    u32 width = k4xSurfaceWindowWidth(), height = k4xSurfaceWindowHeight();
    // Without the filter the zoom goes into the surface size: a 1280 x 720 window with zooms 0.5
    // and 0.05 gets 640 x 72, the second being raised to 0.1.
    if (!w->filter) {
        float zx = w->zoomX < 0.1f ? 0.1f : w->zoomX;
        float zy = w->zoomY < 0.1f ? 0.1f : w->zoomY;
        width = (u32)((float)width * zx);
        height = (u32)((float)height * zy);
    }
    if (k4xDirectDrawCreateOffscreen(0, width, height) != 0)
        return 1;
    if (g->twoDisplays && k4xDirectDrawCreateOffscreen(1, width, height) != 0)
        return 1;
    w->directDrawFullScreen = fullScreen;
    // Set last, when every step before it has succeeded.
    w->directDrawUp = 1;
    return 0;
}

int k4xDirectDrawLock(s32 display, k4xSurfaceBuffer* out)
{
    IDirectDrawSurface* s = W()->offscreen[display];
    if (s == NULL)
        return 1;
    DDSURFACEDESC sd;
    memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    HRESULT hr = s->Lock(NULL, &sd, DDLOCK_WAIT | DDLOCK_SURFACEMEMORYPTR, NULL);
    // A lost surface has to be restored before it can be locked again; this is tried once.
    if (hr == DDERR_SURFACELOST && SUCCEEDED(s->Restore()))
        hr = s->Lock(NULL, &sd, DDLOCK_WAIT | DDLOCK_SURFACEMEMORYPTR, NULL);
    if (FAILED(hr))
        return 1;
    out->width = sd.dwWidth;
    out->height = sd.dwHeight;
    // The pitch is the distance in bytes between rows and can exceed the width's own bytes, so
    // rows must be stepped by it.
    out->pitch = (u32)sd.lPitch;
    out->pixelType = (k4xPixelType)G()->outputPixelType;
    out->pixels = sd.lpSurface;
    return 0;
}

void k4xDirectDrawUnlock(s32 display)
{
    (void)display;
    // Goes over both surfaces whatever the display; unlocking one that is not locked only returns
    // an error, which is ignored.
    for (IDirectDrawSurface* s : W()->offscreen)
        if (s != NULL)
            s->Unlock(NULL);
}

void k4xDirectDrawPresent(s32 display, const RECT* clientRect)
{
    k4xSurfaceWindowGlobals* w = W();
    HWND hwnd = (HWND)G()->mainWindow;
    if (w->primary == NULL || w->offscreen[display] == NULL || hwnd == NULL)
        return;
    RECT dst = *clientRect;
    // The primary is addressed in screen coordinates, so the client rectangle's two corners are
    // converted.
    MapWindowPoints(hwnd, NULL, (POINT*)&dst, 2);
    RECT window;
    GetWindowRect(hwnd, &window);
    if (!IntersectRect(&dst, &dst, &window))
        return;
    DDBLTFX fx;
    memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwROP = SRCCOPY;
    HRESULT hr = w->primary->Blt(&dst, w->offscreen[display], NULL, DDBLT_WAIT | DDBLT_ROP, &fx);
    if (hr == DDERR_SURFACELOST) {
        // Releasing first makes init rebuild, as a windowed init returns at once while directDraw
        // is set. This frame is not blitted again.
        k4xDirectDrawRelease();
        k4xDirectDrawInit();
    }
}

}  // extern "C"
