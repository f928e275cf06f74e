// The main window's procedure: the menu hook first, then mouse input to
// the pointer, characters to the keyboard, paint, size, focus, close, the
// socket message and the services kept running while a menu is open.
#ifndef K4XMAINWND_H
#define K4XMAINWND_H

#include <winsock2.h>
#include <windows.h>

#include <k4x/k4x_types.h>

// Posted by WSAAsyncSelect for the socket service.
#define K4X_WM_SOCKET_EVENT (WM_USER + 0x100)

#ifdef __cplusplus
extern "C" {
#endif

LRESULT CALLBACK k4xMainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Main-window client coordinates to device-surface coordinates; false
// outside the screen.
bool k4xSurfaceWindowToSurface(s32* x, s32* y);
// Keeps the aspect ratio (Shift) or snaps to whole multiples of the
// surface size (Ctrl) during and after an interactive resize.
void k4xMainWindowSizing(RECT* rect);
// The modifier keys as the sizing reads them (GetAsyncKeyState); tests
// put their own in.
typedef SHORT(WINAPI* k4xKeyStateFn)(int key);
void k4xMainWindowSetKeyState(k4xKeyStateFn fn);
void k4xMainWindowSetSizingEdge(s32 edge);

// The menu hook of the user interface and the socket service's update.
int Win32UIProcessMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void k4xSocketUpdate(void);

#ifdef __cplusplus
}
#endif

#endif
