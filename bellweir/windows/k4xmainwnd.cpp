// The main window procedure and the routing of the user's input.
#include <windowsx.h>

#include <k4x/k4x_device.h>
#include <k4x/k4x_timer.h>

#include "k4xbacklight.h"
#include "k4xcallback.h"
#include "k4xdevice.h"
#include "k4xegl.h"
#include "k4xkeyboard.h"
#include "k4xmainwnd.h"
#include "k4xmedia.h"
#include "k4xpointer.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_window.h"

namespace {

// WMSZ_ value of the resize in progress, -1 when there is none. WM_SIZING sets it and
// WM_EXITSIZEMOVE clears it.
s32 g_SizingEdge = -1;
// True while the main window's menu is open. The menu runs its own modal message loop, so the
// window procedure then has to keep the device going.
bool g_InMenu;
// TrackMouseEvent reports one leave and then stops, so WM_MOUSELEAVE clears this and the next move
// asks again.
bool g_TrackingLeave;
k4xKeyStateFn g_KeyState = GetAsyncKeyState;

HWND Main()
{
    return (HWND)g_k4xSurfaceGlobals.mainWindow;
}

bool MultiTouch()
{
    return k4xEmulatorConfigGetInt("PointerMultiTouchAvailable") != 0;
}
bool Simulation()
{
    return MultiTouch() && k4xEmulatorConfigGetInt("PointerMultiSimulationMode") != 0;
}

// The message's point in main-window client coordinates, then on the
// device surface; false outside the screen.
bool SurfacePoint(HWND hwnd, LPARAM lParam, s32* x, s32* y)
{
    // The macros sign-extend, so points left of or above the client area stay negative.
    POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (hwnd != Main() && Main() != NULL)
        MapWindowPoints(hwnd, Main(), &p, 1);
    *x = p.x;
    *y = p.y;
    return k4xSurfaceWindowToSurface(x, y);
}

// Runs on both gaining and losing focus: a key or button let go while another window has the focus
// sends no release here and would stay down.
void ReleaseInput()
{
    k4xKeyboardClear(true);
    k4xPointerReleaseAll();
}

void MouseButton(HWND hwnd, UINT msg, LPARAM lParam)
{
    s32 x, y;
    if (!SurfacePoint(hwnd, lParam, &x, &y))
        return;
    const bool multi = MultiTouch(), sim = Simulation();
    k4xBacklightRestartTimeout();
    s32 button = 0;
    if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP)
        button = 1;
    else if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP)
        button = 2;
    const u8 pressed = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
    // Only the left and middle buttons change with the mode. With multi-touch but no simulation,
    // left becomes a touch and middle stays plain button 2; the right button is button 1 in each
    // mode.
    if (button == 0 && sim)
        k4xPointerSimulateLeftButton(pressed, x, y);
    else if (button == 0 && multi)
        k4xPointerInjectTouch(1, pressed, x, y, 0);
    else if (button == 2 && sim)
        k4xPointerSimulateMiddleButton(pressed, x, y);
    else
        k4xPointerInjectButton(button, pressed, x, y);
}

void MouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Armed before the position test, so that leaving is noticed even if the pointer never touched
    // the device screen.
    if (!g_TrackingLeave) {
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, hwnd, 0};
        g_TrackingLeave = TrackMouseEvent(&t) != 0;
    }
    const bool multi = MultiTouch(), sim = Simulation();
    s32 x, y;
    if (!SurfacePoint(hwnd, lParam, &x, &y))
        return;
    k4xBacklightRestartTimeout();
    if (sim) {
        if (wParam & MK_MBUTTON)
            k4xPointerSimulateMiddleButton(1, x, y);
        else if (wParam & MK_LBUTTON)
            k4xPointerSimulateLeftButton(1, x, y);
    }
    // A touch has no hover, so under multi-touch motion is sent only with the left button held.
    // Simulation implies multi-touch, so a simulated left drag passes through here as well.
    if (multi) {
        if (wParam & MK_LBUTTON)
            k4xPointerInjectMotion(x, y, 1, 0);
    } else {
        k4xPointerInjectMotion(x, y, -1, 0);
    }
}

s32 Abs(s32 v)
{
    return v < 0 ? -v : v;
}

// 0 the smaller, 1 the middle, 2 the larger candidate.
int Nearest(s32 want, s32 smaller, s32 middle, s32 larger)
{
    // Both comparisons are strict, so a tie stays with the middle candidate.
    if (Abs(smaller - want) < Abs(middle - want))
        return 0;
    if (Abs(larger - want) < Abs(middle - want))
        return 2;
    return 1;
}

}  // namespace

extern "C" {

void k4xMainWindowSetKeyState(k4xKeyStateFn fn)
{
    g_KeyState = fn ? fn : GetAsyncKeyState;
}
void k4xMainWindowSetSizingEdge(s32 edge)
{
    g_SizingEdge = edge;
}

// Converts in place, and writes x and y only on success. The point is made relative to the screen
// rectangle, turned back by the window rotation, then scaled to the storage size.
bool k4xSurfaceWindowToSurface(s32* x, s32* y)
{
    RECT r;
    k4xSurfaceGetScreenRect(&r, 0);
    s32 px = *x - r.left, py = *y - r.top;
    s32 rw = r.right - r.left, rh = r.bottom - r.top;
    s32 t;
    switch (k4xSurfaceWindowRotation()) {
    case 1:
        // Width and height swap along with the point. In a 480x320 rectangle, (100, 50) becomes
        // (320 - 50, 100) = (270, 100) in a 320x480 one.
        t = px;
        px = rh - py;
        py = t;
        t = rw;
        rw = rh;
        rh = t;
        break;
    case 2:
        px = rw - px;
        py = rh - py;
        break;
    case 3:
        t = px;
        px = py;
        py = rw - t;
        t = rw;
        rw = rh;
        rh = t;
        break;
    default: break;
    }
    // An empty rectangle would divide by zero below.
    if (rw <= 0 || rh <= 0)
        return false;
    // Positions go to the pointer at the size of the real storage, which
    // is twice the device record under pixel doubling.
    const k4xSurfaceGlobals& g = g_k4xSurfaceGlobals;
    const s32 scale = g.pixelDouble ? 2 : 1;
    const s64 dw = (s64)g.deviceSurface.width * scale, dh = (s64)g.deviceSurface.height * scale;
    const s64 sx = (s64)px * dw / rw, sy = (s64)py * dh / rh;
    if (sx < 0 || sy < 0 || sy >= dh || sx >= dw)
        return false;
    *x = (s32)sx;
    *y = (s32)sy;
    return true;
}

void k4xMainWindowSizing(RECT* rect)
{
    if (g_SizingEdge == -1)
        return;
    // mx and my point at the edges that move, fx and fy at those that stay. A pull on a single
    // side still needs a second moving edge: left also moves the bottom, top also moves the left.
    LONG *mx = &rect->right, *fx = &rect->left, *my = &rect->bottom, *fy = &rect->top;
    switch (g_SizingEdge) {
    case WMSZ_LEFT:
    case WMSZ_BOTTOMLEFT:
        mx = &rect->left;
        fx = &rect->right;
        break;
    case WMSZ_TOP:
    case WMSZ_TOPLEFT:
        mx = &rect->left;
        fx = &rect->right;
        my = &rect->top;
        fy = &rect->bottom;
        break;
    case WMSZ_TOPRIGHT:
        my = &rect->top;
        fy = &rect->bottom;
        break;
    default: break;  // right, bottom and bottom-right: right and bottom move
    }
    const s32 sw = (s32)k4xSurfaceWindowWidth(), sh = (s32)k4xSurfaceWindowHeight();
    if (sw <= 0 || sh <= 0)
        return;
    const bool shift = g_KeyState(VK_SHIFT) != 0;
    const bool horizontal = g_SizingEdge == WMSZ_LEFT || g_SizingEdge == WMSZ_RIGHT;
    if (shift) {
        s32 dx = Abs(*mx - *fx);
        s32 W = dx, H = sh * dx / sw;
        k4xSurfaceFrameSize(&W, &H);
        // Keeps the computed edge on its own side of the fixed one. Pulling left with fx 500 and
        // mx 100 gives a span of -400; with the bottom below the top s is -1, so the height comes
        // out positive.
        const s32 s = (s64)(*my - *fy) * (*mx - *fx) <= 0 ? -1 : 1;
        if (horizontal && W != 0)
            *my = *fy + (LONG)((float)(*mx - *fx) * (float)s * (float)H / (float)W);
        else if (!horizontal && H != 0)
            *mx = *fx + (LONG)((float)(*my - *fy) * (float)s * (float)W / (float)H);
    }
    if (g_KeyState(VK_CONTROL) != 0) {
        const s32 sx = *fx > *mx ? -1 : 1, sy = *fy > *my ? -1 : 1;
        const s32 dx = rect->right - rect->left, dy = rect->bottom - rect->top;
        s32 W1 = sw, H1 = sh;
        k4xSurfaceFrameSize(&W1, &H1);
        // A window n times the surface is W1 + (n - 1) * sw wide. With sw 320, W1 336 and dx 1000,
        // nx is 2 and the candidates are 656, 976 and 1296; 976 is nearest, three times the
        // surface. The clamp to 1 makes the smallest candidate the single size.
        s32 nx = (dx - W1) / sw, ny = (dy - H1) / sh;
        nx = nx < 1 ? 1 : nx;
        ny = ny < 1 ? 1 : ny;
        if (shift)
            ny = nx;
        const int cx = Nearest(dx, W1 + (nx - 1) * sw, W1 + nx * sw, W1 + (nx + 1) * sw);
        // With Shift both directions take the same multiple, which keeps the ratio.
        const int cy = shift ? cx : Nearest(dy, H1 + (ny - 1) * sh, H1 + ny * sh, H1 + (ny + 1) * sh);
        const s32 width = W1 + (nx - 1 + cx) * sw, height = H1 + (ny - 1 + cy) * sh;
        *mx = *fx + sx * width;
        *my = *fy + sy * height;
    }
}

LRESULT CALLBACK k4xMainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // False for other windows using this procedure, and for messages that arrive before mainWindow
    // is set or after WM_DESTROY clears it.
    const bool main = hwnd == Main();
    if (g_InMenu && main) {
        k4xDeviceYieldUpdate(k4xTimerGetMs());
        k4xCallbacksProcessQueue();
    }
    // The result is not used, so the hook cannot stop a message from being handled below.
    Win32UIProcessMessage(hwnd, msg, wParam, lParam);

    switch (msg) {
    case WM_CREATE:
    case WM_ERASEBKGND: return 0;
    case WM_MOVE:
        if (main)
            k4xSurfaceKeepFullScreen(hwnd);
        return 0;
    case WM_TIMER:
        if (main && wParam == K4X_FULLSCREEN_TIMER) {
            k4xSurfaceFullScreenTimer(hwnd);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (!main)
            break;
        // The media code is told while mainWindow is still set; the flags are reset so that a
        // later window starts afresh.
        k4xMediaMainWindowDestroyed();
        g_k4xSurfaceGlobals.mainWindow = NULL;
        g_InMenu = false;
        g_TrackingLeave = false;
        return 0;
    case WM_SIZE:
        // Minimising (or any empty client) is no new size: zoom and device
        // size stay as they are.
        if (main && wParam != SIZE_MINIMIZED && LOWORD(lParam) != 0 && HIWORD(lParam) != 0)
            k4xSurfaceWindowResized(LOWORD(lParam), HIWORD(lParam));
        if (main)
            k4xSurfaceKeepFullScreen(hwnd);
        return 0;
    case WM_SETFOCUS:
        QZ_TRACE(SURFACE_VERBOSE, ("Got a WM_SETFOCUS message..."));
        ReleaseInput();
        return 0;
    case WM_KILLFOCUS:
        QZ_TRACE(SURFACE_VERBOSE, ("Got a WM_KILLFOCUS message..."));
        ReleaseInput();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint validates the update region; without it Windows would go on sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        if (k4xEGLRendersOnMainWindow())
            FillRect(dc, &ps.rcPaint, (HBRUSH)(COLOR_WINDOW + 1));
        else
            k4xSurfacePresent_platform();
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Not passed to DefWindowProc, which would destroy the window at once; the device is only
    // asked to quit.
    case WM_CLOSE: k4xDeviceRequestQuit(); return 0;
    case WM_GETMINMAXINFO:
        if (main) {
            // The smallest client is a quarter of the device each way, 80x120 for 320x480, before
            // the frame adjustment.
            s32 w = (s32)(g_k4xSurfaceGlobals.deviceSurface.width / 4);
            s32 h = (s32)(g_k4xSurfaceGlobals.deviceSurface.height / 4);
            k4xSurfaceFrameSize(&w, &h);
            MINMAXINFO* mmi = (MINMAXINFO*)lParam;
            mmi->ptMinTrackSize.x = w;
            mmi->ptMinTrackSize.y = h;
        }
        break;
    case WM_CHAR: {
        // The wide character serves the trace only; AddChar gets the value as it came.
        char ansi = (char)wParam;
        WCHAR wide = 0;
        MultiByteToWideChar(CP_ACP, 0, &ansi, 1, &wide, 1);
        QZ_TRACE(KEYBOARD_VERBOSE, ("got WM_CHAR message: %c", (int)wide));
        AddChar((u16)wParam);
        return 0;
    }
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off. 13 is the Enter
        // character: Alt+Enter switches full screen.
        if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 13)
            k4xSurfaceSetFullScreen(!g_k4xSurfaceGlobals.fullScreen);
        break;
    case WM_MOUSEMOVE: MouseMove(hwnd, wParam, lParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: MouseButton(hwnd, msg, lParam); return 0;
    case WM_MOUSEWHEEL: {
        k4xBacklightRestartTimeout();
        // The wheel delta is signed, hence the cast. A notch has no release of its own, so press
        // and release are sent together.
        const s32 button = (short)HIWORD(wParam) > 0 ? 3 : 4;
        k4xPointerInjectButton(button, 1, -1, -1);
        k4xPointerInjectButton(button, 0, -1, -1);
        return 0;
    }
    case WM_ENTERMENULOOP:
        if (main) {
            g_InMenu = true;
            // An idle menu loop may bring no messages. This timer brings one about every 100 ms,
            // and the update at the top of the procedure runs on it.
            SetTimer(hwnd, 0, 100, NULL);
            k4xKeyboardSetInputEnabled(false);
        }
        break;
    case WM_EXITMENULOOP:
        if (main) {
            g_InMenu = false;
            KillTimer(hwnd, 0);
            k4xKeyboardSetInputEnabled(true);
        }
        break;
    case WM_SIZING:
        if (main) {
            g_SizingEdge = (s32)wParam;
            k4xMainWindowSizing((RECT*)lParam);
        }
        break;
    case WM_EXITSIZEMOVE:
        if (main) {
            // Applies the rule once more to the final rectangle, so it must come before the edge
            // is cleared. After a plain move the edge is already -1 and the rectangle stays as it
            // is.
            RECT r;
            GetWindowRect(hwnd, &r);
            k4xMainWindowSizing(&r);
            MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
        g_SizingEdge = -1;
        return 0;
    case WM_MOUSELEAVE:
        g_TrackingLeave = false;
        k4xPointerReleaseAll();
        break;
    case K4X_WM_SOCKET_EVENT:
        QZ_TRACE(SOCKET_VERBOSE, ("Got socket event message"));
        k4xSocketUpdate();
        break;
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // extern "C"
