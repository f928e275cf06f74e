/*
 * Runs a test application under the launcher in a folder of its own and drives it from outside.
 * Start lays out the folder and starts the process; the tests then follow the run through its
 * window, the files it leaves on its ram drive and its trace, and Finish ends it. Input comes from
 * shell scripts run through Wine, which find the window by the title Start gave it. Window and
 * Finish share the cached window handle, and everything else here needs a run that Start has
 * started.
 */
#include "e2e_run.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

using namespace k4xtest;

namespace e2e {

bool AppRun::Start(const std::string& app, const std::string& extra, const std::string& apps,
                   const std::function<bool(const std::string& folder)>& adjust)
{
    // Shared by all runs of this process. Together with the process id it gives each run its own
    // title, which FocusScript depends on to pick the right window when several are open.
    static LONG counter;
    char title[64];
    snprintf(title, sizeof title, "e2e-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    title_ = title;
    // Each step that fails says so: a run that never started is otherwise
    // seen only as the lines it did not leave.
    auto failed = [&](const char* step) {
        fprintf(stderr, "k4xtest: %s for %s in \"%s\" failed (error %lu)\n", step, app.c_str(),
                dir_.Path().c_str(), GetLastError());
        return false;
    };
    if (dir_.Path().empty())
        return failed("making the run's folder");
    std::string work = dir_ / "work";
    std::string data = dir_ / "data";
    if (!MakeFolders(work) || !MakeFolders(data))  // a test can have made them
        return failed("making the work and data folders");
    if (!InstallLauncher(dir_))
        return failed("installing the launcher");
    // The hook sees the launcher installed and the work and data folders made, but runs before the
    // application and app.vfg are put in place.
    if (adjust && !adjust(dir_.Path()))
        return failed("adjusting the installation");
    std::string k86 = JoinPath(data, app + ".k86");
    if (!CopyFileTo(JoinPath(JoinPath(BinDir(), apps), app + ".k86"), k86))
        return failed("copying the application");
    if (!WriteFile(JoinPath(data, "app.vfg"), "[k4x]\n"))
        return failed("writing app.vfg");
    std::string args = "--dll=" + k86 + " --data=" + data +
                       " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1 --WindowTitle=" + title_ + " " + extra;
    if (!process_.Start(dir_ / "QuorvexSystem.exe", args, work))
        return failed("starting the launcher");
    return true;
}

HWND AppRun::Window(DWORD timeoutMs)
{
    // Only a window that was found is remembered. After a timeout the next call searches again.
    if (window_ == NULL)
        window_ = FindProcessWindow(process_.Id(), "MainWndClass", timeoutMs);
    return window_;
}

std::string AppRun::RamFile(const std::string& name)
{
    return JoinPath(dir_ / "data-ram", name);
}

// An empty file counts as not yet written. The wait also stops when the process ends, so a run
// that died without writing fails at once and not after timeoutMs; the result rests on the last
// read alone.
bool AppRun::WaitForRamFile(const std::string& name, DWORD timeoutMs, std::string* text)
{
    // A run that has ended writes nothing more: the file is read once more then.
    bool ended = false;
    WaitUntil(
        [&] {
            ended = WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0;
            return (ReadFile(RamFile(name), text) && !text->empty()) || ended;
        },
        "ram://" + name, timeoutMs);
    return ReadFile(RamFile(name), text) && !text->empty();
}

// Gives the run ownEndMs to end by itself, then asks its window to close and waits up to closeMs
// more. The close is posted, not sent, so an application that no longer handles messages cannot
// block the test here.
RunResult AppRun::Finish(DWORD ownEndMs, DWORD closeMs)
{
    // A test that never looked for the window still closes it: otherwise
    // the run is killed at the end of closeMs, which costs the whole wait
    // and leaves Wine to clean up after a process stopped mid-frame.
    if (WaitForSingleObject(process_.Handle(), (DWORD)Scaled(ownEndMs)) == WAIT_TIMEOUT &&
        Window(5000) != NULL)
        PostMessageA(window_, WM_CLOSE, 0, 0);
    return process_.Wait((DWORD)Scaled(closeMs));
}

std::string AppRun::Trace()
{
    std::string s;
    ReadFile(JoinPath(dir_ / "work", "qztrace.txt"), &s);
    return s;
}

// Uses a function that only Wine's kernel32 exports. On Windows itself the lookup gives NULL and
// the result is empty, which RunShell takes as a failure.
std::string UnixPath(const std::string& windowsPath)
{
    typedef char*(CDECL * ToUnix)(LPCWSTR);
    ToUnix toUnix =
        (ToUnix)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    if (toUnix == NULL)
        return std::string();
    // With a length of -1 the count includes the closing zero, so wide needs no extra room.
    int n = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, NULL, 0);
    std::vector<WCHAR> wide(n > 0 ? n : 1);
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), n);
    char* unixPath = toUnix(wide.data());
    if (unixPath == NULL)
        return std::string();
    std::string s = unixPath;
    // Wine allocates the path on the process heap and leaves freeing it to the caller, hence the
    // copy into s first.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return s;
}

// Returns the script's exit status, or -1 when it could not be started or gave no status in time.
// Its end is seen through the status file and not the process handle, which may be NULL for a Unix
// program. The script may use single quotes, but no double quotes or backslashes.
int RunShell(const std::string& script, const TempDir& dir, DWORD timeoutMs, std::string* output)
{
    static LONG counter;
    char name[32];
    // A number per call keeps a second script in the same folder from reading the status the first
    // one left.
    snprintf(name, sizeof name, "sh-%ld", InterlockedIncrement(&counter));
    std::string out = dir / (std::string(name) + ".out");
    std::string status = dir / (std::string(name) + ".rc");
    std::string unixDir = UnixPath(dir.Path());
    if (unixDir.empty())
        return -1;
    std::string unixOut = unixDir + "/" + name + ".out";
    std::string unixStatus = unixDir + "/" + name + ".rc";
    // The status appears whole (written aside, then renamed).
    std::string wrapped = "( " + script + " ) >'" + unixOut + "' 2>&1; echo $? >'" + unixStatus +
                          ".tmp'; mv '" + unixStatus + ".tmp' '" + unixStatus + "'";
    if (wrapped.find('"') != std::string::npos || wrapped.find('\\') != std::string::npos)
        return -1;  // the command line would not reach sh as one argument
    std::string cmd = "\"Z:\\bin\\sh\" -c \"" + wrapped + "\"";
    // CreateProcess takes a writable command line, so it gets a buffer of its own.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA("Z:\\bin\\sh", line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return -1;
    if (pi.hProcess != NULL)
        CloseHandle(pi.hProcess);
    if (pi.hThread != NULL)
        CloseHandle(pi.hThread);
    std::string text;
    if (!WaitUntil([&] { return ReadFile(status, &text) && !text.empty(); }, "the shell command's status",
                   timeoutMs))
        return -1;
    if (output != NULL)
        ReadFile(out, output);
    return atoi(text.c_str());
}

// The anchors keep "e2e-12-1" from also matching "e2e-12-10". Focusing is tried up to six times,
// each cut off after 5 s. The window's id stays in $id for commands joined to the script, and the
// script fails if the focus was never gained.
std::string FocusScript(const std::string& title)
{
    return "id=$(xdotool search --sync --name '^" + title +
           "$' | head -n 1) && focused=no && for try in 1 2 3 4 5 6; do "
           "if timeout 5 xdotool windowfocus --sync $id; then focused=yes; break; fi; sleep 0.5; done && "
           "[ $focused = yes ] && sleep 0.3";
}

// The && ties only the first command of actions to the focus: in "a; b", b runs even when focusing
// failed. Join actions with && as well.
int Drive(AppRun& run, const std::string& actions, std::string* output)
{
    return RunShell(FocusScript(run.Title()) + " && " + actions, run.Dir(), 60000, output);
}

std::string PixelMismatch(int x, int y, uint32_t got, uint32_t want)
{
    char text[96];
    snprintf(text, sizeof text, "pixel (%d, %d) is %06x, not %06x", x, y, (unsigned)got, (unsigned)want);
    return text;
}

// Returns once the window's rectangle has stayed the same for 500 ms; every move or resize starts
// that time afresh. After 10 s it gives up and returns all the same.
void SettleDown(HWND window)
{
    RECT last{};
    GetWindowRect(window, &last);
    long long still = NowMs();
    WaitUntil(
        [&] {
            RECT now{};
            GetWindowRect(window, &now);
            if (memcmp(&now, &last, sizeof now) != 0)
                last = now, still = NowMs();
            return NowMs() - still >= 500;
        },
        "the window to keep its place", 10000);
}

POINT ClientToScreenPoint(HWND window, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(window, &p);
    return p;
}

// Passes the command line on as settings. The result only says whether the run ended in time; text
// holds the report, or the reason when the start failed, and is left for the caller to parse.
bool RunBenchApp(const char* app, const char* folder, int argc, char** argv, DWORD ms, std::string* text)
{
    std::string settings;
    for (int i = 1; i < argc; ++i)
        settings += std::string(" ") + argv[i];
    AppRun run;
    if (!run.Start(app, settings, folder)) {
        *text = "could not start the benchmark application";
        return false;
    }
    RunResult r = run.Finish(ms, 20000);
    k4xtest::ReadFile(run.RamFile("bench.txt"), text);
    return r.finished;
}

// A fatal assertion in body returns from body alone, so the second mode still runs, and the trace
// names the mode in each failure.
void InBothModes(const std::function<void(const char* stackSwitch)>& body)
{
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        body(mode);
    }
}

}  // namespace e2e
