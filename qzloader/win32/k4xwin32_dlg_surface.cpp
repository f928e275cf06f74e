// Surface Configuration: the device surface's size, orientation, pixel
// format and buffers. A predefined resolution fills the size fields and
// the list follows what is typed there; a skin fixes the size, so the
// size controls are disabled while one is shown; OK refuses a pitch too
// small for a row of pixels.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <iterator>

#include "k4xemulator_prefs.h"
#include "k4xwin32_config_dialogs.h"
#include "k4xwin32_config_resource.h"
#include "k4xwin32_dlgsettings.h"

namespace {

// A field's leading number (format " %d" or "%d"), -1 when none.
int ReadInt(HWND dialog, int control, const char* format)
{
    char text[32] = "";
    GetDlgItemTextA(dialog, control, text, sizeof text);
    int value;
    return sscanf(text, format, &value) == 1 ? value : -1;
}

// Selects the first predefined resolution that is the typed size; none
// when no item is.
void SyncPredefined(HWND dialog)
{
    const int width = ReadInt(dialog, IDC_K4X_SURFACE_WIDTH, "%d");
    const int height = ReadInt(dialog, IDC_K4X_SURFACE_HEIGHT, "%d");
    HWND list = GetDlgItem(dialog, IDC_K4X_SURFACE_PREDEFINED);
    const int count = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
    int match = -1;
    for (int i = 0; i < count && match < 0; ++i) {
        char item[256] = "";
        if (SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= (LRESULT)sizeof item)
            continue;
        SendMessageA(list, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        int w, h;
        if (sscanf(item, "%dx%d", &w, &h) == 2 && w == width && h == height)
            match = i;
    }
    SendMessageA(list, CB_SETCURSEL, (WPARAM)match, 0);
}

// The chosen resolution into the size fields (whose updates then select
// it again).
void TakePredefined(HWND dialog)
{
    // While the selection changes the combo's own text is still the old
    // one: read the item.
    HWND list = GetDlgItem(dialog, IDC_K4X_SURFACE_PREDEFINED);
    const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
    char item[256] = "";
    if (selected < 0 || SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)selected, 0) >= (LRESULT)sizeof item)
        return;
    SendMessageA(list, CB_GETLBTEXT, (WPARAM)selected, (LPARAM)item);
    int w, h;
    if (sscanf(item, "%dx%d", &w, &h) != 2)
        return;
    char text[16];
    snprintf(text, sizeof text, "%d", w);
    SetDlgItemTextA(dialog, IDC_K4X_SURFACE_WIDTH, text);
    snprintf(text, sizeof text, "%d", h);
    SetDlgItemTextA(dialog, IDC_K4X_SURFACE_HEIGHT, text);
}

void Init(HWND dialog)
{
    const bool skin = k4xEmulatorPrefGetInt("DisplaySkin") != 0;
    for (int control : {IDC_K4X_SURFACE_WIDTH, IDC_K4X_SURFACE_HEIGHT}) {
        ShowWindow(GetDlgItem(dialog, control), SW_SHOW);
        k4xWin32EnableControl(dialog, control, !skin);
    }
    for (int control : {IDC_K4X_SURFACE_PREDEFINED, IDC_K4X_SURFACE_WIDTH_LABEL, IDC_K4X_SURFACE_HEIGHT_LABEL,
                        IDC_K4X_SURFACE_PREDEF_LABEL})
        k4xWin32EnableControl(dialog, control, !skin);
    SyncPredefined(dialog);
}

// Whether the pitch holds a row of pixels (0: the default pitch); refused
// with the smallest that does.
bool PitchFits(HWND dialog)
{
    const int width = ReadInt(dialog, IDC_K4X_SURFACE_WIDTH, " %d");
    const int pitch = ReadInt(dialog, IDC_K4X_SURFACE_PITCH, " %d");
    char format[256] = "";
    GetDlgItemTextA(dialog, IDC_K4X_SURFACE_PIXEL_FORMAT, format, sizeof format);
    const int bytes = (strstr(format, "666") != NULL || strstr(format, "888") != NULL) ? 4 : 2;
    if (width < 0 || pitch <= 0 || pitch >= width * bytes)
        return true;
    char message[160];
    snprintf(message, sizeof message,
             "Surface pitch must not be less than width * pixel size (%d in this case)\n", width * bytes);
    MessageBoxA(dialog, message, "Error", MB_ICONWARNING);
    return false;
}

bool Command(HWND dialog, int id, int notification)
{
    if ((id == IDC_K4X_SURFACE_WIDTH || id == IDC_K4X_SURFACE_HEIGHT) && notification == EN_UPDATE) {
        SyncPredefined(dialog);
        return true;
    }
    if (id == IDC_K4X_SURFACE_PREDEFINED && notification == CBN_SELCHANGE) {
        TakePredefined(dialog);
        return true;
    }
    if (id != IDOK)
        return false;
    // The setting only carries the choice into the size fields: it is
    // always stored as its first item.
    SendDlgItemMessageA(dialog, IDC_K4X_SURFACE_PREDEFINED, CB_SETCURSEL, 0, 0);
    if (PitchFits(dialog))
        k4xWin32DlgOnCommand(dialog, IDOK);
    return true;
}

/* clang-format off */
const k4xWin32ConfigBinding kSurface[] = {
    {IDC_K4X_SURFACE_WIDTH,        "SurfaceWidth",                K4X_BIND_INT,         0},
    {IDC_K4X_SURFACE_HEIGHT,       "SurfaceHeight",               K4X_BIND_INT,         0},
    {IDC_K4X_SURFACE_ROTATION,     "SurfaceRotation",             K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_SURFACE_PITCH,        "SurfacePitch",                K4X_BIND_INT,         0},
    {IDC_K4X_SURFACE_PIXEL_FORMAT, "SurfacePixelType",            K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_SURFACE_DOUBLE,       "SurfaceDoubleBuffer",         K4X_BIND_CHECK,       0},
    {IDC_K4X_SURFACE_UNALIGN,      "SurfaceUnalign",              K4X_BIND_CHECK,       0},
    {IDC_K4X_SURFACE_BACKLIGHT,    "BacklightTimeout",            K4X_BIND_INT,         0},
    {IDC_K4X_SURFACE_PREDEFINED,   "SurfacePredefinedResolution", K4X_BIND_STRING_LIST, 0},
    {IDC_K4X_SURFACE_MULTIBUFFER,  "SurfaceUseMultiBuffers",      K4X_BIND_CHECK,       0},
};
/* clang-format on */

const k4xWin32ConfigDialog kSurfaceDialog = {IDD_K4X_CONFIG_SURFACE,   117,  false, kSurface,
                                             (int)std::size(kSurface), NULL, Init,  Command};

}  // namespace

extern "C" int k4xWin32OpenSurfaceDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kSurfaceDialog);
}
