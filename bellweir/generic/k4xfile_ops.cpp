// Path operations, properties of paths and drives, and directory listings
// merged over the drives.
#include "k4xfile_internal.h"

// Answers questions about paths and drives, changes files and directories by path, and builds
// directory listings. Most path calls test the service, have the path checked into a local copy,
// resolve the caller's path to one file system with flags for the intended use, and pass the copy
// to that system's slot. Probes whose failure is an ordinary answer run as internal calls, so that
// they record no error. A listing walks the directories twice, once to measure the names and once
// to store them sorted in one block, which the list handle then steps through until it is closed.
static bool CheckExists(const char* path)
{
    QZ_TRACE(FILE_VERBOSE, ("k4xFileCheckExists: %s", path ? path : "(null)"));
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
        return false;
    k4xFileSystem* fs = k4xFileResolve(path, K4X_FILE_RESOLVE_QUIET, K4X_DEVICE_FILE);
    bool yes = fs != nullptr && k4xFileCallFS(fs, fs->slots.exists, (s32)0, (const char*)copy) != 0;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileCheckExists '%s': %d", copy, (int)yes));
    return yes;
}

// The service test is made only here; CheckExists has none, so code that calls it directly must
// have passed the guard already.
s32 k4xFileCheckExists(const char* path)
{
    if (ServiceOff())
        return 0;
    return CheckExists(path) ? 1 : 0;
}

// Asks whether some file system takes the path under the given flags. The internal call keeps a
// "no" from being recorded as an error, and its begin and end must stay paired.
static bool ResolvesQuietly(const char* path, u32 flags)
{
    k4xInternalCallBegin();
    bool yes = k4xFileResolve(path, K4X_FILE_RESOLVE_QUIET | flags, K4X_DEVICE_FILE) != nullptr;
    k4xInternalCallEnd();
    return yes;
}

static s64 SizeOf(const char* path, bool direct)
{
    k4xFileSystem* fs;
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    const char* p = path;
    if (direct) {
        fs = &g_k4xFileGlobals.fileSystems[K4X_FILE_DRIVE_RAW];
    } else {
        if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
            return -1;
        p = copy;
        fs = k4xFileResolve(path, 0, K4X_DEVICE_FILE);
    }
    if (fs == nullptr)
        return -1;
    if (fs->slots.size != nullptr) {
        s64 size = k4xFileCallFS(fs, fs->slots.size, (s64)-1, p);
        if (size == -1)
            k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, NULL);
        return size;
    }
    // Without a size slot, the file is opened and its end position taken as the size. This goes
    // through the ordinary open, so it can fail while the file is open for writing, and the result
    // is limited to the s32 range of k4xFileTell.
    k4xFile* f = k4xFileOpenInternal(p, "rb", direct);
    if (f == nullptr)
        return -1;
    k4xFileSeek(f, 0, 2);
    s64 size = k4xFileTell(f);
    k4xFileClose(f);
    return size;
}

// Does not test the service, which is left to the caller. The direct argument matters only for the
// size; the other properties resolve the path in the usual way.
s64 k4xFileGetFileIntInternal(const char* path, s32 property, bool direct)
{
    if (path == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL);
        return -1;
    }
    switch (property) {
    case K4X_FILE_ISFILE:
        // Record 3 takes every raw:// path; only its exists slot knows
        // whether the host file is there.
        if (k4xFileGetDriveIndex(path) == K4X_FILE_DRIVE_RAW) {
            k4xInternalCallBegin();
            bool exists = CheckExists(path);
            k4xInternalCallEnd();
            return exists ? 1 : 0;
        }
        return ResolvesQuietly(path, 0) ? 1 : 0;
    case K4X_FILE_ISDIR: return ResolvesQuietly(path, K4X_FILE_RESOLVE_DIR) ? 1 : 0;
    // A path counts as a user file when no file system takes it with the user ones excluded, and
    // yet it exists. Both probes are needed, since the first also fails for a path that is nowhere
    // at all.
    case K4X_FILE_ISUSER: {
        k4xInternalCallBegin();
        bool user = k4xFileResolve(path, K4X_FILE_RESOLVE_QUIET | K4X_FILE_RESOLVE_NO_USER,
                                   K4X_DEVICE_FILE) == nullptr &&
                    CheckExists(path);
        k4xInternalCallEnd();
        return user ? 1 : 0;
    }
    // A missing file gives -1 with an error, which is distinct from 0 for a file that exists but
    // cannot be resolved for writing.
    case K4X_FILE_ISWRITEABLE:
        if (!CheckExists(path)) {
            k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
            return -1;
        }
        return ResolvesQuietly(path, K4X_FILE_RESOLVE_WRITE) ? 1 : 0;
    case K4X_FILE_SIZE: {
        QZ_TRACE(FILE_VERBOSE, ("k4xFileGetFileInt(K4X_FILE_SIZE) (%s)", path));
        s64 size = SizeOf(path, direct);
        if (size == -1)
            k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
        return size;
    }
    // The failure value of that call, all bits set, becomes -1 here like the other failures.
    case K4X_FILE_MODIFIED_DATE: return (s64)k4xFileGetLastWriteTime(path);
    // Unlike the other properties, these two answer 0 and not -1 when the path does not resolve.
    case K4X_FILE_SPACE_FREE:
    case K4X_FILE_SPACE_TOTAL: {
        k4xFileSystem* fs = k4xFileResolve(path, K4X_FILE_RESOLVE_DIR, K4X_DEVICE_FILE);
        char copy[K4X_FILE_DEVICE_PATH_SIZE];
        if (fs == nullptr || k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
            return 0;
        k4xFsSizeFn fn = property == K4X_FILE_SPACE_FREE ? fs->slots.freeSpace : fs->slots.totalSpace;
        return k4xFileCallFS(fs, fn, (s64)0, (const char*)copy);
    }
    default: k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL); return -1;
    }
}

s64 k4xFileGetFileInt(const char* path, s32 property)
{
    if (ServiceOff())
        return -1;
    return k4xFileGetFileIntInternal(path, property, false);
}

// The drive prefix is the only property with a text. The result is buf itself, holding at most len
// - 1 characters, or null; a len of zero or less gives null with buf untouched.
char* k4xFileGetFileString(const char* path, s32 property, char* buf, s32 len)
{
    if (ServiceOff())
        return nullptr;
    if (path == nullptr || buf == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "NULL ptr");
        return nullptr;
    }
    if (property != K4X_FILE_DRIVE_PREFIX) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL);
        return nullptr;
    }
    k4xFileSystem* fs = k4xFileResolve(path, 0, K4X_DEVICE_FILE);
    if (fs == nullptr || len <= 0)
        return nullptr;
    k4xFileCopyText(buf, fs->isUser ? "user" : k4xFileDriveName(fs->driveIndex), (size_t)len);
    return buf;
}

// Only the upper end is limited: 8589934592 bytes become 2147483647, while the failure value -1
// passes through unchanged.
static s32 ClampS32(s64 v)
{
    return v > 0x7fffffff ? 0x7fffffff : (s32)v;
}

s32 k4xFileGetInt(s32 property)
{
    if (ServiceOff())
        return -1;
    switch (property) {
    case K4X_FILE_ROM_EXISTS:
        if (k4xFileGetDrivePrefix(K4X_FILE_DRIVE_ROM) != nullptr) {
            QZ_TRACE(FILE, ("ROM Drive exists"));
            return 1;
        }
        QZ_TRACE(FILE, ("ROM Drive doesn't exist"));
        return 0;
    case K4X_FILE_RAM_TOTAL:
        return ClampS32(k4xFileGetFileIntInternal("ram://", K4X_FILE_SPACE_TOTAL, false));
    case K4X_FILE_RAM_FREE: return ClampS32(k4xFileGetFileIntInternal("ram://", K4X_FILE_SPACE_FREE, false));
    default: k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL); return -1;
    }
}

// No property can be set, so each call ends in a parameter error once the service test has passed.
s32 k4xFileSetInt(s32 property, s32 value)
{
    (void)property;
    (void)value;
    if (ServiceOff())
        return 1;
    return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL);
}

// The quota is one number shared by all drives. The drive argument only has to name a drive that
// has a prefix; otherwise the answer is 0.
s64 k4xFileGetFree(s32 drive)
{
    if (ServiceOff())
        return 0;
    if (drive < 0 || k4xFileGetDrivePrefix(drive) == nullptr)
        return 0;
    return g_k4xFileGlobals.quotaRemaining;
}

u64 k4xFileGetLastWriteTime(const char* path)
{
    if (ServiceOff())
        return (u64)-1;
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
        return (u64)-1;
    k4xFileSystem* fs = k4xFileResolve(path, 0, K4X_DEVICE_FILE);
    if (fs == nullptr)
        return (u64)-1;
    return k4xFileCallFS(fs, fs->slots.lastWriteTime, (u64)0, (const char*)copy);
}

// Renames a file within one file system. The target must not exist, either as a directory or as a
// file, and the source must be a file: a directory is answered with NOT_FOUND. The checks come
// before the resolving for writing, so these errors are raised first.
s32 k4xFileRename(const char* from, const char* to)
{
    if (ServiceOff())
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileRename: %s -> %s", from ? from : "(null)", to ? to : "(null)"));
    char a[K4X_FILE_DEVICE_PATH_SIZE], b[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(a, from, K4X_DEVICE_FILE) || k4xFileCheckPath(b, to, K4X_DEVICE_FILE))
        return 1;
    // The checked copies are compared, so two spellings that check to the same text succeed
    // without any work, and without a test that the file exists.
    if (strcmp(a, b) == 0)
        return 0;
    if (k4xFileGetFileIntInternal(to, K4X_FILE_ISDIR, false) == 1 || CheckExists(to)) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_EXISTS, 1, NULL);
    }
    if (k4xFileGetFileIntInternal(from, K4X_FILE_ISDIR, false) == 1 || !CheckExists(from)) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
    }
    // The target does not exist yet, so it is resolved with the parent flag, while the source is
    // resolved as it stands.
    k4xFileSystem* fsTo =
        k4xFileResolve(to, K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_PARENT, K4X_DEVICE_FILE);
    if (fsTo == nullptr) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
    }
    k4xFileSystem* fsFrom = k4xFileResolve(from, 0, K4X_DEVICE_FILE);
    if (fsFrom == nullptr)
        return 1;
    // The rename slot belongs to a single file system and gets both paths, so it cannot move a
    // file to another one.
    if (fsFrom != fsTo) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_ACCESS, 1, "Cannot rename across drives");
    }
    return k4xFileCallFS(fsFrom, fsFrom->slots.rename, (s32)1, (const char*)a, (const char*)b);
}

s32 k4xFileDelete(const char* path)
{
    if (ServiceOff())
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileDelete: %s", path ? path : "(null)"));
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
        return 1;
    k4xFileSystem* fs =
        k4xFileResolve(path, K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_NO_COPY, K4X_DEVICE_FILE);
    if (fs == nullptr)
        return 1;
    return k4xFileCallFS(fs, fs->slots.remove, (s32)1, (const char*)copy);
}

s32 k4xFileMakeDirectory(const char* path)
{
    if (ServiceOff())
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileMakeDirectory: %s", path ? path : "(null)"));
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
        return 1;
    k4xFileSystem* fs =
        k4xFileResolve(path, K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_PARENT, K4X_DEVICE_FILE);
    if (fs == nullptr)
        return 1;
    // Tested after the resolving, so a path that cannot be resolved for writing ends above, before
    // the question of an existing name comes up.
    if (CheckExists(path)) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_EXISTS, 1, NULL);
    }
    return k4xFileCallFS(fs, fs->slots.mkdir, (s32)1, (const char*)copy);
}

s32 k4xFileDeleteDirectory(const char* path)
{
    if (ServiceOff())
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileDeleteDirectory: %s", path ? path : "(null)"));
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
        return 1;
    k4xFileSystem* fs = k4xFileResolve(
        path, K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_DIR | K4X_FILE_RESOLVE_NO_COPY, K4X_DEVICE_FILE);
    if (fs == nullptr)
        return 1;
    return k4xFileCallFS(fs, fs->slots.rmdir, (s32)1, (const char*)copy);
}

s32 k4xFileTruncate(const char* path, u32 size)
{
    if (ServiceOff())
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileTruncate: %s - %u", path ? path : "(null)", size));
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE))
        return 1;
    k4xFileSystem* fs = k4xFileResolve(path, K4X_FILE_RESOLVE_WRITE, K4X_DEVICE_FILE);
    if (fs == nullptr)
        return 1;
    return k4xFileCallFS(fs, fs->slots.truncate, (s32)1, (const char*)copy, size);
}

// ---- Listings.

static bool ListOn(k4xFileSystem* fs, const char* dir, void (*fn)(const char*, void*), void* user)
{
    // Returns true once the directory could be opened, even if it holds no names. This lets the
    // caller tell an empty directory from one that is not there.
    if (!fs->valid || fs->slots.opendir == nullptr)
        return false;
    void* d = k4xFileCallFS(fs, fs->slots.opendir, (void*)nullptr, dir);
    if (d == nullptr)
        return false;
    char name[128];
    // The slot returns 0 for each name it delivers. The forced terminator limits names to 127
    // characters. The same array is reused for each entry, so the callback must copy a name it
    // wants to keep.
    while (k4xFileCallFS(fs, fs->slots.readdir, (s32)1, d, (char*)name, (s32)sizeof name) == 0) {
        name[sizeof name - 1] = 0;
        fn(name, user);
    }
    k4xFileCallFS(fs, fs->slots.closedir, (s32)0, d);
    return true;
}

// With a null dir the names of the drives are reported and the result is 0. Otherwise the result
// is 0 when at least one file system could open the directory, and 1 when none could. A name
// present on several file systems is reported once for each of them; merging is left to the
// callback.
int k4xFileEnumAllInDirectory(const char* dir, void (*fn)(const char* name, void* user), void* user)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileEnumAllInDirectory: %s", dir ? dir : "(null)"));
    if (dir == nullptr) {
        for (int d = 0; d < K4X_FILE_DRIVE_COUNT; ++d) {
            const char* name = "";
            if (d < 3)
                name = g->driveFolders[d] ? k4xFileDriveName(d) : "";
            else if (d > 3)
                name = k4xFileDriveName(d);
            if (name[0]) {
                fn(name, user);
                QZ_TRACE(FILE, ("Enum all drives %s", name));
            }
        }
        return 0;
    }
    bool any = false;
    if (strstr(dir, "://") != nullptr) {
        QZ_TRACE(FILE_VERBOSE, ("k4xFileEnumAllInDirectory with specified drive"));
        int d = k4xFileGetDriveIndex(dir);
        if (d != -1)
            any |= ListOn(&g->fileSystems[d], dir, fn, user);
    } else {
        QZ_TRACE(FILE_VERBOSE, ("k4xFileEnumAllInDirectory list ROM and RAM folders"));
        any |= ListOn(&g->fileSystems[K4X_FILE_DRIVE_ROM], dir, fn, user);
        any |= ListOn(&g->fileSystems[K4X_FILE_DRIVE_RAM], dir, fn, user);
    }
    // The records from 6 on are asked in both cases, with or without a drive in the path, and
    // receive dir unchanged.
    for (int i = 6; i < K4X_FILE_SYSTEMS; ++i)
        if (g->fileSystems[i].valid)
            any |= ListOn(&g->fileSystems[i], dir, fn, user);
    return any ? 0 : 1;
}

// Adds the length with its terminator. The sum is an upper limit: "a.txt" found on two drives
// counts 12 bytes, although the merged list needs only 6.
static void CountName(const char* name, void* user)
{
    *(s32*)user += (s32)strlen(name) + 1;
}

// Inserts a name in byte order, once.
static void InsertName(const char* raw, void* user)
{
    k4xFileList* list = (k4xFileList*)user;
    if (raw[0] == 0) {
        QZ_TRACE(FILE_VERBOSE, ("*** Not going to add empty string to a file list ***"));
        return;
    }
    char name[256];
    k4xFileCopyText(name, raw, sizeof name);
    // Normalising comes before the length and the comparison, so names that become equal by it are
    // stored once.
    k4xFileNormaliseName(name);
    size_t len = strlen(name);
    // The block holds zero-terminated names one behind the other, and an empty one marks the end.
    // The search stops at the first name that sorts higher, or at that mark, and this is where the
    // new name belongs.
    char* p = list->names;
    char* end = list->names + list->size;  // the final zero byte lives at names[size]
    while (p < end && *p) {
        int c = strcmp(p, name);  // compares unsigned bytes
        if (c == 0)
            return;
        if (c > 0)
            break;
        p += strlen(p) + 1;
    }
    char* used = p;
    while (used < end && *used)
        used += strlen(used) + 1;
    // The directory may have grown since the names were counted. A name that no longer fits is
    // dropped, so the final zero byte is never overwritten.
    if (used + len + 1 > end) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, used + len + 1 <= end, "used + len + 1 <= end", NULL, nullptr);
        return;
    }
    // Inserting "b" between "a" and "c" moves the 2 bytes of "c" from offset 2 to offset 4 and
    // then writes "b" with its terminator at offset 2.
    memmove(p + len + 1, p, (size_t)(used - p));
    memcpy(p, name, len + 1);
}

// A null dir lists the drives, while a path that is empty after the check is an error. An empty
// directory gives a valid list without a block, which still has to be closed.
k4xFileList* k4xFileListDirectory(const char* dir)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    if (ServiceOff())
        return nullptr;
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    const char* d = nullptr;
    if (dir != nullptr) {
        if (k4xFileCheckPath(copy, dir, K4X_DEVICE_FILE))
            return nullptr;
        if (copy[0] == 0) {
            k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_INVALID_PATH, 1, NULL);
            return nullptr;
        }
        d = copy;
    }
    s32 total = 0;
    if (k4xFileEnumAllInDirectory(d, CountName, &total) != 0) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
        return nullptr;
    }
    char* names = nullptr;
    if (total >= 1) {
        // The extra byte keeps a final zero behind the last name, even when the names fill the
        // counted size completely.
        names = (char*)k4xMallocOS((u32)total + 1, true);
        if (names == nullptr) {
            k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_MEM, 2, "Out of OS memory");
            return nullptr;
        }
    }
    k4xFileList* list = g->lists.Alloc();
    if (list == nullptr) {
        // The block does not belong to a list yet, so it has to be freed here.
        if (names)
            k4xFreeOS(names);
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_TOO_MANY, 2, "Too many open directory list handles");
        QZ_ASSERT_AS("K4X", 0, list != nullptr, "list != nullptr", NULL,
                     "Too many open directory list handles");
        return nullptr;
    }
    list->names = names;
    list->size = total >= 1 ? total : 0;
    list->cursor = names;
    if (total >= 1) {
        // Must come before the second walk, because InsertName finds the end of the stored names
        // by their zero bytes. If entries have vanished since the first walk, the list simply ends
        // earlier.
        memset(names, 0, (size_t)total + 1);
        k4xFileEnumAllInDirectory(d, InsertName, list);
    }
    QZ_TRACE(FILE_VERBOSE,
             ("k4xFileListDirectory: %p %d %s", (void*)list, (int)list->size, dir ? dir : "(null)"));
    return list;
}

static bool ListOk(k4xFileList* list)
{
    if (g_k4xFileGlobals.lists.IsValid(list))
        return true;
    k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "Invalid k4xFileList handle %p", (void*)list);
    return false;
}

// Returns 0 with one name, or the NO_MORE error at the end of the list. A name longer than outLen
// - 1 is cut, but the cursor still moves past all of it, so the rest cannot be fetched later. An
// outLen of zero or less is also answered with NO_MORE and leaves the cursor where it is.
s32 k4xFileListNext(k4xFileList* list, char* out, s32 outLen)
{
    if (ServiceOff() || !ListOk(list))
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileListNext: %p %s", (void*)list, list->cursor ? list->cursor : ""));
    if (out == nullptr) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "Null ptr");
    }
    if (list->cursor != nullptr && *list->cursor && outLen > 0) {
        k4xFileCopyText(out, list->cursor, (size_t)outLen);
        list->cursor += strlen(list->cursor) + 1;
        return 0;
    }
    return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NO_MORE, 0, NULL);
}

s32 k4xFileListClose(k4xFileList* list)
{
    if (ServiceOff() || !ListOk(list))
        return 1;
    return k4xFileListCloseInternal(list);
}

// Tests neither the service nor the handle. The names must be freed before the record goes back to
// the pool, since the record holds the only pointer to them; an empty list has none.
s32 k4xFileListCloseInternal(k4xFileList* list)
{
    if (list->names)
        k4xFreeOS(list->names);
    g_k4xFileGlobals.lists.Free(list);
    return 0;
}
