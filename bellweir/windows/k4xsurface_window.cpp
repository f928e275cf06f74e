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
#include "k4xegl.h"
#include "k4xmainwnd.h"
#include "k4xpointer.h"
#include "k4xwin32_resource.h"
#include "resource.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_window.h"
#include "k4xwindow.h"

namespace {

const char kClassName[] = "MainWndClass";
const int kIconResource = IDI_K4X_MAINWND;
const int kMenuResource = IDR_K4X_MAINMENU;

k4xSurfaceGlobals* G()
{
    return &g_k4xSurfaceGlobals;
}
k4xSurfaceWindowGlobals* W()
{
    return &g_k4xSurfaceWindow;
}

HINSTANCE Module()
{
    HMODULE module = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&Module, &module);
    return module;
}

bool Odd()
{
    return (G()->deviceBlitDir & 1) != 0;
}
bool Turned()
{
    return W()->rotateWindow && Odd();
}

float Pref(const char* name)
{
    return k4xEmulatorPrefGetFloat(name);
}
s32 PrefInt(const char* name)
{
    return k4xEmulatorPrefGetInt(name);
}

DWORD WindowStyle()
{
    if (G()->fullScreen)
        return WS_POPUP;
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (W()->resizable)
        style |= WS_THICKFRAME;
    return style;
}

void ReadZoom()
{
    W()->zoomX = Pref("SurfaceZoomX");
    W()->zoomY = Pref("SurfaceZoomY");
    if (!(W()->zoomX > 0.0f))
        W()->zoomX = 1.0f;
    if (!(W()->zoomY > 0.0f))
        W()->zoomY = 1.0f;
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

bool UseSkinGeometry()
{
    return W()->skinShown && W()->skinBitmap != NULL;
}

// While the window's style and menu change (a re-apply), its interim
// sizes are no user's resize: the fit that follows sets the size.
bool g_Restyling;
// Where the framed window was before full screen, to come back to.
bool g_HavePlace;
RECT g_Place;
// Times the full-screen window was put back over the screen since the last
// apply (see k4xSurfaceKeepFullScreen).
int g_FullScreenRefits;
const int kMaxFullScreenRefits = 8;

// Where the full-screen window belongs (one pixel larger while GL draws).
RECT FullScreenRect()
{
    const s32 extra = k4xEGLIsActive() ? 1 : 0;
    RECT r = {0, 0, k4xScreenWidth() + extra, k4xScreenHeight() + extra};
    return r;
}

// Whether the full-screen window is where it belongs, or over the whole
// display (where exclusive DirectDraw puts it when the mode the application
// asked for could not be set).
bool CoversTheScreen(HWND hwnd)
{
    RECT now;
    const RECT want = FullScreenRect();
    const RECT display = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return !GetWindowRect(hwnd, &now) || EqualRect(&now, &want) || EqualRect(&now, &display);
}

}  // namespace

extern "C" {

HWND k4xSurfaceMainWindow(void)
{
    return (HWND)G()->mainWindow;
}

void k4xSurfaceKeepWindowPlace(void)
{
    HWND hwnd = (HWND)G()->mainWindow;
    g_HavePlace = hwnd != NULL && !W()->embedded && GetWindowRect(hwnd, &g_Place);
}

s32 k4xSurfaceWindowRotation(void)
{
    return W()->rotateWindow ? (G()->deviceBlitDir & 3) : 0;
}

u32 k4xSurfaceWindowWidth(void)
{
    const k4xSurfaceBuffer& d = G()->deviceSurface;
    return (Turned() ? d.height : d.width) << G()->deviceHalved;
}

u32 k4xSurfaceWindowHeight(void)
{
    const k4xSurfaceBuffer& d = G()->deviceSurface;
    return (Turned() ? d.width : d.height) << G()->deviceHalved;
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

s32 k4xSkinImageWidth(void)
{
    return Turned() ? PrefInt("SkinImageHeight") : PrefInt("SkinImageWidth");
}
s32 k4xSkinImageHeight(void)
{
    return Turned() ? PrefInt("SkinImageWidth") : PrefInt("SkinImageHeight");
}

s32 k4xScreenWidth(void)
{
    return k4xWindowIsModeSet() ? k4xWindowGetWidth() : GetSystemMetrics(SM_CXSCREEN);
}
s32 k4xScreenHeight(void)
{
    return k4xWindowIsModeSet() ? k4xWindowGetHeight() : GetSystemMetrics(SM_CYSCREEN);
}

int k4xSurfaceCreateWindow(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    HINSTANCE module = Module();

    if (!w->embedded && g->mainWindow == NULL && !w->classRegistered) {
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
        w->classRegistered = 1;
    }

    ReadZoom();
    static const char* const kPrefs[] = {"SurfaceZoomX", "SurfaceZoomY", "SurfaceFilter", "DisplaySkin",
                                         "EmulatorRotateAgainstSurface"};
    for (const char* name : kPrefs)
        k4xEmulatorPrefSetHandler(name, k4xSurfacePrefChanged);

    s32 cw = (s32)((float)k4xSurfaceWindowWidth() * w->zoomX);
    s32 ch = (s32)((float)k4xSurfaceWindowHeight() * w->zoomY);
    if (g->fullScreen) {
        cw = k4xScreenWidth();
        ch = k4xScreenHeight();
    }
    const DWORD style = WindowStyle();
    RECT r = {0, 0, cw, ch};
    AdjustWindowRect(&r, style, TRUE);
    const s32 width = r.right - r.left, height = r.bottom - r.top;

    HWND hwnd = (HWND)g->mainWindow;
    if (hwnd != NULL) {
        if (!w->windowIsExternal) {
            g_Restyling = true;
            SetWindowLongA(hwnd, GWL_STYLE, (LONG)style);
            HMENU old = GetMenu(hwnd);
            HMENU menu =
                g->fullScreen || w->embedded ? NULL : LoadMenuA(module, MAKEINTRESOURCEA(kMenuResource));
            SetMenu(hwnd, menu);
            if (old != NULL)
                DestroyMenu(old);
            if (!g->fullScreen && g_HavePlace) {
                SetWindowPos(hwnd, NULL, g_Place.left, g_Place.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
                g_HavePlace = false;
            }
            g_Restyling = false;
        }
        g_FullScreenRefits = 0;
        w->suppressPrefHandler = 0;
        k4xSurfaceFitWindow();
        ShowWindow(hwnd, SW_SHOW);
        return 0;
    }

    if (w->embedded) {
        hwnd = w->hostWindow;
        w->windowIsExternal = 1;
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
        if (g->fullScreen)
            x = y = 0;
        hwnd = CreateWindowExA(0, kClassName, caption, style, x, y, width, height, NULL, NULL, module, NULL);
    }
    if (hwnd == NULL) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "0", NULL, "Error: Couldn't CreateWindow.");
        return 1;
    }
    g->mainWindow = hwnd;
    if (g->fullScreen && GetMenu(hwnd) != NULL) {
        HMENU menu = GetMenu(hwnd);
        SetMenu(hwnd, NULL);
        DestroyMenu(menu);
    }
    w->suppressPrefHandler = 0;
    k4xSurfaceFitWindow();
    ShowWindow(hwnd, SW_SHOW);
    return 0;
}

void k4xSurfaceDestroyWindow(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    k4xSkinFree();
    HWND hwnd = (HWND)g->mainWindow;
    if (hwnd != NULL) {
        HWND parent = GetParent(hwnd);
        if (parent != NULL)
            SendMessageA(parent, WM_CLOSE, 0, 0);
        if (!w->windowIsExternal)
            DestroyWindow(hwnd);
    }
    g->mainWindow = NULL;
    w->windowIsExternal = 0;
    if (w->classRegistered) {
        UnregisterClassA(kClassName, Module());
        w->classRegistered = 0;
    }
}

void k4xSurfaceSetWindowTitle(const char* text)
{
    char caption[512];
    snprintf(caption, sizeof caption, "%s", text ? text : "");
    if (G()->mainWindow != NULL)
        SetWindowTextA((HWND)G()->mainWindow, caption);
}

void k4xSurfaceFrameSize(s32* w, s32* h)
{
    if (W()->skinShown) {
        *w = (s32)((float)*w * k4xSkinScaleX());
        *h = (s32)((float)*h * k4xSkinScaleY());
    }
    HWND hwnd = (HWND)G()->mainWindow;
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

// Adds a client size a fit set to the fits' sizes (full: the oldest goes).
static void KeepFitSize(k4xSurfaceWindowGlobals* w, s32 cw, s32 ch)
{
    const int capacity = (int)(sizeof w->fitSizeWidth / sizeof w->fitSizeWidth[0]);
    for (int i = 0; i < w->fitSizes; ++i)
        if (w->fitSizeWidth[i] == cw && w->fitSizeHeight[i] == ch)
            return;
    if (w->fitSizes == capacity) {
        memmove(w->fitSizeWidth, w->fitSizeWidth + 1, sizeof w->fitSizeWidth - sizeof w->fitSizeWidth[0]);
        memmove(w->fitSizeHeight, w->fitSizeHeight + 1, sizeof w->fitSizeHeight - sizeof w->fitSizeHeight[0]);
        --w->fitSizes;
    }
    w->fitSizeWidth[w->fitSizes] = cw;
    w->fitSizeHeight[w->fitSizes] = ch;
    ++w->fitSizes;
}

static void KeepFitFinalSize(k4xSurfaceWindowGlobals* w, s32 cw, s32 ch)
{
    w->fitFinalWidth = cw;
    w->fitFinalHeight = ch;
    KeepFitSize(w, cw, ch);
}

// True for a size a fit set other than the last fit's final one: the window
// manager giving back an earlier request, the final size following. Any
// other size is the user's, and the fits' sizes are forgotten.
static bool IsEarlierFitSize(k4xSurfaceWindowGlobals* w, s32 cw, s32 ch)
{
    if (cw == w->fitFinalWidth && ch == w->fitFinalHeight)
        return false;
    for (int i = 0; i < w->fitSizes; ++i)
        if (w->fitSizeWidth[i] == cw && w->fitSizeHeight[i] == ch)
            return true;
    w->fitSizes = 0;
    return false;
}

// True for the size of a fit's window cut to the screen: short of the size
// the fit asked for, and as large as the screen lets it be where it is short.
// A window the user made smaller is no longer at the screen's limit.
static bool IsCutFit(k4xSurfaceWindowGlobals* w, s32 cw, s32 ch)
{
    if (!w->fitClamped || G()->mainWindow == NULL)
        return false;
    RECT r;
    GetWindowRect((HWND)G()->mainWindow, &r);
    const s32 slack = 32;  // the frame's parts the screen's limit leaves out
    return (cw < w->fitWantedWidth - 1 && r.right - r.left >= k4xScreenWidth() - slack) ||
           (ch < w->fitWantedHeight - 1 && r.bottom - r.top >= k4xScreenHeight() - slack);
}

void k4xSurfaceFitWindow(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    HWND hwnd = (HWND)g->mainWindow;
    if (w->embedded || hwnd == NULL)
        return;
    if (g->fullScreen) {
        UpdateWindow(hwnd);
        const RECT r = FullScreenRect();
        SetWindowPos(hwnd, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        w->windowSettingsChanged = 0;
        return;
    }
    float zx = w->zoomX < 0.1f ? 0.1f : w->zoomX;
    float zy = w->zoomY < 0.1f ? 0.1f : w->zoomY;
    s32 cw = (s32)((float)k4xSurfaceWindowWidth() * zx);
    s32 ch = (s32)((float)k4xSurfaceWindowHeight() * zy);
    s32 wanted = ch, wantedWidth = cw;
    if (w->skinShown) {
        wanted = (s32)((float)ch * k4xSkinScaleY());
        wantedWidth = (s32)((float)cw * k4xSkinScaleX());
    }
    s32 fw = cw, fh = ch;
    k4xSurfaceFrameSize(&fw, &fh);

    // A frame larger than the screen is cut to it (by the system or the
    // window manager, at once or later).
    w->fitClamped = fw > k4xScreenWidth() || fh > k4xScreenHeight();

    RECT before;
    GetWindowRect(hwnd, &before);
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    w->fitting = 1;
    w->fitWantedWidth = wantedWidth;
    w->fitWantedHeight = wanted;
    w->fitExtraHeight = 0;
    SetWindowPos(hwnd, NULL, 0, 0, fw - 10, fh, flags);
    SetWindowPos(hwnd, NULL, 0, 0, fw, fh, flags);
    w->fitting = 0;
    w->fitFinishing = 1;
    SetWindowPos(hwnd, NULL, 0, 0, fw, fh + w->fitExtraHeight, flags);
    w->fitFinishing = 0;
    RECT client;
    GetClientRect(hwnd, &client);
    KeepFitFinalSize(w, client.right, client.bottom);

    RECT after;
    GetWindowRect(hwnd, &after);
    if (after.right - after.left == before.right - before.left &&
        after.bottom - after.top == before.bottom - before.top) {
        k4xSurfaceWindowResized(client.right, client.bottom);
    } else {
        InvalidateRect(NULL, &before, TRUE);
    }
    w->windowSettingsChanged = 0;
}

// A window manager can answer the restyle of a window going full screen
// (its frame taken away) with the old frame's size after the fit: the
// full-screen window goes back over the screen shortly after, a few times
// per apply at most, so that a manager that insists is not fought forever.
void k4xSurfaceKeepFullScreen(HWND hwnd)
{
    if (!G()->fullScreen || W()->embedded || g_Restyling || hwnd != (HWND)G()->mainWindow || IsIconic(hwnd) ||
        g_FullScreenRefits >= kMaxFullScreenRefits || CoversTheScreen(hwnd))
        return;
    SetTimer(hwnd, K4X_FULLSCREEN_TIMER, 100, NULL);
}

void k4xSurfaceFullScreenTimer(HWND hwnd)
{
    KillTimer(hwnd, K4X_FULLSCREEN_TIMER);
    if (!G()->fullScreen || CoversTheScreen(hwnd))
        return;
    RECT now;
    GetWindowRect(hwnd, &now);
    ++g_FullScreenRefits;
    QZ_TRACE(SURFACE,
             ("full screen: the window was moved to %d,%d %dx%d, put back over the screen", (int)now.left,
              (int)now.top, (int)(now.right - now.left), (int)(now.bottom - now.top)));
    k4xSurfaceFitWindow();
}

int k4xSurfaceWindowResized(s32 cw, s32 ch)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    if (w->fitting) {
        w->fitExtraHeight = w->fitWantedHeight - ch;
        KeepFitSize(w, cw, ch);
        return 0;
    }
    if (g_Restyling)
        return 0;
    if (w->fitFinishing) {
        KeepFitFinalSize(w, cw, ch);
    } else if (!g->fullScreen && IsEarlierFitSize(w, cw, ch)) {
        QZ_TRACE(SURFACE, ("window: %dx%d, an earlier size of the fit, left to the fit's final one", (int)cw,
                           (int)ch));
        return 0;
    }
    if (g->noScaling) {
        w->zoomX = w->zoomY = 1.0f;
        if (g->fullScreen) {
            cw = k4xScreenWidth();
            ch = k4xScreenHeight();
        }
        cw = cw < 128 ? 128 : (cw > 4096 ? 4096 : cw);
        ch = ch < 128 ? 128 : (ch > 4096 ? 4096 : ch);
        if (Odd() && w->rotateWindow) {
            s32 t = cw;
            cw = ch;
            ch = t;
        }
        SetConfigInt("SurfaceWidth", cw);
        SetConfigInt("SurfaceHeight", ch);
        w->suppressPrefHandler = 1;
        if (Pref("SurfaceZoomX") != 1.0f)
            k4xEmulatorPrefSet("SurfaceZoomX", "1", true);
        if (Pref("SurfaceZoomY") != 1.0f)
            k4xEmulatorPrefSet("SurfaceZoomY", "1", true);
        w->suppressPrefHandler = 0;
        w->windowSettingsChanged = 1;
    } else if (!g->fullScreen) {
        // (In full screen the screen's size is no zoom the user chose: the
        // framed window's zoom stays for the way back.)
        w->suppressPrefHandler = 1;
        const bool skin = w->skinShown;
        float zx = (float)cw / (float)(skin ? k4xSkinImageWidth() : (s32)k4xSurfaceWindowWidth());
        float zy = (float)ch / (float)(skin ? k4xSkinImageHeight() : (s32)k4xSurfaceWindowHeight());
        zx = zx < 0.2f ? 0.2f : zx;
        zy = zy < 0.2f ? 0.2f : zy;
        char text[32];
        if (IsCutFit(w, cw, ch)) {
            // The fit's window cut to the screen: the picture keeps its
            // aspect at the smaller zoom, and the user's zoom stays saved.
            w->zoomX = w->zoomY = zx < zy ? zx : zy;
        } else {
            if (fabsf(zx - Pref("SurfaceZoomX")) > 0.001f) {
                snprintf(text, sizeof text, "%.8f", (double)zx);
                k4xEmulatorPrefSet("SurfaceZoomX", text, true);
                w->zoomX = zx;
                w->windowSettingsChanged = 1;
            }
            if (fabsf(zy - Pref("SurfaceZoomY")) > 0.001f) {
                snprintf(text, sizeof text, "%.8f", (double)zy);
                k4xEmulatorPrefSet("SurfaceZoomY", text, true);
                w->zoomY = zy;
                w->windowSettingsChanged = 1;
            }
        }
        w->suppressPrefHandler = 0;
    }
    if (!g->noScaling) {
        const s32 ww = (s32)k4xSurfaceWindowWidth(), wh = (s32)k4xSurfaceWindowHeight();
        if (cw < ww || w->filter)
            cw = ww;
        if (ch < wh || w->filter)
            ch = wh;
    }

    if (!w->useDirectDraw)
        return 0;
    if (w->directDraw == NULL)
        k4xDirectDrawInit();
    if (w->directDraw == NULL || w->offscreen[0] == NULL)
        return 0;
    if (w->skinShown) {
        cw = (s32)((float)k4xSurfaceWindowWidth() * w->zoomX);
        ch = (s32)((float)k4xSurfaceWindowHeight() * w->zoomY);
    }
    if (w->offscreenWidth[0] != (u32)cw || w->offscreenHeight[0] != (u32)ch) {
        if (k4xDirectDrawCreateOffscreen(0, (u32)cw, (u32)ch) != 0)
            return 1;
        g->dirtyRect.x1 = g->dirtyRect.y1 = g->dirtyRect.x2 = g->dirtyRect.y2 = -1;
        k4xSurfaceRenderOutput_platform(0, true);
    } else if (!k4xEGLIsActive()) {
        return 0;
    }
    if (!k4xEGLRendersOnMainWindow())
        k4xSurfacePresent_platform();
    return 0;
}

void k4xSurfacePrefChanged(const char* name)
{
    k4xSurfaceWindowGlobals* w = W();
    if (w->suppressPrefHandler)
        return;
    w->filter = PrefInt("SurfaceFilter") != 0;
    bool want = PrefInt("DisplaySkin") != 0 && !CommandLineNoSkin();
    if (want != (w->skinShown != 0)) {
        w->skinShown = want;
        if (want) {
            // The skin's screen size only with a skin that loaded: the load
            // of a missing one is tried again at each change.
            k4xSkinLoad(k4xEmulatorPrefGetString("SkinImage"));
            bool two = G()->twoDisplays != 0;
            if (w->skinShown) {
                k4xEmulatorConfigSet("SurfaceWidth", two ? "256" : "320", true);
                k4xEmulatorConfigSet("SurfaceHeight", two ? "192" : "480", true);
            }
        } else {
            k4xSkinFree();
        }
    }
    ReadZoom();
    w->rotateWindow = PrefInt("EmulatorRotateAgainstSurface") != 0 && !k4xEGLRendersOnMainWindow();
    k4xSurfaceFitWindow();
    if (name != NULL && strcmp(name, "EmulatorRotateAgainstSurface") == 0 && G()->mainWindow != NULL) {
        RECT client;
        GetClientRect((HWND)G()->mainWindow, &client);
        k4xSurfaceWindowResized(client.right, client.bottom);
        if (w->skinRotated != NULL)
            DeleteObject(w->skinRotated);
        w->skinRotated = NULL;
        w->skinRotation = -1;
        if (!w->useDirectDraw) {
            // The window buffer may have turned: made anew in its shape and
            // filled at once, not left for an application that shows no
            // new frame.
            k4xSurfaceAllocWindowBuffer();
            if (k4xSurfaceRenderOutput_platform(0, false) == 0)
                k4xSurfacePresent_platform();
        }
    }
}

void k4xSurfaceGetScreenRect(RECT* rect, s32 display)
{
    RECT client = {0, 0, 0, 0};
    if (G()->mainWindow != NULL)
        GetClientRect((HWND)G()->mainWindow, &client);
    if (!UseSkinGeometry()) {
        *rect = client;
        return;
    }
    s32 boxY = PrefInt("SkinImageBoxY");
    if (display == 1 && G()->twoDisplays)
        boxY -= 224;
    RECT box;
    k4xSkinRotateBox(PrefInt("SkinImageWidth"), PrefInt("SkinImageHeight"), PrefInt("SkinImageBoxX"), boxY,
                     PrefInt("SkinImageBoxWidth"), PrefInt("SkinImageBoxHeight"), &box);
    const float zx = W()->zoomX, zy = W()->zoomY;
    box.left = (LONG)((float)box.left * zx);
    box.right = (LONG)((float)box.right * zx);
    box.top = (LONG)((float)box.top * zy);
    box.bottom = (LONG)((float)box.bottom * zy);
    if (!IntersectRect(rect, &box, &client))
        SetRectEmpty(rect);
}

void k4xSurfaceAllocWindowBuffer(void)
{
    k4xSurfaceBuffer& b = G()->windowBuffer;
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
    k4xSurfaceBuffer& b = G()->windowBuffer;
    k4xFreeOSGuarded(b.pixels);
    memset(&b, 0, sizeof b);
}

int k4xSurfaceRenderOutput_platform(s32 display, bool useDirtyRect)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    if (display > 0 && !g->twoDisplays)
        display = 0;
    k4xSurfaceBuffer src = g->deviceSurface;
    if (g->pixelDouble) {
        src.width *= 2;
        src.height *= 2;
        src.pitch *= 2;
    }
    if (src.pixels == NULL)
        return 1;

    k4xSurfaceBuffer out;
    s32 locked = -1;
    if (w->useDirectDraw) {
        locked = g->twoDisplays && display != g->currentDisplay ? 1 : 0;
        if (k4xDirectDrawLock(locked, &out) != 0)
            return 1;
    } else {
        out = g->windowBuffer;
        if (out.pixels == NULL)
            return 1;
    }

    const u32 dir = w->rotateWindow ? (u32)((4 - g->deviceBlitDir) & 3) : 0;
    const k4xSurfaceDirtyRect& r = g->dirtyRect;
    if (useDirtyRect && r.x1 != -1) {
        s32 x = r.x1, y = r.y1, rw = r.x2 - r.x1, rh = r.y2 - r.y1;
        k4xSurfaceRotateRect(g->blitDir, (s32)g->userSurface.width, (s32)g->userSurface.height, &x, &y, &rw,
                             &rh);
        // The rectangle is in the application's pixels; the doubled storage
        // has two of them each way.
        if (g->pixelDouble) {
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

void k4xSurfacePresent_platform(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceWindowGlobals* w = W();
    HWND hwnd = (HWND)g->mainWindow;
    if (hwnd == NULL)
        return;
    HDC dc = GetDC(hwnd);
    if (dc == NULL)
        return;
    k4xSkinDraw(dc);
    if (!w->useDirectDraw) {
        const k4xSurfaceBuffer& b = g->windowBuffer;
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
        case 1:
            red = 0xF00;
            green = 0xF0;
            blue = 0xF;
            bits = 16;
            break;
        case 2:
            red = 0xF800;
            green = 0x7E0;
            blue = 0x1F;
            bits = 16;
            break;
        case 3:
            red = 0x7C00;
            green = 0x3E0;
            blue = 0x1F;
            bits = 16;
            break;
        case 4:
            red = 0x3F000;
            green = 0xFC0;
            blue = 0x3F;
            break;
        case 5:
            red = 0xFF0000;
            green = 0xFF00;
            blue = 0xFF;
            break;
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
            StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, (int)b.width,
                          (int)b.height, b.pixels, (const BITMAPINFO*)&bmi, DIB_RGB_COLORS, SRCCOPY);
        }
    } else if (w->offscreen[0] != NULL) {
        RECT r;
        k4xSurfaceGetScreenRect(&r, 0);
        k4xDirectDrawPresent(0, &r);
        if (g->twoDisplays && w->skinShown) {
            k4xSurfaceGetScreenRect(&r, 1);
            k4xDirectDrawPresent(1, &r);
        }
    }
    ReleaseDC(hwnd, dc);
}

}  // extern "C"
