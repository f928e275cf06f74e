// The FILE service's host half over the C library and POSIX: the
// host-folder file system behind the drives, unbuffered streams, folders
// and copies into the RAM folder. Host folders have no storage quota here.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "k4xfile_internal.h"
#include "k4xnull.h"
#include "qzpath.h"
#include "qzstdlib.h"

namespace {

// Serves file operations for the drives out of ordinary host folders. A drive picks one of two
// callback tables, read-only or read-write, and its calls then arrive with a drive path, which
// MapPath turns into a host path under the file system set as current in g_k4xFileGlobals. Open
// files are k4xSysFile items from a shared pool, checked against that pool before use. The
// _platform functions below take host paths or raw streams instead, and several callbacks end in
// them.
typedef char HostPath[K4X_FILE_HOST_PATH_SIZE];

// The drives build host paths with Windows separators; here they are '/'.
const char* Posix(char* path)
{
    for (char* p = path; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return path;
}

// A host path handed in by the generic half, with '/' separators; null
// when it does not fit.
const char* Posix(const char* hostPath, HostPath out)
{
    // Refused rather than cut short: a truncated path could name a different file.
    if (hostPath == nullptr || strlen(hostPath) >= K4X_FILE_HOST_PATH_SIZE)
        return nullptr;
    k4xFileCopyText(out, hostPath, K4X_FILE_HOST_PATH_SIZE);
    return Posix(out);
}

// The host path behind a path as the running drive sees it; one that does
// not fit is refused.
bool MapPath(const char* path, HostPath out)
{
    // Empty from the start, so the early refusals leave a terminated string behind.
    out[0] = 0;
    k4xFileSystem* fs = g_k4xFileGlobals.currentFileSystem;
    if (fs == nullptr || path == nullptr)
        return false;
    int drive = fs->driveIndex;
    if (drive == K4X_FILE_DRIVE_RAW && !QzStartsWithNoCase(path, "raw://"))
        return Posix(path, out) != nullptr;
    if (drive != K4X_FILE_DRIVE_RAW) {
        // A path with a scheme must name the running drive. One without a scheme is taken as
        // relative to that drive, except on the two extra drives, which insist on the scheme.
        if (strstr(path, "://") != nullptr ? k4xFileGetDriveIndex(path) != drive
                                           : drive == K4X_FILE_DRIVE_EXTRA0 || drive == K4X_FILE_DRIVE_EXTRA1)
            return false;
    }
    if (k4xFileGetSystemPathManual(out, path, drive, K4X_FILE_HOST_PATH_SIZE, K4X_DEVICE_FILE) != 0)
        return false;
    Posix(out);
    return true;
}

// Handles arrive as bare pointers, so the pool decides whether one is a live item; callers treat
// null as a bad handle.
k4xSysFile* Item(void* file)
{
    k4xSysFile* item = (k4xSysFile*)file;
    return g_k4xFileGlobals.k4xSysFileAllocator.IsValid(item) ? item : nullptr;
}

int Fail(s32 code, const char* detail)
{
    if (detail == nullptr)
        return k4xErrorRaise(K4X_DEVICE_FILE, code, K4X_ERROR_PRIORITY_NORMAL, NULL);
    // The detail goes through "%s", so a percent sign in it is not read as a format.
    return k4xErrorRaise(K4X_DEVICE_FILE, code, K4X_ERROR_PRIORITY_NORMAL, "%s", detail);
}

// errno of a failed call as the file service's error.
int Errno(int err)
{
    // Codes without a service error of their own become a device error that carries the C
    // library's text.
    switch (err) {
    case ENOENT:
    case ENOTDIR: return Fail(K4X_FILE_ERR_NOT_FOUND, nullptr);
    case EACCES:
    case EPERM: return Fail(K4X_FILE_ERR_ACCESS, nullptr);
    case EEXIST: return Fail(K4X_FILE_ERR_EXISTS, nullptr);
    case ENOTEMPTY: return Fail(K4X_FILE_ERR_NOT_EMPTY, nullptr);
    default: return Fail(K4X_FILE_ERR_DEVICE, strerror(err));
    }
}

bool Stat(const char* path, struct stat* st)
{
    HostPath host;
    return MapPath(path, host) && stat(host, st) == 0;
}

void* HostOpen(const char* path, const char*, s32 accessCode)
{
    HostPath host;
    if (!MapPath(path, host))
        return nullptr;
    // The item is taken after the path has been mapped, so a refused path costs no pool slot; a
    // failed open gives the slot back.
    k4xSysFile* item = g_k4xFileGlobals.k4xSysFileAllocator.Alloc();
    if (item == nullptr)
        return nullptr;
    if (k4xFileOpen_platform(item, host, accessCode) != 0) {
        g_k4xFileGlobals.k4xSysFileAllocator.Free(item);
        return nullptr;
    }
    return item;
}

// An update stream needs a positioning call between reading and writing.
FILE* Stream(k4xSysFile* item, s32 op)
{
    FILE* s = (FILE*)item->stream;
    // lastOp is 1 after a read, 2 after a write and 0 when no switch is pending. A read following
    // a write thus seeks by 0 bytes, which moves nothing but satisfies the C library.
    if (item->lastOp != 0 && item->lastOp != op)
        fseek(s, 0, SEEK_CUR);
    item->lastOp = op;
    return s;
}

s32 HostRead(void* buffer, s32 count, void* file)
{
    k4xSysFile* item = Item(file);
    if (item == nullptr || count <= 0)
        return 0;
    FILE* s = Stream(item, 1);
    size_t got = fread(buffer, 1, (size_t)count, s);
    // A short count alone may just be the end of the file, so the error flag decides. It is
    // cleared after reporting, or the next good read would raise the error again; bytes already
    // read are still returned.
    if (ferror(s)) {
        Errno(errno);
        clearerr(s);
    }
    return (s32)got;
}

s32 HostSeek(void* file, s32 offset, s32 origin)
{
    static const int origins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    k4xSysFile* item = Item(file);
    if (item == nullptr)
        return -1;
    // The seek below is itself the positioning call, so the next read or write needs no extra one.
    item->lastOp = 0;
    FILE* s = (FILE*)item->stream;
    if (origin < 0 || origin > 2 || fseek(s, offset, origins[origin]) != 0) {
        Errno(errno);
        return -1;
    }
    return (s32)ftell(s);
}

s32 HostClose(void* file)
{
    // A bad handle is ignored and still answers 0. The stream is closed before the item returns to
    // the pool, where it can be handed out again.
    k4xSysFile* item = Item(file);
    if (item != nullptr) {
        fclose((FILE*)item->stream);
        g_k4xFileGlobals.k4xSysFileAllocator.Free(item);
    }
    return 0;
}

s32 HostWrite(const void* buffer, s32 count, void* file)
{
    k4xSysFile* item = Item(file);
    return item != nullptr ? k4xFileWrite_platform(buffer, count, Stream(item, 2)) : 0;
}

s32 HostFlush(void* file)
{
    k4xSysFile* item = Item(file);
    return item != nullptr ? k4xFileFlush_platform(item->stream) : 1;
}

void* HostOpenDir(const char* path)
{
    HostPath host;
    return MapPath(path, host) ? opendir(host) : nullptr;
}

s32 HostReadDir(void* dir, char* out, s32 size)
{
    if (dir == nullptr || size <= 0)
        return 1;
    // Returns 0 with one name per call and 1 at the end of the folder; the self and parent entries
    // are passed over within the same call.
    while (struct dirent* e = readdir((DIR*)dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            k4xFileCopyText(out, e->d_name, (size_t)size);
            QzPathNormalise(out);
            return 0;
        }
    }
    return 1;
}

s32 HostCloseDir(void* dir)
{
    if (dir != nullptr)
        closedir((DIR*)dir);
    return 0;
}

s32 HostIsDir(const char* path)
{
    struct stat st;
    return Stat(path, &st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

s32 HostExists(const char* path)
{
    struct stat st;
    return Stat(path, &st) && S_ISREG(st.st_mode) ? 1 : 0;
}

u64 HostLastWriteTime(const char* path)
{
    struct stat st;
    // Milliseconds since the Unix epoch: 5 s and 250000000 ns give 5250. A path that cannot be
    // examined gives all bits set.
    return Stat(path, &st) ? (u64)st.st_mtim.tv_sec * 1000 + (u64)st.st_mtim.tv_nsec / 1000000 : (u64)-1;
}

s64 HostSize(const char* path)
{
    struct stat st;
    return Stat(path, &st) ? (s64)st.st_size : -1;
}

s64 HostFree(const char* path)
{
    HostPath host;
    return MapPath(path, host) && !QzStartsWithNoCase(path, "rom://") ? g_k4xFileGlobals.quotaRemaining : 0;
}

s64 HostTotal(const char* path)
{
    HostPath host;
    return MapPath(path, host) ? g_k4xFileGlobals.quotaTotal : 0;
}

s32 HostRemove(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 1;
    // Here and in the calls below, a path that does not map answers 1 without raising an error,
    // while a failed host call raises one through Errno.
    return remove(host) == 0 ? 0 : Errno(errno);
}

s32 HostMkdir(const char* path)
{
    HostPath host;
    return MapPath(path, host) ? k4xFileHostMakeDirectory_platform(host) : 1;
}

s32 HostRmdir(const char* path)
{
    HostPath host;
    if (!MapPath(path, host))
        return 1;
    return rmdir(host) == 0 ? 0 : Errno(errno);
}

s32 HostTruncate(const char* path, u32 size)
{
    HostPath host;
    if (!MapPath(path, host))
        return 1;
    // Can also lengthen the file; POSIX fills the added part with zeros.
    return truncate(host, (off_t)size) == 0 ? 0 : Errno(errno);
}

s32 HostRename(const char* from, const char* to)
{
    HostPath a, b;
    // Both names go through the same current drive, so a target that names another drive by its
    // scheme is refused.
    if (!MapPath(from, a) || !MapPath(to, b))
        return 1;
    return rename(a, b) == 0 ? 0 : Fail(K4X_FILE_ERR_DEVICE, nullptr);
}

}  // namespace

extern "C" {

// ---- The C-library layer.

K4X_NULL_REPLACEABLE int k4xFileOpen_platform(k4xSysFile* item, const char* hostPath, s32 accessCode)
{
    HostPath host;
    FILE* s = Posix(hostPath, host) ? fopen(host, k4xFileAccessModeText(accessCode)) : nullptr;
    if (s == nullptr)
        return 1;
    // Must come before any other operation on the stream. Without a buffer, written bytes reach
    // the host at once.
    setvbuf(s, nullptr, _IONBF, 0);
    item->stream = s;
    item->accessCode = accessCode;
    return 0;
}

K4X_NULL_REPLACEABLE s32 k4xFileWrite_platform(const void* buffer, s32 count, void* stream)
{
    // A negative count would turn into a huge size_t, so it writes nothing.
    return count > 0 ? (s32)fwrite(buffer, 1, (size_t)count, (FILE*)stream) : 0;
}

K4X_NULL_REPLACEABLE int k4xFileFlush_platform(void* stream)
{
    return fflush((FILE*)stream) == 0 ? 0 : Fail(K4X_FILE_ERR_DEVICE, nullptr);
}

K4X_NULL_REPLACEABLE bool k4xFileCheckExists_platform(const char* hostPath)
{
    HostPath host;
    struct stat st;
    // Folders and other non-regular files count as absent.
    return Posix(hostPath, host) && host[0] != 0 && stat(host, &st) == 0 && S_ISREG(st.st_mode);
}

K4X_NULL_REPLACEABLE bool k4xFileHostIsDirectory_platform(const char* hostPath)
{
    HostPath host;
    struct stat st;
    return Posix(hostPath, host) && stat(host, &st) == 0 && S_ISDIR(st.st_mode);
}

K4X_NULL_REPLACEABLE int k4xFileHostMakeDirectory_platform(const char* hostPath)
{
    HostPath host;
    if (!Posix(hostPath, host))
        return 1;
    // Makes one level, so the parent must exist; the process umask trims the mode. An existing
    // folder is reported as K4X_FILE_ERR_EXISTS.
    return mkdir(host, 0777) == 0 ? 0 : Errno(errno);
}

K4X_NULL_REPLACEABLE const k4xFileSystemCallbacks* k4xFileHostFolderCallbacks_platform(bool writable)
{
    // Entries are positional and must follow the field order of k4xFileSystemCallbacks. The null
    // slots are the modifying calls and flush.
    static const k4xFileSystemCallbacks readOnly = {
        HostOpen,   HostRead, HostSeek, HostClose, HostOpenDir, HostReadDir, HostCloseDir,
        nullptr,    nullptr,  nullptr,  nullptr,   HostIsDir,   nullptr,     HostLastWriteTime,
        HostExists, nullptr,  nullptr,  HostSize,  HostFree,    HostTotal};
    static const k4xFileSystemCallbacks readWrite = {
        HostOpen,   HostRead,   HostSeek,   HostClose, HostOpenDir, HostReadDir,  HostCloseDir,
        HostWrite,  HostRemove, HostMkdir,  HostRmdir, HostIsDir,   HostTruncate, HostLastWriteTime,
        HostExists, HostFlush,  HostRename, HostSize,  HostFree,    HostTotal};
    return writable ? &readWrite : &readOnly;
}

// A copy of a read-only (rom://) file into the RAM folder, so that it can
// be written.
K4X_NULL_REPLACEABLE int k4xFileCopyToRAM_platform(const char* path)
{
    HostPath src, dst;
    k4xInternalCallBegin();
    bool mapped =
        k4xFileGetSystemPathManual(src, path, K4X_FILE_DRIVE_ROM, sizeof src, K4X_DEVICE_FILE) == 0 &&
        k4xFileGetSystemPathManual(dst, path, K4X_FILE_DRIVE_RAM, sizeof dst, K4X_DEVICE_FILE) == 0;
    k4xInternalCallEnd();
    FILE* in = mapped ? fopen(Posix(src), "rb") : nullptr;
    if (in == nullptr)
        return 1;
    // The "x" makes the open fail when the RAM copy already exists, so changes made to it earlier
    // are not overwritten.
    FILE* out = fopen(Posix(dst), "wbx");
    int result = out != nullptr ? 0 : 1;
    char block[4096];
    // A 10000-byte file goes through as 4096, 4096 and 1808 bytes, then a read of 0 ends the loop.
    // result is tested first, so nothing is written when the target did not open.
    for (size_t n; result == 0 && (n = fread(block, 1, sizeof block, in)) > 0;)
        if (fwrite(block, 1, n, out) != n)
            result = 1;
    // fread gives 0 for an error as well as for the end, so a broken read has to be told apart
    // here.
    if (ferror(in))
        result = 1;
    fclose(in);
    // Closing flushes the last buffered bytes, so a failure here means an incomplete copy.
    if (out != nullptr && fclose(out) != 0)
        result = 1;
    return result;
}

}  // extern "C"
