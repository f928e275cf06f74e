// The orientation view shared by the accelerometer and compass windows:
// the handset model drawn with GDI into an off-screen bitmap, and the
// drags that move it. During a drag the cursor is hidden and kept at
// (256, 256) on the screen, so each mouse message reads one step from
// there, however far the mouse travels.
#include "k4xwin32_orientation.h"

#include <string.h>

#include "k4xtimer.h"

k4xWin32OrientationView g_k4xWin32OrientationView;

namespace {

k4xWin32OrientationView& V()
{
    return g_k4xWin32OrientationView;
}

const int kCentre = K4X_ORIENTATION_DRAG_CENTRE;

HFONT LetterFont()
{
    static HFONT font;
    if (font == NULL)
        font = CreateFontA(30, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Trebuchet MS");
    return font;
}

void DrawLetters(HDC dc)
{
    struct Letter {
        const char* text;
        RECT box;
    };
    /* clang-format off */
    static const Letter kLetters[] = {
        {"N", {150,   0, 180,  40}},
        {"S", {150, 110, 180, 140}},
        {"E", {290,  55, 320, 140}},
        {"W", { 10,  55, 320, 140}},
    };
    /* clang-format on */
    HGDIOBJ old = SelectObject(dc, LetterFont());
    for (const Letter& l : kLetters) {
        RECT box = l.box;
        DrawTextA(dc, l.text, -1, &box, 0);
    }
    SelectObject(dc, old);
}

bool InView(int x, int y)
{
    return x >= K4X_ORIENTATION_VIEW_X && x < K4X_ORIENTATION_VIEW_X + K4X_ORIENTATION_WIDTH &&
           y >= K4X_ORIENTATION_VIEW_Y && y < K4X_ORIENTATION_VIEW_Y + K4X_ORIENTATION_HEIGHT;
}

void EndDrag()
{
    k4xWin32OrientationView& v = V();
    v.dragging = 0;
    ShowCursor(TRUE);
    SetCursorPos(v.dragStart.x, v.dragStart.y);
}

}  // namespace

extern "C" {

void k4xWin32OrientationViewCreateBitmap(HWND window)
{
    k4xWin32OrientationView& v = V();
    // 32-bit pixels, rows top first, which the model is drawn into directly
    // (GDI's polygons are several times slower under Wine).
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = K4X_ORIENTATION_WIDTH;
    info.bmiHeader.biHeight = -K4X_ORIENTATION_HEIGHT;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HDC dc = GetDC(window);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    ReleaseDC(window, dc);
    if (bitmap == NULL || bits == NULL)
        return;
    if (v.bitmap != NULL)
        DeleteObject(v.bitmap);
    v.bitmap = bitmap;
    v.pixels = (u32*)bits;
}

void k4xWin32OrientationViewBuild(HWND window, bool compass)
{
    k4xWin32OrientationViewCreateBitmap(window);
    k4xOrientationBuild(&V().model, compass);
}

void k4xWin32OrientationViewReset(bool compass)
{
    k4xOrientationReset(&V().model, compass);
}

void k4xWin32OrientationViewDraw(HDC dc, bool letters)
{
    k4xWin32OrientationView& v = V();
    if (v.pixels == NULL)
        return;
    GdiFlush();
    memset(v.pixels, 0xFF, (size_t)K4X_ORIENTATION_WIDTH * K4X_ORIENTATION_HEIGHT * 4);
    if (letters) {
        DrawLetters(dc);
        GdiFlush();
    }
    k4xOrientationDrawFaces(&v.model, v.pixels, K4X_ORIENTATION_WIDTH);
}

void k4xWin32OrientationViewPaint(HWND window, bool letters)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc == NULL)
        return;
    if (V().bitmap != NULL) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, V().bitmap);
        k4xWin32OrientationViewDraw(memory, letters);
        BitBlt(dc, K4X_ORIENTATION_VIEW_X, K4X_ORIENTATION_VIEW_Y, K4X_ORIENTATION_WIDTH,
               K4X_ORIENTATION_HEIGHT, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    EndPaint(window, &ps);
}

void k4xWin32OrientationViewCaptureStart(HWND window, LPARAM point)
{
    k4xWin32OrientationView& v = V();
    const int x = (short)LOWORD(point), y = (short)HIWORD(point);
    if (v.dragging || !InView(x, y))
        return;
    GetCursorPos(&v.dragStart);
    SetCursorPos(kCentre, kCentre);
    v.dragging = 1;
    ShowCursor(FALSE);
    SetCapture(window);
}

void k4xWin32OrientationViewCaptureEnd(HWND window)
{
    if (!V().dragging)
        return;
    if (GetCapture() == window)
        ReleaseCapture();
    EndDrag();
}

bool k4xWin32OrientationViewMouseMove(HWND window, WPARAM buttons, bool compass)
{
    k4xWin32OrientationView& v = V();
    if (!v.dragging)
        return false;
    if (GetCapture() != window) {
        EndDrag();
        return false;
    }
    POINT p;
    if (!GetCursorPos(&p) || (p.x == kCentre && p.y == kCentre))
        return false;
    SetCursorPos(kCentre, kCentre);
    const int mode = (buttons & MK_MBUTTON)   ? K4X_ORIENTATION_MOVE_SHAKE
                     : (buttons & MK_RBUTTON) ? K4X_ORIENTATION_MOVE_SPIN
                                              : K4X_ORIENTATION_MOVE_TILT;
    k4xWin32OrientationViewMove(window, p.x - kCentre, p.y - kCentre, mode, compass);
    InvalidateRect(window, NULL, FALSE);
    return true;
}

bool k4xWin32OrientationViewMove(HWND window, int dx, int dy, int mode, bool compass)
{
    const bool shook = k4xOrientationMove(&V().model, dx, dy, mode, compass, k4xTimerGetMsInternal());
    if (shook && window != NULL)
        SetTimer(window, K4X_ORIENTATION_SHAKE_TIMER, K4X_ORIENTATION_SHAKE_TIMER_MS, NULL);
    return shook;
}

void k4xWin32OrientationViewGetReading(s32* x, s32* y, s32* z)
{
    const k4xOrientationModel& m = V().model;
    *x = m.reading[0];
    *y = m.reading[1];
    *z = m.reading[2];
}

void k4xWin32OrientationViewFromVector(HWND window, s32 x, s32 y, s32 z, bool compass)
{
    if (k4xOrientationFromVector(&V().model, x, y, z, compass) && window != NULL)
        InvalidateRect(window, NULL, FALSE);
}

}  // extern "C"
