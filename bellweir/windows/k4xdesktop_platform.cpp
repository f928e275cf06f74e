// Host paths and library loading on Windows.
#include <windows.h>

#include <direct.h>
#include <shlobj.h>

#include "k4xdesktop_platform.h"
#include "k4xfile_internal.h"
#include "k4xfile_library.h"
#include "k4xmain_windows.h"
#include "qztrace.h"

#include <stdio.h>

int k4xDesktopGetModulePath_platform(const void* address, char* out, s32 size)
{
    if (out == nullptr || size <= 0)
        return 0;
    out[0] = 0;
    // Asked of the loader, which holds its lock while it answers: a walk of
    // a module snapshot races with other threads loading and freeing
    // libraries, and costs tens of ms under Wine.
    HMODULE module = NULL;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            (LPCSTR)address, &module))
        return 0;
    DWORD n = GetModuleFileNameA(module, out, (DWORD)size);
    if (n == 0 || n >= (DWORD)size) {
        out[0] = 0;  // a cut path is no path
        return 0;
    }
    return (int)n + 1;
}

static int ModulePath(char* out, s32 size)
{
    return k4xDesktopGetModulePath_platform((const void*)&ModulePath, out, size);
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

// A library the host refuses as no valid image is traced with the machine
// type it was built for beside the one this runtime loads: the host's text
// does not say that the file is of the other architecture.
void TraceMachine(const char* path)
{
    HANDLE f =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return;
    unsigned char head[4096];
    DWORD got = 0;
    BOOL read = ReadFile(f, head, sizeof head, &got, NULL);
    CloseHandle(f);
#if defined(__x86_64__)
    const unsigned expected = IMAGE_FILE_MACHINE_AMD64;
#else
    const unsigned expected = IMAGE_FILE_MACHINE_I386;
#endif
    unsigned machine = read ? k4xLibraryPeMachine(head, got) : 0;
    if (machine != 0 && machine != expected)
        QZ_TRACE(LOADER,
                 ("%s is built for machine type 0x%04x (%s); this runtime loads 0x%04x (%s)", path, machine,
                  k4xLibraryMachineName(machine), expected, k4xLibraryMachineName(expected)));
}

void NoteLoad(HMODULE m, const char* path)
{
    g_libraryError = m != nullptr ? 0 : GetLastError();
    if (g_libraryError == ERROR_BAD_EXE_FORMAT)
        TraceMachine(path);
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
