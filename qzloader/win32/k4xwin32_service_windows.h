// The windows that drive running services, opened by the menu hook with
// the main window as owner: Remote Control (modal; it keeps the remote
// link running), SMS (modeless), the accelerometer and compass windows
// (modeless) and Keyboard Preferences (modal). Device thread only.
#ifndef K4XWIN32_SERVICE_WINDOWS_H
#define K4XWIN32_SERVICE_WINDOWS_H

#include <winsock2.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Remote Control (k4xwin32_remote.cpp): edits the remote-control
// preferences, writing every edit at once, and shows the link's status.
// The dialog's result; nobody uses it.
INT_PTR k4xWin32RemoteDialog(HWND owner);

// SMS Configuration (k4xwin32_sms.cpp): created when none is open, then
// shown. k4xWin32SMSDialogRefresh (k4xui_platform.h) refills its list.
void k4xWin32ShowSMSDialog(HWND owner);

// Accelerometer Settings and Compass Settings (k4xwin32_sensors.cpp):
// created and shown when not open (nothing otherwise); their handles,
// NULL while closed.
void k4xWin32AccelerometerDialogShow(HWND parent);
HWND k4xWin32AccelerometerDialogGet(void);
void k4xWin32CompassDialogShow(HWND parent);
HWND k4xWin32CompassDialogGet(void);

// Keyboard Preferences (k4xwin32_keyprefs.cpp): the PC key of each of the
// 24 handset keys without one of their own, chosen from a list or by
// pressing it while the list is open.
INT_PTR k4xWin32KeyboardPreferencesDialog(HWND owner);

// The module the dialogs' templates are in (the runtime library).
HINSTANCE k4xWin32ServiceWindowsModule(void);

#ifdef __cplusplus
}
#endif

#endif
