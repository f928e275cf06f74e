// File systems behind the drives: registration, the memory file system,
// the application's own file systems and the storage settings.
#include "k4xfile_internal.h"

#include <stdlib.h>

// Keeps the table of file systems that file calls are routed through, and supplies two kinds of
// callbacks for it: one over a caller's buffer, one over functions the application hands in.
// Registration copies a callback table into an entry; removal closes the handles still open on
// that entry before wiping it. The application adapters carry no context of their own: they read
// the current file system from the shared globals and use its driveIndex to reach the
// application's record, so that global must be set before one runs. The last part loads the
// storage quota and keeps its remaining bytes in step when the setting changes.
int k4xFileAppVersion(void)
{
    return g_k4xDeviceGlobals.appVersionMinor;
}

bool k4xFileAppLoaded(void)
{
    return g_k4xDeviceGlobals.entryPoint != nullptr;
}

// The application's file-system calls cross to its stack as one pointer:
// the closure holds the call with its own prototype.
static u64 RunClosure(void* fn, void* closure, void*, void*, void*, void*)
{
    ((void (*)(void*))fn)(closure);
    // The 0 carries no information, since fn returns void. A call that has a result must write it
    // into its closure.
    return 0;
}

void k4xFileRunOnGameStack(void (*fn)(void* closure), void* closure)
{
    // The first two pointers arrive as fn and closure in RunClosure; the four nulls fill the
    // parameters it leaves unnamed.
    k4xStackSwitchCallOnGameStack((void*)&RunClosure, (void*)fn, closure, nullptr, nullptr, nullptr, nullptr);
}

void k4xFileReportDeletedFileSystem(void)
{
    QZ_ASSERT_AS("K4X", 0, false, "fs->m_Valid", NULL, "File system function invoked on deleted file system");
    k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_GENERIC, 2,
                  "File system function invoked on deleted file system");
}

// For a drive, index picks the entry directly and any earlier registration there is overwritten.
// For a user file system, index is the application's record slot, and the entry is the first free
// one from 6 up: slot 1 can land in entry 6 and is then known by driveIndex 1. Returns 0 on
// success.
int k4xFileRegisterFileSystem(const k4xFileSystemCallbacks* callbacks, bool isUser, s32 index)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    k4xFileSystem* fs = nullptr;
    if (isUser) {
        for (int i = 6; i < K4X_FILE_SYSTEMS && fs == nullptr; ++i)
            if (!g->fileSystems[i].valid)
                fs = &g->fileSystems[i];
        if (fs == nullptr) {
            return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_TOO_MANY, 1,
                                 "Too many user file systems registered");
        }
    } else {
        if (index < 0 || index >= K4X_FILE_DRIVE_COUNT)
            return 1;
        fs = &g->fileSystems[index];
    }
    // The table is copied, so the caller may build it on its stack, as k4xFileAddUserFileSys does.
    fs->slots = *callbacks;
    fs->valid = 1;
    fs->isUser = isUser ? 1 : 0;
    fs->driveIndex = index;
    return 0;
}

// Takes the same index as registration: the drive number, or the user slot, which is matched
// against driveIndex because the entry's position need not equal it.
int k4xFileRemoveFileSystem(bool isUser, s32 index)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    k4xFileSystem* fs = nullptr;
    if (isUser) {
        for (int i = 6; i < K4X_FILE_SYSTEMS && fs == nullptr; ++i)
            if (g->fileSystems[i].valid && g->fileSystems[i].isUser && g->fileSystems[i].driveIndex == index)
                fs = &g->fileSystems[i];
        if (fs == nullptr) {
            QZ_ASSERT_AS("K4X_INTERNAL", 0, fs != nullptr, "fs != nullptr", NULL,
                         "User callback not found for removal.");
            return 1;
        }
    } else {
        if (index < 0 || index >= K4X_FILE_DRIVE_COUNT)
            return 1;
        fs = &g->fileSystems[index];
    }
    for (int i = 0; i < K4X_FILE_HANDLES; ++i) {
        k4xFile* f = g->files.ItemAt(i);
        // The pool is asked first, so the fileSystem field of a free item is not trusted as a
        // match.
        if (g->files.IsValid(f) && f->fileSystem == fs) {
            QZ_TRACE(FILE, ("Warning: Closing file handle %p as its file system is being removed", (void*)f));
            k4xFileCloseInternal(f);
        }
    }
    // Wiped after the loop, so the callbacks are still in place while the handles close. Zeroing
    // valid also makes a user entry free for the next registration.
    memset(fs, 0, sizeof *fs);
    return 0;
}

// A drive number out of range mounts nothing, and the caller is not told, as the registration
// result is dropped here.
void k4xFileMountHostFolder(s32 drive, bool writable)
{
    k4xFileRegisterFileSystem(k4xFileHostFolderCallbacks_platform(writable), false, drive);
}

// ---- Memory files: a read/write view of a caller's buffer that never grows.

static k4xSysFile* CheckedSysFile(void* file)
{
    k4xSysFile* item = (k4xSysFile*)file;
    // The pointer is judged by the pool before any field is read. For a rejected handle the
    // callbacks get null and answer with their own value: 0 from read, write and close, -1 from
    // seek.
    bool valid = g_k4xFileGlobals.k4xSysFileAllocator.IsValid(item);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, valid, "valid", NULL, nullptr);
    return valid ? item : nullptr;
}

// The buffer is not copied: it stays the caller's and must outlive the file, since reads and
// writes go straight to it. The access code has no effect at this level. Returns null when the
// pool has no item left.
void* k4xFileMemoryOpen(void* buffer, u32 length, s32 accessCode)
{
    (void)accessCode;
    k4xSysFile* item = g_k4xFileGlobals.k4xSysFileAllocator.Alloc();
    if (item == nullptr) {  // the pool traced "ran out of handles"
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "ret", NULL, nullptr);
        return nullptr;
    }
    item->base = (u8*)buffer;
    item->length = length;
    item->position = 0;
    return item;
}

// Reads short at the end: with length 100 and position 90, a request for 20 copies 10, returns 10
// and leaves the position at 100. The next read finds nothing available and returns 0.
static s32 MemRead(void* buffer, s32 count, void* file)
{
    k4xSysFile* item = CheckedSysFile(file);
    if (item == nullptr || count <= 0)
        return 0;
    u32 avail = item->position < item->length ? item->length - item->position : 0;
    u32 n = (u32)count < avail ? (u32)count : avail;
    memcpy(buffer, item->base + item->position, n);
    item->position += n;
    return (s32)n;
}

// Unlike MemRead, it does no partial transfer: with length 100 and position 90, writing 20 returns
// 0 and moves nothing, while writing 10 fills the buffer exactly.
static s32 MemWrite(const void* buffer, s32 count, void* file)
{
    k4xSysFile* item = CheckedSysFile(file);
    if (item == nullptr || count <= 0)
        return 0;
    // All or nothing, and without wrapping: position + count <= length.
    if (item->position > item->length || (u32)count > item->length - item->position)
        return 0;
    memcpy(item->base + item->position, buffer, (size_t)count);
    item->position += (u32)count;
    return count;
}

// Origins 0, 1 and 2 count from the start, the current position and the end. A negative offset
// works through unsigned wraparound: origin 2 with -10 on a length of 100 gives 90. Another origin
// leaves the position as it is.
static s32 MemSeek(void* file, s32 offset, s32 origin)
{
    k4xSysFile* item = CheckedSysFile(file);
    if (item == nullptr)
        return -1;
    u32 pos = item->position;
    if (origin == 0)
        pos = (u32)offset;
    else if (origin == 1)
        pos = item->position + (u32)offset;
    else if (origin == 2)
        pos = item->length + (u32)offset;
    // Keeps the position within the length, so a seek cannot leave it past the end of the buffer.
    if (pos > item->length)
        pos = item->length;
    item->position = pos;
    return (s32)pos;
}

// Gives the item back to the pool and leaves the caller's buffer alone.
static s32 MemClose(void* file)
{
    k4xSysFile* item = CheckedSysFile(file);
    if (item != nullptr)
        g_k4xFileGlobals.k4xSysFileAllocator.Free(item);
    return 0;
}

void k4xFileSetupMemoryFileSystem(void)
{
    // This entry lives outside the fileSystems array, so the search for a free entry and removal
    // by index never touch it.
    k4xFileSystem* fs = &g_k4xFileGlobals.memoryFileSystem;
    memset(fs, 0, sizeof *fs);
    // Its open takes a buffer, not a path: k4xFileMemoryOpen, called by
    // k4xFileOpenFromMemory; slot 0 stays empty.
    fs->slots.read = MemRead;
    fs->slots.seek = MemSeek;
    fs->slots.close = MemClose;
    fs->slots.write = MemWrite;
    fs->valid = 1;
    fs->isUser = 0;
    fs->driveIndex = 0;
}

// ---- The application's own file systems. The adapters find the
// application's record through the running file system's user slot.

static_assert(sizeof(k4xFileUserCallbacks) == 16 * sizeof(void*),
              "an application's file-system record is 16 pointer-sized words");

// Checks the range but not isUser, so it relies on the adapters being installed in user entries
// alone. The record it returns may be an empty one, which is why several adapters also test the
// function pointer.
static const k4xFileUserCallbacks* CurrentUser(void)
{
    k4xFileSystem* fs = g_k4xFileGlobals.currentFileSystem;
    if (fs == nullptr || fs->driveIndex < 0 || fs->driveIndex >= K4X_FILE_USER_SLOTS)
        return nullptr;
    return &g_k4xFileGlobals.userCallbacks[fs->driveIndex];
}

static void* UserOpen(const char* path, const char* mode, s32)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    return u && u->open ? u->open(path, mode) : nullptr;
}

// Passing an element size of 1 makes the returned element count a byte count, as with fread.
static s32 UserRead(void* buffer, s32 count, void* file)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    return u && u->read ? (s32)u->read(buffer, 1, (u32)count, file) : 0;
}

static s32 UserSeek(void* file, s32 offset, s32 origin)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    if (u == nullptr || u->seek == nullptr || u->tell == nullptr)
        return -1;
    // The application's seek reports success as 0, while this slot must return the new position,
    // so tell supplies it.
    if (u->seek(file, offset, origin) != 0)
        return -1;
    return u->tell(file);
}

static s32 UserClose(void* file)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    if (u && u->close)
        u->close(file);
    return 0;
}

static void* UserOpenDir(const char* path)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    return u && u->opendir ? u->opendir(path) : nullptr;
}

// 0 means a name was delivered; the fallback of 1 therefore reads as the end of the directory.
static s32 UserReadDir(void* dir, char* name, s32 size)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    return u && u->readdir ? u->readdir(dir, name, size) : 1;
}

static s32 UserCloseDir(void* dir)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    if (u && u->closedir)
        u->closedir(dir);
    return 0;
}

static s32 UserWrite(const void* buffer, s32 count, void* file)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    return u && u->write ? (s32)u->write(buffer, 1, (u32)count, file) : 0;
}

// The null test matters: k4xFileAddUserFileSys installs this adapter when the record has write,
// whether or not it has remove.
static s32 UserDelete(const char* path)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    return u && u->remove ? u->remove(path) : 1;
}

// An empty directory reads as not a directory.
static s32 UserIsDir(const char* path)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    if (u == nullptr)
        return 0;
    // Called without testing the pointers, because k4xFileAddUserFileSys refuses a record that
    // lacks opendir, readdir or closedir.
    void* d = u->opendir(path);
    if (d == nullptr)
        return 0;
    char name[128];
    s32 r = u->readdir(d, name, sizeof name);
    u->closedir(d);
    return r == 0;
}

// There is no separate query in the record, so existence means that the path opens for reading.
static s32 UserExists(const char* path)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    if (u == nullptr)
        return 0;
    void* f = u->open(path, "rb");
    if (f == nullptr)
        return 0;
    u->close(f);
    return 1;
}

static s64 UserSize(const char* path)
{
    const k4xFileUserCallbacks* u = CurrentUser();
    if (u == nullptr)
        return -1;
    void* f = u->open(path, "rb");
    if (f == nullptr)
        return -1;
    // Origin 2 with offset 0 moves to the end, where tell gives the size.
    u->seek(f, 0, 2);
    s32 size = u->tell(f);
    u->close(f);
    return size;
}

s32 k4xFileAddUserFileSys(const k4xFileUserCallbacks* rec)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_FILE)) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_UNAVAIL, 1, NULL);
    }
    QZ_TRACE(FILE, ("k4xFileAddUserFileSys Version:%i", (int)(k4xFileAppVersion() & 0xff)));
    if (rec == nullptr || !rec->open || !rec->read || !rec->required2 || !rec->seek || !rec->tell ||
        !rec->close || !rec->opendir || !rec->readdir || !rec->closedir) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL);
    }
    // A null open marks a free slot. This holds because a record without open was refused above.
    int slot = -1;
    for (int i = 0; i < K4X_FILE_USER_SLOTS && slot < 0; ++i)
        if (g->userCallbacks[i].open == nullptr)
            slot = i;
    if (slot < 0) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_TOO_MANY, 1, NULL);
    }
    k4xFileSystemCallbacks cb;
    memset(&cb, 0, sizeof cb);
    cb.open = UserOpen;
    cb.read = UserRead;
    cb.seek = UserSeek;
    cb.close = UserClose;
    cb.opendir = UserOpenDir;
    cb.readdir = UserReadDir;
    cb.closedir = UserCloseDir;
    cb.isDir = UserIsDir;
    cb.exists = UserExists;
    cb.size = UserSize;
    // Without write, both slots stay null from the memset, which leaves the file system without
    // write and delete.
    if (rec->write) {
        cb.write = UserWrite;
        cb.remove = UserDelete;
    }
    if (k4xFileRegisterFileSystem(&cb, true, slot) != 0)
        return 1;
    // Stored after registration succeeds, so a failure leaves the slot free. It is a copy: the
    // application need not keep its record, but must present equal contents to remove it.
    g->userCallbacks[slot] = *rec;
    return 0;
}

s32 k4xFileRemoveUserFileSys(const k4xFileUserCallbacks* rec)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_FILE)) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_UNAVAIL, 1, NULL);
    }
    if (rec == nullptr || rec->open == nullptr) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL);
    }
    for (int i = 0; i < K4X_FILE_USER_SLOTS; ++i) {
        // Compares all 16 words, so a record differing in one of them is not found. A record added
        // twice holds two slots, and each call removes the first match.
        if (memcmp(&g->userCallbacks[i], rec, sizeof *rec) == 0) {
            // Must come before the memset: closing the remaining handles through UserClose needs
            // the application's close, which is looked up in this record.
            k4xFileRemoveFileSystem(true, i);
            memset(&g->userCallbacks[i], 0, sizeof g->userCallbacks[i]);
            return 0;
        }
    }
    return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, "User callback not found for removal.");
}

// Clears both tables in bulk, without the handle loop of k4xFileRemoveFileSystem.
void k4xFileRemoveAllUserFileSystems(void)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    k4xCallbacksUnRegisterAll(K4X_DEVICE_FILE, nullptr);
    memset(g->userCallbacks, 0, sizeof g->userCallbacks);
    for (int i = 6; i < K4X_FILE_SYSTEMS; ++i)
        memset(&g->fileSystems[i], 0, sizeof g->fileSystems[i]);
}

// ---- Storage settings.

// The quota in bytes, read as text so that sizes beyond 2 GB keep their
// value; a setting that is not a number reads through the int getter.
static s64 TotalStorageSetting(void)
{
    const char* text = k4xEmulatorConfigGetString("FileTotalStorageSize");
    if (text != nullptr) {
        char* end = nullptr;
        long long v = strtoll(text, &end, 10);
        // When no digits were read, end equals text. A negative number also falls through to the
        // int getter, while 3000000000, too large for a 32-bit int, is returned whole.
        if (end != text && v >= 0)
            return (s64)v;
    }
    return (s64)k4xEmulatorConfigGetInt("FileTotalStorageSize");
}

static void OnUseTotalStorageSize(const char*)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    g->quotaOn = k4xEmulatorConfigGetInt("FileUseTotalStorageSize");
    // The new flag takes effect at once; a restart is requested only if an application is already
    // loaded.
    if (k4xFileAppLoaded())
        k4xEmulatorConfigRequireRestart();
}

static void OnTotalStorageSize(const char*)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    s64 total = TotalStorageSetting();
    // Total minus remaining is what is in use. With 100 total and 30 remaining, 70 is used, so a
    // new total of 60 is refused and both fields keep their values.
    if (g->quotaOn && g->quotaTotal - g->quotaRemaining > total) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Insufficient space.");
        return;
    }
    // Shifts the remainder by the change in total, so the used amount stays the same: going from
    // 100 to 80 with 30 remaining leaves 10. It must run before quotaTotal is overwritten.
    g->quotaRemaining += total - g->quotaTotal;
    g->quotaTotal = total;
}

void k4xFileApplyStorageSettings(void)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    int dataDirIsRam = 0;
    k4xConfigGetK4XInt("DataDirIsRAM", &dataDirIsRam);
    // One folder serves both: the ROM folder becomes the RAM folder (once).
    if (dataDirIsRam && g->driveFolders[K4X_FILE_DRIVE_ROM] != nullptr) {
        g->driveFolders[K4X_FILE_DRIVE_RAM] = g->driveFolders[K4X_FILE_DRIVE_ROM];
        // Clearing the ROM folder leaves one owner of the pointer and makes the condition fail on
        // a second call, which would otherwise overwrite the RAM folder again.
        g->driveFolders[K4X_FILE_DRIVE_ROM] = nullptr;
    }
    g->quotaOn = k4xEmulatorConfigGetInt("FileUseTotalStorageSize");
    if (k4xEmulatorConfigExists("FileUseTotalStorageSize"))
        k4xEmulatorConfigSetHandler("FileUseTotalStorageSize", OnUseTotalStorageSize);
    // Both start equal, so nothing counts as used yet. OnTotalStorageSize works from these values,
    // so they are set before it is installed.
    g->quotaTotal = g->quotaRemaining = TotalStorageSetting();
    if (k4xEmulatorConfigExists("FileTotalStorageSize"))
        k4xEmulatorConfigSetHandler("FileTotalStorageSize", OnTotalStorageSize);
}
