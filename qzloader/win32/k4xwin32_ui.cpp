// The simulator's menu hook. The menus, dialogs and windows of the user
// interface are not part of this build, so the hook takes no message and
// the main window handles every message itself.
#include <winsock2.h>
#include <windows.h>

#include "k4xmainwnd.h"

int Win32UIProcessMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)hwnd;
    (void)msg;
    (void)wParam;
    (void)lParam;
    return 0;
}
