// FILE service: globals, drives, device-path checking and resolution of a
// path to the file system that holds it.
#include "k4xfile_internal.h"
#include "qzstdlib.h"

#include <stdio.h>

// Turns a device path into the file system that serves it and, for a drive, into the host path
// behind it. Drive folders, extra prefixes, the root and the table of mounted file systems all sit
// in this one record, so initialisation must run before drives are set, and drives before paths
// are resolved. k4xFileResolve checks and normalises the path, asks the mounted systems through
// their slots which one holds it, then tests that the host path fits. k4xFileGetSystemPathManual
// builds that host path from the drive's folder, the root and the relative part, and
// k4xFileResolveSystemPath chains the two.
k4xFileGlobals g_k4xFileGlobals;

void k4xFileResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_FILE, &g_k4xFileGlobals, sizeof g_k4xFileGlobals);
}

// The position is the drive index, so the order must stay that of K4X_FILE_DRIVE_ROM to
// K4X_FILE_DRIVE_RAW.
static const char* const s_fixedPrefixes[4] = {"rom://", "ram://", "rst://", "raw://"};

// Cuts silently: with size 4, "abcdef" becomes "abc". Callers for whom a cut path would be wrong
// must compare lengths first. A size of 0 writes nothing, not even the terminator.
void k4xFileCopyText(char* out, const char* in, size_t size)
{
    if (size == 0)
        return;
    size_t n = strlen(in);
    if (n > size - 1)
        n = size - 1;
    memmove(out, in, n);
    out[n] = 0;
}

u32 k4xFilePathHash(const char* path)
{
    return QzHashNoCase(QZ_HASH_START, path);
}

void k4xFileNormaliseName(char* path)
{
    QzPathNormalise(path);
    size_t skip = 0;
    // A lone "/" stays, since it still names the top folder; "/a" becomes "a", so both spellings
    // compare equal.
    while (path[skip] == '/' && path[skip + 1] != 0)
        ++skip;
    // The ranges overlap, hence memmove; the extra byte carries the terminator along.
    if (skip)
        memmove(path, path + skip, strlen(path + skip) + 1);
}

void k4xFileParentOf(const char* path, char parent[K4X_FILE_DEVICE_PATH_SIZE])
{
    char tmp[K4X_FILE_DEVICE_PATH_SIZE];
    k4xFileCopyText(tmp, path, sizeof tmp);
    QzPathGetDirname(tmp, parent);
    size_t n = strlen(parent);
    if (n > 0 && parent[n - 1] == ':')
        k4xFileCopyText(parent + n, "//", K4X_FILE_DEVICE_PATH_SIZE - n);
    else if (n == 0)
        strcpy(parent, "/");
}

// Gives the device prefix whether or not the drive is mounted; k4xFileGetDrivePrefix, despite its
// name, gives the host folder.
const char* k4xFileDriveName(int drive)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    if (drive >= 0 && drive < 4)
        return s_fixedPrefixes[drive];
    if (drive == 4 || drive == 5)
        return g->extraPrefixes[drive - 4];
    return "";
}

int k4xFileInit(void)
{
    k4xInitGlobals((k4xGlobalsId)K4X_FILE_GLOBALS_ID, &g_k4xFileGlobals, sizeof g_k4xFileGlobals);
    k4xFileSetupMemoryFileSystem();
    k4xFileMountHostFolder(K4X_FILE_DRIVE_RAW, true);
    return 0;
}

void k4xFileTerminate(void)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    // File systems, handles and lists are taken down while the record is still alive, because
    // closing works on it. The globals are released last.
    k4xFileRemoveAllUserFileSystems();
    for (int i = 0; i < K4X_FILE_HANDLES; ++i) {
        k4xFile* f = g->files.ItemAt(i);
        if (g->files.IsValid(f))
            k4xFileCloseInternal(f);
    }
    // Clears the allocator only after each valid handle has been closed; clearing it earlier would
    // lose the open files.
    memset(&g->files, 0, sizeof g->files);
    for (int i = 0; i < K4X_FILE_LISTS; ++i) {
        k4xFileList* l = g->lists.ItemAt(i);
        if (g->lists.IsValid(l))
            k4xFileListCloseInternal(l);
    }
    memset(&g->lists, 0, sizeof g->lists);
    k4xTerminateGlobals((k4xGlobalsId)K4X_FILE_GLOBALS_ID);
}

int k4xFileSetDrive(const char* prefix, const char* hostFolder)
{
    if (prefix == nullptr)
        return 1;
    int drive = -1;
    for (int i = 0; i < 4; ++i)
        if (strcmp(prefix, s_fixedPrefixes[i]) == 0)
            drive = i;
    if (drive < 0)
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("Setting %s to %s", prefix, hostFolder ? hostFolder : "(null)"));
    // Only the pointer is kept, so the caller's string must outlive the drive's use.
    g_k4xFileGlobals.driveFolders[drive] = hostFolder;
    // ROM is the one drive mounted as not writable.
    if (hostFolder != nullptr)
        k4xFileMountHostFolder(drive, drive != K4X_FILE_DRIVE_ROM);
    else
        k4xFileRemoveFileSystem(false, drive);
    return 0;
}

// Returns true on failure. The check runs on a local copy, so a refused root leaves the previous
// one in force. The root is later put between folder and relative path for ROM and RAM only.
bool k4xFileSetRoot(const char* root)
{
    QZ_TRACE(FILE, ("setting k4xFile root: %s", root ? root : "(null)"));
    char tmp[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(tmp, root, K4X_DEVICE_FILE))
        return true;
    k4xFileCopyText(g_k4xFileGlobals.root, tmp, sizeof g_k4xFileGlobals.root);
    return false;
}

void k4xFileSetupExtraDrives(void)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    // Numbering must be without gaps: the first missing ID ends the search, so ExtraDrive1 is not
    // read when ExtraDrive0_ID is absent.
    for (int i = 0;; ++i) {
        char key[32];
        char id[K4X_CONFIG_VALUE_SIZE];
        snprintf(key, sizeof key, "ExtraDrive%d_ID", i);
        if (k4xConfigGetK4XString(key, id) != 0)
            break;
        if (i >= 2) {
            QZ_ASSERT_AS("K4X", 0, i < 2, "i < 2", NULL, "Too many extra drives specified in k4x.vfg");
            break;
        }
        char folder[sizeof g->extraFolders[i]];
        // The key names are easily confused: the _ID value is the device prefix that paths start
        // with, while the _prefix value is the host folder.
        snprintf(key, sizeof key, "ExtraDrive%d_prefix", i);
        s32 folderLength = k4xConfigGetStringWhole("k4x", key, folder, sizeof folder);
        if (folderLength < 0) {
            QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Extra drive specified without specifying prefix");
            break;
        }
        // A cut prefix or folder would name another drive or folder: the
        // drive is left out instead.
        if (strlen(id) >= sizeof g->extraPrefixes[i] || (size_t)folderLength >= sizeof g->extraFolders[i]) {
            QZ_ASSERT_AS(
                "K4X", 0, false, "false", NULL,
                "Extra drive %s (%d characters, at most %d) on a folder of %d characters (at most %d) is "
                "too long",
                id, (int)strlen(id), (int)sizeof g->extraPrefixes[i] - 1, (int)folderLength,
                (int)sizeof g->extraFolders[i] - 1);
            // Skips only this drive. The next one keeps its own number, so ExtraDrive1 is drive 5
            // even when ExtraDrive0 was left out.
            continue;
        }
        // Device paths are compared lower-cased, so is the prefix.
        k4xFileCopyText(g->extraPrefixes[i], id, sizeof g->extraPrefixes[i]);
        for (char* p = g->extraPrefixes[i]; *p; ++p)
            if (*p >= 'A' && *p <= 'Z')
                *p = (char)(*p - 'A' + 'a');
        k4xFileCopyText(g->extraFolders[i], folder, sizeof g->extraFolders[i]);
        k4xFileMountHostFolder(K4X_FILE_DRIVE_EXTRA0 + i, true);
    }
    // Storage settings and the RAM folder whatever the extra drives said.
    k4xFileApplyStorageSettings();
    // A null here means that no folder was set for the drive, which is a normal state and not an
    // error.
    const char* rom = k4xFileGetDrivePrefix(K4X_FILE_DRIVE_ROM);
    const char* ram = k4xFileGetDrivePrefix(K4X_FILE_DRIVE_RAM);
    k4xMetricsSetString("Quorvex System/File/ROM file system location", rom ? rom : "Not mounted");
    k4xMetricsSetString("Quorvex System/File/RAM file system location", ram ? ram : "Not mounted");
    if (ram != nullptr && !k4xFileHostIsDirectory_platform(ram))
        k4xFileHostMakeDirectory_platform(ram);
}

int k4xFileGetDriveIndex(const char* path)
{
    if (path == nullptr)
        return -1;
    for (int d = 0; d < 4; ++d)
        if (QzStartsWithNoCase(path, s_fixedPrefixes[d]))
            return k4xFileGetDrivePrefix(d) != nullptr ? d : -1;
    for (int i = 0; i < 2; ++i) {
        const char* p = g_k4xFileGlobals.extraPrefixes[i];
        // An unset extra drive has an empty prefix, which every path would start with; the first
        // test keeps it from matching.
        if (p[0] && QzStartsWithNoCase(path, p))
            return 4 + i;
    }
    return -1;
}

const char* k4xFileGetDrivePrefix(int drive)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, drive >= 0, "driveIndex >= 0", NULL, "Invalid drive");
    if (drive == K4X_FILE_DRIVE_RAW)
        return "";
    if (drive >= 0 && drive < 3) {
        QZ_TRACE(FILE_VERBOSE, ("k4xFileGetDrivePrefix: %d -> %s", drive,
                                g->driveFolders[drive] ? g->driveFolders[drive] : "(null)"));
        return g->driveFolders[drive];
    }
    // An extra drive counts as present only when its prefix is set. User file systems, from index
    // 6 up, have no host folder and end in the null below.
    if ((drive == 4 || drive == 5) && g->extraPrefixes[drive - 4][0])
        return g->extraFolders[drive - 4];
    QZ_TRACE(FILE_VERBOSE, ("k4xFileGetDrivePrefix failed: %d", drive));
    return nullptr;
}

// True when a path element names a Windows device (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9), whatever follows its first '.' and whatever the case:
// the host opens the device, not a file in the drive's folder.
static bool IsReservedName(const char* element, size_t length)
{
    size_t n = 0;
    while (n < length && element[n] != '.')
        ++n;
    while (n > 0 && element[n - 1] == ' ')  // "nul .txt" is the device too
        --n;
    char base[5] = "";
    // Each device name has 3 or 4 characters, so longer elements such as "console" are ordinary
    // names. The limit also keeps the copy and its terminator inside base.
    if (n < 3 || n > 4)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = element[i];
        base[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    base[n] = 0;
    static const char* const s_devices[] = {"con", "prn", "aux", "nul"};
    for (const char* d : s_devices)
        if (strcmp(base, d) == 0)
            return true;
    // "COM1.log" is cut to "com1" and matches; "com0" and "com" do not, as the digit must be 1 to
    // 9.
    return n == 4 && (strncmp(base, "com", 3) == 0 || strncmp(base, "lpt", 3) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

// A drive's relative path that the host would open as a device or as a
// stream of a file, not as a file in the drive's folder.
static const char* HostAlias(const char* rel)
{
    // Must come before the general ':' test, which would also match: "c:x" is reported as a drive,
    // "a.txt:s" as a stream. The returned words are inserted into the error message.
    if (rel[0] && rel[1] == ':')
        return "a drive";
    if (strchr(rel, ':') != nullptr)
        return "a stream";
    for (const char* e = rel; *e;) {
        size_t n = strcspn(e, "/");
        if (IsReservedName(e, n))
            return "a device";
        e += n;
        if (*e == '/')
            ++e;
    }
    return nullptr;
}

// Whether walking the elements of a normalised relative path climbs above
// where it starts. Folding leaves ".." only in front, unless the trailing
// blanks removed after it made one (".. " at the end of "/a/../.. ").
static bool ClimbsAbove(const char* rel)
{
    // Counts the levels below the start. "a/../b" goes 1, 0, 1 and is accepted; "a/../../b" goes
    // 1, 0, -1 and is refused at once, even if later elements would go down again. Empty elements
    // and "." leave the depth alone.
    int depth = 0;
    for (const char* e = rel; *e;) {
        size_t n = strcspn(e, "/");
        if (n == 2 && e[0] == '.' && e[1] == '.') {
            if (--depth < 0)
                return true;
        } else if (n > 0 && !(n == 1 && e[0] == '.')) {
            ++depth;
        }
        e += n;
        if (*e == '/')
            ++e;
    }
    return false;
}

// Returns true when the path is refused, with the error already raised. Only a false result makes
// out usable.
bool k4xFileCheckPath(char out[K4X_FILE_DEVICE_PATH_SIZE], const char* path, int errorDevice)
{
    if (path == nullptr) {
        k4xErrorRaise(errorDevice, K4X_FILE_ERR_PARAM, 2, "Null path");
        return true;
    }
    bool raw = QzStartsWithNoCase(path, "raw://");
    size_t limit = raw ? K4X_FILE_RAW_PATH_MAX : K4X_FILE_PATH_MAX;
    if (strlen(path) >= limit) {
        k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_PATH, 1, "Path too long");
        return true;
    }
    k4xFileCopyText(out, path, K4X_FILE_DEVICE_PATH_SIZE);
    k4xFileNormaliseName(out);
    // Only raw:// names host paths; no other path may climb out of its
    // drive or name what the host would open as a device or a stream.
    if (!raw) {
        // The prefix must be left out, or its own ':' would be taken for a stream.
        const char* sep = strstr(out, "://");
        const char* rel = sep ? sep + 3 : out;
        if (ClimbsAbove(rel)) {
            k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_PATH, 1, "Path %s is outside its drive", out);
            return true;
        }
        if (const char* alias = HostAlias(rel)) {
            k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_PATH, 1, "Path %s names %s, not a file", out,
                          alias);
            return true;
        }
    }
    return false;
}

// A relative path that still climbs after folding would leave its drive's
// folder; so would one that names another drive letter.
static bool EscapesDrive(const char* rel)
{
    if (rel[0] && rel[1] == ':')
        return true;
    return ClimbsAbove(rel);
}

// A host path longer than the caller's buffer is refused, never cut: a cut
// path names another file or folder.
static int HostPathTooLong(char* out, const char* path, size_t length, int outSize, int errorDevice)
{
    // A caller that ignores the result then finds an empty path and not a partial one.
    out[0] = 0;
    return k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_PATH, 1,
                         "Host path for %s is %d characters long (at most %d)", path, (int)length,
                         outSize - 1);
}

// The drive argument alone selects the folder; a prefix in path is dropped without being compared.
// Returns 0 when out holds the complete host path.
int k4xFileGetSystemPathManual(char* out, const char* path, int drive, int outSize, int errorDevice)
{
    QZ_TRACE(FILE_VERBOSE, ("k4xFileGetSystemPathManual: %s index: %i", path ? path : "(null)", drive));
    if (outSize <= 0)
        return 1;
    out[0] = 0;
    if (path == nullptr || path[0] == 0) {
        return k4xErrorRaise(errorDevice, K4X_FILE_ERR_PARAM, 2, "Empty pathname specified");
    }
    if (drive == K4X_FILE_DRIVE_RAW) {
        const char* host = strlen(path) > 6 ? path + 6 : "";
        if (strlen(host) >= (size_t)outSize)
            return HostPathTooLong(out, path, strlen(host), outSize, errorDevice);
        k4xFileCopyText(out, host, (size_t)outSize);
        return 0;
    }
    if (strlen(path) >= K4X_FILE_PATH_MAX) {
        return k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_PATH, 2, "File path %s is too long", path);
    }
    char rel[K4X_FILE_PATH_MAX];
    const char* sep = strstr(path, "://");
    k4xFileCopyText(rel, sep ? sep + 3 : path, sizeof rel);
    QzPathNormalise(rel);
    // Both spellings mean the drive's own folder, so nothing is appended to it.
    if (strcmp(rel, ".") == 0 || strcmp(rel, "/") == 0)
        rel[0] = 0;
    if (EscapesDrive(rel)) {
        // The other refusals leave out empty, but this one stores a marker text, so callers must
        // go by the return value and not by whether out is empty.
        k4xFileCopyText(out, " <invalid path>", (size_t)outSize);
        return k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_PATH, 1, NULL);
    }
    bool rooted = (drive == K4X_FILE_DRIVE_ROM || drive == K4X_FILE_DRIVE_RAM) && g_k4xFileGlobals.root[0];
    const char* alias = HostAlias(rel);
    // The root becomes part of the host path as well, so it is held to the same rule as the
    // relative part.
    if (alias == nullptr && rooted)
        alias = HostAlias(g_k4xFileGlobals.root);
    if (alias != nullptr) {
        return k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_PATH, 1, "Path %s names %s, not a file", path,
                             alias);
    }
    const char* folder = k4xFileGetDrivePrefix(drive);
    if (folder == nullptr) {
        return k4xErrorRaise(errorDevice, K4X_FILE_ERR_INVALID_DRIVE, 1, NULL);
    }
    // Joined in a buffer that holds any folder, root and relative path,
    // then handed out only whole.
    char full[K4X_FILE_HOST_PATH_SIZE + sizeof g_k4xFileGlobals.root + K4X_FILE_PATH_MAX + 2];
    size_t folderLength = strlen(folder);
    // Keeps the memcpy below inside full, whose size counts on a folder shorter than
    // K4X_FILE_HOST_PATH_SIZE.
    if (folderLength >= K4X_FILE_HOST_PATH_SIZE)
        return HostPathTooLong(out, path, folderLength, outSize, errorDevice);
    memcpy(full, folder, folderLength + 1);
    if (rooted)
        QzPathJoin(full, g_k4xFileGlobals.root, (int)sizeof full);
    if (rel[0])
        QzPathJoin(full, rel, (int)sizeof full);
    size_t length = strlen(full);
    // Two limits apply, the caller's buffer and the host's own maximum; the message reports the
    // smaller one.
    if (length >= (size_t)outSize || length >= K4X_FILE_HOST_PATH_SIZE)
        return HostPathTooLong(out, path, length,
                               outSize < K4X_FILE_HOST_PATH_SIZE ? outSize : K4X_FILE_HOST_PATH_SIZE,
                               errorDevice);
    for (char* p = full; *p; ++p)
        if (*p == '/')
            *p = '\\';
    memcpy(out, full, length + 1);
    QZ_TRACE(FILE_VERBOSE, ("k4xFileGetSystemPathManual result: %s", out));
    return 0;
}

int k4xFileResolveSystemPath(char* out, const char* path, int accessCode, int outSize, int errorDevice)
{
    // Reading needs the file itself to exist. Other modes may create it, so only its parent folder
    // must exist. User file systems are left out because they have no host path.
    u32 flags = accessCode == K4X_FILE_ACCESS_R
                    ? K4X_FILE_RESOLVE_NO_USER
                    : K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_NO_USER | K4X_FILE_RESOLVE_PARENT;
    k4xFileSystem* fs = k4xFileResolve(path, flags, errorDevice);
    if (fs == nullptr)
        return 1;
    return k4xFileGetSystemPathManual(out, path, fs->driveIndex, outSize, errorDevice);
}

// A file system without this slot answers 0, which counts as "not a directory".
static bool AskIsDir(k4xFileSystem* fs, const char* path)
{
    return k4xFileCallFS(fs, fs->slots.isDir, (s32)0, path) != 0;
}

static bool AskExists(k4xFileSystem* fs, const char* path)
{
    return k4xFileCallFS(fs, fs->slots.exists, (s32)0, path) != 0;
}

// Creates path on fs level by level, every '/' after the prefix first.
static void MakePathOnFS(k4xFileSystem* fs, const char* path)
{
    char part[K4X_FILE_DEVICE_PATH_SIZE];
    const char* sep = strstr(path, "://");
    const char* p = sep ? sep + 3 : path;
    for (; *p; ++p) {
        if (*p != '/')
            continue;
        // Counted from the start of path, so each part keeps its prefix. For "a/b/c" the loop
        // makes "a" and "a/b", and the call after it makes the whole path. Results are ignored,
        // since upper levels may exist already.
        size_t n = (size_t)(p - path);
        if (n == 0 || n >= sizeof part)
            continue;
        memcpy(part, path, n);
        part[n] = 0;
        k4xFileCallFS(fs, fs->slots.mkdir, (s32)1, (const char*)part);
    }
    k4xFileCallFS(fs, fs->slots.mkdir, (s32)1, path);
}

// Returns a record of the global table, which the caller does not own, or null when the path
// cannot be served.
k4xFileSystem* k4xFileResolve(const char* path, u32 flags, int errorDevice)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    if (k4xFileGetDriveIndex(path) == K4X_FILE_DRIVE_RAW) {
        k4xFileSystem* raw = &g->fileSystems[K4X_FILE_DRIVE_RAW];
        if ((flags & K4X_FILE_RESOLVE_DIR) && !AskIsDir(raw, path))
            return nullptr;
        return raw;
    }
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(copy, path, errorDevice))
        return nullptr;
    char parent[K4X_FILE_DEVICE_PATH_SIZE] = "";
    // WRITE needs the parent too, because the RAM preparation below looks for that folder.
    if (flags & (K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_PARENT))
        k4xFileParentOf(copy, parent);
    bool prefixed = strstr(copy, "://") != nullptr;
    k4xFileSystem* ram = &g->fileSystems[K4X_FILE_DRIVE_RAM];

    // RAM preparation asks the drives, never record 3: raw:// would read an
    // unprefixed path as relative to the host's current folder.
    if ((flags & K4X_FILE_RESOLVE_WRITE) && !prefixed && !(flags & K4X_FILE_RESOLVE_NO_COPY) && ram->valid) {
        // The folder is made in RAM only if some mounted file system has it. Otherwise nothing is
        // created, and a search with PARENT then ends in not found.
        if (!AskIsDir(ram, parent)) {
            for (int i = K4X_FILE_SYSTEMS - 1; i >= 0; --i) {
                k4xFileSystem* fs = &g->fileSystems[i];
                if (i != K4X_FILE_DRIVE_RAW && fs->valid && AskIsDir(fs, parent)) {
                    k4xInternalCallBegin();
                    MakePathOnFS(ram, parent);
                    k4xInternalCallEnd();
                    break;
                }
            }
        }
        // A file that exists only elsewhere is copied first, so that opening "save.dat" for update
        // starts from its present contents. A file already in RAM is left as it is.
        if (!AskExists(ram, copy)) {
            for (int i = K4X_FILE_SYSTEMS - 1; i >= 0; --i) {
                k4xFileSystem* fs = &g->fileSystems[i];
                if (i != K4X_FILE_DRIVE_RAW && fs->valid && AskExists(fs, copy)) {
                    QZ_TRACE(FILE, ("Warning: Copying file %s from read-only filesystem to RAM "
                                    "filesystem to allow write access to it",
                                    copy));
                    k4xFileCopyToRAM_platform(copy);
                    break;
                }
            }
        }
    }

    k4xFileSystem* found = nullptr;
    // The order sets precedence: user file systems from 9 down to 6, extra drives, then RST, RAM
    // and ROM. A file present in both RAM and ROM is therefore served from RAM.
    for (int i = K4X_FILE_SYSTEMS - 1; i >= 0 && found == nullptr; --i) {
        k4xFileSystem* fs = &g->fileSystems[i];
        if (i == K4X_FILE_DRIVE_RAW || !fs->valid)
            continue;
        if ((flags & K4X_FILE_RESOLVE_NO_USER) && fs->isUser)
            continue;
        // Without this, an unprefixed write could land on a higher record that merely has the same
        // folder.
        if ((flags & K4X_FILE_RESOLVE_WRITE) && !prefixed && i != K4X_FILE_DRIVE_RAM)
            continue;
        bool yes;
        // PARENT wins over DIR when both are set.
        if (flags & K4X_FILE_RESOLVE_PARENT)
            yes = AskIsDir(fs, parent);
        else if (flags & K4X_FILE_RESOLVE_DIR)
            yes = AskIsDir(fs, copy);
        else
            yes = AskExists(fs, copy);
        if (yes)
            found = fs;
    }
    if (found == nullptr) {
        if (!(flags & K4X_FILE_RESOLVE_QUIET))
            k4xErrorRaise(errorDevice, K4X_FILE_ERR_NOT_FOUND, 1, "Path %s not found", copy);
        return nullptr;
    }
    // Reached by writes with a prefix to a read-only drive: the path is found there, but there is
    // no write slot to serve it.
    if ((flags & K4X_FILE_RESOLVE_WRITE) && found->slots.write == nullptr) {
        if (!(flags & K4X_FILE_RESOLVE_QUIET))
            k4xErrorRaise(errorDevice, K4X_FILE_ERR_ACCESS, 1,
                          "Attempt to open read-only file %s for writing", copy);
        return nullptr;
    }
    // A drive's host path that does not fit MAX_PATH is refused here with its
    // length, for every operation alike, rather than failing in the slot.
    if (!found->isUser) {
        char host[K4X_FILE_HOST_PATH_SIZE];
        bool quiet = (flags & K4X_FILE_RESOLVE_QUIET) != 0;
        if (quiet)
            k4xInternalCallBegin();
        // The result is kept in a variable so that the closing k4xInternalCallEnd runs before the
        // return on failure too.
        int bad = k4xFileGetSystemPathManual(host, copy, found->driveIndex, sizeof host, errorDevice);
        if (quiet)
            k4xInternalCallEnd();
        if (bad)
            return nullptr;
    }
    return found;
}
