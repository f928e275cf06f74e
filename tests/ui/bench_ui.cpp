// The menu hook on messages it passes on (WM_MOUSEMOVE, WM_PAINT) against
// an empty function called through the same pointer, and an Apply of 17
// bindings against the 17 Set calls and both saves it stands for: a
// program to run (scripts/headless scripts/wine-run
// build/x86_64/tests/ui/bench_ui.exe), not a test.
#include <windows.h>

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config_fakes.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xmainwnd.h"
#include "k4xsurface.h"
#include "k4xwin32_dlgsettings.h"
#include "k4xwin32_metrics.h"

namespace fs = std::filesystem;

// The commands the benchmark never gives: the device and surface services
// stay out of this program, as in the binding tests.
k4xSurfaceGlobals g_k4xSurfaceGlobals;
extern "C" void k4xDeviceRequestRestart(void)
{}
extern "C" void k4xDeviceRequestQuit(void)
{}
extern "C" void k4xWin32ShowMetricsDialog(HWND)
{}
extern "C" void k4xWin32CloseMetricsDialog(void)
{}
extern "C" int k4xWin32ShowAboutBox(HWND)
{
    return 0;
}
// Nor does it open the windows that drive running services.
extern "C" INT_PTR k4xWin32RemoteDialog(HWND)
{
    return 0;
}
extern "C" INT_PTR k4xWin32KeyboardPreferencesDialog(HWND)
{
    return 0;
}
extern "C" void k4xWin32ShowSMSDialog(HWND)
{}
extern "C" void k4xWin32AccelerometerDialogShow(HWND)
{}
extern "C" void k4xWin32CompassDialogShow(HWND)
{}
// Nor does it open a dialog, which would run on the GL calls' stack.
extern "C" intptr_t k4xGLStackCall(const void*, ...)
{
    return -1;
}

namespace {

typedef int (*Hook)(HWND, UINT, WPARAM, LPARAM);

__attribute__((noinline)) int Empty(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

// Nanoseconds per call of hook over alternating WM_MOUSEMOVE and WM_PAINT.
double PerCall(volatile Hook hook, HWND window, int calls)
{
    int sum = 0;
    double start = Now();
    for (int i = 0; i < calls; ++i)
        sum += hook(window, (i & 1) ? WM_PAINT : WM_MOUSEMOVE, (WPARAM)i, 0);
    double ns = (Now() - start) * 1e9 / calls;
    return sum == calls ? ns : -1;
}

void Write(const fs::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
}

const int kBindings = 17;

}  // namespace

int main()
{
    fakeReset();
    HWND main = CreateWindowA("STATIC", "bench", WS_POPUP, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    g_k4xSurfaceGlobals.mainWindow = main;
    const int calls = 20000000;
    PerCall(Win32UIProcessMessage, main, calls / 10);
    double hook = PerCall(Win32UIProcessMessage, main, calls);
    double empty = PerCall(Empty, main, calls);
    printf("hook %.2f ns per message, empty function %.2f ns: %.2fx\n", hook, empty, hook / empty);

    fs::path root = fs::temp_directory_path() / "k4x_bench_ui";
    fs::remove_all(root);
    fs::create_directories(root / "profiles");
    fs::create_directories(root / "data");
    fake().romFolder = (root / "data").string();
    std::string schema;
    for (int i = 0; i < kBindings; ++i)
        schema += "Bench" + std::to_string(i) + " = Type=int, Min=0, Max=1000000, Default=\"1\"\n";
    Write(root / "profiles" / "configdb.vfg", schema);
    Write(root / "profiles" / "preferencesdb.vfg",
          "BenchPref = Type=int, Min=0, Max=1000000, Default=\"1\"\n");
    Write(root / "data" / "preferences.vfg", "BenchPref = Type=int, Min=0, Max=1000000, Default=\"1\"\n");
    if (k4xEmulatorConfigInitWithFolder((root / "profiles").string().c_str()) != 0 ||
        k4xEmulatorConfigLoad() != 0 || k4xEmulatorPrefLoad() != 0) {
        printf("stores not loaded\n");
        return 1;
    }
    HWND dialog = CreateWindowA("STATIC", "dialog", WS_POPUP, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    for (int i = 0; i < kBindings; ++i)
        CreateWindowA("EDIT", "", WS_CHILD, 0, 0, 50, 14, dialog, (HMENU)(INT_PTR)(1000 + i), NULL, NULL);
    k4xWin32DlgBegin(dialog);
    for (int i = 0; i < kBindings; ++i)
        k4xWin32DlgBindInt(1000 + i, ("Bench" + std::to_string(i)).c_str(), false, false, false);

    // Every round changes every value, so both ways write both files.
    std::string names[kBindings];
    for (int i = 0; i < kBindings; ++i)
        names[i] = "Bench" + std::to_string(i);
    const int rounds = 300;
    double applyTime = 0, directTime = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < kBindings; ++i)
            SetDlgItemTextA(dialog, 1000 + i, std::to_string(2 * r + 2 + i).c_str());
        k4xEmulatorPrefSet("BenchPref", std::to_string(2 * r + 2).c_str(), true);
        double start = Now();
        k4xWin32DlgApply(dialog, false, false);
        applyTime += Now() - start;

        char value[16];
        k4xEmulatorPrefSet("BenchPref", std::to_string(2 * r + 3).c_str(), true);
        start = Now();
        for (int i = 0; i < kBindings; ++i) {
            snprintf(value, sizeof value, "%d", 2 * r + 3 + i);
            k4xEmulatorConfigSet(names[i].c_str(), value, false);
        }
        k4xEmulatorConfigSave(false);
        k4xEmulatorPrefSave();
        directTime += Now() - start;
    }
    printf("apply of %d bindings %.1f us, %d Set calls and both saves %.1f us: %.2fx\n", kBindings,
           applyTime * 1e6 / rounds, kBindings, directTime * 1e6 / rounds, applyTime / directTime);
    k4xWin32DlgEnd(dialog);
    DestroyWindow(dialog);
    DestroyWindow(main);
    k4xEmulatorConfigTerminate();
    fs::remove_all(root);
    return 0;
}
