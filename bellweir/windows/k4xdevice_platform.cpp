// Windows half of the device service: the device thread's message pump,
// the wake-up message and the host locale.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xexec_platform.h"
#include "k4xsurface.h"

namespace {

// Keys typed into one of the runtime's modeless dialogs (SMS, Metrics
// Display, graph, accelerometer, compass) work as in any dialog: Tab moves
// the focus, Escape closes, Enter presses the default button.
bool ToModelessDialog(MSG& msg)
{
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || msg.hwnd == NULL)
        return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (root == NULL || root == (HWND)g_k4xSurfaceGlobals.mainWindow)
        return false;
    char name[8] = "";
    if (GetClassNameA(root, name, sizeof name) == 0 || strcmp(name, "#32770") != 0)
        return false;
    return IsDialogMessageA(root, &msg) != 0;
}

void Dispatch(MSG& msg)
{
    if (ToModelessDialog(msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void PumpWait(void* param)
{
    unsigned ms = *(unsigned*)param;
    // A thread timer (no window): its WM_TIMER bounds the wait.
    UINT_PTR timer = SetTimer(NULL, 0, ms, NULL);
    MSG msg;
    while (!g_k4xDeviceGlobals.wake) {
        BOOL r = GetMessageA(&msg, NULL, 0, 0);
        if (r == 0 || r == -1)
            break;
        if (msg.message == WM_TIMER && msg.hwnd == NULL && msg.wParam == timer)
            break;
        Dispatch(msg);
    }
    KillTimer(NULL, timer);
}

void PumpPeek(void* param)
{
    (void)param;
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        Dispatch(msg);
    }
}

void PumpOne(void* param)
{
    MSG msg;
    BOOL r = GetMessageA(&msg, NULL, 0, 0);
    *(bool*)param = r != 0 && r != -1;
    if (!*(bool*)param)
        return;
    Dispatch(msg);
}

}  // namespace

extern "C" {

// The pumps dispatch to the runtime's windows, whose menus and dialogs need
// the host's stack: off the application's (k4xexec_platform.h).
void k4xDevicePumpWait_platform(unsigned ms)
{
    k4xExecRunOnHostStack_platform(PumpWait, &ms);
}

void k4xDevicePumpPeek_platform(void)
{
    k4xExecRunOnHostStack_platform(PumpPeek, NULL);
}

bool k4xDevicePumpOne_platform(void)
{
    bool got = false;
    k4xExecRunOnHostStack_platform(PumpOne, &got);
    return got;
}

void k4xDevicePostWake_platform(void)
{
    HWND window = (HWND)g_k4xSurfaceGlobals.mainWindow;
    if (window)
        PostMessageA(window, WM_USER, 0, 0);
}

void k4xDeviceGetHostLocale_platform(char* out, unsigned size)
{
    char language[16] = "", country[16] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, sizeof language);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, country, sizeof country);
    snprintf(out, size, "%s_%s", language, country);
}

}  // extern "C"
