// The main window: its class, style and size for the zoom and the skin,
// the fit to the wanted client size, the resize step (zoom, or the device
// size with SurfaceNoScaling), the screen rectangle inside the client, and
// the output: the device surface rendered into the window buffer (or a
// DirectDraw surface) and presented on the window.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "k4xbacklight.h"
#include "k4xcopyup.h"
#include "k4xmainwnd.h"
#include "k4xpointer.h"
#include "resource.h"
#include "k4xsurface.h"
#include "k4xsurface_imports.h"
#include "k4xsurface_window.h"

namespace {

const char kClassName[] = "MainWndClass";
const int kIconResource = IDI_K4X_MAINWND;
const int kMenuResource = IDR_K4X_MAINMENU;

k4xSurfaceGlobals* G() { return &g_k4xSurfaceGlobals; }
k4xSurfaceWindowGlobals* W() { return &g_k4xSurfaceWindow; }

HINSTANCE Module()
{
    HMODULE module = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&Module, &module);
    return module;
}

bool Odd() { return (G()->g_DeviceBlitDir & 1) != 0; }
bool Turned() { return W()->g_RotateWindow && Odd(); }

float Pref(const char* name) { return k4xEmulatorPrefGetFloat(name); }
s32 PrefInt(const char* name) { return k4xEmulatorPrefGetInt(name); }

DWORD WindowStyle()
{
    if (G()->g_FullScreen)
        return WS_POPUP;
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (W()->g_Resizable)
        style |= WS_THICKFRAME;
    return style;
}

void ReadZoom()
{
    W()->g_ZoomX = Pref("SurfaceZoomX");
    W()->g_ZoomY = Pref("SurfaceZoomY");
    if (!(W()->g_ZoomX > 0.0f))
        W()->g_ZoomX = 1.0f;
    if (!(W()->g_ZoomY > 0.0f))
        W()->g_ZoomY = 1.0f;
}

bool CommandLineNoSkin()
{
    int v = 0;
    return k4xConfigGetIntDeprecated("commandline", "commandline", "noskin", &v) == 0 && v != 0;
}

// Writes a device setting only when it changes, so that an unchanged size
// does not fire the change handler (and re-apply) again.
void SetConfigInt(const char* name, s32 value)
{
    if (k4xEmulatorConfigGetInt(name) == value)
        return;
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    k4xEmulatorConfigSet(name, text, true);
}

bool UseSkinGeometry() { return W()->g_SkinShown && W()->g_SkinBitmap != NULL; }

// While the window's style and menu change (a re-apply), its interim
// sizes are no user's resize: the fit that follows sets the size.
bool g_Restyling;
// Where the framed window was before full screen, to come back to.
bool g_HavePlace;
RECT g_Place;

}  // namespace

extern "C" {

HWND k4xSurfaceMainWindow(void) { return (HWND)G()->g_MainWindow; }

void k4xSurfaceKeepWindowPlace(void)
{
    HWND hwnd = (HWND)G()->g_MainWindow;
    g_HavePlace = hwnd != NULL && !W()->g_Embedded && GetWindowRect(hwnd, &g_Place);
}

s32 k4xSurfaceWindowRotation(void) { return W()->g_RotateWindow ? (G()->g_DeviceBlitDir & 3) : 0; }

u32 k4xSurfaceWindowWidth(void)
{
    const k4xSurfaceBuffer& d = G()->g_DeviceSurface;
    return Turned() ? d.height : d.width;
}

u32 k4xSurfaceWindowHeight(void)
{
    const k4xSurfaceBuffer& d = G()->g_DeviceSurface;
    return Turned() ? d.width : d.height;
}

float k4xSkinScaleX(void)
{
    float x = (float)PrefInt("SkinImageWidth") / (float)(PrefInt("SkinImageBoxWidth") ?: 1);
    float y = (float)PrefInt("SkinImageHeight") / (float)(PrefInt("SkinImageBoxHeight") ?: 1);
    return Turned() ? y : x;
}

float k4xSkinScaleY(void)
{
    float x = (float)PrefInt("SkinImageWidth") / (float)(PrefInt("SkinImageBoxWidth") ?: 1);
    float y = (float)PrefInt("SkinImageHeight") / (float)(PrefInt("SkinImageBoxHeight") ?: 1);
    return Turned() ? x : y;
}

s32 k4xSkinImageWidth(void) { return Turned() ? PrefInt("SkinImageHeight") : PrefInt("SkinImageWidth"); }
s32 k4xSkinImageHeight(void) { return Turned() ? PrefInt("SkinImageWidth") : PrefInt("SkinImageHeight"); }

s32 k4xScreenWidth(void) { return W()->g_ModeSet ? W()->g_ModeWidth : GetSystemMetrics(SM_CXSCREEN); }
s32 k4xScreenHeight(void) { return W()->g_ModeSet ? W()->g_ModeHeight : GetSystemMetrics(SM_CYSCREEN); }

bool k4xSurfaceGLDrawsOnMainWindow(void) { return false; }
bool k4xSurfaceGLIsActive(void) { return false; }

int k4xSurfaceCreateWindow(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    HINSTANCE module = Module();

    if (!w->g_Embedded && g->g_MainWindow == NULL && !w->g_ClassRegistered) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = k4xMainWindowProc;
        wc.hInstance = module;
        wc.hIcon = LoadIconA(module, MAKEINTRESOURCEA(kIconResource));
        wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
        wc.hbrBackground = NULL;
        wc.lpszMenuName = MAKEINTRESOURCEA(kMenuResource);
        wc.lpszClassName = kClassName;
        if (RegisterClassA(&wc) == 0) {
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "0", NULL, "Couldn't RegisterClass.");
            return 1;
        }
        w->g_ClassRegistered = 1;
    }

    ReadZoom();
    static const char* const kPrefs[] = {"SurfaceZoomX", "SurfaceZoomY", "SurfaceFilter", "DisplaySkin",
                                         "EmulatorRotateAgainstSurface"};
    for (const char* name : kPrefs)
        k4xEmulatorPrefSetHandler(name, k4xSurfacePrefChanged);

    s32 cw = (s32)((float)k4xSurfaceWindowWidth() * w->g_ZoomX);
    s32 ch = (s32)((float)k4xSurfaceWindowHeight() * w->g_ZoomY);
    if (g->g_FullScreen) {
        cw = k4xScreenWidth();
        ch = k4xScreenHeight();
    }
    const DWORD style = WindowStyle();
    RECT r = {0, 0, cw, ch};
    AdjustWindowRect(&r, style, TRUE);
    const s32 width = r.right - r.left, height = r.bottom - r.top;

    HWND hwnd = (HWND)g->g_MainWindow;
    if (hwnd != NULL) {
        if (!w->g_WindowIsExternal) {
            g_Restyling = true;
            SetWindowLongA(hwnd, GWL_STYLE, (LONG)style);
            HMENU old = GetMenu(hwnd);
            HMENU menu = g->g_FullScreen || w->g_Embedded ? NULL : LoadMenuA(module, MAKEINTRESOURCEA(kMenuResource));
            SetMenu(hwnd, menu);
            if (old != NULL)
                DestroyMenu(old);
            if (!g->g_FullScreen && g_HavePlace) {
                SetWindowPos(hwnd, NULL, g_Place.left, g_Place.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
                g_HavePlace = false;
            }
            g_Restyling = false;
        }
        w->g_SuppressPrefHandler = 0;
        k4xSurfaceFitWindow();
        ShowWindow(hwnd, SW_SHOW);
        return 0;
    }

    if (w->g_Embedded) {
        hwnd = w->g_HostWindow;
        w->g_WindowIsExternal = 1;
    } else {
        char caption[512];
        const char* title = k4xEmulatorPrefGetString("WindowTitle");
        snprintf(caption, sizeof caption, "%s", title ? title : "");
        s32 x = PrefInt("WindowPosX"), y = PrefInt("WindowPosY");
        x = x == -1 ? CW_USEDEFAULT : x;
        y = y == -1 ? CW_USEDEFAULT : y;
        if (x != CW_USEDEFAULT && x + width > k4xScreenWidth())
            x = k4xScreenWidth() - width;
        if (y != CW_USEDEFAULT && y + height > k4xScreenHeight())
            y = k4xScreenHeight() - height;
        if (g->g_FullScreen)
            x = y = 0;
        hwnd = CreateWindowExA(0, kClassName, caption, style, x, y, width, height, NULL, NULL, module, NULL);
    }
    if (hwnd == NULL) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "0", NULL, "Error: Couldn't CreateWindow.");
        return 1;
    }
    g->g_MainWindow = hwnd;
    if (g->g_FullScreen && GetMenu(hwnd) != NULL) {
        HMENU menu = GetMenu(hwnd);
        SetMenu(hwnd, NULL);
        DestroyMenu(menu);
    }
    w->g_SuppressPrefHandler = 0;
    k4xSurfaceFitWindow();
    ShowWindow(hwnd, SW_SHOW);
    return 0;
}

void k4xSurfaceDestroyWindow(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    k4xSkinFree();
    HWND hwnd = (HWND)g->g_MainWindow;
    if (hwnd != NULL) {
        HWND parent = GetParent(hwnd);
        if (parent != NULL)
            SendMessageA(parent, WM_CLOSE, 0, 0);
        if (!w->g_WindowIsExternal)
            DestroyWindow(hwnd);
    }
    g->g_MainWindow = NULL;
    w->g_WindowIsExternal = 0;
    if (w->g_ClassRegistered) {
        UnregisterClassA(kClassName, Module());
        w->g_ClassRegistered = 0;
    }
}

void k4xSurfaceSetWindowTitle(const char* text)
{
    char caption[512];
    snprintf(caption, sizeof caption, "%s", text ? text : "");
    if (G()->g_MainWindow != NULL)
        SetWindowTextA((HWND)G()->g_MainWindow, caption);
}

void k4xSurfaceFrameSize(s32* w, s32* h)
{
    if (W()->g_SkinShown) {
        *w = (s32)((float)*w * k4xSkinScaleX());
        *h = (s32)((float)*h * k4xSkinScaleY());
    }
    HWND hwnd = (HWND)G()->g_MainWindow;
    DWORD style = hwnd != NULL ? (DWORD)GetWindowLongA(hwnd, GWL_STYLE) : WindowStyle();
    HMENU menu = hwnd != NULL ? GetMenu(hwnd) : NULL;
    RECT r = {0, 0, *w, *h};
    AdjustWindowRect(&r, style, menu != NULL);
    s32 height = r.bottom - r.top;
    if (menu != NULL) {
        LONG top = 0, bottom = 0;
        bool any = false;
        for (int i = 0; i < 10; ++i) {
            RECT item;
            if (!GetMenuItemRect(hwnd, menu, (UINT)i, &item))
                continue;
            if (!any || item.top < top)
                top = item.top;
            if (!any || item.bottom > bottom)
                bottom = item.bottom;
            any = true;
        }
        if (any) {
            s32 m = (s32)(bottom - top);
            height += m - GetSystemMetrics(SM_CYMENU) + 1;
            if (m > 53)
                height += 1;
        }
    }
    *w = r.right - r.left;
    *h = height;
}

void k4xSurfaceFitWindow(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    HWND hwnd = (HWND)g->g_MainWindow;
    if (w->g_Embedded || hwnd == NULL)
        return;
    if (g->g_FullScreen) {
        UpdateWindow(hwnd);
        s32 extra = k4xSurfaceGLIsActive() ? 1 : 0;
        SetWindowPos(hwnd, NULL, 0, 0, k4xScreenWidth() + extra, k4xScreenHeight() + extra, SWP_NOZORDER);
        w->g_WindowSettingsChanged = 0;
        return;
    }
    float zx = w->g_ZoomX < 0.1f ? 0.1f : w->g_ZoomX;
    float zy = w->g_ZoomY < 0.1f ? 0.1f : w->g_ZoomY;
    s32 cw = (s32)((float)k4xSurfaceWindowWidth() * zx);
    s32 ch = (s32)((float)k4xSurfaceWindowHeight() * zy);
    s32 wanted = ch;
    if (w->g_SkinShown)
        wanted = (s32)((float)ch * k4xSkinScaleY());
    s32 fw = cw, fh = ch;
    k4xSurfaceFrameSize(&fw, &fh);

    RECT before;
    GetWindowRect(hwnd, &before);
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    w->g_Fitting = 1;
    w->g_FitWantedHeight = wanted;
    w->g_FitExtraHeight = 0;
    SetWindowPos(hwnd, NULL, 0, 0, fw - 10, fh, flags);
    SetWindowPos(hwnd, NULL, 0, 0, fw, fh, flags);
    w->g_Fitting = 0;
    SetWindowPos(hwnd, NULL, 0, 0, fw, fh + w->g_FitExtraHeight, flags);

    RECT after;
    GetWindowRect(hwnd, &after);
    if (after.right - after.left == before.right - before.left &&
        after.bottom - after.top == before.bottom - before.top) {
        RECT client;
        GetClientRect(hwnd, &client);
        k4xSurfaceWindowResized(client.right, client.bottom);
    } else {
        InvalidateRect(NULL, &before, TRUE);
    }
    w->g_WindowSettingsChanged = 0;
}

int k4xSurfaceWindowResized(s32 cw, s32 ch)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    if (w->g_Fitting) {
        w->g_FitExtraHeight = w->g_FitWantedHeight - ch;
        return 0;
    }
    if (g_Restyling)
        return 0;
    if (g->g_NoScaling) {
        w->g_ZoomX = w->g_ZoomY = 1.0f;
        if (g->g_FullScreen) {
            cw = k4xScreenWidth();
            ch = k4xScreenHeight();
        }
        cw = cw < 128 ? 128 : (cw > 4096 ? 4096 : cw);
        ch = ch < 128 ? 128 : (ch > 4096 ? 4096 : ch);
        if (Odd() && w->g_RotateWindow) {
            s32 t = cw;
            cw = ch;
            ch = t;
        }
        SetConfigInt("SurfaceWidth", cw);
        SetConfigInt("SurfaceHeight", ch);
        w->g_SuppressPrefHandler = 1;
        if (Pref("SurfaceZoomX") != 1.0f)
            k4xEmulatorPrefSet("SurfaceZoomX", "1", true);
        if (Pref("SurfaceZoomY") != 1.0f)
            k4xEmulatorPrefSet("SurfaceZoomY", "1", true);
        w->g_SuppressPrefHandler = 0;
        w->g_WindowSettingsChanged = 1;
    } else if (!g->g_FullScreen) {
        // (In full screen the screen's size is no zoom the user chose: the
        // framed window's zoom stays for the way back.)
        w->g_SuppressPrefHandler = 1;
        const bool skin = w->g_SkinShown;
        float zx = (float)cw / (float)(skin ? k4xSkinImageWidth() : (s32)k4xSurfaceWindowWidth());
        float zy = (float)ch / (float)(skin ? k4xSkinImageHeight() : (s32)k4xSurfaceWindowHeight());
        zx = zx < 0.2f ? 0.2f : zx;
        zy = zy < 0.2f ? 0.2f : zy;
        char text[32];
        if (fabsf(zx - Pref("SurfaceZoomX")) > 0.001f) {
            snprintf(text, sizeof text, "%.8f", (double)zx);
            k4xEmulatorPrefSet("SurfaceZoomX", text, true);
            w->g_ZoomX = zx;
            w->g_WindowSettingsChanged = 1;
        }
        if (fabsf(zy - Pref("SurfaceZoomY")) > 0.001f) {
            snprintf(text, sizeof text, "%.8f", (double)zy);
            k4xEmulatorPrefSet("SurfaceZoomY", text, true);
            w->g_ZoomY = zy;
            w->g_WindowSettingsChanged = 1;
        }
        w->g_SuppressPrefHandler = 0;
    }
    if (!g->g_NoScaling) {
        const s32 ww = (s32)k4xSurfaceWindowWidth(), wh = (s32)k4xSurfaceWindowHeight();
        if (cw < ww || w->g_Filter)
            cw = ww;
        if (ch < wh || w->g_Filter)
            ch = wh;
    }

    if (!w->g_UseDirectDraw)
        return 0;
    if (w->g_DirectDraw == NULL)
        k4xDirectDrawInit();
    if (w->g_DirectDraw == NULL || w->g_Offscreen[0] == NULL)
        return 0;
    if (w->g_SkinShown) {
        cw = (s32)((float)k4xSurfaceWindowWidth() * w->g_ZoomX);
        ch = (s32)((float)k4xSurfaceWindowHeight() * w->g_ZoomY);
    }
    if (w->g_OffscreenWidth[0] != (u32)cw || w->g_OffscreenHeight[0] != (u32)ch) {
        if (k4xDirectDrawCreateOffscreen(0, (u32)cw, (u32)ch) != 0)
            return 1;
        g->g_DirtyRect.x1 = g->g_DirtyRect.y1 = g->g_DirtyRect.x2 = g->g_DirtyRect.y2 = -1;
        k4xSurfaceRenderOutput(0, true);
    } else if (!k4xSurfaceGLIsActive()) {
        return 0;
    }
    if (!k4xSurfaceGLDrawsOnMainWindow())
        k4xSurfacePresent();
    return 0;
}

void k4xSurfacePrefChanged(const char* name)
{
    k4xSurfaceWindowGlobals* w = W();
    if (w->g_SuppressPrefHandler)
        return;
    w->g_Filter = PrefInt("SurfaceFilter") != 0;
    bool want = PrefInt("DisplaySkin") != 0 && !CommandLineNoSkin();
    if (want != (w->g_SkinShown != 0)) {
        w->g_SkinShown = want;
        if (want) {
            bool two = G()->g_TwoDisplays != 0;
            k4xEmulatorConfigSet("SurfaceWidth", two ? "256" : "320", true);
            k4xEmulatorConfigSet("SurfaceHeight", two ? "192" : "480", true);
            k4xSkinLoad(k4xEmulatorPrefGetString("SkinImage"));
        } else {
            k4xSkinFree();
        }
    }
    ReadZoom();
    w->g_RotateWindow = PrefInt("EmulatorRotateAgainstSurface") != 0 && !k4xSurfaceGLDrawsOnMainWindow();
    k4xSurfaceFitWindow();
    if (name != NULL && strcmp(name, "EmulatorRotateAgainstSurface") == 0 && G()->g_MainWindow != NULL) {
        RECT client;
        GetClientRect((HWND)G()->g_MainWindow, &client);
        k4xSurfaceWindowResized(client.right, client.bottom);
        if (w->g_SkinRotated != NULL)
            DeleteObject(w->g_SkinRotated);
        w->g_SkinRotated = NULL;
        w->g_SkinRotation = -1;
    }
}

void k4xSurfaceGetScreenRect(RECT* rect, s32 display)
{
    RECT client = {0, 0, 0, 0};
    if (G()->g_MainWindow != NULL)
        GetClientRect((HWND)G()->g_MainWindow, &client);
    if (!UseSkinGeometry()) {
        *rect = client;
        return;
    }
    s32 boxY = PrefInt("SkinImageBoxY");
    if (display == 1 && G()->g_TwoDisplays)
        boxY -= 224;
    RECT box;
    k4xSkinRotateBox(PrefInt("SkinImageWidth"), PrefInt("SkinImageHeight"), PrefInt("SkinImageBoxX"), boxY,
                     PrefInt("SkinImageBoxWidth"), PrefInt("SkinImageBoxHeight"), &box);
    const float zx = W()->g_ZoomX, zy = W()->g_ZoomY;
    box.left = (LONG)((float)box.left * zx);
    box.right = (LONG)((float)box.right * zx);
    box.top = (LONG)((float)box.top * zy);
    box.bottom = (LONG)((float)box.bottom * zy);
    if (!IntersectRect(rect, &box, &client))
        SetRectEmpty(rect);
}

void k4xSurfaceAllocWindowBuffer(void)
{
    k4xSurfaceBuffer& b = G()->g_WindowBuffer;
    const u32 w = k4xSurfaceWindowWidth(), h = k4xSurfaceWindowHeight();
    if (b.pixels != NULL && b.width == w && b.height == h)
        return;
    k4xSurfaceFreeWindowBuffer();
    b.width = w;
    b.height = h;
    b.pixelType = K4X_PIXELTYPE_RGB888;
    b.pitch = 4 * w;
    b.pixels = k4xMallocOSGuarded(4 * w * h, "primary", true, false);
}

void k4xSurfaceFreeWindowBuffer(void)
{
    k4xSurfaceBuffer& b = G()->g_WindowBuffer;
    k4xFreeOSGuarded(b.pixels);
    memset(&b, 0, sizeof b);
}

int k4xSurfaceRenderOutput(s32 display, bool useDirtyRect)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    if (display > 0 && !g->g_TwoDisplays)
        display = 0;
    k4xSurfaceBuffer src = g->g_DeviceSurface;
    if (g->g_PixelDouble) {
        src.width *= 2;
        src.height *= 2;
        src.pitch *= 2;
    }
    if (src.pixels == NULL)
        return 1;

    k4xSurfaceBuffer out;
    s32 locked = -1;
    if (w->g_UseDirectDraw) {
        locked = g->g_TwoDisplays && display != g->g_CurrentDisplay ? 1 : 0;
        if (k4xDirectDrawLock(locked, &out) != 0)
            return 1;
    } else {
        out = g->g_WindowBuffer;
        if (out.pixels == NULL)
            return 1;
    }

    const u32 dir = w->g_RotateWindow ? (u32)((4 - g->g_DeviceBlitDir) & 3) : 0;
    const k4xSurfaceDirtyRect& r = g->g_DirtyRect;
    if (useDirtyRect && r.x1 != -1) {
        s32 x = r.x1, y = r.y1, rw = r.x2 - r.x1, rh = r.y2 - r.y1;
        k4xSurfaceRotateRect(g->g_BlitDir, (s32)g->g_UserSurface.width, (s32)g->g_UserSurface.height, &x, &y,
                             &rw, &rh);
        // The rectangle is in the application's pixels; the doubled storage
        // has two of them each way.
        if (g->g_PixelDouble) {
            x *= 2;
            y *= 2;
            rw *= 2;
            rh *= 2;
        }
        k4xCopyupRect(&src, &out, dir, x, y, rw, rh);
    } else {
        k4xCopyup(&src, &out, dir);
    }
    k4xPointerDrawMarkers(&out);
    k4xBacklightDim(&out);
    if (locked >= 0)
        k4xDirectDrawUnlock(locked);
    return 0;
}

void k4xSurfacePresent(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    HWND hwnd = (HWND)g->g_MainWindow;
    if (hwnd == NULL)
        return;
    HDC dc = GetDC(hwnd);
    if (dc == NULL)
        return;
    k4xSkinDraw(dc);
    if (!w->g_UseDirectDraw) {
        const k4xSurfaceBuffer& b = g->g_WindowBuffer;
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } bmi;
        memset(&bmi, 0, sizeof bmi);
        bmi.h.biSize = 40;
        bmi.h.biWidth = (LONG)(b.pitch / (k4xPixelTypeBytes(b.pixelType) ?: 1));
        bmi.h.biHeight = -(LONG)b.height;
        bmi.h.biPlanes = 1;
        bmi.h.biCompression = BI_BITFIELDS;
        bmi.h.biSizeImage = b.pitch * b.height;
        DWORD red = 0, green = 0, blue = 0;
        WORD bits = 32;
        const u32 format = b.pixelType & 0xFu;
        switch (format) {
        case 1: red = 0xF00; green = 0xF0; blue = 0xF; bits = 16; break;
        case 2: red = 0xF800; green = 0x7E0; blue = 0x1F; bits = 16; break;
        case 3: red = 0x7C00; green = 0x3E0; blue = 0x1F; bits = 16; break;
        case 4: red = 0x3F000; green = 0xFC0; blue = 0x3F; break;
        case 5: red = 0xFF0000; green = 0xFF00; blue = 0xFF; break;
        default: break;
        }
        const bool known = b.pixels != NULL && red != 0 && k4xPixelTypeBytes(b.pixelType) == bits / 8u &&
                           (b.pixelType & 0xC00) != 0;
        QZ_ASSERT_AS("K4X_INTERNAL", 0, known, "false", NULL, NULL);
        if (known) {
            if (b.pixelType & 0x800) {
                DWORD t = red;
                red = blue;
                blue = t;
            }
            bmi.h.biBitCount = bits;
            bmi.masks[0] = red;
            bmi.masks[1] = green;
            bmi.masks[2] = blue;
            RECT r;
            k4xSurfaceGetScreenRect(&r, 0);
            // A window's DC stretches in BLACKONWHITE mode, which ANDs the
            // rows and columns a shrink drops into their neighbours: dark
            // seams. Each output pixel is one source pixel instead.
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, (int)b.width, (int)b.height,
                          b.pixels, (const BITMAPINFO*)&bmi, DIB_RGB_COLORS, SRCCOPY);
        }
    } else if (w->g_Offscreen[0] != NULL) {
        RECT r;
        k4xSurfaceGetScreenRect(&r, 0);
        k4xDirectDrawPresent(0, &r);
        if (g->g_TwoDisplays && w->g_SkinShown) {
            k4xSurfaceGetScreenRect(&r, 1);
            k4xDirectDrawPresent(1, &r);
        }
    }
    ReleaseDC(hwnd, dc);
}

}  // extern "C"
