/*
 * Gives system tests their folders, files, processes and screen pictures. A test typically makes a
 * TempDir, installs the launcher there from the deliverables' folder, starts it through Process
 * and reads the trace or crash log it leaves in its working folder. The folders come from
 * environment variables, which FolderFromEnv turns into Windows paths. Wait ends a run that
 * outlives its time, but first gathers the trace's tail and the threads' stacks. Path helpers that
 * must cope with deep folders go through Wide and the wide Windows calls.
 */
#include "k4x_systest.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

namespace k4xtest {

std::string BinDir()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    std::string s(path, n);
    size_t slash = s.find_last_of('\\');
    return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

std::string FolderFromEnv(const char* name)
{
    const char* value = getenv(name);
    if (value == NULL || value[0] == 0)
        return std::string();
    // A path from the Unix side gets the drive on which Wine shows the root: "/tmp/run/" becomes
    // "Z:/tmp/run/", and the steps below make it "Z:\tmp\run".
    std::string s = value[0] == '/' ? std::string("Z:") + value : std::string(value);
    for (char& c : s)
        if (c == '/')
            c = '\\';
    // Three characters are the least left, so a drive's root such as "Z:\" keeps its backslash;
    // "Z:" alone would mean the current folder of that drive.
    while (s.size() > 3 && s.back() == '\\')
        s.pop_back();
    return s;
}

std::string SourceDir()
{
    return FolderFromEnv("K4X_SOURCE_DIR");
}

std::string DistDir()
{
    return FolderFromEnv("K4X_DIST_DIR");
}

static std::string HostTempDir()
{
    char base[MAX_PATH];
    DWORD n = GetTempPathA(sizeof base, base);
    // When the buffer is too small the call returns the size it needs, which is not a length of
    // text in base; that case falls back to the current folder.
    return n > 0 && n < sizeof base ? std::string(base, n) : std::string(".");
}

std::string TestDataDir()
{
    std::string dir = FolderFromEnv("K4X_TEST_DATA_DIR");
    if (dir.empty())
        return HostTempDir();
    MakeFolders(dir);  // the script names it, the tests create it
    return dir;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (a.back() == '\\' || a.back() == '/')
        return a + b;
    return a + "\\" + b;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadFile(const std::string& path, std::string* out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == NULL)
        return false;
    // Cleared only after the file has opened: when it cannot be opened, *out keeps what it held.
    // An empty file is a success with empty text.
    out->clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    fclose(f);
    return true;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

bool WriteFile(const std::string& path, const std::string& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == NULL)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // The file is closed whether or not the write succeeded, and the close counts too, since
    // buffered data may reach the disk only then.
    return fclose(f) == 0 && ok;
}

// Wide forms of paths: the ANSI calls refuse paths of MAX_PATH characters
// or more, which tests of deep folders make.
static std::wstring Wide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), NULL, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), &w[0], n);
    return w;
}

bool CopyFileTo(const std::string& from, const std::string& to)
{
    return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) != 0;
}

bool MakeFolders(const std::string& path)
{
    // Starts past the drive's root and creates each level in turn: "C:\a\b" gives "C:\a" at i = 4
    // and "C:\a\b" at i = 6. Results are ignored because a level may exist already; the check
    // after the loop decides.
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '\\')
            CreateDirectoryW(Wide(path.substr(0, i)).c_str(), NULL);
    DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

static bool CopyTreeW(const std::wstring& from, const std::wstring& to)
{
    CreateDirectoryW(to.c_str(), NULL);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // One failed copy makes the result false but does not stop the rest: "&& ok" stands last, so
    // the copy on its left is made in any case.
    bool ok = true;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTreeW(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) != 0 && ok;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return ok;
}

bool CopyTree(const std::string& from, const std::string& to)
{
    // An empty source would name the root of the current drive.
    if (from.empty())
        return false;
    // MakeFolders creates the parents of the target, which CopyTreeW does not: it makes a single
    // level at a time.
    return MakeFolders(to) && CopyTreeW(Wide(from), Wide(to));
}

static void RemoveTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring p = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(p);
            } else {
                // DeleteFile refuses a read-only file, so its attributes are reset first.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(p.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    // Works only on an empty folder, which is why the contents, subfolders included, go first.
    RemoveDirectoryW(dir.c_str());
}

TempDir::TempDir() : TempDir(false)
{}

// A shallow folder sits directly in the system's temporary folder whatever K4X_TEST_DATA_DIR says,
// which leaves a test more room below MAX_PATH.
TempDir::TempDir(bool shallow)
{
    std::string base = shallow ? HostTempDir() : TestDataDir();
    static LONG counter;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        // The process id and a counter shared by all TempDir objects make the name.
        // CreateDirectory fails on a name that exists, such as one kept from an earlier process
        // with the same id, and the next number is tried. If every attempt fails, path_ stays
        // empty and the destructor removes nothing.
        snprintf(name, sizeof name, "k4xtest-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        std::string p = JoinPath(base, name);
        if (CreateDirectoryA(p.c_str(), NULL)) {
            path_ = p;
            return;
        }
    }
}

TempDir::~TempDir()
{
    if (!path_.empty() && getenv("K4X_KEEP_TEST_DIRS") == NULL)
        RemoveTree(Wide(path_));
}

bool InstallLauncher(const TempDir& dir, const std::string& runtimeDll)
{
    return InstallLauncher(dir.Path(), runtimeDll);
}

bool InstallLauncher(const std::string& folder, const std::string& runtimeDll, bool kit)
{
    std::string dist = DistDir();
    // Only the real runtime can bring its kit along. For the other cases the launcher is copied
    // alone first, then what runtimeDll asks for: nothing when it is empty, the real runtime with
    // k4x.vfg, or a library of the test under the runtime's name.
    if (runtimeDll == "QuorvexSystem.dll" && kit)
        return CopyTree(dist, folder);  // the whole deliverables' folder, kit and all
    if (!CopyFileTo(JoinPath(dist, "QuorvexSystem.exe"), JoinPath(folder, "QuorvexSystem.exe")))
        return false;
    if (runtimeDll.empty())
        return true;
    if (runtimeDll == "QuorvexSystem.dll")
        return CopyFileTo(JoinPath(dist, "k4x.vfg"), JoinPath(folder, "k4x.vfg")) &&
               CopyFileTo(JoinPath(dist, runtimeDll), JoinPath(folder, runtimeDll));
    // A stand-in runtime: one of the test's own libraries.
    return CopyFileTo(JoinPath(BinDir(), runtimeDll), JoinPath(folder, "QuorvexSystem.dll"));
}

Process::~Process()
{
    if (pi_.hProcess != NULL) {
        // A process still running is stopped here, so a test that returns early leaves none
        // behind. The handle is closed after that, since TerminateProcess needs it.
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi_.hProcess, 255);
        CloseHandle(pi_.hProcess);
    }
    if (pi_.hThread != NULL)
        CloseHandle(pi_.hThread);
}

std::string KitDir()
{
    return JoinPath(DistDir(), "k4x");
}

bool Process::Start(const std::string& exe, const std::string& arguments, const std::string& workDir,
                    int showFlag)
{
    // The runtime finds the kit (settings schemas, profiles, skins) through
    // K4X_DIR when it is not installed beside it; a program installed with
    // its kit runs without it, as a user's copy of the deliverables does.
    size_t slash = exe.find_last_of('\\');
    std::string folder = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    // These calls change the environment of the test process itself, as the child inherits it. The
    // change outlasts this start; a K4X_DIR already set is kept unless the program has its kit
    // beside it.
    if (FileExists(JoinPath(folder, "k4x\\h\\QuorvexVersion.h")))
        SetEnvironmentVariableA("K4X_DIR", NULL);
    else if (GetEnvironmentVariableA("K4X_DIR", NULL, 0) == 0)
        SetEnvironmentVariableA("K4X_DIR", KitDir().c_str());
    std::string cmd = "\"" + exe + "\"";
    if (!arguments.empty())
        cmd += " " + arguments;
    std::wstring line = Wide(cmd);
    std::wstring work = Wide(workDir);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Without this flag Windows ignores wShowWindow.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = (WORD)showFlag;
    // CreateProcess refuses a program path of MAX_PATH characters or more:
    // such a program is started by its name from its own folder, as a user
    // in that folder would.
    std::wstring program = Wide(exe);
    wchar_t previous[MAX_PATH] = L"";
    // The current folder belongs to the whole process, so it is switched only for such long paths
    // and put back once the start attempts are over. The command line still carries the full path.
    bool fromItsFolder = exe.size() >= MAX_PATH && slash != std::string::npos;
    if (fromItsFolder) {
        GetCurrentDirectoryW(MAX_PATH, previous);
        if (!SetCurrentDirectoryW(Wide(exe.substr(0, slash)).c_str()))
            return false;
        program = Wide(exe.substr(slash + 1));
    }
    // Wine, loaded, now and then loses a new process before it has started
    // (ERROR_INTERNAL_ERROR, the process gone): that start is made again.
    bool started;
    for (int attempt = 1;; ++attempt) {
        // Taken anew for each attempt, so that the elapsed time leaves out failed starts and the
        // pauses between them.
        startTick_ = GetTickCount();
        // The command line is passed as a writable buffer because CreateProcessW may change it.
        started = CreateProcessW(program.c_str(), &line[0], NULL, NULL, FALSE, 0, NULL,
                                 work.empty() ? NULL : work.c_str(), &si, &pi_) != 0;
        const DWORD error = GetLastError();
        // Only this one error is worth another try, and at most three starts are made; any other
        // error ends the loop at once.
        if (started || error != ERROR_INTERNAL_ERROR || attempt == 3)
            break;
        fprintf(stderr, "k4xtest: starting %s failed (error %lu), starting it again\n", exe.c_str(), error);
        Sleep(500);
    }
    if (fromItsFolder)
        SetCurrentDirectoryW(previous);
    if (started) {
        if (workDir.empty()) {
            char cwd[MAX_PATH] = "";
            GetCurrentDirectoryA(sizeof cwd, cwd);
            workDir_ = cwd;
        } else {
            // Remembered for Wait, which looks there for the trace when the run does not end in
            // time.
            workDir_ = workDir;
        }
    }
    return started;
}

namespace {

// The last lines of the trace file the run writes in its working folder.
std::string TraceTail(const std::string& workDir)
{
    const size_t kLines = 40;
    std::string text;
    if (!ReadFile(JoinPath(workDir, "qztrace.txt"), &text))
        return "no trace file in " + workDir + "\n";
    std::vector<std::string> lines = SplitLines(text);
    size_t from = lines.size() > kLines ? lines.size() - kLines : 0;
    std::string s = "last " + std::to_string(lines.size() - from) + " of " + std::to_string(lines.size()) +
                    " trace lines:\n";
    for (size_t i = from; i < lines.size(); ++i)
        s += "  " + lines[i] + "\n";
    return s;
}

// The stack of every thread of the process, from Wine's debugger attached
// for a moment per thread (about half a second each); "" where there is no
// such debugger. Bounded, as the debugger needs the same wineserver that
// may be what the run waits for.
std::string ThreadStacks(DWORD pid, const std::string& scratchDir)
{
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof system);
    if (n == 0 || n >= sizeof system)
        return "";
    const std::string debugger = JoinPath(system, "winedbg.exe");
    if (!FileExists(debugger))
        return "";
    std::vector<DWORD> threads;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap != INVALID_HANDLE_VALUE) {
        THREADENTRY32 te;
        te.dwSize = sizeof te;
        // The snapshot holds the threads of the whole system, hence the check of the owner. At
        // most 32 are taken, which bounds the work below.
        for (BOOL ok = Thread32First(snap, &te); ok && threads.size() < 32; ok = Thread32Next(snap, &te))
            if (te.th32OwnerProcessID == pid)
                threads.push_back(te.th32ThreadID);
        CloseHandle(snap);
    }
    const DWORD deadline = GetTickCount() + 30000;
    std::string s;
    for (DWORD tid : threads) {
        const DWORD now = GetTickCount();
        // The signed difference stays right when the tick count wraps to zero between the two
        // readings. It also ensures that the wait further down gets a positive time.
        if ((LONG)(deadline - now) <= 0) {
            s += "(no time left for the other threads' stacks)\n";
            break;
        }
        // A file per thread: a debugger that was stopped may hold the last.
        const std::string out = JoinPath(
            scratchDir, "k4xtest-stacks-" + std::to_string(pid) + "-" + std::to_string(tid) + ".txt");
        // The TRUE makes the file handle inheritable; together with the TRUE given to
        // CreateProcessW it lets the debugger write its output there.
        SECURITY_ATTRIBUTES sa{sizeof sa, NULL, TRUE};
        HANDLE file = CreateFileW(Wide(out).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            s += "(no file for the stacks: error " + std::to_string(GetLastError()) + ")\n";
            break;
        }
        char args[128];
        snprintf(args, sizeof args, "\"%s\" --command \"bt 0x%lx\" %lu", debugger.c_str(), tid, pid);
        std::wstring line = Wide(args);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = NULL;
        si.hStdOutput = file;
        si.hStdError = file;
        PROCESS_INFORMATION dbg{};
        const bool ran =
            CreateProcessW(NULL, &line[0], NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, NULL, &si, &dbg) != 0;
        // Read before CloseHandle, which could replace the error.
        const DWORD error = GetLastError();
        // The debugger has its own inherited handle by now, so this one is no longer needed,
        // whether or not the start succeeded.
        CloseHandle(file);
        if (!ran) {
            s += "(the debugger did not start: error " + std::to_string(error) + ")\n";
            DeleteFileW(Wide(out).c_str());
            break;
        }
        // All threads share the one deadline: a debugger that takes 10 of the 30 seconds leaves 20
        // for those after it. One that is stopped may still have written part of a stack, which is
        // read below.
        if (WaitForSingleObject(dbg.hProcess, deadline - now) != WAIT_OBJECT_0) {
            TerminateProcess(dbg.hProcess, 255);
            WaitForSingleObject(dbg.hProcess, 5000);
            s += "(the debugger did not answer for thread " + std::to_string(tid) + ")\n";
        }
        CloseHandle(dbg.hProcess);
        CloseHandle(dbg.hThread);
        std::string bt;
        ReadFile(out, &bt);
        s += "thread " + std::to_string(tid) + ":\n";
        for (const std::string& l : SplitLines(bt))
            s += "  " + l + "\n";
        DeleteFileW(Wide(out).c_str());
    }
    if (threads.empty())
        s += "(no threads found)\n";
    return s;
}

}  // namespace

RunResult Process::Wait(DWORD timeoutMs)
{
    RunResult r;
    // Nothing was started, so the result goes back with started left as RunResult sets it.
    if (pi_.hProcess == NULL)
        return r;
    r.started = true;
    if (WaitForSingleObject(pi_.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        r.finished = true;
        GetExitCodeProcess(pi_.hProcess, &r.exitCode);
    } else {
        // Said, so that a test that waits out its time instead of ending
        // the run shows up in the log.
        // What it was doing is taken before it is stopped.
        r.stopReport = TraceTail(workDir_) + ThreadStacks(pi_.dwProcessId, TestDataDir());
        fprintf(stderr, "k4xtest: process %lu did not end within %lu ms and was stopped\n%s", pi_.dwProcessId,
                timeoutMs, r.stopReport.c_str());
        TerminateProcess(pi_.hProcess, 255);
        // Termination is not immediate; the short wait lets the process let go of its files before
        // the test reads or removes them.
        WaitForSingleObject(pi_.hProcess, 5000);
    }
    // After a timeout this includes the time spent on the report and on stopping the process, so
    // it can be well above timeoutMs.
    r.elapsedMs = GetTickCount() - startTick_;
    return r;
}

RunResult RunLauncher(const TempDir& dir, const std::string& arguments, DWORD timeoutMs)
{
    Process p;
    // The working folder is the TempDir itself, which is where ReadTrace looks for the trace
    // afterwards.
    if (!p.Start(dir / "QuorvexSystem.exe", arguments, dir.Path()))
        return RunResult();
    return p.Wait(timeoutMs);
}

std::string ReadTrace(const TempDir& dir)
{
    std::string s;
    // The result is not checked: a missing trace gives an empty string, the same as an empty
    // trace.
    ReadFile(dir / "qztrace.txt", &s);
    return s;
}

bool ReadCrashLog(const std::string& folder, std::string* out)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(JoinPath(folder, "crashlog-*.txt").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Only the first match is wanted. Its name lacks the folder, so it is joined again for
    // reading.
    FindClose(h);
    return ReadFile(JoinPath(folder, fd.cFileName), out);
}

namespace {
struct FindWindowQuery {
    DWORD pid;
    const char* className;
    HWND found;
};

BOOL CALLBACK FindWindowProc(HWND w, LPARAM lp)
{
    FindWindowQuery* q = (FindWindowQuery*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // TRUE asks EnumWindows for the next window. Hidden windows and those of other processes are
    // passed over.
    if (pid != q->pid || !IsWindowVisible(w))
        return TRUE;
    if (q->className != NULL) {
        char cls[256];
        if (GetClassNameA(w, cls, sizeof cls) == 0 || lstrcmpA(cls, q->className) != 0)
            return TRUE;
    }
    q->found = w;
    // FALSE ends the enumeration, so the first match stays in found.
    return FALSE;
}
}  // namespace

HWND FindProcessWindow(DWORD pid, const char* className, DWORD timeoutMs)
{
    FindWindowQuery q{pid, className, NULL};
    WaitUntil(
        [&] { return EnumWindows(FindWindowProc, (LPARAM)&q), q.found != NULL; },
        "a window of process " + std::to_string(pid) + " of class " + (className != NULL ? className : "any"),
        timeoutMs);
    return q.found;
}

bool CaptureClient(HWND window, Image* out)
{
    RECT rc;
    if (!GetClientRect(window, &rc))
        return false;
    // The client area starts at 0, 0 in its own coordinates; the copy is made from the screen, so
    // that point is needed in screen coordinates. Whatever covers the window there is in the
    // picture too.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    int w = rc.right - rc.left;
    int h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return false;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    bool ok = false;
    if (dib != NULL) {
        HGDIOBJ old = SelectObject(mem, dib);
        ok = BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY) != 0;
        // GDI may still hold the copy in its batch; flushing it is required before the bitmap's
        // memory is read directly.
        GdiFlush();
        if (ok) {
            out->width = w;
            out->height = h;
            // At 32 bits per pixel a row has no padding, so w * h values in a row are the whole
            // picture, top line first.
            out->pixels.assign((const uint32_t*)bits, (const uint32_t*)bits + (size_t)w * h);
            // The top byte carries no colour and may hold anything; cleared, two pixels of the
            // same colour compare equal.
            for (uint32_t& p : out->pixels)
                p &= 0x00FFFFFF;
        }
        // A bitmap cannot be deleted properly while it is selected, so the old one goes back
        // first.
        SelectObject(mem, old);
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return ok;
}

bool Image::SaveBmp(const std::string& path) const
{
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = width;
    // Negative height marks the rows as running from the top down, the order in which
    // CaptureClient stores them.
    ih.biHeight = -height;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    ih.biCompression = BI_RGB;
    DWORD dataSize = (DWORD)(pixels.size() * 4);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    // The headers take 14 and 40 bytes, so the pixels start at 54; a picture of 2 by 2 adds 16
    // bytes and gives a file of 70.
    fh.bfSize = fh.bfOffBits + dataSize;
    std::string data((const char*)&fh, sizeof fh);
    data.append((const char*)&ih, sizeof ih);
    data.append((const char*)pixels.data(), dataSize);
    return WriteFile(path, data);
}

}  // namespace k4xtest
