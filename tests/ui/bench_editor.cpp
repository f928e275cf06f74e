// The Settings Editor's OK over every row of the kit's device settings
// against the same k4xEmulatorConfigSet calls and one k4xEmulatorConfigSave
// made directly, in the same run: once with no row changed, once with every
// row changed (so that the save writes the file). A program to run
// (scripts/bench editor), not a test.
//
// The editor runs modally on the main thread; a second thread presses its
// OK with SendMessage and times it, and times the direct calls the same
// way, through a window of the main thread, so that both include the same
// hand-over between the threads.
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
    double editor = 0, direct = 0;
    int rounds = 0;
    HWND helper = NULL;
};
Bench g_bench;

// The direct calls: what the editor's OK stands for.
LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kDirect)
        return DefWindowProcA(window, message, wParam, lParam);
    for (const std::string& n : g_bench.names) {
        const std::string v = g_bench.change ? Other(n) : std::string(k4xEmulatorConfigGetString(n.c_str()));
        k4xEmulatorConfigSet(n.c_str(), v.c_str(), false);
    }
    k4xEmulatorConfigSave(false);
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

// The second thread: per round, the editor's rows changed or not, its OK
// timed; then the direct calls timed.
DWORD WINAPI Drive(LPVOID)
{
    for (int r = 0; r < g_bench.rounds; ++r) {
        HWND d = WaitEditor();
        HWND list = GetDlgItem(d, 1003);
        if (g_bench.change) {
            const int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
            for (int row = 0; row < rows; ++row) {
                char name[512] = "";
                LVITEMA item = {};
                item.iSubItem = 0;
                item.pszText = name;
                item.cchTextMax = sizeof name;
                SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
                const std::string v = Other(name);
                item.iSubItem = 4;
                item.pszText = (LPSTR)v.c_str();
                SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
            }
        }
        double start = Now();
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        g_bench.editor += Now() - start;
        while (IsWindow(d))
            Sleep(1);
        start = Now();
        SendMessageA(g_bench.helper, kDirect, 0, 0);
        g_bench.direct += Now() - start;
    }
    return 0;
}

void Measure(bool change, int rounds)
{
    g_bench.change = change;
    g_bench.rounds = rounds;
    g_bench.editor = g_bench.direct = 0;
    HANDLE driver = CreateThread(NULL, 0, Drive, NULL, 0, NULL);
    // The driver's direct calls arrive while the next editor opens: both
    // run on this thread, one after the other.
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

    const int rounds = 40;
    Measure(false, 5);  // warm-up
    for (bool change : {false, true}) {
        double editor = 0, direct = 0;
        const int batches = 5;
        for (int batch = 0; batch < batches; ++batch) {
            Measure(change, rounds);
            editor += g_bench.editor;
            direct += g_bench.direct;
        }
        editor /= batches;
        direct /= batches;
        printf("editor OK, %s, %u rows: %.1f us, Set calls and Save directly %.1f us: %.2fx\n",
               change ? "every row changed" : "no row changed", (unsigned)g_bench.names.size(),
               editor * 1e6 / rounds, direct * 1e6 / rounds, editor / direct);
    }
    DestroyWindow(g_bench.helper);
    k4xEmulatorConfigTerminate();
    fs::remove_all(root);
    return 0;
}
