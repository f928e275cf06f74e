// The Settings Editor's OK over every row of the kit's device settings
// against the same k4xEmulatorConfigSet calls and one k4xEmulatorConfigSave
// made directly, in the same run: once with no row changed, once with every
// row changed (so that the save writes the file). A program to run
// (scripts/bench editor), not a test.
//
// The editor runs modally on the main thread; a second thread presses its
// OK with SendMessage and asks a window of the main thread for the direct
// calls. Both are timed on the main thread itself (the OK from its message
// reaching the editor's procedure to its return), so that no hand-over
// between the threads is counted.
#include <windows.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config_fakes.h"
#include "k4xemulator_config.h"
#include "k4xsurface.h"
#include "k4xwin32_config_dialogs.h"

namespace fs = std::filesystem;

// The help's owner, the main window: none here (the surface service is
// not part of this program).
k4xSurfaceGlobals g_k4xSurfaceGlobals;

// The dialogs run on the GL calls' large stack, which is not part of this
// program either: here the editor runs on the main thread's own stack.
extern "C" intptr_t k4xGLStackCall(const void* function, ...)
{
    va_list args;
    va_start(args, function);
    void* request = va_arg(args, void*);
    va_end(args);
    return ((intptr_t(*)(void*))function)(request);
}

namespace {

const UINT kDirect = WM_APP + 1;

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

std::vector<std::string> Names()
{
    QzArray<QzString<160>> names = {};
    k4xEmulatorConfigListNames(&names);
    std::vector<std::string> out;
    for (u32 i = 0; i < names.num_p; ++i)
        out.push_back(names.p[i].c_str());
    names.Free();
    return out;
}

// A valid value of the setting other than its current one.
std::string Other(const std::string& name)
{
    const std::string value = k4xEmulatorConfigGetString(name.c_str());
    const std::string allowed = k4xEmulatorConfigGetAllowed(name.c_str());
    const int type = k4xEmulatorConfigGetType(name.c_str());
    if (type == CONFIG_TYPE_BOOL)
        return _stricmp(value.c_str(), "true") == 0 ? "false" : "true";
    float lo, hi;
    if (sscanf(allowed.c_str(), "%f - %f", &lo, &hi) == 2) {
        char text[64];
        snprintf(text, sizeof text, type == CONFIG_TYPE_INT ? "%.0f" : "%g",
                 atof(value.c_str()) == lo ? (double)hi : (double)lo);
        return text;
    }
    if (allowed == "Any")
        return type == CONFIG_TYPE_STRING ? value + "x" : std::to_string(atoi(value.c_str()) + 1);
    size_t start = 0;
    for (;;) {
        size_t end = allowed.find(", ", start);
        std::string item = allowed.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (item != value)
            return item;
        if (end == std::string::npos)
            return value;
        start = end + 2;
    }
}

struct Bench {
    std::vector<std::string> names;
    bool change = false;
    double direct = 0;
    int rounds = 0;
    HWND helper = NULL;
};
Bench g_bench;

// The editor's handling of OK, timed on its own thread: its work (every
// row written, the save) from the message reaching its procedure to the
// first message the closing dialog gets (EndDialog hides it), and the
// whole of it, closing included, to the procedure's return.
struct OkTiming {
    HWND dialog = NULL;
    double start = 0;
    bool worked = false;
    double work = 0, whole = 0;
};
OkTiming g_ok;

LRESULT CALLBACK BeforeProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* m = (const CWPSTRUCT*)lParam;
    if (code == HC_ACTION && m->message == WM_COMMAND && LOWORD(m->wParam) == IDOK) {
        g_ok.dialog = m->hwnd;
        g_ok.worked = false;
        g_ok.start = Now();
    } else if (code == HC_ACTION && g_ok.dialog != NULL && m->hwnd == g_ok.dialog && !g_ok.worked) {
        g_ok.work += Now() - g_ok.start;
        g_ok.worked = true;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

LRESULT CALLBACK AfterProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lParam;
    if (code == HC_ACTION && m->message == WM_COMMAND && LOWORD(m->wParam) == IDOK &&
        m->hwnd == g_ok.dialog) {
        const double end = Now();
        if (!g_ok.worked)
            g_ok.work += end - g_ok.start;
        g_ok.whole += end - g_ok.start;
        g_ok.dialog = NULL;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// The direct calls: what the editor's OK stands for.
LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kDirect)
        return DefWindowProcA(window, message, wParam, lParam);
    const double start = Now();
    for (const std::string& n : g_bench.names) {
        const std::string v = g_bench.change ? Other(n) : std::string(k4xEmulatorConfigGetString(n.c_str()));
        k4xEmulatorConfigSet(n.c_str(), v.c_str(), false);
    }
    k4xEmulatorConfigSave(false);
    g_bench.direct += Now() - start;
    return 0;
}

HWND WaitEditor()
{
    for (;;) {
        HWND d = FindWindowA("#32770", "Settings Editor");
        if (d != NULL && IsWindowVisible(d))
            return d;
        Sleep(1);
    }
}

// The second thread: per round, with the editor open (the main thread
// waiting in its loop), the direct calls; then the editor's OK.
DWORD WINAPI Drive(LPVOID)
{
    for (int r = 0; r < g_bench.rounds; ++r) {
        HWND d = WaitEditor();
        Sleep(20);  // the editor settled in its loop
        SendMessageA(g_bench.helper, kDirect, 0, 0);
        // With every row changing, the direct calls have just set every
        // setting to another value than the editor shows: its OK sets them
        // all back.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        while (IsWindow(d))
            Sleep(1);
    }
    return 0;
}

void Measure(bool change, int rounds)
{
    g_bench.change = change;
    g_bench.rounds = rounds;
    g_bench.direct = 0;
    g_ok.work = g_ok.whole = 0;
    HANDLE driver = CreateThread(NULL, 0, Drive, NULL, 0, NULL);
    // Both the direct calls and the editor's OK run on this thread, inside
    // the editor's loop.
    for (int r = 0; r < rounds; ++r)
        k4xWin32OpenSettingsEditor(NULL);
    while (WaitForSingleObject(driver, 10) == WAIT_TIMEOUT) {
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    CloseHandle(driver);
}

}  // namespace

int main()
{
    fakeReset();
    const char* source = getenv("K4X_SOURCE_DIR");
    if (source == NULL) {
        printf("K4X_SOURCE_DIR is not set\n");
        return 1;
    }
    fs::path root = fs::temp_directory_path() / "k4x_bench_editor";
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fake().kitDir = std::string(source) + "/k4x";
    fake().romFolder = (root / "data").string();
    if (k4xEmulatorConfigInit() != 0 || k4xEmulatorConfigLoad() != 0) {
        printf("the kit's schemas do not load\n");
        return 1;
    }
    k4xEmulatorConfigSave(true);
    g_bench.names = Names();

    WNDCLASSA wc = {};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "k4xBenchEditorHelper";
    RegisterClassA(&wc);
    g_bench.helper =
        CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);

    SetWindowsHookExA(WH_CALLWNDPROC, BeforeProc, NULL, GetCurrentThreadId());
    SetWindowsHookExA(WH_CALLWNDPROCRET, AfterProc, NULL, GetCurrentThreadId());
    const int rounds = 40;
    Measure(false, 5);  // warm-up
    for (bool change : {false, true}) {
        double work = 0, whole = 0, direct = 0;
        const int batches = 5;
        for (int batch = 0; batch < batches; ++batch) {
            Measure(change, rounds);
            work += g_ok.work;
            whole += g_ok.whole;
            direct += g_bench.direct;
        }
        const double n = (double)batches * rounds;
        printf(
            "editor OK, %s, %u rows: %.1f us, Set calls and Save directly %.1f us: %.2fx "
            "(closing the editor included: %.1f us)\n",
            change ? "every row changed" : "no row changed", (unsigned)g_bench.names.size(), work * 1e6 / n,
            direct * 1e6 / n, work / direct, whole * 1e6 / n);
    }
    DestroyWindow(g_bench.helper);
    k4xEmulatorConfigTerminate();
    fs::remove_all(root);
    return 0;
}
