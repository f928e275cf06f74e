// The data folders behind rom:// and ram:// and the configuration files of
// one application run, read in their fixed order so that later sources win.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4x/k4x_file.h"
#include "k4xconfig.h"
#include "k4xconfig_checker.h"
#include "k4xdebug.h"
#include "k4xdesktop_platform.h"
#include "k4xdevice.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "k4xexec.h"
#include "k4xexec_cmdline.h"
#include "k4xexec_stack.h"
#include "k4xfile.h"
#include "k4xfile_internal.h"
#include "k4xloader.h"
#include "k4xloader_platform.h"
#include "qzpath.h"
#include "qztrace.h"

namespace {

// Host folders: whatever Windows opens (MAX_PATH). Only folders that fit
// are stored (the callers refuse longer ones), so nothing here is cut.
char g_romFolder[K4X_FILE_HOST_PATH_SIZE];
// May be an empty string, which k4xExecSetDataFolders stores when no default RAM folder can be
// formed.
char g_ramFolder[K4X_FILE_HOST_PATH_SIZE];

void CopyFolder(char* to, const char* from)
{
    snprintf(to, K4X_FILE_HOST_PATH_SIZE, "%s", from);
}


// True when the setting exists. Several callers use this as a bare presence test and never look at
// what lands in out.
bool GetCommandLineSetting(const char* name, char* out)
{
    return k4xConfigGetString("commandline", name, out) == 0;
}

// Takes over file: it is closed here once parsed, so callers must not touch the handle again. The
// two device strings are copied first, at most 31 characters each, so that parsing doesn't depend
// on the storage k4xDeviceGetString handed back.
void ReadConfigFile(k4xFile* file, const char* name)
{
    QZ_TRACE(LOADER, ("Loading config from: %s", name));
    char os[32];
    char cls[32];
    snprintf(os, sizeof os, "%s", k4xDeviceGetString(0));
    snprintf(cls, sizeof cls, "%s", k4xDeviceGetString(1));
    u32 id = (u32)k4xDeviceGetInt(2);
    k4xConfigReadFile(file, os, cls, id, name);
    k4xFileClose(file);
}

// The begin and end calls must stay paired, so a failed open is returned as NULL only after the
// end call.
k4xFile* OpenInternal(const char* path, const char* mode)
{
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpen(path, mode);
    k4xInternalCallEnd();
    return f;
}

// Lets a configuration text held in memory go through the same reader as a file on disk. The
// length leaves out the terminating zero. A text that can't be opened is skipped without a
// message, and the text itself stays the property of its owner.
void ReadMemoryText(const char* text, const char* name)
{
    k4xInternalCallBegin();
    k4xFile* f = k4xFileOpenFromMemory((void*)text, (u32)strlen(text));
    k4xInternalCallEnd();
    if (f != NULL)
        k4xExecReadConfigFile(f, name);
}

const char* WithoutRaw(const char* path)
{
    return strncmp(path, "raw://", 6) == 0 ? path + 6 : path;
}

}  // namespace

extern "C" {

const char* k4xExecGetRomFolder(void)
{
    return g_romFolder;
}

const char* k4xExecGetRamFolder(void)
{
    return g_ramFolder;
}

bool k4xExecGetCommandLinePath(const char* name, char out[K4X_FILE_HOST_PATH_SIZE])
{
    s32 n = k4xConfigGetStringWhole("commandline", name, out, K4X_FILE_HOST_PATH_SIZE);
    // A negative length means the setting is absent. A length equal to the buffer size is already
    // too long, because the terminating zero needs a byte as well.
    if (n < K4X_FILE_HOST_PATH_SIZE)
        return n >= 0;
    QZ_TRACE(LOADER, ("The %s setting of %d characters (at most %d) is not a host path", name, (int)n,
                      K4X_FILE_HOST_PATH_SIZE - 1));
    return false;
}

void k4xExecReadConfigFile(k4xFile* file, const char* name)
{
    ReadConfigFile(file, name);
}

void SetupROMRAMDrives(bool noRom, bool verbose)
{
    QZ_TRACE(LOADER_VERBOSE, ("SetupROMRAMDrives: NoROM=%d", noRom ? 1 : 0));
    if (noRom) {
        const char* ram = g_romFolder[0] != '\0' ? g_romFolder : g_ramFolder;
        k4xFileSetDrive("rom://", NULL);
        k4xFileSetDrive("ram://", ram);
        if (verbose) {
            QZ_TRACE(LOADER, ("Using data directory %s as RAM drive", ram));
            QZ_TRACE(LOADER, ("The ROM drive is not mounted\n"));
        }
    } else {
        k4xFileSetDrive("rom://", g_romFolder);
        k4xFileSetDrive("ram://", g_ramFolder);
        if (verbose) {
            QZ_TRACE(LOADER, ("Using data directory %s as ROM drive\n", g_romFolder));
            QZ_TRACE(LOADER, ("Using directory %s as RAM drive", g_ramFolder));
        }
    }
}

// A NULL romFolder keeps the folder stored before. The data folder has to be stored first, since
// the default RAM folder is derived from it: "C:/game" gives "C:/game-ram". When the host can't
// supply a full path, the folder is used as it was given.
void k4xExecSetDataFolders(const char* romFolder, const char* ramFolder)
{
    if (romFolder != NULL)
        CopyFolder(g_romFolder, romFolder);
    // The default RAM folder is named after the data folder's full path, so
    // that a relative one ("." or "..") gives a folder beside it.
    char full[sizeof g_romFolder];
    const char* base = k4xFileHostFullPath_platform(g_romFolder, full, sizeof full) ? full : g_romFolder;
    if (ramFolder != NULL) {
        CopyFolder(g_ramFolder, ramFolder);
    } else if (strlen(base) + 4 < sizeof g_ramFolder) {
        size_t n = strlen(base);
        memcpy(g_ramFolder, base, n);
        // Five bytes: the four characters of "-ram" and the terminating zero, which the length
        // test above has left room for.
        memcpy(g_ramFolder + n, "-ram", 5);
    } else {
        g_ramFolder[0] = '\0';  // "-ram" would not fit: no RAM folder
    }
    QZ_TRACE(LOADER_VERBOSE, ("rom: %s", romFolder != NULL ? romFolder : "None"));
    QZ_TRACE(LOADER_VERBOSE, ("ram: %s", g_ramFolder));
    // This mounting is provisional. k4xExecReadConfigFiles mounts the drives again once the
    // setting for separate ROM and RAM folders has been loaded.
    SetupROMRAMDrives(romFolder == NULL, false);
}

// Serves both as a direct call during start-up and as the change handler. The setting is read
// afresh, zero meaning a single RAM drive. While an application is current its drives are left
// alone and a restart is requested instead; otherwise the new layout is mounted at once.
void k4xExecOnSeparateRomRamChanged(const char* settingName)
{
    (void)settingName;
    bool noRom = k4xEmulatorConfigGetInt("FileUseSeparateRomRam") == 0;
    if (g_k4xLoaderGlobals.current != NULL)
        k4xEmulatorConfigRequireRestart();
    else
        SetupROMRAMDrives(noRom, true);
}

// Does nothing unless the checkk4xdir setting parses to a non-zero number. A result of 1 means
// that a warning was shown; k4xExecSetupPaths ignores it and carries on.
int k4xExecCheckK4XDir(void)
{
    int check = 0;
    char value[K4X_CONFIG_VALUE_SIZE];
    if (GetCommandLineSetting("checkk4xdir", value))
        k4xConfigParseInt(value, &check);
    if (check == 0)
        return 0;
    char dir[256];
    if (k4xDesktopGetEnv_platform("K4X_DIR", dir, sizeof dir) != 0) {
        QzErrorShow(
            "Warning: K4X_DIR environment variable is not set - please use k4xConfig to configure k4x.");
        return 1;
    }
    char loader[K4X_DESKTOP_MODULE_PATH_SIZE];
    if (k4xDesktopGetNameOfCurrentDll_platform(loader, sizeof loader) == 0)
        loader[0] = '\0';
    QzPathNormalise(dir);
    QzPathNormalise(loader);
    // Two steps up, from the library file to its folder and then to the parent: "C:/sdk/bin/x.dll"
    // becomes "C:/sdk", which is compared with K4X_DIR. Both were normalised before, because the
    // comparison is an exact strcmp.
    QzPathGetDirname(loader, loader);
    QzPathGetDirname(loader, loader);
    if (strcmp(dir, loader) != 0) {
        QzErrorShow(
            "Warning: K4X_DIR environment variable (%s) does not match the location of the loader (%s)\nIf "
            "you have changed SDK directory (e.g. by installing a new version of the SDK) pleaseclose Visual "
            "Studio and re-run the project vpj to ensure all settings have been updated.",
            dir, loader);
        return 1;
    }
    return 0;
}

// Returns 0 once the data folders are set and 1 when none could be chosen, after telling the user
// in some cases and only tracing in others. The command line must be read first, as the later
// lookups go to the settings it stores. An explicit data setting decides alone: if it fails, the
// application folder is not tried.
int k4xExecSetupPaths(void)
{
    QZ_TRACE(LOADER_VERBOSE, ("k4xExecSetupPaths"));
    k4xExecReadCommandLine();
    k4xDebugReadSettings(0);
    char value[K4X_CONFIG_VALUE_SIZE];
    if (GetCommandLineSetting("dll", value))
        k4xExecCheckK4XDir();
    char ram[K4X_FILE_HOST_PATH_SIZE];
    // Settled before the data folder, because k4xExecSetDataFolders takes both folders in one
    // call.
    bool haveRam = k4xExecGetCommandLinePath("data-ram", ram);
    if (haveRam)
        QZ_TRACE(LOADER, ("found data-ram setting: %s", ram));
    else if (GetCommandLineSetting("data-ram", value)) {
        // Too long (refused above): no drive rather than another folder.
        k4xFileSetDrive("rom://", NULL);
        k4xFileSetDrive("ram://", NULL);
        return 1;
    }
    char data[K4X_FILE_HOST_PATH_SIZE];
    bool haveData = k4xExecGetCommandLinePath("data", data);
    // One too long for a host path is refused; its start names it below.
    if (haveData || GetCommandLineSetting("data", data)) {
        QZ_TRACE(LOADER_VERBOSE, ("found data setting: %s", data));
        // One trailing separator is dropped; left in place, "C:/game/" could lead to a RAM folder
        // "C:/game/-ram" inside the data folder instead of beside it.
        size_t n = strlen(data);
        if (n > 0 && (data[n - 1] == '\\' || data[n - 1] == '/'))
            data[n - 1] = '\0';
        if (haveData && k4xFileHostIsDirectory_platform(data)) {
            k4xExecSetDataFolders(data, haveRam ? ram : NULL);
            return 0;
        }
        // Only for display, so a long folder may be cut here.
        char banner[512];
        snprintf(banner, sizeof banner,
                 "\n\n******************************************************************************\nData "
                 "directory %s ",
                 data);
        k4xExecOutputDebugString_platform(banner);
        k4xExecOutputDebugString_platform(
            "does not exist\nAll file operations will fail without a data directory\nTo enable file "
            "operations, either create this directory or use\n'option k4x-data-dir=x' in your vpj to define "
            "an alternative data "
            "directory\n******************************************************************************\n");
        if (k4xDebugIsDebuggerPresent())
            k4xDeviceYield(1000);
        // The banner reaches only a debugger: the user is told in a message.
        if (!haveData)
            QzErrorShow(
                "Data directory %s... is longer than %d characters (setting --data).\nGive a folder "
                "with a shorter path with --data=<folder>.",
                data, K4X_FILE_HOST_PATH_SIZE - 1);
        else
            QzErrorShow(
                "Data directory %s does not exist (setting --data).\nCreate this directory, or give "
                "the folder that holds the application's data with --data=<folder>.",
                data);
        // Both drives are unmounted so that no path still resolves to a folder mounted earlier.
        k4xFileSetDrive("rom://", NULL);
        k4xFileSetDrive("ram://", NULL);
        return 1;
    }
    // An application folder too long for the ROM folder is refused, not cut.
    char folder[K4X_DESKTOP_MODULE_PATH_SIZE + 16];
    if (k4xExecCheckAppFolder(folder, sizeof folder) == 0 &&
        strlen(WithoutRaw(folder)) < sizeof g_romFolder) {
        k4xExecOutputDebugString_platform(
            "App in current directory. Using current directory for game data\n");
        k4xExecSetDataFolders(WithoutRaw(folder), NULL);
        return 0;
    }
    char cwd[256];
    if (k4xDesktopGetCwd_platform(cwd, sizeof cwd) == NULL)
        cwd[0] = '\0';
    QzErrorShow(
        "Can't get application executable from command line\nCan't find application (.k86 file or app.vfg) "
        "in current directory (%s).\n\nEither use command line option -dll to specify an application "
        "executable\nOr place an application (.k86 file and app.vfg) in the current directory",
        cwd);
    return 1;
}

// The sources are read in this order: prepended text, k4x.vfg, the application's file, the
// numbered extras, the appended text and the command line once more. Returns 0 on success, 1 when
// a main file could not be read and 2 when a settings store fails to load or a quit was requested.
// A missing k4x.vfg still lets the rest be read, while a missing application file ends the
// function at once, so the extras, the appended text and the second command-line pass are skipped.
int k4xExecReadConfigFiles(void)
{
    int result = 0;
    if (k4xEmulatorConfigLoad() != 0)
        return 2;
    if (k4xEmulatorPrefLoad() != 0)
        return 2;
    char value[K4X_CONFIG_VALUE_SIZE];
    // Presence alone counts; the value is not looked at.
    if (GetCommandLineSetting("update-emulator-config", value))
        k4xDeviceExitLoader(0);
    // Called once by hand so that the drives follow the setting just loaded; the registration
    // after it is for later changes.
    k4xExecOnSeparateRomRamChanged("FileUseSeparateRomRam");
    k4xEmulatorConfigSetHandler("FileUseSeparateRomRam", k4xExecOnSeparateRomRamChanged);
    k4xConfigCheckerStart();

    // Both start as NULL because k4xExecStackGetConfigTexts leaves them untouched when the stack
    // is empty. The texts belong to the stack entry and must not be freed here.
    char* prepend = NULL;
    char* append = NULL;
    k4xExecStackGetConfigTexts(&prepend, &append);
    if (prepend != NULL)
        ReadMemoryText(prepend, "prepend");

    // k4x.vfg: the application folder's, else the runtime library's folder
    // and its parents.
    char path[K4X_DESKTOP_MODULE_PATH_SIZE + 16];
    char folder[K4X_DESKTOP_MODULE_PATH_SIZE + 16];
    // Once an application folder is found, its k4x.vfg is the only candidate: if it can't be
    // opened, the library's folders are not searched.
    if (k4xExecCheckAppFolder(folder, sizeof folder) == 0) {
        snprintf(path, sizeof path, "%s", folder);
        QzPathJoin(path, "k4x.vfg", sizeof path);
        k4xConfigCheckerDisable();
    } else {
        char dll[K4X_DESKTOP_MODULE_PATH_SIZE];
        if (k4xDesktopGetNameOfCurrentDll_platform(dll, sizeof dll) == 0)
            dll[0] = '\0';
        snprintf(folder, sizeof folder, "raw://%s", dll);
        QZ_TRACE(LOADER_VERBOSE, ("current DLL = %s", folder));
        path[0] = '\0';
        for (;;) {
            QzPathGetDirname(folder, folder);
            if (strcmp(folder, "raw:") == 0 || strcmp(folder, "raw:/") == 0 || folder[0] == '\0')
                break;
            snprintf(path, sizeof path, "%s", folder);
            QzPathJoin(path, "k4x.vfg", sizeof path);
            QZ_TRACE(LOADER_VERBOSE, ("looking for %s", path));
            k4xInternalCallBegin();
            bool exists = k4xFileCheckExists(path);
            k4xInternalCallEnd();
            if (exists)
                break;
            // Cleared after every miss, so that a search that runs out leaves an empty path and
            // nothing is opened below.
            path[0] = '\0';
        }
    }
    k4xFile* file = path[0] != '\0' ? OpenInternal(path, "rb") : NULL;
    // The reader that normally closes the file is not reached on this way out, so it is closed
    // here.
    if (k4xDeviceCheckQuitRequest()) {
        if (file != NULL)
            k4xFileClose(file);
        return 2;
    }
    if (file != NULL) {
        k4xExecReadConfigFile(file, WithoutRaw(path));
    } else {
        QzErrorShow("Couldn't read k4x.vfg (opening '%s' failed)\nPress OK to continue loading", path);
        // Kept for the final return rather than returned now: loading goes on with the
        // application's file.
        result = 1;
    }

    // The application's own file.
    bool rootEmpty = g_k4xFileGlobals.root[0] == '\0';
    file = NULL;
    if (rootEmpty) {
        // The first key present decides. If its file can't be opened the function returns 1
        // without trying the later keys.
        static const char* const keys[] = {"game-vfg", "app-vfg", "game-vfg1", "app-vfg1"};
        for (const char* key : keys) {
            char vfg[K4X_FILE_HOST_PATH_SIZE];
            // When the value is refused as too long, vfg is filled again by the second lookup, but
            // only to name it in the trace and the message.
            bool whole = k4xExecGetCommandLinePath(key, vfg);
            if (!whole && !GetCommandLineSetting(key, vfg))
                continue;
            QZ_TRACE(LOADER, (key[0] == 'g' ? "Loading game-vfg from command line specified location %s"
                                            : "Loading app-vfg from command line specified location %s",
                              vfg));
            snprintf(path, sizeof path, "raw://%s", vfg);
            file = whole ? OpenInternal(path, "rb") : NULL;
            if (file != NULL)
                k4xExecReadConfigFile(file, vfg);
            else
                QzErrorShow("Couldn't read app.vfg (opening %s failed)\nPress OK to continue loading", vfg);
            if (file == NULL)
                return 1;
            // A marker, not a file: the real one was closed by the reader. It only has to differ
            // from NULL so that the search on the drives is skipped, and it must never be used as
            // a handle.
            file = (k4xFile*)1;  // read
            break;
        }
    }
    if (file == NULL) {
        if (k4xFileGetDrivePrefix(1) == NULL) {
            QZ_TRACE(LOADER, ("Couldn't read game.vfg - no data directory setup"));
            return 1;
        }
        // Used only in the trace and the error message; the opens below go by plain name. The
        // chain stops at the first lookup that returns 0, and the empty start keeps the text
        // printable.
        char shown[K4X_FILE_HOST_PATH_SIZE] = "";
        if (k4xFileGetSystemPathManual(shown, "app.vfg", 0, sizeof shown, K4X_DEVICE_DEVICE) != 0 &&
            k4xFileGetSystemPathManual(shown, "app.vfg", 1, sizeof shown, K4X_DEVICE_DEVICE) != 0 &&
            k4xFileGetSystemPathManual(shown, "game.vfg", 0, sizeof shown, K4X_DEVICE_DEVICE) != 0)
            k4xFileGetSystemPathManual(shown, "game.vfg", 1, sizeof shown, K4X_DEVICE_DEVICE);
        QZ_TRACE(LOADER, ("Loading app.vfg from RAM path %s", shown));
        const char* name = "app.vfg";
        file = OpenInternal(name, "rb");
        if (file == NULL) {
            // name changes along with the file, so the settings are read under the name that was
            // really opened.
            name = "game.vfg";
            file = OpenInternal(name, "rb");
        }
        if (file == NULL) {
            QzErrorShow("Couldn't read app.vfg (opening %s failed)\nPress OK to continue loading", shown);
            return 1;
        }
        k4xExecReadConfigFile(file, name);
    }

    // Numbered extra files: one series only, "game" before "app".
    if (rootEmpty) {
        static const char* const words[] = {"game", "app"};
        for (const char* word : words) {
            char key[32];
            snprintf(key, sizeof key, "%s-vfg2", word);
            if (!GetCommandLineSetting(key, value))
                continue;
            // Counts up until a number is missing: with app-vfg2, app-vfg3 and app-vfg5 given,
            // only the first two are read. A file that can't be opened is reported, but neither
            // ends the series nor changes the result.
            for (int n = 2; GetCommandLineSetting(key, value);
                 snprintf(key, sizeof key, "%s-vfg%d", word, ++n)) {
                char vfg[K4X_FILE_HOST_PATH_SIZE];
                bool whole = k4xExecGetCommandLinePath(key, vfg);
                snprintf(path, sizeof path, "raw://%s", whole ? vfg : value);
                k4xFile* extra = whole ? OpenInternal(path, "rb") : NULL;
                if (extra == NULL)
                    QzErrorShow("Couldn't read vfg'%s'\nPress OK to continue loading", whole ? vfg : value);
                else
                    k4xExecReadConfigFile(extra, vfg);
            }
            // Reached only when this word had a "-vfg2" setting, so a "game" series keeps any
            // "app" series from being read.
            break;
        }
    }

    if (append != NULL) {
        QZ_TRACE(DEFAULT, ("append: %p %s", append, append));
        ReadMemoryText(append, "append");
    }
    k4xInternalCallBegin();
    // The first reading, in k4xExecSetupPaths, was needed to find the folders. Files read since
    // may have replaced its values, so it is repeated to give the command line the last word; this
    // also passes its options to the emulator settings loaded above.
    k4xExecReadCommandLine();
    k4xInternalCallEnd();
    return result;
}

}  // extern "C"
