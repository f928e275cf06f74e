// File handles: open modes, the shared 512-byte buffer, reading, writing,
// positioning and the metrics of open files.
#include "k4xfile_internal.h"

#include <stdio.h>

// Implements stream handles on top of the slot tables of the file systems. Opening parses the
// mode, finds the file system for the path, refuses conflicting opens and then calls the open
// slot. Reads and writes of ordinary handles pass through one buffer in g_k4xFileGlobals, which
// belongs to one handle at a time; before another handle takes it, the owner's pending bytes are
// written or its stream is moved back over unread ones. Text reads add a one-byte pushback on top,
// and direct handles go round the buffer. Code that moves or measures a stream must settle or
// account for the buffer first.
static bool HandleOk(k4xFile* f)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    // The spare record counts while it holds a file, like a pool handle.
    if ((f == &g->k4xFileSpareHandle && f->fsFile != nullptr) || g->files.IsValid(f))
        return true;
    k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "Invalid k4xFile handle %p", (void*)f);
    return false;
}

static bool Owns(k4xFile* f)
{
    return g_k4xFileGlobals.buffer.owner == f;
}

static bool IsAppend(const k4xFile* f)
{
    return f->accessCode == K4X_FILE_ACCESS_A || f->accessCode == K4X_FILE_ACCESS_APLUS;
}

// Slot calls on a handle's file system.
static s32 FsRead(k4xFile* f, void* buf, s32 n)
{
    k4xFileSystem* fs = f->fileSystem;
    return k4xFileCallFS(fs, fs->slots.read, (s32)0, buf, n, f->fsFile);
}
static s32 FsWrite(k4xFile* f, const void* buf, s32 n)
{
    k4xFileSystem* fs = f->fileSystem;
    return k4xFileCallFS(fs, fs->slots.write, (s32)0, buf, n, f->fsFile);
}
static s32 FsSeek(k4xFile* f, s32 offset, s32 origin)
{
    k4xFileSystem* fs = f->fileSystem;
    return k4xFileCallFS(fs, fs->slots.seek, (s32)-1, f->fsFile, offset, origin);
}

// A null fsFile is what marks the spare record as free, for TakeHandle as well as for HandleOk, so
// clearing it is the whole release; other handles go back to the pool. The file system's own
// stream is not closed here, so it must be closed already or never have been opened.
static void ReleaseHandle(k4xFile* f)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    if (f == &g->k4xFileSpareHandle)
        f->fsFile = nullptr;
    else
        g->files.Free(f);
}

const char* k4xFileAccessModeText(s32 accessCode)
{
    switch (accessCode) {
    case K4X_FILE_ACCESS_R: return "rb";
    case K4X_FILE_ACCESS_W: return "wb";
    case K4X_FILE_ACCESS_RPLUS: return "r+b";
    case K4X_FILE_ACCESS_WPLUS: return "w+b";
    case K4X_FILE_ACCESS_A: return "ab";
    case K4X_FILE_ACCESS_APLUS: return "a+b";
    default:
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Invalid file access mode %i", (int)accessCode);
        return "";
    }
}

// Works in two steps: a U, b or t right behind the first letter is taken out, then the start of
// the text is matched against the table and the rest may hold one b or t and one U. "rb+" becomes
// "r+" with binary set, and "r+b" gives the same result through the second step. Anything left
// over is an error. accessCode is written only when a table entry matches, while binary and noUser
// are reset on each call.
int k4xFilePathInterpretMode(const char* mode, s32* accessCode, s32* binary, bool* noUser)
{
    char text[10];
    size_t n = 0;
    // At most nine characters are kept. The longest accepted text has five, such as "rU+bU", so a
    // mode that was cut here still has characters left over below and is refused.
    for (const char* p = mode; *p && n < sizeof text - 1; ++p) {
        if (*p == 'M' || *p == 'V' || *p == 'C' || *p == 'R') {
            QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                         "Use of filepath mode chars (M,V,C,R) with k4xFileOpen is deprecated");
            continue;
        }
        text[n++] = *p;
    }
    text[n] = 0;
    *binary = 0;
    *noUser = false;
    if (text[0] && (text[1] == 'U' || text[1] == 'b' || text[1] == 't')) {
        if (text[1] == 'U')
            *noUser = true;
        else
            *binary = text[1] == 'b';
        // Closes the gap including the terminator: "rb+" has "+" and its zero byte moved down by
        // one, which leaves "r+".
        memmove(text + 1, text + 2, strlen(text + 2) + 1);
    }
    // The entries with a plus must come before the single letters, because the first prefix match
    // wins: with "r" first, "r+" would match it and leave "+" as an invalid rest.
    static const struct {
        const char* text;
        s32 code;
    } s_modes[] = {
        {"r+", K4X_FILE_ACCESS_RPLUS}, {"w+", K4X_FILE_ACCESS_WPLUS}, {"a+", K4X_FILE_ACCESS_APLUS},
        {"r", K4X_FILE_ACCESS_R},      {"w", K4X_FILE_ACCESS_W},      {"a", K4X_FILE_ACCESS_A},
    };
    const char* rest = nullptr;
    for (const auto& m : s_modes) {
        size_t len = strlen(m.text);
        if (strncmp(text, m.text, len) == 0) {
            *accessCode = m.code;
            rest = text + len;
            break;
        }
    }
    if (rest != nullptr) {
        if (*rest == 'b' || *rest == 't') {
            if (*rest == 'b')
                *binary = 1;
            ++rest;
        }
        if (*rest == 'U') {
            *noUser = true;
            ++rest;
        }
    }
    if (rest == nullptr || *rest != 0) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_INVALID_MODE, 2, "Mode \"%s\" is invalid", mode);
    }
    return 0;
}

// Calls the runtime makes to itself use the spare record while it is free, so they still get a
// handle when the application has used up the pool. A nested internal open finds the spare taken
// and falls back to the pool. The result is null when the pool has none left.
static k4xFile* TakeHandle(void)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    k4xFile* f;
    if (k4xFileInInternalCall() && g->k4xFileSpareHandle.fsFile == nullptr) {
        f = &g->k4xFileSpareHandle;
        memset(f, 0, sizeof *f);
        f->flags = K4X_FILE_HANDLE_SPARE;
    } else {
        f = g->files.Alloc();
    }
    return f;
}

static void MetricsOpened(const char* callerPath, const char* mode)
{
    char path[K4X_FILE_DEVICE_PATH_SIZE];
    // The metric is named by the normalised path. The open calls put the same normalised text into
    // f->path afterwards, and MetricsClosed builds the name from that, so both sides must keep the
    // same spelling or the entry stays behind after the close.
    k4xFileCopyText(path, callerPath, sizeof path);
    QzPathNormalise(path);
    char value[300];
    snprintf(value, sizeof value, "Access: \"%s\", User FS: %s", mode, "No");
    char name[512];
    snprintf(name, sizeof name, "Quorvex System/File/Current Open Files/\"%s\"", path);
    k4xMetricsSetString(name, value);
    snprintf(name, sizeof name, "Quorvex System/File/All Opened Files/\"%s\"", path);
    k4xMetricsSetString(name, value);
    k4xMetricsAddInt("Quorvex System/File/Num Files Open", 1);
    k4xMetricsSetFrameReset("Quorvex System/File/Num Files Open", false);
}

static void MetricsClosed(const k4xFile* f)
{
    char name[512];
    snprintf(name, sizeof name, "Quorvex System/File/Current Open Files/\"%s\"", f->path);
    k4xMetricsRemove(name);
    k4xMetricsAddInt("Quorvex System/File/Num Files Open", -1);
}

// With direct set, the path is neither checked nor resolved but goes as it is to the raw drive's
// record. Each failure after TakeHandle has to release the handle before it returns, and null is
// the result in all failure cases.
k4xFile* k4xFileOpenInternal(const char* path, const char* mode, bool direct)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileOpen: start: '%s' [%s]", path ? path : "(null)", mode ? mode : "(null)"));
    if (ServiceOff())
        return nullptr;
    if (mode == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "NULL paramater");
        return nullptr;
    }
    char copy[K4X_FILE_DEVICE_PATH_SIZE];
    if (direct) {
        if (path == nullptr) {
            k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "Null path");
            return nullptr;
        }
        k4xFileCopyText(copy, path, sizeof copy);
    } else if (k4xFileCheckPath(copy, path, K4X_DEVICE_FILE)) {
        return nullptr;
    }
    k4xFile* f = TakeHandle();
    if (f == nullptr) {
        QZ_TRACE(FILE, ("k4xFileOpen handle alloc FAILED: (\"%s\",\"%s\")", path, mode));
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_TOO_MANY, 2, "Out of k4xFile handles");
        return nullptr;
    }
    f->fsFile = nullptr;
    f->pushback = -1;
    s32 access = 0, binary = 0;
    bool noUser = false;
    if (k4xFilePathInterpretMode(mode, &access, &binary, &noUser) != 0) {
        QZ_TRACE(FILE, ("k4xFileOpen k4xFilePathInterpretMode failed"));
        ReleaseHandle(f);
        return nullptr;
    }
    if (!binary)
        f->flags |= K4X_FILE_HANDLE_TEXT;
    k4xFileSystem* fs;
    if (direct) {
        fs = &g->fileSystems[K4X_FILE_DRIVE_RAW];
    } else {
        u32 flags = 0;
        if (access != K4X_FILE_ACCESS_R)
            flags |= K4X_FILE_RESOLVE_WRITE;
        // This tests the lowest bit of the access code itself, so the choice depends on the
        // numeric values of the K4X_FILE_ACCESS constants; renumbering them would change which
        // modes ask for the parent flag.
        if ((access & 1) == 0)
            flags |= K4X_FILE_RESOLVE_PARENT;
        if (noUser)
            flags |= K4X_FILE_RESOLVE_NO_USER;
        fs = k4xFileResolve(copy, flags, K4X_DEVICE_FILE);
    }
    if (fs == nullptr) {
        QZ_TRACE(FILE, ("k4xFileOpen failed: ('%s', '%s') (root = %s)", copy, mode, g->root));
        ReleaseHandle(f);
        return nullptr;
    }
    f->fileSystem = fs;
    // A direct handle never puts its data in the shared buffer: each of its reads and writes goes
    // straight to the slots.
    if (fs->isUser)
        f->flags |= K4X_FILE_HANDLE_DIRECT;

    // One file, whatever name it was opened by: an unprefixed path is
    // hashed with the prefix of the drive that holds it.
    char resolved[300];
    if (!direct && !fs->isUser && strstr(copy, "://") == nullptr)
        snprintf(resolved, sizeof resolved, "%s%s", k4xFileDriveName(fs->driveIndex), copy);
    else
        k4xFileCopyText(resolved, copy, sizeof resolved);
    u32 hash = k4xFilePathHash(resolved);
    // Any number of readers may share a file, but a writer must be alone. Files are compared by
    // hash only, and the hash folds A-Z, so names that differ just in case count as the same file.
    // The loop covers the pool and not the spare record. It runs before the open slot is called,
    // so a refused open never reaches the file system.
    for (int i = 0; i < K4X_FILE_HANDLES; ++i) {
        k4xFile* o = g->files.ItemAt(i);
        if (o == f || !g->files.IsValid(o) || o->pathHash != hash)
            continue;
        if ((o->accessCode & K4X_FILE_ACCESS_WRITING) || (access & K4X_FILE_ACCESS_WRITING)) {
            QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                         "Simultaneous read and write handles to the same file (%s) is not supported.", copy);
            k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_ACCESS, 1, "file %s is already open", copy);
            ReleaseHandle(f);
            return nullptr;
        }
    }
    f->pathHash = hash;
    f->accessCode = access;
    k4xFileCopyText(f->path, copy, sizeof f->path);

    f->fsFile = k4xFileCallFS(fs, fs->slots.open, (void*)nullptr, (const char*)copy,
                              k4xFileAccessModeText(access), access);
    if (f->fsFile == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, "OS failure opening %s", copy);
        char host[K4X_FILE_HOST_PATH_SIZE];
        // The host path is worked out only for the trace below, first on the ROM drive and then on
        // the RAM drive. Errors are not recorded during an internal call, so a failure here cannot
        // replace the device error just raised.
        k4xInternalCallBegin();
        if (k4xFileGetSystemPathManual(host, copy, K4X_FILE_DRIVE_ROM, sizeof host, K4X_DEVICE_FILE))
            k4xFileGetSystemPathManual(host, copy, K4X_FILE_DRIVE_RAM, sizeof host, K4X_DEVICE_FILE);
        k4xInternalCallEnd();
        QZ_TRACE(FILE, ("k4xFileOpen FAILED: (\"%s\",\"%s\") [%s]", copy, mode, host));
        ReleaseHandle(f);
        return nullptr;
    }
    QZ_TRACE(FILE, ("k4xFileOpen(\"%s\",\"%s\") succeeded, handle = %p", copy, mode, (void*)f));
    MetricsOpened(path, mode);
    // Replaces the checked copy stored above with the caller's own path, normalised, because that
    // is the text the metrics entry was named by.
    k4xFileCopyText(f->path, path, sizeof f->path);
    QzPathNormalise(f->path);
    return f;
}

k4xFile* k4xFileOpen(const char* path, const char* mode)
{
    return k4xFileOpenInternal(path, mode, false);
}

// Sets up a binary handle on a block of memory. It passes no path check or resolving, since the
// file system is fixed, and it is marked direct so that its data stays out of the shared buffer.
// The address takes the place of a path in the metrics, for example "Memory file at" followed by
// the pointer.
k4xFile* k4xFileOpenFromMemory(void* buffer, u32 length)
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileOpenFromMemory"));
    if (ServiceOff())
        return nullptr;
    if (buffer == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "Null buffer pointer.");
        return nullptr;
    }
    k4xFile* f = TakeHandle();
    if (f == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_TOO_MANY, 2, "Out of k4xFile handles");
        return nullptr;
    }
    f->pushback = -1;
    f->fileSystem = &g->memoryFileSystem;
    f->accessCode = K4X_FILE_ACCESS_RPLUS;
    f->fsFile = k4xFileMemoryOpen(buffer, length, K4X_FILE_ACCESS_R);
    if (f->fsFile == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_TOO_MANY, 2, "Out of memory file handles");
        ReleaseHandle(f);
        return nullptr;
    }
    f->flags |= K4X_FILE_HANDLE_DIRECT;
    char path[64];
    snprintf(path, sizeof path, "Memory file at %p", buffer);
    MetricsOpened(path, "r+");
    k4xFileCopyText(f->path, path, sizeof f->path);
    QzPathNormalise(f->path);
    return f;
}

// ---- The shared buffer.

static void EmptyBuffer(void)
{
    // cursor is the next byte to read or write, extent the number of valid bytes, and bytesRead
    // how far the file system's position stands beyond the start of the buffer. The logical
    // position is therefore the stream position minus bytesRead plus cursor. The owner and the
    // dirty mark are left to the caller.
    k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    b->cursor = b->extent = b->bytesRead = 0;
}

// Ends the ownership and leaves the stream at the logical position, so that the next slot call
// continues where the caller believes the file to be. Returns 1 when dirty bytes could not be
// written in full. The buffer is emptied in that case too, and the lost flag on the handle keeps
// the failure for a later flush or close.
int k4xFileInvalidateBuffer(void)
{
    k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    k4xFile* f = b->owner;
    b->owner = nullptr;
    QZ_TRACE(FILE_VERBOSE, ("k4xFileInvalidateBuffer: %p %d", (void*)f, (int)b->dirty));
    int result = 0;
    if (f != nullptr) {
        if (b->dirty) {
            // Dirty bytes belong at the start of the buffer, but a fill left the stream behind
            // them. After a fill of 512 bytes and a 10-byte write at cursor 100, this seeks by
            // -512, all 512 bytes are written, and the seek below by 110 - 512 = -402 ends at byte
            // 110.
            if (b->bytesRead)
                FsSeek(f, -b->bytesRead, 1);
            s32 written = FsWrite(f, b->data, b->extent);
            if (written != b->extent) {
                // The caller was told these bytes were written: say they were not.
                f->flags |= K4X_FILE_HANDLE_LOST;
                k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DATA, 2,
                              "Could not write %d bytes to file handle %p", (int)b->extent, (void*)f);
                result = 1;
            } else if (b->cursor != b->extent) {
                FsSeek(f, b->cursor - b->extent, 1);
            }
        } else if (b->bytesRead > b->cursor) {
            // Gives back what was read ahead but not used: with 512 bytes read and the cursor at
            // 100, the stream moves back by 412.
            FsSeek(f, -(b->bytesRead - b->cursor), 1);
        }
    }
    b->dirty = 0;
    EmptyBuffer();
    return result;
}

// A failed write back is not reported to the caller, because the bytes belong to the previous
// owner; that handle carries the lost flag. A buffer without an owner is already empty, so it can
// be taken as it is.
static void TakeBuffer(k4xFile* f)
{
    k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    if (b->owner != f) {
        if (b->owner != nullptr)
            k4xFileInvalidateBuffer();
        b->owner = f;
    }
}

// Reads from wherever the stream stands, so the stream must already be at the logical position,
// which BufferedRead ensures. At the end of the file or on a failed read, the handle still owns
// the buffer, but an empty one.
static void Fill(k4xFile* f)
{
    k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    // Bytes not yet written must reach the file before the buffer is reused.
    if (b->owner != nullptr && (b->owner != f || b->dirty))
        k4xFileInvalidateBuffer();
    s32 got = FsRead(f, b->data, K4X_FILE_BUFFER_SIZE);
    b->owner = f;
    if (got < 1) {
        EmptyBuffer();
        return;
    }
    QZ_TRACE(FILE_VERBOSE,
             ("filled buffer with %d bytes (file=%p pos=%d)", (int)got, (void*)f, (int)FsSeek(f, 0, 1)));
    b->cursor = 0;
    b->extent = b->bytesRead = got;
}

// Takes what the buffer holds first and then goes to the file for the rest. With 10 bytes left, a
// read of 100 copies 10, fills the buffer and copies 90 more, while a read of 600 leaves a rest of
// 590 that goes straight into dst. A short result sets the EOF flag, whatever the reason for it.
static s32 BufferedRead(k4xFile* f, u8* dst, s32 n)
{
    k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    s32 done = 0;
    if (Owns(f)) {
        s32 avail = b->extent - b->cursor;
        if (avail >= n) {
            if (n == 1)
                *dst = b->data[b->cursor];
            else
                memcpy(dst, b->data + b->cursor, (size_t)n);
            b->cursor += n;
            return n;
        }
        if (avail > 0) {
            memcpy(dst, b->data + b->cursor, (size_t)avail);
            b->cursor += avail;
            done = avail;
        }
        // The unread bytes are used up at this point, so cursor equals extent and a clean buffer
        // needs no seek. A dirty one is written out here, before the read that follows it in the
        // file.
        k4xFileInvalidateBuffer();
    }
    TakeBuffer(f);
    s32 rest = n - done;
    if (rest >= K4X_FILE_BUFFER_SIZE || (f->flags & K4X_FILE_HANDLE_DIRECT)) {
        if (b->dirty)
            k4xFileInvalidateBuffer();
        s32 got = FsRead(f, dst + done, rest);
        if (got > 0)
            done += got;
    } else {
        Fill(f);
        s32 take = b->extent - b->cursor;
        if (take > rest)
            take = rest;
        if (take > 0) {
            memcpy(dst + done, b->data + b->cursor, (size_t)take);
            b->cursor += take;
            done += take;
        }
    }
    if (done < n) {
        QZ_TRACE(FILE_VERBOSE, ("setting EOF in file read"));
        f->flags |= K4X_FILE_HANDLE_EOF;
    }
    return done;
}

// Returns the number of bytes accepted. For buffered writes that does not mean they are in the
// file: a later failure shows up as the lost flag, through flush or close. Blocks larger than the
// buffer go straight to the slot, but only after this handle's own pending bytes have been
// written, to keep the order of the bytes.
static s32 BufferedWrite(k4xFile* f, const u8* src, s32 n)
{
    k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    if (n > K4X_FILE_BUFFER_SIZE || (f->flags & K4X_FILE_HANDLE_DIRECT)) {
        if (Owns(f) && k4xFileInvalidateBuffer() != 0)
            return 0;
        return FsWrite(f, src, n);
    }
    TakeBuffer(f);
    // Appends land at the end of the file: never write read bytes back.
    if (IsAppend(f) && b->bytesRead)
        k4xFileInvalidateBuffer();
    // With the cursor at 500, a write of 20 would end at 520, so the first 500 bytes go out and
    // the 20 start a new buffer. A write that ends at exactly 512 still fits.
    if (b->cursor + n > K4X_FILE_BUFFER_SIZE)
        k4xFileInvalidateBuffer();
    // Needed again after TakeBuffer, since either invalidation above clears the owner.
    b->owner = f;
    memcpy(b->data + b->cursor, src, (size_t)n);
    b->dirty = 1;
    b->cursor += n;
    // A write inside bytes that were read leaves extent alone, so the bytes behind it are kept and
    // written back unchanged.
    if (b->extent < b->cursor)
        b->extent = b->cursor;
    return n;
}

static int RawByte(k4xFile* f)
{
    u8 c;
    if (f->flags & K4X_FILE_HANDLE_DIRECT) {
        if (FsRead(f, &c, 1) != 1) {
            f->flags |= K4X_FILE_HANDLE_EOF;
            return -1;
        }
        return c;
    }
    return BufferedRead(f, &c, 1) == 1 ? c : -1;
}

// CR LF reads as LF, a lone CR stays, a CR that ends the file is dropped.
static int TextByte(k4xFile* f)
{
    int c;
    // The byte after a lone CR waits here and is examined like a fresh one. CR CR LF thus gives 13
    // first, with the second CR pushed back, and then 10, because that CR meets the LF on the next
    // call.
    if (f->pushback != -1) {
        c = f->pushback;
        f->pushback = -1;
    } else {
        c = RawByte(f);
    }
    if (c != 13)
        return c;
    int d = RawByte(f);
    if (d == -1)
        return -1;
    if (d == 10)
        return 10;
    f->pushback = d;
    return 13;
}

static void EofCheck(k4xFile* f)
{
    if (k4xFileEOF(f))
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_EOF, 0, NULL);
}

s32 k4xFileClose(k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return 1;
    return k4xFileCloseInternal(f);
}

// Neither the service nor the handle is tested here. The buffer must be written back before the
// close slot runs, because that needs the open stream, and the handle is released last. It is
// released even when the result is 1, which reports bytes lost now or earlier, so the caller must
// not use it again.
s32 k4xFileCloseInternal(k4xFile* f)
{
    MetricsClosed(f);
    QZ_TRACE(FILE_VERBOSE, ("k4xFileClose handle = %p", (void*)f));
    int result = 0;
    if (Owns(f) && k4xFileInvalidateBuffer() != 0)
        result = 1;
    if (f->flags & K4X_FILE_HANDLE_LOST)
        result = 1;
    k4xFileSystem* fs = f->fileSystem;
    if (fs != nullptr)
        k4xFileCallFS(fs, fs->slots.close, (s32)0, f->fsFile);
    ReleaseHandle(f);
    return result;
}

u32 k4xFileRead(void* buf, u32 size, u32 count, k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return 0;
    if (buf == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "Null pointer");
        return 0;
    }
    if (size == 0 || count == 0) {
        QZ_TRACE(FILE_VERBOSE, ("k4xFileRead: %s is 0", size == 0 ? "size" : "count"));
        return 0;
    }
    // The product is formed in 64 bits: 65536 x 65536 would be 0 in 32 bits. The slots count in
    // s32, hence the limit.
    u64 total = (u64)size * count;
    if (total > 0x7fffffff) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, "Read of %u x %u bytes is too large", size,
                      count);
        return 0;
    }
    s32 n = (s32)total;
    s32 got = 0;
    u8* dst = (u8*)buf;
    // Text mode counts bytes after the CR LF conversion, so it may consume more bytes of the file
    // than it stores.
    if (f->flags & K4X_FILE_HANDLE_TEXT) {
        while (got < n) {
            int c = TextByte(f);
            if (c == -1)
                break;
            dst[got++] = (u8)c;
        }
    } else if (f->flags & K4X_FILE_HANDLE_DIRECT) {
        got = FsRead(f, dst, n);
        if (got < 0)
            got = 0;
        if (got < n)
            f->flags |= K4X_FILE_HANDLE_EOF;
    } else {
        got = BufferedRead(f, dst, n);
    }
    // Only whole items count: 10 bytes with a size of 4 give 2, although the other 2 bytes are in
    // buf and the stream has moved past them.
    u32 items = (u32)got / size;
    if (items < count)
        EofCheck(f);
    QZ_TRACE(FILE_VERBOSE, ("k4xFileRead: %u %u -> %d", size, count, (int)items));
    return items;
}

s32 k4xFileGetChar(k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return -1;
    int c = (f->flags & K4X_FILE_HANDLE_TEXT) ? TextByte(f) : RawByte(f);
    if (c == -1)
        EofCheck(f);
    return c;
}

// Stops after a line feed, which is kept in the text, or after maxLen - 1 characters. A maxLen of
// 1 gives an empty string without reading anything. When the file ends before the first character,
// the result is null and buf is left untouched.
char* k4xFileReadString(char* buf, u32 maxLen, k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return nullptr;
    if (buf == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 2, "Null string pointer.");
        return nullptr;
    }
    if (maxLen == 0) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, "maxLen is 0");
        return nullptr;
    }
    u32 n = 0;
    while (n + 1 < maxLen) {
        int c = k4xFileGetChar(f);
        if (c == -1)
            break;
        buf[n++] = (char)c;
        if (c == 10)
            break;
    }
    if (n == 0 && maxLen > 1)
        return nullptr;
    buf[n] = 0;
    return buf;
}

u32 k4xFileWrite(const void* data, u32 size, u32 count, k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return 0;
    if (data == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, "Null data buffer pointer.");
        return 0;
    }
    if (size == 0 || count == 0) {
        QZ_TRACE(FILE_VERBOSE, ("not writing to file as %s is 0", size == 0 ? "size" : "count"));
        return 0;
    }
    if (f->flags & K4X_FILE_HANDLE_TEXT)
        f->pushback = -1;
    if (f->fileSystem == nullptr || f->fileSystem->slots.write == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_UNSUPPORTED, 1, NULL);
        return 0;
    }
    u64 total = (u64)size * count;
    // A total beyond the s32 range becomes -1, which skips the write and ends in the error below.
    s32 n = total > 0x7fffffff ? -1 : (s32)total;
    s32 wrote = n < 0 ? 0 : BufferedWrite(f, (const u8*)data, n);
    if (n >= 0 && wrote == n)
        return count;
    k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DATA, 2, "Could not write %d bytes to file handle %p", (int)n,
                  (void*)f);
    QZ_TRACE(FILE, ("Error writing to file (data=%p, size=%u, count=%u, handle=%p), wrote %u", data, size,
                    count, (void*)f, (unsigned)(wrote > 0 ? wrote : 0)));
    // Whole items that reached the file are reported, so that nothing the
    // caller is told was not written is in the file unaccounted.
    return wrote > 0 ? (u32)wrote / size : 0;
}

s32 k4xFilePutChar(char c, k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return -1;
    if (f->fileSystem == nullptr || f->fileSystem->slots.write == nullptr) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_UNSUPPORTED, 1, NULL);
        return -1;
    }
    u8 byte = (u8)c;
    if (BufferedWrite(f, &byte, 1) != 1) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DATA, 1, NULL);
        return -1;
    }
    // Returned as an unsigned byte, so that the character 0xFF gives 255 and not the failure value
    // -1.
    return byte;
}

static s32 TellRaw(k4xFile* f)
{
    // Appends land at the end of the file: bytes not yet written back lie
    // past its end, wherever the stream itself stands (an append stream's
    // position follows its last operation, not its next write). The write
    // back goes to the end anyway, so the stream may move there now.
    const k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    if (Owns(f) && IsAppend(f) && b->dirty) {
        s32 end = FsSeek(f, 0, 2);
        // An append buffer holds no read bytes once it is dirty, so cursor is exactly the number
        // of bytes waiting to be added.
        return end < 0 ? -1 : end + b->cursor;
    }
    s32 pos = FsSeek(f, 0, 1);
    // After a fill of 512 bytes with the cursor at 100, the stream reports 512 and the result is
    // 100. With 10 bytes written and nothing read, the stream still stands before them and 10 is
    // added.
    if (pos >= 0 && Owns(f))
        pos += b->cursor - b->bytesRead;
    return pos;
}

// Pending bytes are written first, so that the size includes them. This also ends the ownership,
// so the second TellRaw is the plain stream position at the end of the file. The logical position
// saved at the top is then restored.
static s32 SizeRaw(k4xFile* f)
{
    s32 pos = TellRaw(f);
    if (pos < 0)
        return -1;
    if (Owns(f) && k4xFileInvalidateBuffer() != 0)
        return -1;
    if (FsSeek(f, 0, 2) < 0)
        return -1;
    s32 size = TellRaw(f);
    QZ_TRACE(FILE_VERBOSE, ("k4xFileGetSize: %d", (int)size));
    if (FsSeek(f, pos, 0) < 0)
        return -1;
    return size;
}

s32 k4xFileSeek(k4xFile* f, s32 offset, s32 origin)
{
    QZ_TRACE(FILE_VERBOSE, ("k4xFileSeek: %p %d %d", (void*)f, (int)offset, (int)origin));
    if (ServiceOff() || !HandleOk(f))
        return 1;
    if (origin < K4X_FILE_SEEK_SET || origin > K4X_FILE_SEEK_END) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1, NULL);
    }
    // A negative offset is checked against the position or size before anything moves: -150 from
    // position 100 gives -50 and is refused. From the start of the file, added stays 0 and each
    // negative offset fails. The sum is formed in 64 bits so that it cannot overflow.
    if (offset < 0) {
        s32 added = 0;
        k4xInternalCallBegin();
        if (origin == K4X_FILE_SEEK_CUR)
            added = TellRaw(f);
        else if (origin == K4X_FILE_SEEK_END)
            added = SizeRaw(f);
        k4xInternalCallEnd();
        s64 target = (s64)offset + added;
        if (target < 0 || (origin != K4X_FILE_SEEK_SET && added < 0)) {
            return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_PARAM, 1,
                                 "Attempt to seek before beginning of file (%d %d %d)", (int)offset,
                                 (int)origin, (int)added);
        }
    }
    // A relative seek counts from the stream position, which matches the caller's position only
    // once the buffer is given up.
    if (Owns(f))
        k4xFileInvalidateBuffer();
    if (f->flags & K4X_FILE_HANDLE_TEXT)
        f->pushback = -1;
    if (FsSeek(f, offset, origin) == -1) {
        return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, NULL);
    }
    f->flags &= ~(u32)K4X_FILE_HANDLE_EOF;
    return 0;
}

s32 k4xFileTell(k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return -1;
    s32 pos = TellRaw(f);
    QZ_TRACE(FILE_VERBOSE, ("k4xFileTell %p -> %d", (void*)f, (int)pos));
    return pos;
}

// The two failures differ: a service that is down or an invalid handle gives 0, while a file whose
// size cannot be found gives -1.
s32 k4xFileGetSize(k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return 0;
    k4xInternalCallBegin();
    s32 size = SizeRaw(f);
    k4xInternalCallEnd();
    if (size < 0) {
        k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_DEVICE, 1, NULL);
        return -1;
    }
    return size;
}

// The flag is set by a read that came up short, so reading exactly the last byte does not yet
// report the end. Bytes still unread in the buffer outweigh the flag. An invalid handle counts as
// being at the end, which stops loops that wait for it.
s32 k4xFileEOF(k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return 1;
    const k4xFileBuffer* b = &g_k4xFileGlobals.buffer;
    if (Owns(f) && b->cursor != b->extent)
        return 0;
    return (f->flags & K4X_FILE_HANDLE_EOF) ? 1 : 0;
}

s32 k4xFileFlush(k4xFile* f)
{
    if (ServiceOff() || !HandleOk(f))
        return 1;
    int result = 0;
    if (Owns(f) && k4xFileInvalidateBuffer() != 0)
        result = 1;
    // Clearing the flag makes a loss count once: after this flush has reported it, the close does
    // not report it again.
    if (f->flags & K4X_FILE_HANDLE_LOST) {
        f->flags &= ~(u32)K4X_FILE_HANDLE_LOST;
        result = 1;
    }
    k4xFileSystem* fs = f->fileSystem;
    if (k4xFileCallFS(fs, fs->slots.flush, (s32)0, f->fsFile) != 0)
        result = 1;
    return result;
}
