// The Keyboard Preferences dialog: which PC key drives each of the 24
// handset keys that have no fixed PC key, picked from a list of the PC key
// names or captured by pressing the key while its list is open (DirectInput
// is then bound to the dialog and read when the list gets the key), and
// whether DirectInput takes the keyboard exclusively.
#include <winsock2.h>
#include <windows.h>

#include <map>

#include "k4xemulator_prefs.h"
#include "k4xgl_thunks.h"
#include "k4xkeymap.h"
#include "k4xwin32_dlgsettings.h"
#include "k4xwin32_service_windows.h"
#include "k4xwin32_service_windows_resource.h"

namespace {

struct Row {
    k4xKey key;
    const char* preference;
};
typedef std::map<int, Row> ControlMap;

struct KeyPrefsDialog {
    // From initialisation to the dialog's end: an OK whose apply is
    // refused keeps the dialog, and the next OK reads the map again.
    ControlMap* controls;
    WNDPROC listProcedure;  // the lists' own, behind the capture
};
KeyPrefsDialog g_keyPrefs;

const int kHelpContext = 102;
// A list's text: 255 characters at most.
const int kTextSize = 256;
// At most a whole DirectInput buffer is read per key.
const int kMostEvents = 512;

// The row of the last key event DirectInput holds (presses and releases
// alike), or -1 when it holds none with a row.
int CapturedRow()
{
    int captured = -1;
    u32 scanCode = 0;
    u8 pressed = 0;
    for (int left = kMostEvents; left > 0 && k4xKeyboardReadScanCode(&scanCode, &pressed) == 0; --left) {
        for (int row = 0; row < K4X_PC_KEYS; ++row) {
            if (k4xPCKeyTable[row].scanCode == scanCode) {
                captured = row;
                break;
            }
        }
    }
    return captured;
}

// Typed characters select nothing. While the list is open every key is
// captured from DirectInput (Return and Escape too) and committed at once:
// the list closes showing it, so a click elsewhere, which closes an open
// list as cancelled, cannot take it back. A closed list leaves Return and
// Escape to the dialog.
LRESULT CALLBACK CaptureProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        const bool open = SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0) != 0;
        if (!open && (wParam == VK_RETURN || wParam == VK_ESCAPE))
            return CallWindowProcA(g_keyPrefs.listProcedure, list, message, wParam, lParam);
        const int row = CapturedRow();
        if (row >= 0) {
            if (open)
                SendMessageA(list, CB_SHOWDROPDOWN, FALSE, 0);
            SendMessageA(list, CB_SETCURSEL, (WPARAM)row, 0);
        }
        return 0;
    }
    if (message == WM_CHAR)
        return 0;
    return CallWindowProcA(g_keyPrefs.listProcedure, list, message, wParam, lParam);
}

void FreeControls()
{
    delete g_keyPrefs.controls;
    g_keyPrefs.controls = NULL;
}

void Init(HWND dialog)
{
    k4xWin32DlgBegin(dialog);
    FreeControls();
    g_keyPrefs.controls = new ControlMap;
    k4xWin32DlgBindBool(IDC_K4X_KEYPREFS_EXCLUSIVE, "KeyboardDirectInputExclusive", true);
    for (int i = 0; i < K4X_KEYMAP_PREFERENCES; ++i) {
        const int control = IDC_K4X_KEYPREFS_FIRST_LIST + i;
        Row row;
        row.preference = k4xKeyboardKeyMapPreference(i, &row.key);
        HWND list = GetDlgItem(dialog, control);
        if (row.preference == NULL || list == NULL)
            continue;
        for (const k4xPCKey& k : k4xPCKeyTable)
            SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)k.name);
        (*g_keyPrefs.controls)[control] = row;
        // The first entry the stored name begins (any case): "F1" is found
        // before "F10", which comes later in the table.
        const char* current = k4xEmulatorPrefGetString(row.preference);
        LRESULT found =
            SendMessageA(list, CB_FINDSTRING, (WPARAM)-1, (LPARAM)(current != NULL ? current : ""));
        SendMessageA(list, CB_SETCURSEL, (WPARAM)found, 0);
        g_keyPrefs.listProcedure = (WNDPROC)SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)CaptureProc);
    }
}

void End(HWND dialog, INT_PTR result)
{
    k4xWin32DlgEnd(dialog);
    FreeControls();
    EndDialog(dialog, result);
}

// The 24 lists' texts into their preferences (saved), then the check box
// through the bindings; a refused apply keeps the dialog open.
void Ok(HWND dialog)
{
    k4xKeyboardSetInputWindow(NULL);
    if (g_keyPrefs.controls != NULL) {
        for (const auto& c : *g_keyPrefs.controls) {
            char text[kTextSize] = "";
            GetDlgItemTextA(dialog, c.first, text, sizeof text);
            k4xEmulatorPrefSet(c.second.preference, text, false);
        }
    }
    k4xEmulatorPrefSave();
    if (k4xWin32DlgApply(dialog, true, false))
        End(dialog, IDOK);
}

void Cancel(HWND dialog)
{
    k4xKeyboardSetInputWindow(NULL);
    End(dialog, IDCANCEL);
}

void Command(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    const int command = LOWORD(wParam);
    if (command == IDOK) {
        Ok(dialog);
    } else if (command == IDCANCEL) {
        Cancel(dialog);
    } else if (HIWORD(wParam) == CBN_DROPDOWN && lParam != 0) {
        // DirectInput takes no child window: the list's dialog stands in.
        k4xKeyboardSetInputWindow(GetAncestor((HWND)lParam, GA_ROOT));
    }
}

INT_PTR CALLBACK KeyPrefsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: Init(dialog); return TRUE;
    case WM_COMMAND: Command(dialog, wParam, lParam); return TRUE;
    case WM_CLOSE: Cancel(dialog); return TRUE;
    case WM_HELP: k4xWin32ShowHelp(kHelpContext); return TRUE;
    default: return FALSE;
    }
}

INT_PTR Run(HWND owner)
{
    return DialogBoxParamA(k4xWin32ServiceWindowsModule(), MAKEINTRESOURCEA(IDD_K4X_KEYPREFS), owner,
                           KeyPrefsProc, 0);
}

}  // namespace

// Modal, on the large stack (the menu runs inside the application's yield,
// whose stack a dialog loop may not fit).
extern "C" INT_PTR k4xWin32KeyboardPreferencesDialog(HWND owner)
{
    return (INT_PTR)k4xGLStackCall((const void*)&Run, owner);
}
