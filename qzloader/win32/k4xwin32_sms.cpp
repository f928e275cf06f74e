// The SMS window: modeless beside the running application, it lists the
// messages the application sent (the SMS extension's history, oldest
// first), lets the user deliver an incoming message, and binds the two SMS
// settings of the device configuration, written on OK.
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include <k4x/k4x_timer.h>

#include "k4xsms.h"
#include "k4xui_platform.h"
#include "k4xwin32_commctrl.h"
#include "k4xwin32_dlgsettings.h"
#include "k4xwin32_service_windows.h"
#include "k4xwin32_service_windows_resource.h"

namespace {

struct SmsWindow {
    HWND handle;
    u32 incoming;  // ids of simulated incoming messages, per process
};
SmsWindow g_sms;

// What the user types for an incoming message: at most 511 characters
// each (the extension keeps less).
const int kFieldSize = 512;

void AddColumn(HWND list, int index, const char* title, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = (LPSTR)title;
    column.cx = width;
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)index, (LPARAM)&column);
}

void Fill(HWND window)
{
    HWND list = GetDlgItem(window, IDC_K4X_SMS_SENT);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    const s32 count = k4xSMSSentCount();
    for (s32 i = 0; i < count; ++i) {
        const k4xSMSSentRecord* sent = k4xSMSSent(i);
        if (sent == NULL)
            break;
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = (LPSTR)sent->destination;
        const int row = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        if (row < 0)
            continue;
        LVITEMA text = {};
        text.iSubItem = 1;
        text.pszText = (LPSTR)sent->body;
        SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&text);
    }
}

void Init(HWND window)
{
    k4xWin32DlgBegin(window);
    k4xWin32DlgBindBool(IDC_K4X_SMS_ENABLED, "SMSEnabled", false);
    k4xWin32DlgBindBool(IDC_K4X_SMS_RECEIVE, "SMSReceiveEnabled", false);
    k4xWin32DlgSetHelpContext(0);
    HWND list = GetDlgItem(window, IDC_K4X_SMS_SENT);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    AddColumn(list, 0, "Phone Number", 100);
    AddColumn(list, 1, "Message", 400);
    Fill(window);
}

// The typed number and message as an incoming message, handed to the
// extension, which delivers it when the application receives.
void SimulateIncoming(HWND window)
{
    char number[kFieldSize] = "", message[kFieldSize] = "";
    GetDlgItemTextA(window, IDC_K4X_SMS_NUMBER, number, sizeof number);
    GetDlgItemTextA(window, IDC_K4X_SMS_MESSAGE, message, sizeof message);
    k4xSMSReceived incoming;
    memset(&incoming, 0, sizeof incoming);
    incoming.id = g_sms.incoming++;
    incoming.timestamp = (u64)k4xTimerGetUTC();
    incoming.sender = number;
    incoming.body = message;
    k4xSMSSimulateIncoming(&incoming);
}

void Close(HWND window)
{
    k4xWin32DlgEnd(window);
    if (g_sms.handle == window)
        g_sms.handle = NULL;
    DestroyWindow(window);
}

INT_PTR CALLBACK SmsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    k4xWin32DlgPreProcess(window, message, wParam, lParam);
    switch (message) {
    case WM_INITDIALOG: Init(window); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (k4xWin32DlgApply(window, true, false))
                Close(window);
            return TRUE;
        case IDCANCEL: Close(window); return TRUE;
        case IDC_K4X_SMS_SIMULATE: SimulateIncoming(window); return TRUE;
        default: return FALSE;
        }
    case WM_CLOSE: Close(window); return TRUE;
    case WM_DESTROY:
        // Gone some other way (its owner destroyed): the bindings with it.
        if (g_sms.handle == window) {
            k4xWin32DlgEnd(window);
            g_sms.handle = NULL;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

extern "C" {

void k4xWin32ShowSMSDialog(HWND owner)
{
    if (g_sms.handle == NULL) {
        k4xWin32InitCommonControls(ICC_LISTVIEW_CLASSES);
        g_sms.handle = CreateDialogParamA(k4xWin32ServiceWindowsModule(), MAKEINTRESOURCEA(IDD_K4X_SMS),
                                          owner, SmsProc, 0);
        if (g_sms.handle == NULL)
            return;
    }
    ShowWindow(g_sms.handle, SW_SHOW);
}

void k4xWin32SMSDialogRefresh(void)
{
    if (g_sms.handle != NULL)
        Fill(g_sms.handle);
}

}  // extern "C"
