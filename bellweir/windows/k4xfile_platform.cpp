// The Windows half of the FILE service: the host-folder file system behind
// rom://, ram://, rst://, raw:// and the extra drives, the unbuffered
// C-library layer with the storage quota, and copies to the RAM folder.
#include <windows.h>

#include "k4xfile_internal.h"
#include "qzstdlib.h"

#include <direct.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

// Serves file calls on Windows by turning a drive path into a host path and handing it to the C
// library or to Win32. k4xFileHostFolderCallbacks_platform publishes the Host functions as a
// table; those that take a path go through MapPath first, which depends on the current file system
// in the shared globals. An open file is a k4xSysFile from the shared pool, checked on each later
// call and given back by HostClose. The same globals hold one storage quota: writes and copies
// that add bytes lower it, while deletes, shortening and emptying opens raise it.
static k4xFileGlobals* G(void)
{
    return &g_k4xFileGlobals;
}

// As a parameter this array type decays to a pointer, so sizeof gives the buffer size only where
// the variable is declared. MapPath therefore passes the constant.
typedef char HostPath[K4X_FILE_HOST_PATH_SIZE];

// The host path behind a path as the running drive sees it; one that does
// not fit is refused.
static bool MapPath(const char* path, HostPath out)
{
    out[0] = 0;
    k4xFileSystem* fs = G()->currentFileSystem;
    if (fs == nullptr || path == nullptr)
        return false;
    int d = fs->driveIndex;
    // The raw drive also takes a plain host path without a prefix. Its length is checked first,
    // because a cut path would name another file.
    if (d == K4X_FILE_DRIVE_RAW) {
        if (QzStartsWithNoCase(path, "raw://"))
            return k4xFileGetSystemPathManual(out, path, d, K4X_FILE_HOST_PATH_SIZE, K4X_DEVICE_FILE) == 0;
        if (strlen(path) >= K4X_FILE_HOST_PATH_SIZE)
            return false;
        k4xFileCopyText(out, path, K4X_FILE_HOST_PATH_SIZE);
        return true;
    }
    // A prefix must name the running drive itself, so one drive's callbacks cannot reach another's
    // folder. A path without a prefix belongs to the running drive, except on the two extra
    // drives, which insist on the prefix.
    if (strstr(path, "://") != nullptr) {
        if (k4xFileGetDriveIndex(path) != d)
            return false;
    } else if (d == K4X_FILE_DRIVE_EXTRA0 || d == K4X_FILE_DRIVE_EXTRA1) {
        return false;
    }
    return k4xFileGetSystemPathManual(out, path, d, K4X_FILE_HOST_PATH_SIZE, K4X_DEVICE_FILE) == 0;
}

// Callers must test the result: when execution goes on after the assertion, a handle the pool does
// not know comes back as null, and its stream is not touched.
static k4xSysFile* CheckedItem(void* file)
{
    k4xSysFile* item = (k4xSysFile*)file;
    bool valid = G()->k4xSysFileAllocator.IsValid(item);
    QZ_ASSERT_AS(
        "K4X_INTERNAL", 0, valid,
        "valid && \"((k4xFileGlobals*)&g_k4xFileGlobals)->g_k4xSysFileAllocator.IsValid((k4xSysFile*)file)\"",
        NULL, nullptr);
    return valid ? item : nullptr;
}

// Turns a C-library errno into a FILE device error. Callers clear errno before the call that may
// fail, so that an older failure is not reported; a value without a case here, 0 included, becomes
// the generic error.
static void StdioError(int err)
{
    int code;
    switch (err) {
    case ENOENT:
    case ENOTDIR: code = K4X_FILE_ERR_NOT_FOUND; break;
    case EACCES: code = K4X_FILE_ERR_ACCESS; break;
    case EEXIST: code = K4X_FILE_ERR_EXISTS; break;
    case ENOTEMPTY: code = K4X_FILE_ERR_NOT_EMPTY; break;
    default:
        QZ_TRACE(FILE, ("unhandled stdio errno: %d", err));
        code = K4X_FILE_ERR_GENERIC;
        break;
    }
    k4xErrorRaise(K4X_DEVICE_FILE, code, 1, NULL);
}

// ---- The C-library layer.

static s64 HostSizeOf(const char* host);

// Returns 0 on success and 1 when fopen fails, without raising an error itself. The item is filled
// in only on success; on failure it stays the caller's to free.
int k4xFileOpen_platform(k4xSysFile* item, const char* hostPath, s32 accessCode)
{
    QZ_TRACE(FILE_VERBOSE, ("k4xFileOpen_platform: %s", hostPath));
    // "w" and "w+" empty the file: its old bytes go back to the quota, as a
    // delete or a truncation gives them back, so a rewrite is charged only
    // for what it writes.
    bool truncates = accessCode == K4X_FILE_ACCESS_W || accessCode == K4X_FILE_ACCESS_WPLUS;
    // The size has to be read before fopen, which empties the file. Rewriting a 300-byte file with
    // 100 bytes gives back 300 here and charges 100 in the write, so the quota ends 200 higher. A
    // missing file answers -1 and gives nothing back.
    s64 old = truncates ? HostSizeOf(hostPath) : -1;
    FILE* s = fopen(hostPath, k4xFileAccessModeText(accessCode));
    if (s == nullptr)
        return 1;
    // The buffering mode must be set before any other operation on the stream.
    setvbuf(s, nullptr, _IONBF, 0);
    item->stream = s;
    item->accessCode = accessCode;
    if (old > 0)
        G()->quotaRemaining += old;
    return 0;
}

// Measures by seeking to the end, then restores the position, so a write can call it on both sides
// of fwrite without moving where the bytes land.
static s64 StreamSize(FILE* s)
{
    long pos = ftell(s);
    fseek(s, 0, SEEK_END);
    long end = ftell(s);
    fseek(s, pos, SEEK_SET);
    return end;
}

// Returns the bytes written, which may be fewer than count. With the quota on, only growth is
// charged: overwriting existing bytes is free.
s32 k4xFileWrite_platform(const void* buffer, s32 count, void* stream)
{
    k4xFileGlobals* g = G();
    FILE* s = (FILE*)stream;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileWrite_platform"));
    if (count <= 0)
        return 0;
    if (!g->quotaOn)
        return (s32)fwrite(buffer, 1, (size_t)count, s);
    s64 pos = ftell(s);
    s64 before = StreamSize(s);
    // Write only what the quota still allows, so that the count answered is
    // what the file holds.
    s64 growth = pos + count > before ? pos + count - before : 0;
    s64 allowed = g->quotaRemaining > 0 ? g->quotaRemaining : 0;
    s32 fit = count;
    // With position 90, size 100 and count 50 the growth is 40. If 25 bytes are allowed, fit is 50
    // - (40 - 25) = 35: 10 bytes overwrite and 25 extend the file to 125. A position far past the
    // end can make f negative, and then nothing is written.
    if (growth > allowed) {
        s64 f = (s64)count - (growth - allowed);
        fit = f > 0 ? (s32)f : 0;
    }
    s32 written = fit > 0 ? (s32)fwrite(buffer, 1, (size_t)fit, s) : 0;
    s64 after = StreamSize(s);
    // The charge comes from the measured sizes, not from count, so a write the disk cuts short
    // costs only what the file really gained.
    g->quotaRemaining += before - after;
    // Only a cut made by the quota raises this error. A short write for another reason shows in
    // the returned count alone.
    if (written < count && fit < count) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "Out of file storage. Use Configuration... File to control storage size limitation");
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DATA, 2, "Insufficient storage space");
    }
    return written;
}

int k4xFileFlush_platform(void* stream)
{
    QZ_TRACE(FILE_VERBOSE, ("k4xFileFlush_platform"));
    if (fflush((FILE*)stream) == EOF) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, NULL);
        QZ_TRACE(FILE_VERBOSE, ("k4xFileFlush_platform error"));
        return 1;
    }
    return 0;
}

// Existence is tested by opening for reading, so a folder, or a file that cannot be opened,
// answers false.
bool k4xFileCheckExists_platform(const char* hostPath)
{
    QZ_TRACE(FILE_VERBOSE, ("k4xFileCheckExists_platform: %s", hostPath));
    if (hostPath == nullptr || hostPath[0] == 0)
        return false;
    FILE* s = fopen(hostPath, "rb");
    if (s == nullptr)
        return false;
    fclose(s);
    return true;
}

bool k4xFileHostFullPath_platform(const char* hostPath, char* out, size_t size)
{
    if (hostPath == nullptr || hostPath[0] == 0 || size == 0)
        return false;
    DWORD n = GetFullPathNameA(hostPath, (DWORD)size, out, nullptr);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed, terminator included. A 10-character result in a 10-byte buffer gives 11 and is
    // refused.
    return n > 0 && n < size;
}

bool k4xFileHostIsDirectory_platform(const char* hostPath)
{
    char p[MAX_PATH + 1];
    k4xFileCopyText(p, hostPath, sizeof p);
    size_t n = strlen(p);
    // _stat does not accept a folder name with a trailing separator, so one is removed. A drive
    // root such as "C:\" keeps its own, since "C:" means the current folder of that drive.
    if (n > 2 && p[n - 2] != ':' && (p[n - 1] == '\\' || p[n - 1] == '/'))
        p[n - 1] = 0;
    struct _stat st;
    if (_stat(p, &st) != 0)
        return false;
    return (st.st_mode & _S_IFDIR) != 0;
}

int k4xFileHostMakeDirectory_platform(const char* hostPath)
{
    if (_mkdir(hostPath) == 0)
        return 0;
    int err = errno;
    if (err == ENOENT)
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1,
                      "Cannot create directory in directory that does not exist.");
    else if (err == EEXIST)
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_EXISTS, 1, "Directory already exists");
    else
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, "Unknown error from system _mkdir");
    return 1;
}

// ---- The host-folder slots.

static void* HostOpen(const char* path, const char*, s32 accessCode)
{
    HostPath host;
    if (!MapPath(path, host))
        return nullptr;
    k4xSysFile* item = G()->k4xSysFileAllocator.Alloc();
    if (item == nullptr) {  // the pool traced "ran out of handles"
        QZ_ASSERT_AS("K4X_INTERNAL", 0, item != nullptr, "item != nullptr", NULL, nullptr);
        return nullptr;
    }
    // A failed open must hand the item back, or each such attempt would use up a pool entry.
    if (k4xFileOpen_platform(item, host, accessCode) != 0) {
        G()->k4xSysFileAllocator.Free(item);
        return nullptr;
    }
    return item;
}

// An update stream needs a positioning call between reading and writing.
static void SwitchDirection(k4xSysFile* item, s32 op)
{
    if (item->lastOp != 0 && item->lastOp != op)
        fseek((FILE*)item->stream, 0, SEEK_CUR);
    item->lastOp = op;
}

// Returns the bytes read; end of file gives a short count without an error. After a real failure
// the bytes already read are still counted, and the error flag is cleared so that it does not
// taint the next read.
static s32 HostRead(void* buffer, s32 count, void* file)
{
    k4xSysFile* item = CheckedItem(file);
    if (item == nullptr || count <= 0)
        return 0;
    FILE* s = (FILE*)item->stream;
    SwitchDirection(item, 1);
    errno = 0;
    size_t got = fread(buffer, 1, (size_t)count, s);
    if (!feof(s) && ferror(s)) {
        StdioError(errno);
        clearerr(s);
    }
    return (s32)got;
}

static s32 HostSeek(void* file, s32 offset, s32 origin)
{
    k4xSysFile* item = CheckedItem(file);
    if (item == nullptr)
        return -1;
    FILE* s = (FILE*)item->stream;
    item->lastOp = 0;
    if (!(origin == 1 && offset == 0)) {
        static const int s_origins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
        errno = 0;
        // The origin is checked before it indexes the table. A bad one leaves errno at 0 and so
        // raises the generic error.
        if (origin < 0 || origin > 2 || fseek(s, offset, s_origins[origin]) != 0) {
            StdioError(errno);
            return -1;
        }
    }
    return (s32)ftell(s);
}

static s32 HostClose(void* file)
{
    k4xSysFile* item = CheckedItem(file);
    if (item == nullptr)
        return 0;
    if (item->stream)
        fclose((FILE*)item->stream);
    G()->k4xSysFileAllocator.Free(item);
    return 0;
}

static s32 HostWrite(const void* buffer, s32 count, void* file)
{
    k4xSysFile* item = CheckedItem(file);
    if (item == nullptr)
        return 0;
    FILE* s = (FILE*)item->stream;
    SwitchDirection(item, 2);
    // Appends land at the end whatever the position: charge them there.
    if (item->accessCode == K4X_FILE_ACCESS_A || item->accessCode == K4X_FILE_ACCESS_APLUS)
        fseek(s, 0, SEEK_END);
    return k4xFileWrite_platform(buffer, count, s);
}

static s32 HostFlush(void* file)
{
    k4xSysFile* item = CheckedItem(file);
    if (item == nullptr)
        return 1;
    return k4xFileFlush_platform(item->stream);
}

// A folder being listed. entry holds the next name not yet handed out, because opening the search
// already delivers the first one; an empty name marks the end.
struct HostDir {
    HANDLE search;
    WIN32_FIND_DATAA entry;
};

static void* HostOpenDir(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return nullptr;
    // The search pattern is the folder and "\\*"; a cut one would list
    // another folder.
    char pattern[K4X_FILE_HOST_PATH_SIZE];
    // The 2 is for the separator and the star, and the comparison leaves a byte for the
    // terminator.
    if (strlen(host) + 2 >= sizeof pattern)
        return nullptr;
    k4xFileCopyText(pattern, host, sizeof pattern);
    QzPathJoin(pattern, "*", sizeof pattern);
    HostDir* d = (HostDir*)k4xMallocOS(sizeof(HostDir), false);
    if (d == nullptr)
        return nullptr;
    memset(d, 0, sizeof *d);
    d->search = FindFirstFileA(pattern, &d->entry);
    if (d->search == INVALID_HANDLE_VALUE) {
        k4xFreeOS(d);
        return nullptr;
    }
    return d;
}

static bool IsDotEntry(const WIN32_FIND_DATAA& e)
{
    return (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (strcmp(e.cFileName, ".") == 0 || strcmp(e.cFileName, "..") == 0);
}

// A failed search step counts as the end of the listing. The emptied name makes further
// HostReadDir calls answer 1 without searching again.
static void Advance(HostDir* d)
{
    if (!FindNextFileA(d->search, &d->entry))
        d->entry.cFileName[0] = 0;
}

// Returns 0 with a name in out, or 1 when there are no more. The name is copied before Advance,
// which overwrites the entry.
static s32 HostReadDir(void* dir, char* out, s32 size)
{
    HostDir* d = (HostDir*)dir;
    if (d == nullptr || size <= 0)
        return 1;
    while (d->entry.cFileName[0] && IsDotEntry(d->entry))
        Advance(d);
    if (d->entry.cFileName[0] == 0)
        return 1;
    k4xFileCopyText(out, d->entry.cFileName, (size_t)size);
    Advance(d);
    QzPathNormalise(out);
    return 0;
}

static s32 HostCloseDir(void* dir)
{
    HostDir* d = (HostDir*)dir;
    if (d != nullptr) {
        FindClose(d->search);
        k4xFreeOS(d);
    }
    return 0;
}

static s32 HostIsDir(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 0;
    return k4xFileHostIsDirectory_platform(host) ? 1 : 0;
}

static s32 HostExists(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 0;
    return k4xFileCheckExists_platform(host) ? 1 : 0;
}

static bool HostAttributes(const char* host, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    return GetFileAttributesExA(host, GetFileExInfoStandard, data) != 0;
}

static u64 HostLastWriteTime(const char* path)
{
    HostPath host;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!MapPath(path, host) || !HostAttributes(host, &data))
        return (u64)-1;
    u64 t = ((u64)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    // File times count 100-nanosecond units from 1601: dividing by 10000 gives milliseconds, and
    // the subtraction moves the start to 1970. For example 116444736010000000 becomes
    // 11644473601000, then 1000, one second into 1970.
    return t / 10000 - 11644473600000ULL;
}

static s64 HostSizeOf(const char* host)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!HostAttributes(host, &data))
        return -1;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (s64)(((u64)data.nFileSizeHigh << 32) | data.nFileSizeLow);
}

static s64 HostSize(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 0;
    return HostSizeOf(host);
}

static s64 HostFree(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 0;
    if (QzStartsWithNoCase(path, "rom://"))
        return 0;
    return G()->quotaRemaining;
}

static s64 HostTotal(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 0;
    return G()->quotaTotal;
}

static s32 HostDelete(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 1;
    QZ_TRACE(FILE_VERBOSE, ("deleting file: %s", host));
    // Once the file is removed its size can no longer be read, so it is taken first and credited
    // only if the removal succeeds.
    s64 size = HostSizeOf(host);
    errno = 0;
    if (remove(host) == 0) {
        // A file of unknown size gives nothing back.
        if (size > 0)
            G()->quotaRemaining += size;
        return 0;
    }
    int err = errno;
    if (err == ENOENT)
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
    else if (err == EACCES)
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_ACCESS, 1, "Attempt to delete a read-only file");
    else
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, NULL);
    return 1;
}

static s32 HostMkdir(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 1;
    return k4xFileHostMakeDirectory_platform(host);
}

static s32 HostRmdir(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 1;
    if (RemoveDirectoryA(host))
        return 0;
    // The error code is fetched at once, since a later system call may replace it.
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
    else if (err == ERROR_FILE_EXISTS || err == ERROR_DIR_NOT_EMPTY)
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_EMPTY, 1, NULL);
    else if (err == ERROR_SHARING_VIOLATION)
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_EMPTY, 1,
                      "Sharing violation attempting to remove directory");
    else
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, "GetLastError returned %d", (int)err);
    return 1;
}

static s32 HostTruncate(const char* path, u32 size)
{
    HostPath host;
    if (!MapPath(path, host))
        return 1;
    // The share mode of 0 makes this fail while another handle to the file is open. Every failure
    // to open is reported as not found.
    HANDLE h = CreateFileA(host, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND, 1, NULL);
    }
    LARGE_INTEGER want, got;
    want.QuadPart = size;
    if (!SetFilePointerEx(h, want, &got, FILE_BEGIN) || got.QuadPart != want.QuadPart) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 2, "Can't seek %s", host);
        CloseHandle(h);
        return 1;
    }
    LARGE_INTEGER old;
    // An unreadable old size counts as unchanged, so growth is 0 and the quota stays as it is.
    if (!GetFileSizeEx(h, &old))
        old.QuadPart = size;
    // Growing past the quota is refused before the file changes.
    s64 growth = (s64)size - (s64)old.QuadPart;
    if (G()->quotaOn && growth > 0 && growth > G()->quotaRemaining) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "Out of file storage. Use Configuration... File to control storage size limitation");
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DATA, 2, "Insufficient storage space");
        CloseHandle(h);
        return 1;
    }
    if (!SetEndOfFile(h)) {
        // The length did not change: nothing to give back to the quota.
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 2, "Couldn't set length of %s", host);
        CloseHandle(h);
        return 1;
    }
    // Shortening 100 bytes to 40 gives back 60; extending 100 to 160 takes 60.
    G()->quotaRemaining += (s64)old.QuadPart - (s64)size;
    CloseHandle(h);
    return 0;
}

// The quota is left alone, because a rename changes no file's size. The C library's rename on
// Windows fails if the target already exists.
static s32 HostRename(const char* from, const char* to)
{
    HostPath a, b;
    if (!MapPath(from, a) || !MapPath(to, b))
        return 1;
    if (rename(a, b) != 0) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, NULL);
    }
    return 0;
}

// Both tables are built on the first call and are static, so the pointer returned stays valid for
// the whole run and is shared by its callers.
const k4xFileSystemCallbacks* k4xFileHostFolderCallbacks_platform(bool writable)
{
    static k4xFileSystemCallbacks s_readOnly, s_writable;
    static bool s_ready = false;
    if (!s_ready) {
        k4xFileSystemCallbacks cb;
        memset(&cb, 0, sizeof cb);
        cb.open = HostOpen;
        cb.read = HostRead;
        cb.seek = HostSeek;
        cb.close = HostClose;
        cb.opendir = HostOpenDir;
        cb.readdir = HostReadDir;
        cb.closedir = HostCloseDir;
        cb.isDir = HostIsDir;
        cb.lastWriteTime = HostLastWriteTime;
        cb.exists = HostExists;
        cb.size = HostSize;
        cb.freeSpace = HostFree;
        cb.totalSpace = HostTotal;
        // This copy must come before the writing slots are filled in: in the read-only table they
        // stay null from the memset.
        s_readOnly = cb;
        cb.write = HostWrite;
        cb.remove = HostDelete;
        cb.mkdir = HostMkdir;
        cb.rmdir = HostRmdir;
        cb.truncate = HostTruncate;
        cb.flush = HostFlush;
        cb.rename = HostRename;
        s_writable = cb;
        s_ready = true;
    }
    return writable ? &s_writable : &s_readOnly;
}

// ---- Copy of a read-only file into the RAM folder, so that it can be written.

static int CopyToRAM(const char* path)
{
    k4xFileGlobals* g = G();
    HostPath src, dst;
    if (k4xFileGetSystemPathManual(src, path, K4X_FILE_DRIVE_ROM, sizeof src, K4X_DEVICE_FILE) ||
        k4xFileGetSystemPathManual(dst, path, K4X_FILE_DRIVE_RAM, sizeof dst, K4X_DEVICE_FILE))
        return 1;
    WIN32_FIND_DATAA found;
    // The search supplies the file's size and its name as stored on the host, so asking for
    // "readme.txt" can produce a copy named "README.TXT".
    HANDLE h = FindFirstFileA(src, &found);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    FindClose(h);
    // Twice the usual size, so that an overlong joined path can be seen and refused by the length
    // check.
    char target[2 * K4X_FILE_HOST_PATH_SIZE];
    QzPathGetDirname(dst, target);
    QzPathJoin(target, found.cFileName, sizeof target);
    if (strlen(target) >= K4X_FILE_HOST_PATH_SIZE)
        return 1;
    // TRUE makes the copy fail if the target exists, so a RAM file that was already changed is not
    // overwritten, nor charged a second time.
    if (!CopyFileA(src, target, TRUE))
        return 1;
    g->quotaRemaining -= (s64)(((u64)found.nFileSizeHigh << 32) | found.nFileSizeLow);
    if (g->quotaOn && g->quotaRemaining < 0) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Out of file storage.");
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DATA, 2, "Insufficient storage space");
    }
    // CopyFileA carries the attributes over; a read-only source would leave a copy that cannot be
    // opened for writing.
    SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    return 0;
}

// The work sits in a separate function so that its many early returns all pass through
// k4xInternalCallEnd, keeping the pair balanced.
int k4xFileCopyToRAM_platform(const char* path)
{
    k4xInternalCallBegin();
    int r = CopyToRAM(path);
    k4xInternalCallEnd();
    return r;
}
