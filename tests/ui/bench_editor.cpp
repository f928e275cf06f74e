// The Settings Editor's OK over every row of the kit's device settings
// against the same k4xEmulatorConfigSet calls and one k4xEmulatorConfigSave
// made directly, in the same run: once with no row changed, once with every
// row changed (so that the save writes the file). A program to run
// (scripts/bench editor), not a test.
//
// The editor runs modally on the main thread; a second thread presses its
// OK (or Cancel) with SendMessage and asks a window of the main thread for
// the direct calls. Both are timed on the main thread itself, so that no
// hand-over between the threads is counted; the OK's figure is its time to
// the dialog's closing less Cancel's, which closes it the same way.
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
    // Back and forth, so that rounds that keep the other value (Cancel)
    // do not grow it.
    if (allowed == "Any" && type == CONFIG_TYPE_STRING)
        return !value.empty() && value.back() == 'x' ? value.substr(0, value.size() - 1) : value + "x";
    if (allowed == "Any")
        return std::to_string(atoi(value.c_str()) % 2 ? atoi(value.c_str()) - 1 : atoi(value.c_str()) + 1);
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
    int rounds = 0;
    HWND helper = NULL;
    // Per round, in seconds: the direct calls; the editor's OK or Cancel
    // to its closing; the OK's whole handling.
    std::vector<double> direct, ok, cancel, whole;
};
Bench g_bench;

// The editor's OK and Cancel, timed on its own thread from the message
// reaching its procedure to the first message any window of the thread
// gets after it (EndDialog's, as it hides the dialog), and the OK's whole
// handling, closing included, to the procedure's return. Cancel writes
// nothing and closes the same way: what the OK takes beyond it is the
// rows written and the save.
struct Pressed {
    HWND dialog = NULL;
    WORD button = 0;
    double start = 0;
    bool closing = false;
};
Pressed g_pressed;

LRESULT CALLBACK BeforeProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* m = (const CWPSTRUCT*)lParam;
    Pressed& p = g_pressed;
    if (code == HC_ACTION && m->message == WM_COMMAND &&
        (LOWORD(m->wParam) == IDOK || LOWORD(m->wParam) == IDCANCEL)) {
        p.dialog = m->hwnd;
        p.button = LOWORD(m->wParam);
        p.closing = false;
        p.start = Now();
    } else if (code == HC_ACTION && p.dialog != NULL && !p.closing) {
        (p.button == IDOK ? g_bench.ok : g_bench.cancel).push_back(Now() - p.start);
        p.closing = true;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

LRESULT CALLBACK AfterProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* m = (const CWPRETSTRUCT*)lParam;
    Pressed& p = g_pressed;
    if (code == HC_ACTION && m->message == WM_COMMAND && m->hwnd == p.dialog &&
        LOWORD(m->wParam) == p.button) {
        const double end = Now();
        if (!p.closing)
            (p.button == IDOK ? g_bench.ok : g_bench.cancel).push_back(end - p.start);
        if (p.button == IDOK)
            g_bench.whole.push_back(end - p.start);
        p.dialog = NULL;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The direct calls: what the editor's OK stands for, the values chosen
// before the clock starts. Then the editor's focus is taken away, so that
// its closing starts with a message (hiding the dialog) rather than with
// moving the focus from a control to the dialog, which Wine does with
// calls to its server before any message is sent.
LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kDirect)
        return DefWindowProcA(window, message, wParam, lParam);
    std::vector<std::string> values;
    for (const std::string& n : g_bench.names)
        values.push_back(g_bench.change ? Other(n) : std::string(k4xEmulatorConfigGetString(n.c_str())));
    const double start = Now();
    for (size_t i = 0; i < values.size(); ++i)
        k4xEmulatorConfigSet(g_bench.names[i].c_str(), values[i].c_str(), false);
    k4xEmulatorConfigSave(false);
    g_bench.direct.push_back(Now() - start);
    SetFocus(NULL);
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
// waiting in its loop), the direct calls; then the editor's OK, or every
// other round its Cancel.
DWORD WINAPI Drive(LPVOID)
{
    for (int r = 0; r < g_bench.rounds; ++r) {
        HWND d = WaitEditor();
        Sleep(20);  // the editor settled in its loop
        SendMessageA(g_bench.helper, kDirect, 0, 0);
        // With every row changing, the direct calls have just set every
        // setting to another value than the editor shows: its OK sets them
        // all back.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(r % 2 ? IDOK : IDCANCEL, BN_CLICKED), 0);
        while (IsWindow(d))
            Sleep(1);
    }
    return 0;
}

void Measure(bool change, int rounds)
{
    g_bench.change = change;
    g_bench.rounds = rounds;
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
    Measure(false, 6);  // warm-up
    for (bool change : {false, true}) {
        g_bench.direct.clear();
        g_bench.ok.clear();
        g_bench.cancel.clear();
        g_bench.whole.clear();
        Measure(change, 200);
        const double ok = Median(g_bench.ok), cancel = Median(g_bench.cancel),
                     direct = Median(g_bench.direct);
        const double work = ok - cancel;
        printf(
            "editor OK, %s, %u rows: %.1f us (%.1f us to its closing less %.1f us of Cancel's), Set calls "
            "and "
            "Save directly %.1f us: %.2fx (closing the editor included: %.1f us; medians of %u rounds "
            "each)\n",
            change ? "every row changed" : "no row changed", (unsigned)g_bench.names.size(), work * 1e6,
            ok * 1e6, cancel * 1e6, direct * 1e6, work / direct, Median(g_bench.whole) * 1e6,
            (unsigned)g_bench.ok.size());
    }
    DestroyWindow(g_bench.helper);
    k4xEmulatorConfigTerminate();
    fs::remove_all(root);
    return 0;
}
