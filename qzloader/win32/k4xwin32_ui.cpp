// The simulator's menu hook: the main window procedure hands it every
// message first, and it is published as the extension
// "Win32UIProcessMessage". It runs the menu's commands from one table and
// keeps the Metrics popup's texts and the items of windows this build lacks
// up to date. It always answers 1: the caller goes on with the message.
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xmainwnd.h"
#include "k4xmetrics.h"
#include "k4xsurface.h"
#include "k4xwin32_config_dialogs.h"
#include "k4xwin32_dlgsettings.h"
#include "k4xwin32_metrics.h"
#include "k4xwin32_resource.h"
#include "k4xwin32_service_windows.h"
#include "k4xwin32_ui.h"
#include "qztrace.h"

namespace {

HWND MainWindow()
{
    return (HWND)g_k4xSurfaceGlobals.mainWindow;
}

void Restart(HWND)
{
    k4xDeviceRequestRestart();
}
void Quit(HWND)
{
    k4xDeviceRequestQuit();
}
void ResetToDefaults(HWND)
{
    k4xEmulatorConfigResetToDefaults();
}
void Suspend(HWND)
{
    g_k4xDeviceGlobals.suspendRequest = 1;
    g_k4xDeviceGlobals.resumeRequest = 0;
}
void Resume(HWND)
{
    g_k4xDeviceGlobals.resumeRequest = 1;
    g_k4xDeviceGlobals.suspendRequest = 0;
}
void SimulatorHelp(HWND)
{
    k4xWin32ShowHelp(100);
}
void SdkHelp(HWND)
{
    k4xWin32ShowHelp(0);
}
void RemoteControl(HWND owner)
{
    k4xWin32RemoteDialog(owner);
}
void KeyboardPreferences(HWND owner)
{
    k4xWin32KeyboardPreferencesDialog(owner);
}

void ToggleMetrics(HWND window)
{
    k4xEmulatorPrefSet("MetricsEnable", k4xMetricsIsEnabled() ? "false" : "true", false);
    k4xWin32UpdateMetricsMenu(window);
    if (!k4xMetricsIsEnabled())
        k4xWin32CloseMetricsDialog();
    k4xEmulatorPrefSave();
}
void ShowMetrics(HWND owner)
{
    k4xWin32ShowMetricsDialog(owner);
}
void ShowAbout(HWND owner)
{
    k4xWin32ShowAboutBox(owner);
}

// A dialog's opener as a command: its result is not used.
template <int (*Open)(HWND)>
void Opens(HWND owner)
{
    Open(owner);
}

// Every command of the main window. A command with no action opens a
// window this build does not have: its item is greyed and the command only
// traces. The action gets the main window (the owner of the dialogs).
struct Command {
    WORD id;
    const char* name;
    void (*action)(HWND owner);
};

/* clang-format off */
const Command kCommands[] = {
    {ID_K4X_FILE_RESTART,         "Restart Application",     Restart},
    {ID_K4X_FILE_EXIT,            "Exit",                    Quit},
    {ID_K4X_CONFIG_ACCELEROMETER, "Accelerometer Settings",  k4xWin32AccelerometerDialogShow},
    {ID_K4X_CONFIG_AUDIO,         "Audio Configuration",     Opens<k4xWin32OpenAudioDialog>},
    {ID_K4X_CONFIG_CONTACTS,      "Contacts Configuration",  Opens<k4xWin32OpenContactsDialog>},
    {ID_K4X_CONFIG_COMPASS,       "Compass Settings",        k4xWin32CompassDialogShow},
    {ID_K4X_CONFIG_DEVICE,        "Device Configuration",    Opens<k4xWin32OpenDeviceDialog>},
    {ID_K4X_CONFIG_FILE,          "File Configuration",      Opens<k4xWin32OpenFileDialog>},
    {ID_K4X_CONFIG_GL,            "GL Configuration",        Opens<k4xWin32OpenGLDialog>},
    {ID_K4X_CONFIG_KEYBOARD,      "Keyboard Configuration",  Opens<k4xWin32OpenKeyboardDialog>},
    {ID_K4X_CONFIG_LOCATION,      "Location Configuration",  Opens<k4xWin32OpenLocationDialog>},
    {ID_K4X_CONFIG_MEMORY,        "Memory Configuration",    Opens<k4xWin32OpenMemoryDialog>},
    {ID_K4X_CONFIG_POINTER,       "Pointer Configuration",   Opens<k4xWin32OpenPointerDialog>},
    {ID_K4X_CONFIG_SMS,           "SMS Configuration",       k4xWin32ShowSMSDialog},
    {ID_K4X_CONFIG_SOUND,         "Sound Configuration",     Opens<k4xWin32OpenSoundDialog>},
    {ID_K4X_CONFIG_SOCKET,        "Socket Configuration",    Opens<k4xWin32OpenSocketDialog>},
    {ID_K4X_CONFIG_SURFACE,       "Surface Configuration",   Opens<k4xWin32OpenSurfaceDialog>},
    {ID_K4X_CONFIG_VIBRA,         "Vibra Configuration",     Opens<k4xWin32OpenVibraDialog>},
    {ID_K4X_CONFIG_VIDEO,         "Video Configuration",     Opens<k4xWin32OpenVideoDialog>},
    {ID_K4X_CONFIG_ALL,           "Settings Editor",         Opens<k4xWin32OpenSettingsEditor>},
    {ID_K4X_CONFIG_RESET,         "Reset to Default",        ResetToDefaults},
    {ID_K4X_PREFS_DISPLAY,        "Display Preferences",     Opens<k4xWin32OpenDisplayDialog>},
    {ID_K4X_PREFS_KEYBOARD,       "Keyboard Preferences",    KeyboardPreferences},
    {ID_K4X_EVENTS_SUSPEND,       "Simulate Suspend",        Suspend},
    {ID_K4X_EVENTS_RESUME,        "Simulate Resume",         Resume},
    {ID_K4X_REMOTE_CONTROL,       "Remote Control",          RemoteControl},
    {ID_K4X_METRICS_ENABLE,       "Metrics toggle",          ToggleMetrics},
    {ID_K4X_METRICS_DISPLAY,      "Metrics Display",         ShowMetrics},
    {ID_K4X_HELP_SIMULATOR,       "Device Simulator Help",   SimulatorHelp},
    {ID_K4X_HELP_SDK,             "SDK Help",                SdkHelp},
    {ID_K4X_ABOUT,                "About",                   ShowAbout},
};
/* clang-format on */

const Command* FindCommand(WORD id)
{
    for (const Command& c : kCommands)
        if (c.id == id)
            return &c;
    return NULL;
}

// Greys the items of windows this build lacks. "Display Metrics..." follows
// the metrics switch instead.
void GreyMissingWindows(HMENU menu)
{
    for (const Command& c : kCommands)
        if (c.action == NULL && c.id != ID_K4X_METRICS_DISPLAY)
            EnableMenuItem(menu, c.id, MF_BYCOMMAND | MF_GRAYED);
}

void RefreshMenu(HWND window)
{
    HMENU menu = GetMenu(window);
    if (menu == NULL)
        return;
    GreyMissingWindows(menu);
    k4xWin32UpdateMetricsMenu(window);
}

}  // namespace

extern "C" void k4xWin32UpdateMetricsMenu(HWND window)
{
    HMENU menu = GetMenu(window);
    if (menu == NULL)
        return;
    const bool enabled = k4xMetricsIsEnabled();
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[33] = "";
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING;
        item.dwTypeData = text;
        item.cch = sizeof text - 1;
        if (!GetMenuItemInfoA(menu, (UINT)i, TRUE, &item) || strstr(text, "Metrics") == NULL)
            continue;
        HMENU popup = GetSubMenu(menu, i);
        if (popup == NULL)
            continue;
        MENUITEMINFOA first = {};
        first.cbSize = sizeof first;
        first.fMask = MIIM_STRING;
        first.dwTypeData = (LPSTR)(enabled ? "Disable Metrics" : "Enable Metrics");
        SetMenuItemInfoA(popup, 0, TRUE, &first);
        EnableMenuItem(popup, 1, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    }
    DrawMenuBar(window);
}

extern "C" int Win32UIProcessMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // Before the main window's handle is stored every window's messages
    // are taken (its own WM_CREATE among them); afterwards only its own.
    HWND main = MainWindow();
    if (main != NULL && hwnd != main)
        return 1;
    switch (msg) {
    case WM_CREATE:
    case WM_INITMENU:
        // A menu loaded again (the window restyled) starts from the
        // resource: refreshed whenever the user opens it.
        RefreshMenu(hwnd);
        return 1;
    case WM_COMMAND: break;
    default: return 1;
    }
    const Command* c = FindCommand(LOWORD(wParam));
    if (c == NULL)
        return 1;
    if (c->action == NULL) {
        QZ_TRACE(DEVICE, ("menu: %s: the window is not in this build", c->name));
        return 1;
    }
    QZ_TRACE(DEVICE, ("menu: %s", c->name));
    c->action(main != NULL ? main : hwnd);
    return 1;
}
