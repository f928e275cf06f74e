// The standard procedure of the configuration dialogs and the dialogs that
// are nothing but bindings, or bindings and an enabling rule: Audio,
// Contacts, Device, File, GL, Keyboard, Memory, Pointer, Socket, Sound,
// Vibra and Video. Display, Location and Surface have files of their own.
#include <winsock2.h>
#include <windows.h>

#include <iterator>

#include "k4xgl_thunks.h"
#include "k4xwin32_config_dialogs.h"
#include "k4xwin32_config_resource.h"
#include "k4xwin32_dlgsettings.h"

namespace {

// Runs configuration dialogs that are described by constant tables. An opener passes its
// k4xWin32ConfigDialog through k4xWin32RunConfigDialog and k4xWin32RunModal to the large stack,
// where the modal dialog is made with ConfigDialogProc. On WM_INITDIALOG the procedure keeps the
// table's address in the dialog's user data, and Bind turns each row into one binder call. Later
// commands go to the table's own hook first, then to the shared OK and Cancel handling. The hooks
// here grey out a control that depends on a tick box.
void Bind(const k4xWin32ConfigBinding& b, bool pref)
{
    switch (b.bind) {
    case K4X_BIND_CHECK: k4xWin32DlgBindBool(b.control, b.setting, pref); break;
    case K4X_BIND_STRING_LIST: k4xWin32DlgBindStringList(b.control, b.setting, pref); break;
    case K4X_BIND_INT_LIST: k4xWin32DlgBindIntList(b.control, b.setting, pref); break;
    case K4X_BIND_STRING: k4xWin32DlgBindString(b.control, b.setting, pref); break;
    // The last two flags choose hexadecimal and any text: plain integers pass neither,
    // K4X_BIND_INT_ANY the second and K4X_BIND_HEX the first.
    case K4X_BIND_INT: k4xWin32DlgBindInt(b.control, b.setting, pref, false, false); break;
    case K4X_BIND_INT_ANY: k4xWin32DlgBindInt(b.control, b.setting, pref, false, true); break;
    case K4X_BIND_HEX: k4xWin32DlgBindInt(b.control, b.setting, pref, true, false); break;
    case K4X_BIND_FLOAT: k4xWin32DlgBindFloat(b.control, b.setting, pref, b.decimals); break;
    case K4X_BIND_MEGABYTES: k4xWin32DlgBindMegabytes(b.control, b.setting, pref); break;
    }
}

// One procedure serves every table, so it holds no state of its own: what differs between dialogs
// is read from the table kept in DWLP_USER.
INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Sees each message before the table is looked up, including those that arrive before
    // WM_INITDIALOG.
    k4xWin32DlgPreProcess(dialog, message, wParam, lParam);
    // Still NULL before WM_INITDIALOG has stored it, so the other cases must test it before use.
    const k4xWin32ConfigDialog* d = (const k4xWin32ConfigDialog*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        // lParam is the pointer given to DialogBoxParamA. The value read above is still NULL at
        // this point, so d has to be set again here.
        d = (const k4xWin32ConfigDialog*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // The binders are given a control id but no window, so the dialog has to be announced here
        // before the first Bind.
        k4xWin32DlgBegin(dialog);
        if (d->helpContext >= 0)
            k4xWin32DlgSetHelpContext(d->helpContext);
        if (d->beforeBindings != NULL)
            d->beforeBindings(dialog);
        // Rows are bound in table order, so moving a row also changes the order of binding.
        for (int i = 0; i < d->count; ++i)
            Bind(d->bindings[i], d->pref);
        // Runs last so that an enabling rule reads tick boxes that have already been bound. Run
        // earlier, it would judge the template's state.
        if (d->afterBindings != NULL)
            d->afterBindings(dialog);
        // TRUE lets the system give the focus to the first control that can take it.
        return TRUE;
    case WM_COMMAND:
        // Controls may notify while the template is made, before the
        // dialog knows its table.
        if (d == NULL)
            return FALSE;
        // The low word of wParam is the control id and the high word the notification. A hook that
        // returns true ends the handling, so it must do itself whatever the standard handling
        // would have done.
        if (d->command != NULL && d->command(dialog, LOWORD(wParam), HIWORD(wParam)))
            return TRUE;
        k4xWin32DlgOnCommand(dialog, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        // Closing the window takes the same path as Cancel, but goes past the table's command
        // hook.
        if (d != NULL)
            k4xWin32DlgOnCommand(dialog, IDCANCEL);
        return TRUE;
    }
    // FALSE leaves the message to the dialog manager's default handling.
    return FALSE;
}

bool Ticked(HWND dialog, int control)
{
    // A box in the third, indeterminate state counts as not ticked.
    return IsDlgButtonChecked(dialog, control) == BST_CHECKED;
}

// File: the storage size counts only with the limit ticked.
void FileRule(HWND dialog)
{
    // Only the enabled state changes; the size in the box stays as it was when the limit is
    // unticked.
    k4xWin32EnableControl(dialog, IDC_K4X_FILE_STORAGE_SIZE, Ticked(dialog, IDC_K4X_FILE_LIMIT));
}

bool FileCommand(HWND dialog, int id, int notification)
{
    // The rule runs again only on a click of the limit box; its first run is as the afterBindings
    // hook of kFileDialog.
    if (id == IDC_K4X_FILE_LIMIT && notification == BN_CLICKED)
        FileRule(dialog);
    // Returning false lets the standard handling see the command as well, which OK and Cancel
    // depend on.
    return false;
}

// Pointer: the simulation mode needs multi-touch.
void PointerRule(HWND dialog)
{
    k4xWin32EnableControl(dialog, IDC_K4X_POINTER_SIMULATION, Ticked(dialog, IDC_K4X_POINTER_MULTI_TOUCH));
}

// Unlike FileCommand, this hook takes OK over completely, while other commands, Cancel among them,
// go on to the standard handling.
bool PointerCommand(HWND dialog, int id, int notification)
{
    if (id == IDC_K4X_POINTER_MULTI_TOUCH && notification == BN_CLICKED)
        PointerRule(dialog);
    if (id != IDOK)
        return false;
    // The standard handling is called from here so that the rule can follow it. The window can
    // still be used afterwards, because EndDialog only marks a modal dialog to close once its
    // procedure returns.
    k4xWin32DlgOnCommand(dialog, IDOK);
    PointerRule(dialog);
    // True keeps ConfigDialogProc from handling the same OK a second time.
    return true;
}

/* clang-format off */
const k4xWin32ConfigBinding kAudio[] = {
    {IDC_K4X_AUDIO_MIDI,    "AudioMIDI",          K4X_BIND_CHECK, 0},
    {IDC_K4X_AUDIO_MP3,     "AudioMP3",           K4X_BIND_CHECK, 0},
    {IDC_K4X_AUDIO_AAC,     "AudioAAC",           K4X_BIND_CHECK, 0},
    {IDC_K4X_AUDIO_AACPLUS, "AudioAACPlus",       K4X_BIND_CHECK, 0},
    {IDC_K4X_AUDIO_QCP,     "AudioQCP",           K4X_BIND_CHECK, 0},
    {IDC_K4X_AUDIO_PCM,     "AudioPCM",           K4X_BIND_CHECK, 0},
    {IDC_K4X_AUDIO_VOLUME,  "AudioVolumeDefault", K4X_BIND_INT,   0},
};
const k4xWin32ConfigBinding kContacts[] = {
    {IDC_K4X_CONTACTS_ADDRBOOK, "ContactsFromAddrBook", K4X_BIND_CHECK, 0},
};
// Each row gives the control, the setting's name, the binder and the decimals, which only
// K4X_BIND_FLOAT reads. The binder has to suit the control: the list binders are for settings
// chosen from a list, the others for a tick box or typed text.
const k4xWin32ConfigBinding kDevice[] = {
    {IDC_K4X_DEVICE_OS,          "DeviceOS",                     K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_DEVICE_CLASS,       "DeviceClass",                  K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_DEVICE_ID_STRING,   "DeviceIDString",               K4X_BIND_STRING,      0},
    {IDC_K4X_DEVICE_UNIQUE_ID,   "DeviceUniqueID",               K4X_BIND_STRING,      0},
    {IDC_K4X_DEVICE_UNIQUE_INT,  "DeviceUniqueIDInt",            K4X_BIND_INT,         0},
    {IDC_K4X_DEVICE_IMSI,        "DeviceIMSI",                   K4X_BIND_STRING,      0},
    {IDC_K4X_DEVICE_PHONE,       "DevicePhoneNumber",            K4X_BIND_STRING,      0},
    {IDC_K4X_DEVICE_ID_INT,      "DeviceIDInt",                  K4X_BIND_INT,         0},
    {IDC_K4X_DEVICE_FREE_RAM,    "DeviceFreeRAM",                K4X_BIND_INT,         0},
    {IDC_K4X_DEVICE_TOTAL_RAM,   "DeviceTotalRAM",               K4X_BIND_INT,         0},
    {IDC_K4X_DEVICE_ARCH,        "DeviceArch",                   K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_DEVICE_FPU,         "DeviceFPU",                    K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_DEVICE_BATTERY,     "DeviceBatteryLevel",           K4X_BIND_INT,         0},
    {IDC_K4X_DEVICE_MAINS,       "DeviceMainsPower",             K4X_BIND_CHECK,       0},
    {IDC_K4X_DEVICE_LANGUAGE,    "DeviceLanguage",               K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_DEVICE_BACK_KEY,    "DeviceBackSoftkeyPosition",    K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_DEVICE_ADVANCE_KEY, "DeviceAdvanceSoftkeyPosition", K4X_BIND_STRING_LIST, 0},
};
// The limit and the size are separate settings bound on their own; what links them on screen is
// FileRule alone.
const k4xWin32ConfigBinding kFile[] = {
    {IDC_K4X_FILE_SEPARATE,     "FileUseSeparateRomRam",   K4X_BIND_CHECK,     0},
    {IDC_K4X_FILE_LIMIT,        "FileUseTotalStorageSize", K4X_BIND_CHECK,     0},
    {IDC_K4X_FILE_STORAGE_SIZE, "FileTotalStorageSize",    K4X_BIND_MEGABYTES, 0},
};
const k4xWin32ConfigBinding kGL[] = {
    {IDC_K4X_GL_API,       "GLAPI",          K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_GL_PVRVFRAME, "GLUsePVRVFrame", K4X_BIND_CHECK,       0},
};
const k4xWin32ConfigBinding kKeyboard[] = {
    {IDC_K4X_KEYBOARD_KEYPAD,    "KeyboardHasKeypad",      K4X_BIND_CHECK,       0},
    {IDC_K4X_KEYBOARD_ALPHA,     "KeyboardHasAlpha",       K4X_BIND_CHECK,       0},
    {IDC_K4X_KEYBOARD_DIRECTION, "KeyboardHasDirection",   K4X_BIND_CHECK,       0},
    {IDC_K4X_KEYBOARD_ROTATION,  "KeyboardNumpadRotation", K4X_BIND_STRING_LIST, 0},
};
// The three fill values are shown and typed in hexadecimal, while the tick box is an ordinary
// switch.
const k4xWin32ConfigBinding kMemory[] = {
    {IDC_K4X_MEMORY_POISON, "MemoryPoison",      K4X_BIND_CHECK, 0},
    {IDC_K4X_MEMORY_ALLOC,  "MemoryPoisonAlloc", K4X_BIND_HEX,   0},
    {IDC_K4X_MEMORY_FREE,   "MemoryPoisonFree",  K4X_BIND_HEX,   0},
    {IDC_K4X_MEMORY_INIT,   "MemoryPoisonInit",  K4X_BIND_HEX,   0},
};
const k4xWin32ConfigBinding kPointer[] = {
    {IDC_K4X_POINTER_ENABLE,      "PointerAvailable",           K4X_BIND_CHECK,       0},
    {IDC_K4X_POINTER_MULTI_TOUCH, "PointerMultiTouchAvailable", K4X_BIND_CHECK,       0},
    {IDC_K4X_POINTER_SIMULATION,  "PointerMultiSimulationMode", K4X_BIND_CHECK,       0},
    {IDC_K4X_POINTER_TYPE,        "PointerType",                K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_POINTER_STYLUS,      "PointerStylusType",          K4X_BIND_STRING_LIST, 0},
};
const k4xWin32ConfigBinding kSocket[] = {
    {IDC_K4X_SOCKET_HOST_NAME,    "SocketHostName",         K4X_BIND_STRING,      0},
    {IDC_K4X_SOCKET_PROXY,        "SocketHTTPProxy",        K4X_BIND_STRING,      0},
    {IDC_K4X_SOCKET_DNS_DELAY,    "SocketDNSDelay",         K4X_BIND_INT,         0},
    {IDC_K4X_SOCKET_NETWORK_TYPE, "SocketNetworkType",      K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_SOCKET_AVAILABLE,    "SocketNetworkAvailable", K4X_BIND_CHECK,       0},
    {IDC_K4X_SOCKET_LOSS,         "SocketNetworkLoss",      K4X_BIND_CHECK,       0},
};
// The sample rate is a number picked from a list, while volume and latency are typed as digits.
const k4xWin32ConfigBinding kSound[] = {
    {IDC_K4X_SOUND_ENABLE,  "SoundEnabled",       K4X_BIND_CHECK,    0},
    {IDC_K4X_SOUND_RECORD,  "SoundRecordEnabled", K4X_BIND_CHECK,    0},
    {IDC_K4X_SOUND_STEREO,  "SoundStereo",        K4X_BIND_CHECK,    0},
    {IDC_K4X_SOUND_RATE,    "SoundSampleRate",    K4X_BIND_INT_LIST, 0},
    {IDC_K4X_SOUND_VOLUME,  "SoundVolumeDefault", K4X_BIND_INT,      0},
    {IDC_K4X_SOUND_LATENCY, "SoundLatency",       K4X_BIND_INT,      0},
};
const k4xWin32ConfigBinding kVibra[] = {
    {IDC_K4X_VIBRA_ENABLE, "VibraEnabled", K4X_BIND_CHECK, 0},
};
const k4xWin32ConfigBinding kVideo[] = {
    {IDC_K4X_VIDEO_MPEG4,  "VideoMPEG4",         K4X_BIND_CHECK, 0},
    {IDC_K4X_VIDEO_3GPP,   "Video3GPP",          K4X_BIND_CHECK, 0},
    {IDC_K4X_VIDEO_JPEG,   "VideoJPEG",          K4X_BIND_CHECK, 0},
    {IDC_K4X_VIDEO_VOLUME, "VideoVolumeDefault", K4X_BIND_INT,   0},
};

// Expands to two initialisers, the row pointer and the row count, so a row added to a table is
// counted by itself: kFile gives kFile, 3. The argument must be an array, as std::size does not
// accept a pointer.
#define K4X_TABLE(t) t, (int)std::size(t)
// Contacts sets no help context: F1 there opens the last dialog's.
const k4xWin32ConfigDialog kAudioDialog =    {IDD_K4X_CONFIG_AUDIO,    105, false, K4X_TABLE(kAudio),    NULL, NULL,      NULL};
const k4xWin32ConfigDialog kContactsDialog = {IDD_K4X_CONFIG_CONTACTS, -1,  false, K4X_TABLE(kContacts), NULL, NULL,      NULL};
// The fields are resource, help context, store, rows with their count, then the hooks before
// bindings, after bindings and for commands. The false is passed to each binder as pref.
const k4xWin32ConfigDialog kDeviceDialog =   {IDD_K4X_CONFIG_DEVICE,   106, false, K4X_TABLE(kDevice),   NULL, NULL,      NULL};
// FileRule is set here for the opening state and reached through FileCommand for later clicks;
// without the first, the size box would open in the template's state.
const k4xWin32ConfigDialog kFileDialog =     {IDD_K4X_CONFIG_FILE,     107, false, K4X_TABLE(kFile),     NULL, FileRule,  FileCommand};
const k4xWin32ConfigDialog kGLDialog =       {IDD_K4X_CONFIG_GL,       108, false, K4X_TABLE(kGL),       NULL, NULL,      NULL};
const k4xWin32ConfigDialog kKeyboardDialog = {IDD_K4X_CONFIG_KEYBOARD, 109, false, K4X_TABLE(kKeyboard), NULL, NULL,      NULL};
const k4xWin32ConfigDialog kMemoryDialog =   {IDD_K4X_CONFIG_MEMORY,   111, false, K4X_TABLE(kMemory),   NULL, NULL,      NULL};
const k4xWin32ConfigDialog kPointerDialog =  {IDD_K4X_CONFIG_POINTER,  120, false, K4X_TABLE(kPointer),  NULL, PointerRule, PointerCommand};
const k4xWin32ConfigDialog kSocketDialog =   {IDD_K4X_CONFIG_SOCKET,   115, false, K4X_TABLE(kSocket),   NULL, NULL,      NULL};
const k4xWin32ConfigDialog kSoundDialog =    {IDD_K4X_CONFIG_SOUND,    116, false, K4X_TABLE(kSound),    NULL, NULL,      NULL};
const k4xWin32ConfigDialog kVibraDialog =    {IDD_K4X_CONFIG_VIBRA,    118, false, K4X_TABLE(kVibra),    NULL, NULL,      NULL};
const k4xWin32ConfigDialog kVideoDialog =    {IDD_K4X_CONFIG_VIDEO,    119, false, K4X_TABLE(kVideo),    NULL, NULL,      NULL};
#undef K4X_TABLE
/* clang-format on */

}  // namespace

HINSTANCE k4xWin32UiModule(void)
{
    HMODULE module = NULL;
    // The module is looked up from the address of this function, so it is the library holding this
    // code even when another program's executable loaded it. The reference count is left
    // unchanged, so callers must not free the handle.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&k4xWin32UiModule, &module);
    return module;
}

void k4xWin32EnableControl(HWND dialog, int control, bool enabled)
{
    // An id the dialog does not have gives a NULL window, and EnableWindow then changes nothing.
    EnableWindow(GetDlgItem(dialog, control), enabled ? TRUE : FALSE);
}

namespace {

// Packs the arguments of a modal dialog into one block, since the call on the large stack hands
// over a single pointer.
struct ModalRequest {
    HWND owner;
    int resource;
    DLGPROC procedure;
    LPARAM parameter;
};

// Runs on the large stack. DialogBoxParamA keeps its own message loop and returns only when the
// dialog ends, with the value given to EndDialog, or -1 when the dialog could not be made.
intptr_t RunModal(const ModalRequest* r)
{
    return DialogBoxParamA(k4xWin32UiModule(), MAKEINTRESOURCEA(r->resource), r->owner, r->procedure,
                           r->parameter);
}

}  // namespace

int k4xWin32RunModal(HWND owner, int resource, DLGPROC procedure, LPARAM parameter)
{
    // A menu command arrives while the application yields, on the
    // application's own stack (StackSize, 32 KB by default) unless stack
    // switching is on: a dialog and the boxes above it need far more, so
    // they run on the large stack of the GL calls.
    const ModalRequest r = {owner, resource, procedure, parameter};
    // r lives on the caller's stack, which works because this call does not return before the
    // dialog has closed. The results used, IDOK, IDCANCEL and -1, fit in an int.
    return (int)k4xGLStackCall((const void*)RunModal, &r);
}

int k4xWin32RunConfigDialog(HWND owner, const k4xWin32ConfigDialog* dialog)
{
    // The table's address travels as the dialog parameter and is read until the dialog closes, so
    // the table must live at least that long; the ones here are constants with static lifetime.
    return k4xWin32RunModal(owner, dialog->resource, ConfigDialogProc, (LPARAM)dialog);
}

extern "C" {

// The openers differ only in the table they pass. Each blocks until its dialog is closed and
// returns the dialog's result.
int k4xWin32OpenAudioDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kAudioDialog);
}
int k4xWin32OpenContactsDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kContactsDialog);
}
int k4xWin32OpenDeviceDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kDeviceDialog);
}
int k4xWin32OpenFileDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kFileDialog);
}
int k4xWin32OpenGLDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kGLDialog);
}
int k4xWin32OpenKeyboardDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kKeyboardDialog);
}
int k4xWin32OpenMemoryDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kMemoryDialog);
}
int k4xWin32OpenPointerDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kPointerDialog);
}
int k4xWin32OpenSocketDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kSocketDialog);
}
int k4xWin32OpenSoundDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kSoundDialog);
}
int k4xWin32OpenVibraDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kVibraDialog);
}
// Another dialog of this kind needs a binding table, a k4xWin32ConfigDialog entry and an opener
// like this one; the procedure stays as it is.
int k4xWin32OpenVideoDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kVideoDialog);
}

}  // extern "C"
