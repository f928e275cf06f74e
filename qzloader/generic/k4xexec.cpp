#include "k4xexec.h"

#include <stdio.h>
#include <string.h>

#include "k4x/k4x_file.h"
#include "k4xaudio_qcp.h"
#include "k4xconfig.h"
#include "k4xconfig_scan.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xdebug.h"
#include "k4xdesktop_platform.h"
#include "k4xerror.h"
#include "k4xexec_platform.h"
#include "k4xexec_stack.h"
#include "k4xext.h"
#include "k4xfile.h"
#include "k4xfile_library.h"
#include "k4xloader.h"
#include "k4xloader_platform.h"
#include "k4xmemory.h"
#include "k4xsound.h"
#include "k4xsound_record.h"
#include "k4xsplash.h"
#include "k4xsurface.h"
#include "k4xtimer.h"
#include "qzpath.h"
#include "qztrace.h"

k4xLoaderGlobals g_k4xLoaderGlobals;

void k4xLoaderResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_LOADER, &g_k4xLoaderGlobals, sizeof g_k4xLoaderGlobals);
}

namespace {

const char* OrNull(const char* s)
{
    return s != NULL ? s : "NULL";
}

// [k4x]StackSize as a whole number; a value that is not one (a typo such as
// 0x1OOOO) is reported with the setting's name and the default is used.
int StackSizeSetting()
{
    const int fallback = 0x8000;
    char text[K4X_CONFIG_VALUE_SIZE];
    k4xInternalCallBegin();
    bool found = k4xConfigGetString("k4x", "StackSize", text) == 0;
    k4xInternalCallEnd();
    if (!found)
        return fallback;
    const char* p = text;
    s32 value = 0;
    if (k4xConfigScanInt(&p, &value) == 0 && k4xConfigScanAtEnd(p))
        return value;
    QzErrorShow("Setting [k4x]StackSize (%s) is not a number and is ignored: the stack is %d bytes", text,
                fallback);
    return fallback;
}

// Architecture compatibility: rows the application's, columns the device's.
const unsigned char kArchCompatible[14][14] = {
    {1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0},
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Whether a folder's listing holds an application: a name containing
// ".k86", "game.vfg" or "app.vfg".
bool FolderHoldsApp(const char* folder)
{
    char dir[300];
    snprintf(dir, sizeof dir, "raw://%s", folder);
    k4xInternalCallBegin();
    k4xFileList* list = k4xFileListDirectory(dir);
    bool found = false;
    if (list != NULL) {
        char name[256];
        while (!found && k4xFileListNext(list, name, sizeof name) == 0)
            found = strstr(name, ".k86") != NULL || strstr(name, "game.vfg") != NULL ||
                    strstr(name, "app.vfg") != NULL;
        k4xFileListClose(list);
    }
    k4xInternalCallEnd();
    return found;
}

// The executable's name from the settings, else the one ".k86" of the
// data folder. 0 found, 1 none.
int FindExecutable(char* name, size_t size)
{
    char value[K4X_CONFIG_VALUE_SIZE];
    bool fromSettings = k4xConfigGetK4XString("gameExecutablex86", value) == 0 ||
                        k4xConfigGetStringDeprecated("K4X", "Loader", "gameExecutable", value) == 0;
    if (fromSettings) {
        char* k4x = strstr(value, ".k4x");
        if (k4x != NULL)
            *k4x = '\0';
        QZ_TRACE(LOADER, ("got game name from vfg: %s", value));
        const char* slash = strrchr(value, '/');
        const char* back = strrchr(value, '\\');
        const char* leaf = slash > back ? slash : back;
        leaf = leaf != NULL ? leaf + 1 : value;
        snprintf(name, size, "%s%s", value, strchr(leaf, '.') == NULL ? ".k86" : "");
        k4xInternalCallBegin();
        bool exists = k4xFileCheckExists(name);
        k4xInternalCallEnd();
        if (exists) {
            QZ_TRACE(LOADER, ("Found executable: %s", name));
            return 0;
        }
        QzErrorShow(
            "The executable specified in the VFG (%s) could not be found.  Searching data folder for "
            "executable.",
            name);
    } else {
        QZ_TRACE(LOADER, ("No gameExecutable in vfg files found, scanning data directory..."));
    }
    k4xInternalCallBegin();
    k4xFileList* list = k4xFileListDirectory(".");
    if (list == NULL) {
        k4xInternalCallEnd();
        QZ_TRACE(DEVICE, ("Unable to list loader directory"));
        QzErrorShow(
            "No executable to load. Place an executable (%s) file in your data directory or use the VFG file "
            "setting [K4X] GameExecutable=x",
            ".k86");
        return 1;
    }
    char entry[256];
    bool found = false;
    bool multiple = false;
    while (k4xFileListNext(list, entry, sizeof entry) == 0) {
        size_t n = strlen(entry);
        if (n > 4 && strcmp(entry + n - 4, ".k86") == 0) {
            if (found) {
                multiple = true;
                break;
            }
            snprintf(name, size, "%s", entry);
            found = true;
        }
    }
    k4xFileListClose(list);
    k4xInternalCallEnd();
    // Shown outside the internal call, whose traces are silent.
    if (multiple)
        QzErrorShow(
            "Multiple executable files found.\nPlease use VFG file setting [K4X] GameExecutable=x in app.vfg "
            "to specify which to load");
    if (!found) {
        QzErrorShow(
            "No executable to load. Place an executable (%s) file in your data directory or use the VFG file "
            "setting [K4X] GameExecutable=x",
            ".k86");
        return 1;
    }
    QZ_TRACE(LOADER, ("Found executable: %s", name));
    return 0;
}

// "raw://" and the host path with '\' separators; false when it does not
// fit (a cut path names another file).
bool ToHostRaw(const char* path, char* out, size_t size)
{
    char host[K4X_FILE_HOST_PATH_SIZE];
    if (strlen(path) >= sizeof host || strlen(path) + 6 >= size)
        return false;
    snprintf(host, sizeof host, "%s", path);
    for (char* c = host; *c != '\0'; ++c)
        if (*c == '/')
            *c = '\\';
    snprintf(out, size, "raw://%s", host);
    return true;
}

s32 AutoStopCallback(void* systemData, void* userData)
{
    (void)systemData;
    (void)userData;
    QZ_TRACE(LOADER, ("got autostop callback. quit requested"));
    k4xDeviceRequestQuit();
    return 0;
}

// After the application: nothing more is heard or recorded, whatever it
// left playing or recording.
void k4xExecAfterRun(void)
{
    k4xSoundPauseOutput();
    // While the application is loaded: a QCP play's stop steps the mixer,
    // which may still call the application's generate callbacks.
    k4xQcpStop();
    k4xSoundEndApplication();
    // Before the unload: the record callback is the application's code.
    if (k4xExtIsInitialised(k4xExtHashName(K4X_EXT_SOUND_RECORD))) {
        k4xInternalCallBegin();
        k4xSoundRecordFinish();
        k4xInternalCallEnd();
    }
}

}  // namespace

extern "C" {

int k4xExecArchCompatible(int appArch, int deviceArch)
{
    if (appArch < 0 || appArch > 13 || deviceArch < 0 || deviceArch > 13)
        return 0;  // outside the table: not compatible
    return kArchCompatible[appArch][deviceArch];
}

int k4xExecCheckAppFolder(char* out, int size)
{
    char folder[K4X_DESKTOP_MODULE_PATH_SIZE];
    if (k4xDesktopGetNameOfCurrentDll_platform(folder, sizeof folder) == 0) {
        k4xExecMessageBox_platform(NULL, "k4xDesktopGetNameOfCurrentDll failed!", "Tallowind",
                                   K4X_MB_ICONWARNING);
    } else {
        QzPathGetDirname(folder, folder);
        QZ_TRACE(LOADER_VERBOSE, ("scanning: %s", folder));
        if (FolderHoldsApp(folder)) {
            snprintf(out, (size_t)size, "raw://%s", folder);
            return 0;
        }
    }
    if (k4xDesktopGetCwd_platform(folder, sizeof folder) != NULL) {
        QZ_TRACE(LOADER_VERBOSE, ("scanning: %s", folder));
        if (FolderHoldsApp(folder)) {
            QZ_TRACE(LOADER, ("found application in current dir: %s", folder));
            snprintf(out, (size_t)size, "raw://%s", folder);
            return 0;
        }
    }
    return 1;
}

int k4xExecFindInitialApp(char* out)
{
    char path[K4X_FILE_HOST_PATH_SIZE];
    char dll[K4X_CONFIG_VALUE_SIZE];
    if (k4xExecGetCommandLinePath("dll", path)) {
        QZ_TRACE(LOADER_VERBOSE, ("got game from commandline"));
    } else if (k4xConfigGetString("commandline", "dll", dll) == 0) {
        return 1;  // too long for a host path: refused above, not cut
    } else {
        char name[256];
        if (FindExecutable(name, sizeof name) != 0)
            return 1;
        char folder[2 * K4X_FILE_HOST_PATH_SIZE];
        const char* rom = k4xExecGetRomFolder();
        snprintf(folder, sizeof folder, "%s", rom[0] != '\0' ? rom : k4xExecGetRamFolder());
        QzPathJoin(folder, name, sizeof folder);
        size_t n = strlen(folder);
        if (n >= sizeof path)
            n = 0;  // refused below
        memcpy(path, folder, n);
        path[n] = '\0';
    }
    if (path[0] == '\0' || !ToHostRaw(path, out, K4X_FILE_DEVICE_PATH_SIZE)) {
        QZ_TRACE(LOADER,
                 ("The application's host path does not fit %d characters", K4X_FILE_HOST_PATH_SIZE - 1));
        return 1;
    }
    return 0;
}

int k4xExecPushNext(const char* name, const char* root, const char* appendText, const char* prependText)
{
    QZ_TRACE(DEVICE,
             ("k4xExecPushNext: %s [root=%s %p %p]", OrNull(name), OrNull(root), appendText, prependText));
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (name != NULL) {
        if (strlen(name) >= sizeof copy)
            return 1;  // refused rather than cut: a cut path names another file
        strcpy(copy, name);
        const char* slash = strrchr(copy, '/');
        if (slash == NULL)
            slash = strrchr(copy, '\\');
        const char* leaf = slash != NULL ? slash + 1 : copy;
        if (strchr(leaf, '.') == NULL && strlen(copy) + 4 < 128)
            strcat(copy, ".k86");
    } else {
        k4xExecHandle* current = g_k4xLoaderGlobals.current;
        if (current == NULL)
            return 1;
        QZ_TRACE(DEVICE, ("k4xExecPushNext: using current executable: %s", current->path));
        if (snprintf(copy, sizeof copy, "%s%s", strncmp(current->path, "raw://", 6) == 0 ? "" : "raw://",
                     current->path) >= (int)sizeof copy)
            return 1;
    }
    QZ_TRACE(DEVICE, ("k4xExecPushNext: %s", copy));
    char host[K4X_FILE_HOST_PATH_SIZE];
    if (k4xFileResolveSystemPath(host, copy, 9, sizeof host, K4X_DEVICE_DEVICE) != 0)
        return 1;
    char dir[K4X_FILE_DEVICE_PATH_SIZE] = "";
    if (root == NULL && name != NULL && strncmp(name, "raw://", 6) != 0) {
        QzPathGetDirname(copy, dir);
        root = dir;
    }
    return k4xExecStackPush(host, root != NULL ? root : "", appendText, prependText) ? 0 : 1;
}

int k4xDeviceExecPushNext(const char* name, const char* appendText, const char* prependText)
{
    if (!k4xDeviceAppVersionAtLeast(4, 8)) {
        appendText = NULL;
        prependText = NULL;
    }
    return k4xExecPushNext(name, NULL, appendText, prependText);
}

void k4xExecCheckVersion(void)
{
    k4xDeviceGlobals& d = g_k4xDeviceGlobals;
    int deviceArch = k4xDeviceGetInt(8);
    QZ_TRACE(LOADER, ("K4X Version    : %s", "4.25.1"));
    QZ_TRACE(LOADER, ("Arch           : %s", k4xDeviceGetArchName(deviceArch)));
    QZ_TRACE(LOADER, ("VFP            : %d", k4xDeviceGetInt(16)));
    QZ_TRACE(LOADER, ("App K4X Version: %d.%d.%d", d.appVersionMajor, d.appVersionMinor, 0));
    QZ_TRACE(LOADER, ("App arch       : %s", k4xDeviceGetArchName(d.appArch)));
    QZ_TRACE(LOADER, ("App VFP        : %d", d.appVFP));

    k4xInternalCallBegin();
    bool ignore = k4xConfigGetK4XBool("PermitNewerGameVersion", false) != 0 ||
                  k4xFileCheckExists("ignore_version_mismatch");
    k4xInternalCallEnd();
    if (!ignore && d.appVersionMajor != 1) {
        const char* why = NULL;
        if (d.appVersionMajor != 4)
            why = "Major versions are different";
        else if (d.appVersionMinor > 25)
            why = "Game minor version number is greater";
        if (why != NULL)
            QzErrorShow(
                "Game K4X version %d.%d.%d is incompatible with loader K4X version %d.%d.%d\n(%s)\nThere may "
                "be unexpected behaviour\n",
                d.appVersionMajor, d.appVersionMinor, 0, 4, 25, 1, why);
    }
    if (!k4xExecArchCompatible(d.appArch, deviceArch))
        QzErrorShow(
            "Architecture %s used by this application is not compatible with this device's architecture(%s). "
            "This application is likely to crash.",
            k4xDeviceGetArchName(d.appArch), k4xDeviceGetArchName(deviceArch));
}

k4xExecHandle* k4xExecLoadApp(const char* path)
{
    char name[K4X_EXEC_PATH_SIZE];
    snprintf(name, sizeof name, "%s", path);
    char* k4x = strstr(name, ".k4x");
    if (k4x != NULL) {
        char host[K4X_FILE_HOST_PATH_SIZE];
        k4xInternalCallBegin();
        bool exists = k4xFileResolveSystemPath(host, name, 9, sizeof host, K4X_DEVICE_DEVICE) == 0 &&
                      k4xFileCheckExists(name);
        k4xInternalCallEnd();
        if (!exists)
            memcpy(k4x, ".k86", 4);
    }
    k4xExecOutputDebugString_platform("Loading Dll: ");
    k4xExecOutputDebugString_platform(name);
    k4xExecOutputDebugString_platform("\n");
    void* module = k4xLibraryLoad(name);
    if (module == NULL) {
        QzErrorShow("Error loading app: %s: %s", name, k4xLibraryGetError());
        QzErrorShow("Couldn't load .k86 file: %s", name);
        return NULL;
    }
    k4xDeviceGlobals& d = g_k4xDeviceGlobals;
    d.appArch = K4X_ARCH_HOST;
    const u8* major = (const u8*)k4xLibraryGetSymbol(module, "g_GameVersionMajor");
    const u8* minor = (const u8*)k4xLibraryGetSymbol(module, "g_GameVersionMinor");
    if (major != NULL && minor != NULL)
        QZ_TRACE(LOADER, ("AppVersion: %d %d", *major, *minor));
    QZ_ASSERT_AS("K4X", 0, major != NULL && minor != NULL, "major != NULL && minor != NULL", NULL,
                 "unable to locate symbols g_GameVersionMajor and g_GameVersionMinor in game DLL");
    d.appVersionMajor = major != NULL ? *major : 0;
    d.appVersionMinor = minor != NULL ? *minor : 0;
    k4xExecCheckVersion();
    if (d.splashProgress != NULL)
        d.splashProgress(100);
    k4xExecHandle* handle = (k4xExecHandle*)k4xMallocLoader(sizeof(k4xExecHandle));
    if (handle == NULL) {
        k4xLibraryUnload(module);
        return NULL;
    }
    QZ_TRACE(LOADER, ("new k4xExecHandle = %p", handle));
    handle->module = module;
    snprintf(handle->path, sizeof handle->path, "%s", name);
    return handle;
}

void k4xExecUnload(k4xExecHandle* handle)
{
    if (handle == NULL)
        return;
    QZ_TRACE(LOADER, ("Unloading K4X %p [%s]", handle, handle->path));
    QZ_TRACE(LOADER, ("deleting DLL: %s", handle->path));
    k4xLibraryUnload(handle->module);
    k4xFreeLoader(handle);
}

int k4xExecExecute(k4xExecHandle* handle)
{
    k4xEntryPoint entry = (k4xEntryPoint)k4xLibraryGetSymbol(handle->module, "_QzMain");
    if (entry == NULL)
        entry = (k4xEntryPoint)k4xLibraryGetSymbol(handle->module, "QzMain");
    QZ_TRACE(LOADER, ("QzK4XGetEntryPoint -> %p", (void*)entry));
    if (entry == NULL) {
        QzErrorShow(
            "Entry point (_QzMain/QzMain) in K4X X86 DLL not found\nPlease check your build environment for "
            "this application\n");
        QZ_TRACE(LOADER, ("k4xExecExecute QzK4XEntryPoint is NULL"));
        return 1;
    }
    QZ_TRACE(LOADER, ("Executing K4X %p [%s] entry=%p", handle, handle->path, (void*)entry));
    k4xDeviceGlobals& d = g_k4xDeviceGlobals;
    d.entryPoint = entry;

    k4xErrorEnable();
    k4xSurfaceClear(0);
    k4xDeviceYield(1);
    const char* text = entry(&g_k4xLoaderGlobals.apiTable);
    if (text != NULL)
        k4xDebugErrorShow(0, text);

    int stackSize = StackSizeSetting();
    if (stackSize < K4X_EXEC_MIN_STACK_SIZE) {
        QZ_TRACE(
            LOADER,
            ("StackSize %d raised to %d: the runtime's own calls need that much of the application's stack",
             stackSize, K4X_EXEC_MIN_STACK_SIZE));
        stackSize = K4X_EXEC_MIN_STACK_SIZE;
    }
    stackSize = (stackSize + 4095) & ~4095;
    int autoStop = k4xDebugAutoStopMs();
    if (autoStop >= 0) {
        QZ_TRACE(LOADER, ("setting timer to kill app in %dms", autoStop));
        k4xInternalCallBegin();
        k4xTimerSetTimer((u32)autoStop, AutoStopCallback, NULL);
        k4xInternalCallEnd();
    }
    d.appRunning = 1;
    k4xExecRunOnFibre_platform(entry, stackSize);
    g_k4xDeviceGlobals.appRunning = 0;
    QZ_TRACE(LOADER, ("Application has exited, starting cleanup"));
    k4xErrorDisable();
    QZ_TRACE(LOADER, ("Done execute K4X %p [rtn=%d]", handle, g_k4xDeviceGlobals.exitCode));
    return 0;
}

void k4xExecExit(void)
{
    k4xExecExit_platform();
}

void k4xDeviceExit(int code)
{
    g_k4xDeviceGlobals.exitCode = (u8)code;
    if (!k4xExecFibreRunning_platform()) {
        // No application fibre to leave (the first entry call): the code
        // is kept for when the application returns.
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "k4xDeviceExit failed");
        return;
    }
    k4xExecExit();
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "k4xDeviceExit failed");
}

int k4xExecDoExecuteLoop(void)
{
    QZ_TRACE(LOADER, ("k4xExecDoExecuteLoop"));
    if (k4xExecStackCount() == 0) {
        QZ_TRACE(LOADER, ("k4xExecDoExecuteLoop: no executables queued"));
        k4xExecTerminate();
        return 0;
    }
    // Kept here: the device globals are zeroed by the next set-up.
    u8 lastExit = 0;
    u8 lastSignal = 0;
    u32 heapUsed = 0, heapFree = 0;
    bool first = true;
    while (k4xExecStackCount() > 0) {
        k4xExecStackDump();
        char path[K4X_EXEC_PATH_SIZE];
        char root[K4X_EXEC_ROOT_SIZE];
        snprintf(path, sizeof path, "%s", k4xExecStackTopPath());
        snprintf(root, sizeof root, "%s", k4xExecStackTopRoot());
        if (!first && k4xExecDoInit(root) != 0)
            return 0;
        // Traced once the trace is up again: what the last run left.
        if (!first)
            QZ_TRACE(LOADER, ("loader heap after the last run: %u bytes used, %u free", heapUsed, heapFree));
        first = false;
        k4xExecHandle* handle = k4xExecLoadApp(path);
        if (handle == NULL) {
            QZ_TRACE(LOADER, ("failed to load K4X: %s", path));
            k4xExecTerminate();
            k4xExecStackPop();
            continue;
        }
        QZ_TRACE(LOADER_VERBOSE, ("Loading K4X %s Result %p", path, handle));
        k4xDeviceGlobals& d = g_k4xDeviceGlobals;
        if (d.splashProgress != NULL) {
            d.splashProgress(-2);
            d.splashProgress = NULL;
        }
        k4xExecStackPop();
        QZ_TRACE(LOADER, ("Calling k4xDeviceInit(K4X_DEVICE_INIT_MEMORY)"));
        if (k4xDeviceInit(K4X_DEVICE_INIT_MEMORY) != 0) {
            k4xExecShowPendingOutOfMemory();
            k4xExecUnload(handle);  // not left loaded when its heaps fail
            k4xExecTerminate();
            continue;
        }
        g_k4xLoaderGlobals.current = handle;
        d.prevExitCode = lastExit;
        d.prevSignal = lastSignal;
        d.exitCode = 0;
        d.signal = 0;
        k4xExecExecute(handle);
        lastExit = d.exitCode;
        lastSignal = d.signal;
        k4xExecAfterRun();
        k4xExecUnload(handle);
        g_k4xLoaderGlobals.current = NULL;
        k4xExecTerminate();
        QZ_TRACE(LOADER, ("finished running K4X %p [rtn=%d signal=%d]", handle, lastExit, lastSignal));
        k4xMemoryLoaderStats(&heapUsed, &heapFree);
    }
    QZ_TRACE(LOADER, ("execute loop done: %d", (s8)lastExit));
    return (s8)lastExit;
}

}  // extern "C"
