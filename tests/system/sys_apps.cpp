// Test applications for the end-to-end runs. Each leaves what it saw in
// files on the writable drive; the test reads them after the run.
//   SYS_APP_WRITE: records itself and exits with 42.
//   SYS_APP_CHAIN, _SECOND, _THIRD: queue each other; exit codes 300, 7, 9.
//   SYS_APP_CRASH: faults as [k4x] Crash says, after queueing sys_after.
//   SYS_APP_AFTER: records what the previous application left.
//   SYS_APP_TEXT: its entry's first call answers a text.
//   SYS_APP_NEEDSDEP: needs a library that is not installed.
//   SYS_APP_FIRSTSHOW: shows one frame and says so (the start-up benchmark).
#include "k4x.h"
#include "../support/k4x_testapp.h"

#if defined(SYS_APP_CRASH)
#include <windows.h>
#endif

#if defined(SYS_APP_NEEDSDEP)
extern "C" __declspec(dllimport) int SysDepAnswer(void);
#endif

#if defined(SYS_APP_TEXT)
extern "C" const char* k4xAppEntry(const k4xApiTable* table);

// The kit's entry, but the first call answers a text: the runtime shows it
// and still makes the second call.
extern "C" const char* SysTextEntry(const k4xApiTable* table)
{
    const char* r = k4xAppEntry(table);
    return table != NULL && r == NULL ? "sys_text: a text from the first call" : r;
}
#endif

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

using k4xtestapp::Append;

// Who ran, with the exit code and signal the previous application left.
void Record(const char* who)
{
    char line[96];
    snprintf(line, sizeof line, "%s prev=%d sig=%d\n", who, (int)k4xDeviceGetInt(15),
             (int)k4xDeviceGetInt(23));
    Append("ram://order.txt", line);
}

#if defined(SYS_APP_CRASH)
// The faults, each out of the compiler's sight.
volatile int* volatile g_bad = (volatile int*)(uintptr_t)16;
volatile int g_zero = 0;
volatile int g_depth = 0;
volatile int g_limit = 0x7fffffff;  // never reached: the recursion is unbounded

void NullWrite()
{
    *g_bad = 1;
}

__attribute__((noinline)) int SmallFrames(int n)
{
    volatile int local = n;
    g_depth = n;
    return n < g_limit ? SmallFrames(n + 1) + local : local;
}

__attribute__((noinline)) int LargeFrames(int n)
{
    volatile char local[16384];
    local[0] = (char)n;
    local[sizeof local - 1] = (char)n;
    g_depth = n;
    return n < g_limit ? LargeFrames(n + 1) + local[0] : local[0];
}

s32 FaultingTimer(void*, void*)
{
    NullWrite();
    return 0;
}

// A window procedure as deep as the host's menu loops and dialogs can be,
// which the yield's message pump dispatches; it may also fault or end the
// application from there.
volatile int g_deepRan = 0;
const char* g_windowDoes = "";

LRESULT CALLBACK DeepWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message != WM_APP)
        return DefWindowProcA(window, message, w, l);
    if (strcmp(g_windowDoes, "window-fault") == 0)
        NullWrite();
    if (strcmp(g_windowDoes, "window-exit") == 0)
        k4xDeviceExit(6);
    volatile char deep[128 * 1024];
    deep[0] = 1;
    deep[sizeof deep - 1] = 1;
    g_deepRan = deep[0] + deep[sizeof deep - 1];
    return 0;
}

void DeepWindow(const char* how)
{
    g_windowDoes = how;
    WNDCLASSA c = {};
    c.lpfnWndProc = DeepWindowProc;
    c.hInstance = GetModuleHandleA(NULL);
    c.lpszClassName = "sys_crash_deep";
    RegisterClassA(&c);
    HWND window = CreateWindowA("sys_crash_deep", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, c.hInstance, NULL);
    PostMessageA(window, WM_APP, 0, 0);
    for (int i = 0; i < 500 && !g_deepRan; ++i)
        k4xDeviceYield(20);
    Append("ram://order.txt", g_deepRan ? "deep window ran\n" : "deep window never ran\n");
    DestroyWindow(window);
    k4xDeviceExit(5);
}

void Crash(const char* how)
{
    if (strcmp(how, "null") == 0) {
        NullWrite();
    } else if (strcmp(how, "ud2") == 0) {
        __builtin_trap();
    } else if (strcmp(how, "divide") == 0) {
        g_depth = g_limit / g_zero;
    } else if (strcmp(how, "overflow-small") == 0) {
        SmallFrames(0);
    } else if (strcmp(how, "overflow-large") == 0) {
        LargeFrames(0);
    } else if (strcmp(how, "timer") == 0) {
        k4xTimerSetTimer(5, FaultingTimer, NULL);
        for (int i = 0; i < 100; ++i)
            k4xDeviceYield(10);
    } else if (strcmp(how, "exit-thread") == 0) {
        // Ends the device thread under the runtime.
        ExitThread(3);
    } else if (strcmp(how, "deep-window") == 0 || strcmp(how, "window-fault") == 0 ||
               strcmp(how, "window-exit") == 0) {
        DeepWindow(how);
    } else if (strcmp(how, "handled") == 0) {
        // The system's own handler takes these faults: nothing reaches the
        // runtime and the application goes on.
        char line[64];
        snprintf(line, sizeof line, "handled read=%d write=%d\n", (int)IsBadReadPtr((void*)16, 4),
                 (int)IsBadWritePtr((void*)16, 4));
        Append("ram://order.txt", line);
        k4xDeviceExit(5);
    }
}
#endif

}  // namespace

void k4xAppMain(void)
{
#if defined(SYS_APP_WRITE)
    Record("write");
    k4xDeviceYield(1);
    k4xDeviceExit(42);
    Append("ram://order.txt", "not reached\n");
#elif defined(SYS_APP_CHAIN)
    Record("chain");
    k4xDeviceExecPushNext("sys_second", NULL, NULL);
    k4xDeviceExecPushNext("sys_third", NULL, NULL);
    // A fourth entry does not fit behind the two (and this one is popped):
    // the stack holds three.
    k4xDeviceExecPushNext("sys_second", NULL, NULL);
    s32 full = k4xDeviceExecPushNext("sys_second", NULL, NULL);
    char line[160];
    snprintf(line, sizeof line, "push4=%d err=%d %s\n", (int)full, (int)k4xDeviceGetError(),
             k4xDeviceGetErrorString());
    Append("ram://order.txt", line);
    k4xDeviceSetInt(15, 300);
#elif defined(SYS_APP_SECOND)
    Record("second");
    k4xDeviceExit(7);
#elif defined(SYS_APP_THIRD)
    Record("third");
    k4xDeviceExit(9);
#elif defined(SYS_APP_CRASH)
    // [k4x] Crash names the fault; the application queued behind it reads
    // what this one left.
    char how[256] = "";
    k4xConfigGetString("k4x", "Crash", how);
    char who[300];
    snprintf(who, sizeof who, "crash %s", how);
    Record(who);
    k4xDeviceExecPushNext("sys_after", NULL, NULL);
    Crash(how);
    Append("ram://order.txt", "not reached\n");
#elif defined(SYS_APP_AFTER)
    Record("after");
#elif defined(SYS_APP_TEXT)
    Record("text");
#elif defined(SYS_APP_NEEDSDEP)
    Record(SysDepAnswer() == 7 ? "needsdep" : "needsdep?");
#elif defined(SYS_APP_FIRSTSHOW)
    k4xSurfaceShow();
    Append("ram://shown.txt", "shown\n");
    Record("firstshow");
#endif
}
