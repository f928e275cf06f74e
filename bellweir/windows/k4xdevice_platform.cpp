// Windows half of the device service: the device thread's message pump,
// the wake-up message and the host locale.
#include <windows.h>

#include <stdio.h>

#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xsurface.h"

extern "C" {

void k4xDevicePumpWait_platform(unsigned ms)
{
    // A thread timer (no window): its WM_TIMER bounds the wait.
    UINT_PTR timer = SetTimer(NULL, 0, ms, NULL);
    MSG msg;
    while (!g_k4xDeviceGlobals.wake) {
        BOOL r = GetMessageA(&msg, NULL, 0, 0);
        if (r == 0 || r == -1)
            break;
        if (msg.message == WM_TIMER && msg.hwnd == NULL && msg.wParam == timer)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    KillTimer(NULL, timer);
}

void k4xDevicePumpPeek_platform(void)
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool k4xDevicePumpOne_platform(void)
{
    MSG msg;
    BOOL r = GetMessageA(&msg, NULL, 0, 0);
    if (r == 0 || r == -1)
        return false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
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
