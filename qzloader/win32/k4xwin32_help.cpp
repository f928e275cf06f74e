// The help file: QuorvexSDK.chm two folders above the launcher's own,
// opened at a help-context id through HTML Help, which is loaded on first
// use. Where HTML Help is missing or opens no window (Wine shows no CHM)
// the request is traced (the context first: a long path may not fit the
// trace line) and nothing else happens.
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include "k4xsurface.h"
#include "k4xwin32_dlgsettings.h"
#include "qztrace.h"

namespace {

const UINT kHelpContextCommand = 15;  // HH_HELP_CONTEXT
const char kHelpFile[] = "\\..\\..\\docs\\QuorvexSDK.chm";
const DWORD kPathSize = 1024;

typedef HWND(WINAPI* HtmlHelpFn)(HWND, LPCSTR, UINT, DWORD_PTR);

HtmlHelpFn HtmlHelp()
{
    static HMODULE s_module;
    static HtmlHelpFn s_htmlHelp;
    if (s_htmlHelp == NULL) {
        if (s_module == NULL)
            s_module = LoadLibraryA("hhctrl.ocx");
        if (s_module != NULL)
            s_htmlHelp = (HtmlHelpFn)(void*)GetProcAddress(s_module, "HtmlHelpA");
    }
    return s_htmlHelp;
}

}  // namespace

extern "C" void k4xWin32ShowHelp(int context)
{
    char path[kPathSize];
    DWORD n = GetModuleFileNameA(NULL, path, kPathSize);
    if (n == 0 || n >= kPathSize) {
        QZ_TRACE(WINDOW,
                 ("help: the launcher's path does not fit %lu characters", (unsigned long)kPathSize - 1));
        return;
    }
    char* slash = strrchr(path, '\\');
    if (slash == NULL)
        return;
    if ((size_t)(slash - path) + sizeof kHelpFile > kPathSize) {
        QZ_TRACE(WINDOW,
                 ("help: the help file's path does not fit %lu characters", (unsigned long)kPathSize - 1));
        return;
    }
    memcpy(slash, kHelpFile, sizeof kHelpFile);
    HtmlHelpFn htmlHelp = HtmlHelp();
    if (htmlHelp == NULL) {
        QZ_TRACE(WINDOW, ("help: context %d: no HTML Help (hhctrl.ocx) for %s", context, path));
        return;
    }
    if (htmlHelp((HWND)g_k4xSurfaceGlobals.mainWindow, path, kHelpContextCommand, (DWORD_PTR)context) == NULL)
        QZ_TRACE(WINDOW, ("help: context %d: no help window for %s", context, path));
}
