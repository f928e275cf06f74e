// The runtime's entry from the launcher: keeps the full command line,
// starts the device thread and waits in a plain message loop until the
// device thread posts WM_QUIT at the end of the run.
#include <windows.h>

#include <string.h>

#include "k4xexec_cmdline.h"
#include "k4xloader_main.h"
#include "k4xmain_windows.h"
#include "k4xsound_windows.h"
#include "qztrace.h"

namespace {

char g_fullCommandLine[1024];
HINSTANCE g_runtimeInstance;
volatile DWORD g_uiThreadId;
volatile LONG g_runEnded;  // the device thread came to the end of its run

bool g_fullCommandLineCut;

// "<quoted program path> <arguments>", never more than 1023 characters.
void BuildFullCommandLine(const char* arguments)
{
    // The path whole (up to the longest a module path can be), so that a
    // longer one is cut where the command line's rule cuts it.
    static char module[32768];
    DWORD n = GetModuleFileNameA(NULL, module, sizeof module);
    if (n >= sizeof module)
        n = sizeof module - 1;
    module[n] = '\0';
    g_fullCommandLineCut =
        k4xExecBuildFullCommandLine(g_fullCommandLine, sizeof g_fullCommandLine, module, arguments);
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

int k4xFullCommandLineCut(void)
{
    return g_fullCommandLineCut ? 1 : 0;
}

void* k4xGetRuntimeInstance(void)
{
    return g_runtimeInstance;
}

unsigned k4xDeviceThread(void* arguments)
{
    (void)arguments;
    k4xSoundLoadDrivers_platform();
    int result = k4xLoaderMain();
    k4xSoundLoadDriversWait_platform();
    InterlockedExchange(&g_runEnded, 1);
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
        // Until WM_QUIT, or the device thread's end: a thread that ends
        // without posting it (ended by the application) ends the run too.
        bool quit = false;
        while (!quit) {
            DWORD w = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
            if (w == WAIT_OBJECT_0) {
                if (!g_runEnded)
                    QZ_TRACE(LOADER, ("device thread ended before the end of the run"));
                break;
            }
            if (w == WAIT_FAILED)
                break;
            while (!quit && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    quit = true;
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        CloseHandle(thread);
    }
    if (richEdit != NULL)
        FreeLibrary(richEdit);
    Sleep(500);
    return 0;
}

}  // extern "C"
