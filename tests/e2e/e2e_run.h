// One run of a test application by the real launcher on the display: the
// launcher and the application in a folder of their own, the main window,
// the files the application writes on its writable drive, and Unix tools
// (xdotool) started from the Windows side.
#ifndef E2E_RUN_H
#define E2E_RUN_H

#include <windows.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "k4x_systest.h"

namespace e2e {

class AppRun {
public:
    // Starts <app>.k86 (one of the applications built beside the test, in
    // the folder apps below it) in <temp>\work with the data folder
    // <temp>\data, a caption of its own and the extra arguments (settings
    // such as --SurfaceZoomX=2). adjust, when given, may change the
    // installed folder (passed to it) before the launcher starts.
    bool Start(const std::string& app, const std::string& extra, const std::string& apps = "e2eapps",
               const std::function<bool(const std::string& folder)>& adjust = nullptr);
    // The main window, waited for. A restart makes a new one: Forget the
    // old one first.
    HWND Window(DWORD timeoutMs);
    void ForgetWindow() { window_ = NULL; }
    // Waits until the application has written ram://<name>; its text.
    bool WaitForRamFile(const std::string& name, DWORD timeoutMs, std::string* text);
    std::string RamFile(const std::string& name);
    // Waits for the run to end by itself; then asks the window to close.
    k4xtest::RunResult Finish(DWORD ownEndMs, DWORD closeMs);
    const std::string& Title() const { return title_; }
    const k4xtest::TempDir& Dir() const { return dir_; }
    std::string Trace();

private:
    k4xtest::TempDir dir_;
    k4xtest::Process process_;
    std::string title_;
    HWND window_ = NULL;
};

// The Unix path of a Windows path ("" when Wine gives none).
std::string UnixPath(const std::string& windowsPath);

// Runs a /bin/sh script, its output into *output. A Unix program started
// by Wine leaves no process handle to wait on: the script writes its exit
// status into a file in dir, which is polled. -1 on failure or time-out.
int RunShell(const std::string& script, const k4xtest::TempDir& dir, DWORD timeoutMs, std::string* output);

// Shell words that give the X window captioned title the focus (DirectInput
// sees XTEST keys only then), tried again for a few seconds while a window
// manager still re-maps a window that changed its frame; append "&& ...".
std::string FocusScript(const std::string& title);
// Runs xdotool actions once the run's window has the focus; as RunShell.
int Drive(AppRun& run, const std::string& actions, std::string* output);

using k4xtest::SplitLines;

// Runs a benchmark application (app, from the folder of applications) with
// the program's own arguments as settings, for at most ms; true when it
// finished, with what it wrote to ram://bench.txt in *text.
bool RunBenchApp(const char* app, const char* folder, int argc, char** argv, DWORD ms, std::string* text);

// body once with StackSwitch "0" and once with "1", each under a trace
// naming the mode.
void InBothModes(const std::function<void(const char* stackSwitch)>& body);

// "pixel (x, y) is <got>, not <want>" (colours 0xRRGGBB in hex).
std::string PixelMismatch(int x, int y, uint32_t got, uint32_t want);

// Waits until the window has kept its place and size for half a second,
// as a window manager re-maps a window that changed its frame in steps.
void SettleDown(HWND window);

// The screen position of a client-area point of the window.
POINT ClientToScreenPoint(HWND window, int x, int y);

}  // namespace e2e

#endif
