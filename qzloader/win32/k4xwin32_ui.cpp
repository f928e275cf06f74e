// The simulator's menu hook: the main window procedure hands it every
// message first. Of the menu only File is built (Restart Application,
// Exit); every other message, and any command it does not know, is left
// to the caller.
#include <winsock2.h>
#include <windows.h>

#include "k4xdevice.h"
#include "k4xmainwnd.h"
#include "k4xsurface.h"
#include "qztrace.h"
#include "resource.h"

extern "C" int Win32UIProcessMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // Before the main window's handle is stored every window's messages
    // are taken (its own WM_CREATE among them); afterwards only its own.
    HWND main = (HWND)g_k4xSurfaceGlobals.mainWindow;
    if (main != NULL && hwnd != main)
        return 1;
    if (msg != WM_COMMAND)
        return 1;
    switch (LOWORD(wParam)) {
    case ID_K4X_FILE_RESTART:
        QZ_TRACE(DEVICE, ("menu: Restart Application"));
        k4xDeviceRequestRestart();
        break;
    case ID_K4X_FILE_EXIT:
        QZ_TRACE(DEVICE, ("menu: Exit"));
        k4xDeviceRequestQuit();
        break;
    default: break;
    }
    return 1;
}
