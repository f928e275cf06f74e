// The runtime's entry from the launcher: keeps the full command line,
// starts the device thread and waits in a plain message loop until the
// device thread posts WM_QUIT at the end of the run.
#include <windows.h>

#include <string.h>

#include "k4xloader_main.h"
#include "k4xmain_windows.h"

namespace {

char g_fullCommandLine[1024];
HINSTANCE g_runtimeInstance;
volatile DWORD g_uiThreadId;

// "<quoted program path> <arguments>", never more than 1023 characters.
void BuildFullCommandLine(const char* arguments)
{
    char module[1022];
    DWORD n = GetModuleFileNameA(NULL, module, sizeof module);
    if (n >= sizeof module)
        n = sizeof module - 1;
    module[n] = '\0';
    size_t len = 0;
    g_fullCommandLine[len++] = '"';
    memcpy(g_fullCommandLine + len, module, n);
    len += n;
    g_fullCommandLine[len++] = '"';
    g_fullCommandLine[len++] = ' ';
    g_fullCommandLine[len] = '\0';
    if (arguments != NULL) {
        size_t room = sizeof g_fullCommandLine - 1 - len;
        size_t a = strlen(arguments);
        if (a > room)
            a = room;
        memcpy(g_fullCommandLine + len, arguments, a);
        g_fullCommandLine[len + a] = '\0';
    }
}

DWORD WINAPI DeviceThreadStart(LPVOID arguments)
{
    return k4xDeviceThread(arguments);
}

}  // namespace

extern "C" {

char* k4xGetFullCommandLine(void)
{
    return g_fullCommandLine;
}

void* k4xGetRuntimeInstance(void)
{
    return g_runtimeInstance;
}

unsigned k4xDeviceThread(void* arguments)
{
    (void)arguments;
    int result = k4xLoaderMain();
    // The UI thread id is recorded before the device thread starts, so it
    // is known however quickly the run ends.
    PostThreadMessageA(g_uiThreadId, WM_QUIT, 0, 0);
    return (unsigned)result;
}

int Main(HINSTANCE module, int reserved, char* arguments, int show)
{
    (void)reserved;
    (void)show;
    g_runtimeInstance = module;
    HMODULE richEdit = LoadLibraryA("RichEd20.dll");
    BuildFullCommandLine(arguments);

    g_uiThreadId = GetCurrentThreadId();
    // A thread message posted before this thread has a queue would be
    // lost; PeekMessage creates the queue first.
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
    HANDLE thread = CreateThread(NULL, 0, DeviceThreadStart, arguments, 0, NULL);
    if (thread != NULL) {
        for (;;) {
            BOOL r = GetMessageA(&msg, NULL, 0, 0);
            if (r == 0 || r == -1)
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        CloseHandle(thread);
    }
    if (richEdit != NULL)
        FreeLibrary(richEdit);
    Sleep(500);
    return 0;
}

}  // extern "C"
