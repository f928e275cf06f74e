// System-test helpers: a test starts the real launcher (or any program)
// in a folder of its own, waits for it with a time-out and checks what the
// run left: exit code, trace file, files, a capture of a window.
#ifndef K4X_SYSTEST_H
#define K4X_SYSTEST_H

#include <windows.h>

#include "k4x_wait.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace k4xtest {

// Folder of the running test executable, where the test's own build
// products (test applications, stand-in libraries) lie.
std::string BinDir();
// The deliverables' folder (launcher, runtime library, k4x.vfg, kit), from
// K4X_DIST_DIR.
std::string DistDir();
// The source tree as a Windows path (Z:\...), from K4X_SOURCE_DIR.
std::string SourceDir();
// A folder named by an environment variable, as a Windows path (a Unix
// path is on drive Z:); "" when the variable is not set.
std::string FolderFromEnv(const char* name);
// Where tests make their data folders: K4X_TEST_DATA_DIR when set (the
// test script points it at a deliberately deep folder), else the
// temporary folder.
std::string TestDataDir();
std::string JoinPath(const std::string& a, const std::string& b);
// The kit folder of the deliverables' folder (settings schemas, profiles,
// headers); never the source tree's.
std::string KitDir();

bool FileExists(const std::string& path);
bool ReadFile(const std::string& path, std::string* out);
// The text's lines, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);
bool WriteFile(const std::string& path, const std::string& data);
bool CopyFileTo(const std::string& from, const std::string& to);
// Creates path level by level; true when it is a folder then. Copies,
// folders and processes take paths of any length (wide calls).
bool MakeFolders(const std::string& path);
// Copies a folder with everything below it into to (created as needed).
bool CopyTree(const std::string& from, const std::string& to);

// A fresh, empty folder under TestDataDir(), removed with its contents
// when the object goes (unless K4X_KEEP_TEST_DIRS is set).
class TempDir {
public:
    TempDir();
    // shallow: under the host's temporary folder even when the tests' data
    // folder is deep, for tests of device-path limits whose names of up to
    // 127 characters need room below a drive's folder.
    explicit TempDir(bool shallow);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return JoinPath(path_, name); }

private:
    std::string path_;
};

// A folder holding a copy of the deliverables' folder (launcher, runtime
// library, k4x.vfg and the kit), or of the launcher and a stand-in for the
// runtime library, ready to run. A run saves its preferences into that
// copy's kit.
// Without kit, only the launcher, the runtime library and k4x.vfg are
// copied (the runtime then finds a kit through K4X_DIR).
bool InstallLauncher(const TempDir& dir, const std::string& runtimeDll = "QuorvexSystem.dll");
bool InstallLauncher(const std::string& folder, const std::string& runtimeDll = "QuorvexSystem.dll",
                     bool kit = true);

struct RunResult {
    bool started = false;
    bool finished = false;  // false: killed at the time-out
    DWORD exitCode = 0;
    DWORD elapsedMs = 0;
    // A run stopped at the time-out: the last lines of its trace file and,
    // where the host has a debugger to ask, its threads' stacks (also
    // printed on stderr).
    std::string stopReport;
};

// A child process started with an exact command line.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // exe and the argument text go on the command line as "<exe>" <arguments>.
    bool Start(const std::string& exe, const std::string& arguments, const std::string& workDir,
               int showFlag = SW_SHOWNORMAL);
    // Waits up to timeoutMs; a process still running then is reported
    // (RunResult::stopReport) and killed.
    RunResult Wait(DWORD timeoutMs);
    DWORD Id() const { return pi_.dwProcessId; }
    HANDLE Handle() const { return pi_.hProcess; }

private:
    PROCESS_INFORMATION pi_{};
    DWORD startTick_ = 0;
    std::string workDir_;
};

// Starts dir\QuorvexSystem.exe with the arguments, in dir, and waits.
RunResult RunLauncher(const TempDir& dir, const std::string& arguments, DWORD timeoutMs);

// The trace file a run left in its folder ("" when there is none).
std::string ReadTrace(const TempDir& dir);
// The first crash log ("crashlog-*.txt") a run left in a folder (its
// writable drive); false when there is none.
bool ReadCrashLog(const std::string& folder, std::string* out);

// A top-level window of process pid with the class name (any class when
// className is NULL), waited for up to timeoutMs. NULL when none appears.
HWND FindProcessWindow(DWORD pid, const char* className, DWORD timeoutMs);

// 32-bit pixels, top-down, 0x00RRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
    bool SaveBmp(const std::string& path) const;
};

// The client area of a window as it shows on the screen.
bool CaptureClient(HWND window, Image* out);

}  // namespace k4xtest

#endif
