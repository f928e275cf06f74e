// The menu tests' application, run by the launcher. Its own thread yields
// and records its starts, the DEVICE notifications and its end in
// ram://ui.txt; the driver's thread (no k4x calls) works the main window
// as [test] case says and reports in ui_driver.txt in the data folder.
//   menu     reads every item of the menu bar, then Exit
//   metrics  40054 twice, the Metrics popup and MetricsEnable after each
//   events   Simulate Suspend, then Simulate Resume
//   restart  Restart Application on the first start, Exit on the second
//   reset    Reset to Default
//   help     both help commands, each timed
//   click    reports where File and Exit are on the screen (the test
//            clicks them)
//   hook     the published hook fed a window of the application's own
#include "k4x.h"
#include "k4x/k4x_ext.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "../support/k4x_dlgdriver.h"
#include "../support/k4x_testapp.h"

namespace {

using namespace k4xdriver;

using k4xtestapp::AppendLine;

// The application's own lines.
const char kOwn[] = "ram://ui.txt";

s32 OnDevice(void*, void* userData)
{
    AppendLine(kOwn, "%s", (const char*)userData);
    return 0;
}

// The line of a setting in a settings file, CR cut.
std::string SettingLine(const std::string& file, const char* name)
{
    size_t at = file.find(std::string(name) + " = ");
    if (at == std::string::npos)
        return "<absent>";
    std::string line = file.substr(at, file.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

HMENU Popup(HWND main, const char* text)
{
    HMENU bar = GetMenu(main);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        char t[64] = "";
        GetMenuStringA(bar, (UINT)i, t, sizeof t, MF_BYPOSITION);
        if (strcmp(t, text) == 0)
            return GetSubMenu(bar, i);
    }
    return NULL;
}

void ReportMetrics(Report& r, HWND main, const std::string& data)
{
    HMENU metrics = Popup(main, "Metrics");
    char first[64] = "";
    GetMenuStringA(metrics, 0, first, sizeof first, MF_BYPOSITION);
    UINT state = GetMenuState(metrics, 1, MF_BYPOSITION);
    r.Line("metrics '%s' display %s %s", first, (state & MF_GRAYED) ? "greyed" : "enabled",
           SettingLine(ReadHostFile(data + "\\preferences.vfg"), "MetricsEnable").c_str());
}

void Drive(const std::string& which, bool firstStart)
{
    const std::string data = DataFolder();
    Report r(data + "\\ui_driver.txt");
    HWND main = WaitForMainWindow(20000);
    if (main == NULL) {
        r.Line("no main window");
        return;
    }
    if (which == "menu") {
        for (const MenuItem& m : ReadMenu(GetMenu(main)))
            r.Line("%d|%d|%s|%u|%s", m.popup, m.position, m.separator ? "-" : m.text.c_str(), m.id,
                   m.separator ? "-"
                   : m.greyed  ? "greyed"
                               : "enabled");
        Post(main, 40020);
    } else if (which == "metrics") {
        ReportMetrics(r, main, data);
        Send(main, 40054);
        ReportMetrics(r, main, data);
        Send(main, 40054);
        ReportMetrics(r, main, data);
        Post(main, 40020);
    } else if (which == "events") {
        Post(main, 40036);
        Sleep(1000);
        Post(main, 40037);
        Sleep(1000);
        Post(main, 40020);
    } else if (which == "restart") {
        Post(main, firstStart ? 40032 : 40020);
    } else if (which == "reset") {
        r.Line("before %s",
               SettingLine(ReadHostFile(data + "\\development.vfg"), "BacklightTimeout").c_str());
        Send(main, 40029);
        r.Line("after %s", SettingLine(ReadHostFile(data + "\\development.vfg"), "BacklightTimeout").c_str());
        Post(main, 40020);
    } else if (which == "help") {
        for (int command : {40043, 40044}) {
            DWORD start = GetTickCount();
            Send(main, command);
            r.Line("help %d took %lu", command, (unsigned long)(GetTickCount() - start));
        }
        Post(main, 40020);
    } else if (which == "click") {
        RECT file;
        GetMenuItemRect(main, GetMenu(main), 0, &file);
        r.Line("file %ld %ld", (file.left + file.right) / 2, (file.top + file.bottom) / 2);
        HWND popup = WaitForWindow(NULL, 20000, "#32768");
        RECT exitItem = {};
        if (popup != NULL && GetMenuItemRect(NULL, GetSubMenu(GetMenu(main), 0), 1, &exitItem))
            r.Line("exit %ld %ld", (exitItem.left + exitItem.right) / 2,
                   (exitItem.top + exitItem.bottom) / 2);
        else
            r.Line("no popup");
    }
}

typedef int (*UiHook)(HWND, UINT, WPARAM, LPARAM);

void FeedTheHook()
{
    UiHook hook = NULL;
    if (k4xExtGet("Win32UIProcessMessage", &hook, sizeof hook) != 0 || hook == NULL) {
        AppendLine(kOwn, "no hook");
        return;
    }
    HWND own = CreateWindowA("STATIC", "own", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    AppendLine(kOwn, "hook other exit=%d", hook(own, WM_COMMAND, 40020, 0));
    AppendLine(kOwn, "hook other suspend=%d", hook(own, WM_COMMAND, 40036, 0));
    for (int i = 0; i < 20; ++i)
        k4xDeviceYield(10);
    AppendLine(kOwn, "after other quit=%d", (int)k4xDeviceCheckQuitRequest());
    DestroyWindow(own);
    HWND main = FindWindowOfProcess("MainWndClass", NULL);
    AppendLine(kOwn, "hook main exit=%d", hook(main, WM_COMMAND, 40020, 0));
}

}  // namespace

void k4xAppMain(void)
{
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    k4xFile* marker = k4xFileOpen("ram://started", "rb");
    const bool firstStart = marker == NULL;
    if (marker != NULL)
        k4xFileClose(marker);
    else
        k4xtestapp::Append("ram://started", "1");
    AppendLine(kOwn, "start");
    k4xDeviceRegister(K4X_DEVICE_NOTIFY_PAUSE, (void*)OnDevice, (void*)"pause");
    k4xDeviceRegister(K4X_DEVICE_NOTIFY_UNPAUSE, (void*)OnDevice, (void*)"unpause");
    {
        // Joined before the application returns: its code stays loaded.
        Thread driver;
        const std::string name = which;
        if (name != "hook")
            driver.Start([name, firstStart] { Drive(name, firstStart); });
        else
            FeedTheHook();
        while (!k4xDeviceCheckQuitRequest())
            k4xDeviceYield(10);
        AppendLine(kOwn, "end");
        while (!driver.Join(10))
            k4xDeviceYield(10);
    }
}
