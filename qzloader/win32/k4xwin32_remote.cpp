// The Remote Control dialog: the six remote-control preferences, each
// edit written and saved at once (live apply), and the link's status,
// which its 100 ms timer keeps current by running the link's frame step:
// the dialog is modal, so while it is open nothing else would.
#include <winsock2.h>
#include <windows.h>

#include "k4xgl_thunks.h"
#include "k4xremote.h"
#include "k4xwin32_dlgsettings.h"
#include "k4xwin32_service_windows.h"
#include "k4xwin32_service_windows_resource.h"

namespace {

const int kHelpContext = 120;
// F1 opens this topic (the dialog's own), the context above stays current.
const int kHelpTopic = 130;
const UINT_PTR kTimer = 1;
const UINT kTimerMs = 100;

struct RemoteDialog {
    u8 initialising;  // live apply is off while set
    u8 ticking;       // a timer tick is running (the frame step pumps messages)
};
RemoteDialog g_remote;

void Enable(HWND dialog, int control, bool on)
{
    EnableWindow(GetDlgItem(dialog, control), on ? TRUE : FALSE);
}

// With screen sending on, the radios are enabled and the quality mode
// picks which of the frame rate and the fixed quality can be edited; with
// it off, none of them.
void ApplyEnablingRule(HWND dialog)
{
    const bool screen = IsDlgButtonChecked(dialog, IDC_K4X_REMOTE_SCREEN) == BST_CHECKED;
    const bool automatic = IsDlgButtonChecked(dialog, IDC_K4X_REMOTE_AUTO_QUALITY) == BST_CHECKED;
    Enable(dialog, IDC_K4X_REMOTE_AUTO_QUALITY, screen);
    Enable(dialog, IDC_K4X_REMOTE_FIXED_QUALITY, screen);
    Enable(dialog, IDC_K4X_REMOTE_FRAMERATE_LABEL, screen && automatic);
    Enable(dialog, IDC_K4X_REMOTE_FRAMERATE, screen && automatic);
    Enable(dialog, IDC_K4X_REMOTE_QUALITY_LABEL, screen && !automatic);
    Enable(dialog, IDC_K4X_REMOTE_QUALITY, screen && !automatic);
    if (!automatic)
        CheckDlgButton(dialog, IDC_K4X_REMOTE_FIXED_QUALITY, BST_CHECKED);
}

const char* StatusText(int status)
{
    switch (status) {
    case K4X_REMOTE_STATUS_CONNECTING: return "Status: Connecting...";
    case K4X_REMOTE_STATUS_RETRYING: return "Status: Error, Retrying Connection...";
    case K4X_REMOTE_STATUS_CONNECTED: return "Status: Connected";
    default: return "Status: Disconnected";
    }
}

void Init(HWND dialog)
{
    k4xWin32DlgBegin(dialog);
    k4xWin32DlgSetHelpContext(kHelpContext);
    g_remote.initialising = 1;
    k4xWin32DlgBindBool(IDC_K4X_REMOTE_ENABLED, "RemoteEnabled", true);
    k4xWin32DlgBindString(IDC_K4X_REMOTE_HOST, "RemoteDeviceName", true);
    k4xWin32DlgBindBool(IDC_K4X_REMOTE_SCREEN, "RemoteScreenEnabled", true);
    k4xWin32DlgBindBool(IDC_K4X_REMOTE_AUTO_QUALITY, "RemoteAutoImageQuality", true);
    k4xWin32DlgBindInt(IDC_K4X_REMOTE_FRAMERATE, "RemoteTargetFramerate", true, false, false);
    k4xWin32DlgBindInt(IDC_K4X_REMOTE_QUALITY, "RemoteImageQuality", true, false, false);
    ApplyEnablingRule(dialog);
    g_remote.initialising = 0;
    SetTimer(dialog, kTimer, kTimerMs, NULL);
}

void Tick(HWND dialog)
{
    if (g_remote.ticking)
        return;
    g_remote.ticking = 1;
    k4xRemoteUpdateFrame();
    SetDlgItemTextA(dialog, IDC_K4X_REMOTE_STATUS, StatusText(k4xRemoteGetStatus()));
    g_remote.ticking = 0;
}

void Close(HWND dialog, INT_PTR result)
{
    KillTimer(dialog, kTimer);
    k4xWin32DlgEnd(dialog);
    EndDialog(dialog, result);
}

// Commands are told apart by the whole wParam: a click on a radio button
// or on the screen box (notification 0) only runs the enabling rule;
// every other command (an edit's notifications, the other box) writes
// every binding quietly, unchecked, and saves.
void Command(HWND dialog, WPARAM wParam)
{
    switch (wParam) {
    case IDOK:
        if (k4xWin32DlgApply(dialog, true, false))
            Close(dialog, IDOK);
        return;
    case IDCANCEL: Close(dialog, IDCANCEL); return;
    case IDC_K4X_REMOTE_AUTO_QUALITY:
    case IDC_K4X_REMOTE_FIXED_QUALITY:
    case IDC_K4X_REMOTE_SCREEN: ApplyEnablingRule(dialog); return;
    default:
        if (!g_remote.initialising)
            k4xWin32DlgApply(dialog, false, true);
        return;
    }
}

INT_PTR CALLBACK RemoteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: Init(dialog); return TRUE;
    case WM_COMMAND: Command(dialog, wParam); return TRUE;
    case WM_CLOSE: Close(dialog, IDCANCEL); return TRUE;
    case WM_HELP: k4xWin32ShowHelp(kHelpTopic); return TRUE;
    case WM_TIMER:
        if (wParam == kTimer)
            Tick(dialog);
        return TRUE;
    default: return FALSE;
    }
}

INT_PTR Run(HWND owner)
{
    g_remote = RemoteDialog();
    return DialogBoxParamA(k4xWin32ServiceWindowsModule(), MAKEINTRESOURCEA(IDD_K4X_REMOTE), owner,
                           RemoteProc, 0);
}

}  // namespace

// The dialog and its refusal boxes need more stack than an application's
// (the menu runs inside its yield): it runs on the large one.
extern "C" INT_PTR k4xWin32RemoteDialog(HWND owner)
{
    return (INT_PTR)k4xGLStackCall((const void*)&Run, owner);
}
