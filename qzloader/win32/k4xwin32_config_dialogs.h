// The configuration dialogs of the Configuration and Preferences menus and
// the Settings Editor: modal dialogs owned by the main window, run on the
// device thread. Each opener runs its dialog to its end; the result is the
// dialog's (IDOK, IDCANCEL, or -1 when it could not be made).
//
// A configuration dialog is a table of bindings (k4xwin32_dlgsettings.h)
// run by one standard procedure; the few with behaviour of their own add
// hooks around it.
#ifndef K4XWIN32_CONFIG_DIALOGS_H
#define K4XWIN32_CONFIG_DIALOGS_H

#include <winsock2.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

int k4xWin32OpenAudioDialog(HWND owner);
int k4xWin32OpenContactsDialog(HWND owner);
int k4xWin32OpenDeviceDialog(HWND owner);
int k4xWin32OpenDisplayDialog(HWND owner);
int k4xWin32OpenFileDialog(HWND owner);
int k4xWin32OpenGLDialog(HWND owner);
int k4xWin32OpenKeyboardDialog(HWND owner);
int k4xWin32OpenLocationDialog(HWND owner);
int k4xWin32OpenMemoryDialog(HWND owner);
int k4xWin32OpenPointerDialog(HWND owner);
int k4xWin32OpenSocketDialog(HWND owner);
int k4xWin32OpenSoundDialog(HWND owner);
int k4xWin32OpenSurfaceDialog(HWND owner);
int k4xWin32OpenVibraDialog(HWND owner);
int k4xWin32OpenVideoDialog(HWND owner);
// Every device setting in a table (dialog 104), edited row by row in the
// value editor (106) and written back on OK.
int k4xWin32OpenSettingsEditor(HWND owner);

#ifdef __cplusplus
}

// The binders of a table row.
enum k4xWin32ConfigBind {
    K4X_BIND_CHECK,        // k4xWin32DlgBindBool
    K4X_BIND_STRING_LIST,  // k4xWin32DlgBindStringList
    K4X_BIND_INT_LIST,     // k4xWin32DlgBindIntList
    K4X_BIND_STRING,       // k4xWin32DlgBindString
    K4X_BIND_INT,          // k4xWin32DlgBindInt, digits only
    K4X_BIND_INT_ANY,      // k4xWin32DlgBindInt, any text (negative values)
    K4X_BIND_HEX,          // k4xWin32DlgBindInt in hexadecimal
    K4X_BIND_FLOAT,        // k4xWin32DlgBindFloat with decimals
    K4X_BIND_MEGABYTES     // k4xWin32DlgBindMegabytes
};

struct k4xWin32ConfigBinding {
    int control;
    const char* setting;
    k4xWin32ConfigBind bind;
    int decimals;  // K4X_BIND_FLOAT only
};

// A configuration dialog: its resource, help context (-1: it sets none),
// store and bindings in binding order, and the hooks of its own
// behaviour, each optional.
struct k4xWin32ConfigDialog {
    int resource;
    int helpContext;
    bool pref;
    const k4xWin32ConfigBinding* bindings;
    int count;
    void (*beforeBindings)(HWND dialog);
    void (*afterBindings)(HWND dialog);
    // Sees every WM_COMMAND first; true when it has handled it, else the
    // standard OK/Cancel handling follows.
    bool (*command)(HWND dialog, int id, int notification);
};

// Runs the dialog modally, owned by owner.
int k4xWin32RunConfigDialog(HWND owner, const k4xWin32ConfigDialog* dialog);
// Runs a dialog resource modally on a stack large enough for it and the
// boxes it shows (a menu command may come on the application's small
// stack). Dialogs opened from inside it call DialogBoxParam directly.
int k4xWin32RunModal(HWND owner, int resource, DLGPROC procedure, LPARAM parameter);
// The runtime library's module, which holds the dialog resources.
HINSTANCE k4xWin32UiModule(void);
// Enables or disables a control of dialog.
void k4xWin32EnableControl(HWND dialog, int control, bool enabled);
#endif

#endif
