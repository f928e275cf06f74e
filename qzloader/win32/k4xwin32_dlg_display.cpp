// Display Preferences: window position, zoom and presentation choices,
// with enabling rules that keep the skin, the off-screen GL buffer and the
// resize mode consistent: a skin (or the dual-screen display) needs the
// off-screen buffer and fixes the surface's size.
#include <winsock2.h>
#include <windows.h>

#include <iterator>

#include "k4xsurface.h"
#include "k4xwin32_config_dialogs.h"
#include "k4xwin32_config_resource.h"

namespace {

bool Ticked(HWND dialog, int control)
{
    return IsDlgButtonChecked(dialog, control) == BST_CHECKED;
}

void Tick(HWND dialog, int control, bool ticked)
{
    CheckDlgButton(dialog, control, ticked ? BST_CHECKED : BST_UNCHECKED);
}

bool DualScreen()
{
    return g_k4xSurfaceGlobals.twoDisplays != 0;
}

void DualScreenTexts(HWND dialog)
{
    if (!DualScreen())
        return;
    SetDlgItemTextA(dialog, IDC_K4X_DISPLAY_SKIN, "Display DS skin");
    SetDlgItemTextA(dialog, IDC_K4X_DISPLAY_SKIN_NOTE, "(Forces resolution to 256x192)");
}

// A disabled box may be forced to the one state that fits; OK writes it
// like any other.
void Force(HWND dialog, int control, bool enabled, bool ticked)
{
    k4xWin32EnableControl(dialog, control, enabled);
    if (!enabled)
        Tick(dialog, control, ticked);
}

void Rules(HWND dialog)
{
    const bool directX = Ticked(dialog, IDC_K4X_DISPLAY_DIRECTX);
    k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_FILTER, directX);
    if (!directX)
        Tick(dialog, IDC_K4X_DISPLAY_FILTER, false);

    const bool skin = Ticked(dialog, IDC_K4X_DISPLAY_SKIN);
    // The dual-screen display draws like a skin: it keeps the resize box
    // disabled too (the next rule would otherwise enable it again).
    const bool fixed = skin || DualScreen();
    if (fixed) {
        Force(dialog, IDC_K4X_DISPLAY_OFFSCREEN, false, true);
        Force(dialog, IDC_K4X_DISPLAY_NO_SCALING, false, false);
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_OFFSCR_NOTE, false);
    } else {
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_OFFSCREEN, true);
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_NO_SCALING, true);
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_OFFSCR_NOTE, true);
    }

    if (!Ticked(dialog, IDC_K4X_DISPLAY_OFFSCREEN)) {
        Force(dialog, IDC_K4X_DISPLAY_NO_SCALING, false, true);
        Force(dialog, IDC_K4X_DISPLAY_ROTATE, false, false);
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_ROTATE_NOTE, false);
    } else {
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_NO_SCALING, !fixed);
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_ROTATE, true);
        k4xWin32EnableControl(dialog, IDC_K4X_DISPLAY_ROTATE_NOTE, true);
    }
}

bool Command(HWND dialog, int id, int notification)
{
    if (notification == BN_CLICKED &&
        (id == IDC_K4X_DISPLAY_DIRECTX || id == IDC_K4X_DISPLAY_OFFSCREEN || id == IDC_K4X_DISPLAY_SKIN))
        Rules(dialog);
    return false;
}

/* clang-format off */
const k4xWin32ConfigBinding kDisplay[] = {
    {IDC_K4X_DISPLAY_POS_X,       "WindowPosX",                   K4X_BIND_INT_ANY, 0},
    {IDC_K4X_DISPLAY_POS_Y,       "WindowPosY",                   K4X_BIND_INT_ANY, 0},
    {IDC_K4X_DISPLAY_ZOOM_X,      "SurfaceZoomX",                 K4X_BIND_FLOAT,   2},
    {IDC_K4X_DISPLAY_ZOOM_Y,      "SurfaceZoomY",                 K4X_BIND_FLOAT,   2},
    {IDC_K4X_DISPLAY_FILTER,      "SurfaceFilter",                K4X_BIND_CHECK,   0},
    {IDC_K4X_DISPLAY_DIRECTX,     "SurfaceUseDirectDraw",         K4X_BIND_CHECK,   0},
    {IDC_K4X_DISPLAY_BACKLIGHT,   "BacklightShow",                K4X_BIND_CHECK,   0},
    {IDC_K4X_DISPLAY_SKIN,        "DisplaySkin",                  K4X_BIND_CHECK,   0},
    {IDC_K4X_DISPLAY_NO_SCALING,  "SurfaceNoScaling",             K4X_BIND_CHECK,   0},
    {IDC_K4X_DISPLAY_FULL_SCREEN, "SurfaceFullScreen",            K4X_BIND_CHECK,   0},
    {IDC_K4X_DISPLAY_OFFSCREEN,   "GLUseOffscreenBuffer",         K4X_BIND_CHECK,   0},
    {IDC_K4X_DISPLAY_ROTATE,      "EmulatorRotateAgainstSurface", K4X_BIND_CHECK,   0},
};
/* clang-format on */

const k4xWin32ConfigDialog kDisplayDialog = {
    IDD_K4X_PREFS_DISPLAY, 101, true, kDisplay, (int)std::size(kDisplay), DualScreenTexts, Rules, Command};

}  // namespace

extern "C" int k4xWin32OpenDisplayDialog(HWND owner)
{
    return k4xWin32RunConfigDialog(owner, &kDisplayDialog);
}
