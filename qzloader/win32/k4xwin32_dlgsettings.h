// Dialog settings bindings: a configuration dialog binds each control to
// one setting of the device configuration (development.vfg) or of the
// preferences (preferences.vfg) while it initialises; the binders fill the
// controls, and Apply checks what the user typed against the setting's
// permitted values, writes it back and saves both stores. Device thread
// only.
//
// The procedure of a configuration dialog:
//   every message first to k4xWin32DlgPreProcess (F1 help);
//   WM_INITDIALOG: k4xWin32DlgBegin, k4xWin32DlgSetHelpContext, one binder
//     per control, the dialog's extras; return TRUE;
//   WM_COMMAND: k4xWin32DlgOnCommand(dialog, LOWORD(wParam)) (OK applies
//     and ends, Cancel ends);
//   WM_CLOSE: as Cancel.
#ifndef K4XWIN32_DLGSETTINGS_H
#define K4XWIN32_DLGSETTINGS_H

#include <winsock2.h>
#include <windows.h>

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The stores' four types (CONFIG_TYPE_* and PREF_TYPE_*), and an integer
// shown in hexadecimal, which only bindings know.
typedef enum k4xWin32DlgSettingType {
    K4X_DLG_SETTING_INT = 0,
    K4X_DLG_SETTING_BOOL = 1,
    K4X_DLG_SETTING_STRING = 2,
    K4X_DLG_SETTING_FLOAT = 3,
    K4X_DLG_SETTING_HEX = 200
} k4xWin32DlgSettingType;

typedef struct k4xWin32DlgBinding {
    HWND dialog;
    s32 controlId;
    HWND control;       // the control's window, looked up when bound
    char* settingName;  // owned copy
    k4xWin32DlgSettingType type;
    u8 pref;   // 1 preference store, 0 device configuration
    s32 unit;  // setting units per unit shown (1 but for sizes in MB)
} k4xWin32DlgBinding;

// Makes dialog the one the binders bind to.
void k4xWin32DlgBegin(HWND dialog);
void k4xWin32DlgSetHelpContext(int context);
// F1 (WM_HELP) in the current dialog opens the help at its context.
void k4xWin32DlgPreProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Check box: ticked when the setting is non-zero.
void k4xWin32DlgBindBool(int control, const char* setting, bool pref);
// Combo box over a string setting: its permitted items in their order, the
// current one selected.
void k4xWin32DlgBindStringList(int control, const char* setting, bool pref);
// Combo box over an integer setting: the item whose number is the value.
void k4xWin32DlgBindIntList(int control, const char* setting, bool pref);
// Edit controls.
void k4xWin32DlgBindString(int control, const char* setting, bool pref);
// hex: shown and read in hexadecimal; anyText: no digits-only style
// (negative values).
void k4xWin32DlgBindInt(int control, const char* setting, bool pref, bool hex, bool anyText);
// A size in bytes shown and read in MB (digits only; a size that is no
// whole number of MB is shown with decimals).
void k4xWin32DlgBindMegabytes(int control, const char* setting, bool pref);
// At most decimals digits after the point, trailing zeros dropped.
void k4xWin32DlgBindFloat(int control, const char* setting, bool pref, int decimals);

// Checks and writes the bindings of dialog, then saves both stores; false
// (with the refusal shown, nothing written) when a value is refused. end
// removes the dialog's bindings; skipValidation writes quietly unchecked.
bool k4xWin32DlgApply(HWND dialog, bool end, bool skipValidation);
// Whether text may be stored in setting; a refusal is shown in a box
// owned by owner.
bool k4xWin32DlgValidate(HWND owner, const char* setting, const char* text, k4xWin32DlgSettingType type,
                         bool pref);
// Removes the bindings of dialog (none left is fine).
void k4xWin32DlgEnd(HWND dialog);
// OK applies and ends the dialog, Cancel ends it; other commands nothing.
void k4xWin32DlgOnCommand(HWND dialog, int command);

// The bindings now held (tests), and the reset of the module's state.
int k4xWin32DlgBindingCount(void);
void k4xWin32DlgResetGlobals(void);

// Opens the help file at a help-context id (k4xwin32_help.cpp).
void k4xWin32ShowHelp(int context);

#ifdef __cplusplus
}
#endif

#endif
