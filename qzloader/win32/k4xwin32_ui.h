// The menu hook of the simulator's user interface (k4xwin32_ui.cpp); the
// hook itself, Win32UIProcessMessage, is declared in k4xmainwnd.h.
#ifndef K4XWIN32_UI_H
#define K4XWIN32_UI_H

#include <winsock2.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sets the Metrics popup of window's menu from the metrics switch: item 0
// "Disable Metrics" or "Enable Metrics", item 1 enabled or greyed.
void k4xWin32UpdateMetricsMenu(HWND window);
// Front end of the extension "Win32UIProcessMessage": one slot, the hook.
int k4xExtGet_Win32UIProcessMessage(void** table, unsigned size);

#ifdef __cplusplus
}
#endif

#endif
