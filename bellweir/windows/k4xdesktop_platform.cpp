// Host paths and library loading on Windows.
#include <windows.h>

#include <direct.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include "k4xdesktop_platform.h"
#include "k4xfile_internal.h"
#include "k4xmain_windows.h"

#include <stdio.h>

// Toolhelp finds the module whose range holds this code; its name comes
// from GetModuleFileName, as a snapshot's path holds only MAX_PATH - 1
// characters and would cut a longer one. A loaded module's path stays what
// it is for the life of the process, so the first answer found is kept:
// a snapshot takes tens of ms under Wine and start-up asks four times.
static char g_modulePath[32768];
static INIT_ONCE g_modulePathOnce = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK FindModulePath(PINIT_ONCE, PVOID, PVOID*)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE)
        return FALSE;
    const BYTE* self = (const BYTE*)(void*)&FindModulePath;
    MODULEENTRY32 me;
    me.dwSize = sizeof me;
    BOOL found = FALSE;
    for (BOOL ok = Module32First(snap, &me); ok; ok = Module32Next(snap, &me)) {
        if (self >= me.modBaseAddr && self < me.modBaseAddr + me.modBaseSize) {
            DWORD n = GetModuleFileNameA(me.hModule, g_modulePath, sizeof g_modulePath);
            found = n > 0 && n < sizeof g_modulePath;
            break;
        }
    }
    CloseHandle(snap);
    if (!found)
        g_modulePath[0] = 0;
    // Not found: not kept, so that the next call looks again.
    return found;
}

static int ModulePath(char* out, s32 size)
{
    if (out == nullptr || size <= 0)
        return 0;
    out[0] = 0;
    if (!InitOnceExecuteOnce(&g_modulePathOnce, FindModulePath, NULL, NULL))
        return 0;
    size_t n = strlen(g_modulePath);
    if (n == 0 || n >= (size_t)size)
        return 0;
    memcpy(out, g_modulePath, n + 1);
    return (int)n + 1;
}

int k4xDesktopGetCurrentModulePath_platform(char* out)
{
    return ModulePath(out, K4X_DESKTOP_MODULE_PATH_SIZE);
}

int k4xDesktopGetNameOfCurrentDll_platform(char* out, s32 size)
{
    return ModulePath(out, size);
}

int k4xDesktopGetK4XDir_platform(char* out, s32 size)
{
    char path[K4X_DESKTOP_MODULE_PATH_SIZE];
    if (k4xDesktopGetCurrentModulePath_platform(path) == 0)
        path[0] = 0;
    return k4xDesktopFindK4XDir_platform(path, out, size);
}

int k4xDesktopFindK4XDir_platform(const char* libraryPath, char* out, s32 size)
{
    char path[K4X_DESKTOP_MODULE_PATH_SIZE];
    if (size <= 0)
        return 1;
    if (strlen(libraryPath) >= sizeof path)
        return k4xDesktopGetEnv_platform("K4X_DIR", out, size);
    k4xFileCopyText(path, libraryPath, sizeof path);
    for (;;) {
        QzPathGetDirname(path, path);
        if (path[0] == 0)
            return k4xDesktopGetEnv_platform("K4X_DIR", out, size);
        // A folder whose probe path does not fit is not the kit's: a cut
        // probe would test another file.
        static const char kProbe[] = "/k4x/h/QuorvexVersion.h";
        if (strlen(path) + sizeof kProbe > K4X_FILE_HOST_PATH_SIZE)
            continue;
        char probe[K4X_FILE_HOST_PATH_SIZE];
        k4xFileCopyText(probe, path, sizeof probe);
        QzPathJoin(probe, "k4x", sizeof probe);
        QzPathJoin(probe, "h", sizeof probe);
        QzPathJoin(probe, "QuorvexVersion.h", sizeof probe);
        if (k4xFileCheckExists_platform(probe)) {
            if (strlen(path) + 4 >= (size_t)size)
                return 1;  // the kit folder's name would not fit
            k4xFileCopyText(out, path, (size_t)size);
            QzPathJoin(out, "k4x", size);
            QzPathNormalise(out);
            return 0;
        }
    }
}

int k4xDesktopGetUserDataFolder_platform(char* out, s32 size)
{
    char folder[MAX_PATH];
    if (size <= 0 || FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, folder)))
        return 1;
    k4xFileCopyText(out, folder, (size_t)size);
    k4xFileHostMakeDirectory_platform(out);
    QzPathJoin(out, "Tallowind Guild", size);
    k4xFileHostMakeDirectory_platform(out);
    QzPathJoin(out, "Quorvex", size);
    k4xFileHostMakeDirectory_platform(out);
    return 0;
}

void k4xDesktopSkipProgramName_platform(const char* p, char* out)
{
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    strcpy(out, p);
}

void k4xDesktopGetCommandLineArgs_platform(char* out)
{
    const char* line = k4xGetFullCommandLine();
    k4xDesktopSkipProgramName_platform(line ? line : "", out);
}

int k4xDesktopGetEnv_platform(const char* name, char* out, s32 size)
{
    if (size <= 0)
        return 1;
    DWORD n = GetEnvironmentVariableA(name, out, (DWORD)size);
    if (n >= (DWORD)size)
        out[0] = 0;  // did not fit: nothing was stored
    return n == 0 ? 1 : 0;
}

char* k4xDesktopGetCwd_platform(char* out, s32 size)
{
    return _getcwd(out, size);
}

namespace {
// The last library load's error (0 after a load that succeeded), and the
// file name it was about, which the host's texts name as their insert.
DWORD g_libraryError;
char g_libraryErrorName[256];
char g_libraryErrorText[1024];

void NoteLoad(HMODULE m, const char* path)
{
    g_libraryError = m != nullptr ? 0 : GetLastError();
    const char* leaf = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            leaf = p + 1;
    // A file name is at most 255 characters.
    snprintf(g_libraryErrorName, sizeof g_libraryErrorName, "%s", leaf);
}
}  // namespace

void* k4xLibraryLoad_platform(const char* path)
{
    if (path == nullptr)
        return nullptr;
    HMODULE m = LoadLibraryA(path);
    NoteLoad(m, path);
    if (m != nullptr)
        return (void*)m;
    if (g_libraryError == ERROR_NOACCESS) {
        QzErrorShow(
            "LoadLibrary on %s failed with an access violation. \nThis means that the module crashed in "
            "static initialisation code.(nSet the access violation exception to 'stop always' in Visual "
            "Studio to debug",
            path);
        if (IsDebuggerPresent())
            DebugBreak();
    }
    char host[K4X_FILE_HOST_PATH_SIZE];
    if (k4xFileResolveSystemPath(host, path, K4X_FILE_ACCESS_R, sizeof host, K4X_DEVICE_FILE) != 0)
        return nullptr;
    m = LoadLibraryA(host);
    NoteLoad(m, host);
    return (void*)m;
}

void* k4xLibraryGetSymbol_platform(void* module, const char* name)
{
    return module ? (void*)GetProcAddress((HMODULE)module, name) : nullptr;
}

int k4xLibraryUnload_platform(void* module)
{
    return module && FreeLibrary((HMODULE)module) ? 0 : 1;
}

// The host's text for the last load's error (not a PE, truncated, built
// for another machine, a missing dependency, ...); "" when it succeeded.
const char* k4xLibraryGetError_platform(void)
{
    g_libraryErrorText[0] = '\0';
    if (g_libraryError == 0)
        return g_libraryErrorText;
    // The texts' inserts (%1: the module) all name the file.
    DWORD_PTR inserts[8];
    for (DWORD_PTR& insert : inserts)
        insert = (DWORD_PTR)g_libraryErrorName;
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, g_libraryError, 0,
                       g_libraryErrorText, sizeof g_libraryErrorText, (va_list*)inserts);
    while (n > 0 && (g_libraryErrorText[n - 1] == '\n' || g_libraryErrorText[n - 1] == '\r' ||
                     g_libraryErrorText[n - 1] == ' '))
        g_libraryErrorText[--n] = '\0';
    if (n == 0)
        snprintf(g_libraryErrorText, sizeof g_libraryErrorText, "error %lu", (unsigned long)g_libraryError);
    return g_libraryErrorText;
}
