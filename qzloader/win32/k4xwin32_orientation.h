// The orientation view of the accelerometer and compass windows: one
// handset model shared by both windows (k4xorientation.h), drawn into a
// 320 x 140 off-screen bitmap and copied to (10, 190) of the window's
// client area, and the mouse drags that tilt, spin and shake it. Device
// thread only.
#ifndef K4XWIN32_ORIENTATION_H
#define K4XWIN32_ORIENTATION_H

#include <winsock2.h>
#include <windows.h>

#include "k4xorientation.h"

#ifdef __cplusplus
extern "C" {
#endif

// Where the view sits in the windows' client area.
#define K4X_ORIENTATION_VIEW_X 10
#define K4X_ORIENTATION_VIEW_Y 190
// A drag keeps the cursor here (screen pixels) and reads each step from it.
#define K4X_ORIENTATION_DRAG_CENTRE 256
// The shake's timer on the window: the reading goes back to rest.
#define K4X_ORIENTATION_SHAKE_TIMER    1
#define K4X_ORIENTATION_SHAKE_TIMER_MS 300

typedef struct k4xWin32OrientationView {
    k4xOrientationModel model;
    HBITMAP bitmap;  // 320 x 140, 32-bit, made with the window's DC
    u32* pixels;     // its pixels, 0x00RRGGBB, rows top first
    u8 dragging;
    POINT dragStart;  // the cursor's screen position when the drag began
} k4xWin32OrientationView;

extern k4xWin32OrientationView g_k4xWin32OrientationView;

// A new bitmap compatible with window's DC (the old one deleted).
void k4xWin32OrientationViewCreateBitmap(HWND window);
// The bitmap, the model's faces and its reset.
void k4xWin32OrientationViewBuild(HWND window, bool compass);
void k4xWin32OrientationViewReset(bool compass);
// The model into the bitmap, which dc holds: white, the compass's letters
// N, S, E, W when asked, then the faces that face the viewer.
void k4xWin32OrientationViewDraw(HDC dc, bool letters);
// WM_PAINT: the model drawn into the bitmap, copied to the view's place.
void k4xWin32OrientationViewPaint(HWND window, bool letters);
// Button down at a client point (lParam of the message): a drag begins
// when it is inside the view. Button up: the drag ends.
void k4xWin32OrientationViewCaptureStart(HWND window, LPARAM point);
void k4xWin32OrientationViewCaptureEnd(HWND window);
// WM_MOUSEMOVE during a drag: the step moves the model (mode from the
// buttons held in wParam); true when it did.
bool k4xWin32OrientationViewMouseMove(HWND window, WPARAM buttons, bool compass);
// A step of the model; a shake step sets the window's shake timer.
bool k4xWin32OrientationViewMove(HWND window, int dx, int dy, int mode, bool compass);
// The reading of the last move, X, Y, Z.
void k4xWin32OrientationViewGetReading(s32* x, s32* y, s32* z);
// Orients the model from a typed reading and redraws the window; a
// reading of 0, 0, 0 keeps the orientation.
void k4xWin32OrientationViewFromVector(HWND window, s32 x, s32 y, s32 z, bool compass);

#ifdef __cplusplus
}
#endif

#endif
