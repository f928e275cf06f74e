// The vibra service's host half: the shake moves the main window.
#include <winsock2.h>
#include <windows.h>

#include "k4xsurface.h"
#include "k4xvibra_platform.h"

extern "C" void k4xVibraMoveWindow_platform(s32 dx, s32 dy)
{
    HWND window = (HWND)g_k4xSurfaceGlobals.mainWindow;
    RECT r;
    if (window == NULL || !GetWindowRect(window, &r))
        return;
    SetWindowPos(window, NULL, r.left + dx, r.top + dy, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}
