// The FILE service: drives over host folders, memory files and the
// application's own file systems, file handles with one shared buffer,
// path operations and merged directory listings.
#ifndef K4XFILE_H
#define K4XFILE_H

#include "k4x/k4x_file.h"
#include "k4xfile_deps.h"

// Drive indices.
enum k4xFileDrive {
    K4X_FILE_DRIVE_ROM = 0,
    K4X_FILE_DRIVE_RAM = 1,
    K4X_FILE_DRIVE_RST = 2,
    K4X_FILE_DRIVE_RAW = 3,
    K4X_FILE_DRIVE_EXTRA0 = 4,
    K4X_FILE_DRIVE_EXTRA1 = 5,
    K4X_FILE_DRIVE_COUNT = 6
};

// Flags of k4xFileResolve.
#define K4X_FILE_RESOLVE_WRITE   0x001
#define K4X_FILE_RESOLVE_NO_USER 0x002
#define K4X_FILE_RESOLVE_PARENT  0x004
#define K4X_FILE_RESOLVE_DIR     0x010
#define K4X_FILE_RESOLVE_QUIET   0x100
#define K4X_FILE_RESOLVE_NO_COPY 0x200

// Flags of a k4xFile.
#define K4X_FILE_HANDLE_TEXT   0x10
#define K4X_FILE_HANDLE_EOF    0x20
#define K4X_FILE_HANDLE_SPARE  0x40
#define K4X_FILE_HANDLE_DIRECT 0x80
#define K4X_FILE_HANDLE_LOST   0x100  // a write-back of its buffered bytes failed

// Access codes of the open modes; 0x10 = write access, even = may create.
#define K4X_FILE_ACCESS_R       9
#define K4X_FILE_ACCESS_W       20
#define K4X_FILE_ACCESS_RPLUS   25
#define K4X_FILE_ACCESS_WPLUS   28
#define K4X_FILE_ACCESS_A       50
#define K4X_FILE_ACCESS_APLUS   58
#define K4X_FILE_ACCESS_WRITING 0x10

#define K4X_FILE_PATH_MAX 128  // device paths: at most 127 characters
// Host paths: at most 259 characters, Windows' MAX_PATH with its terminator,
// the most its file calls open. Longer ones are refused, never cut.
#define K4X_FILE_HOST_PATH_SIZE 260
// "raw://" paths: the prefix and any host path (at most 265 characters).
#define K4X_FILE_RAW_PATH_MAX (6 + K4X_FILE_HOST_PATH_SIZE)
// A checked device path of any drive, with its terminator.
#define K4X_FILE_DEVICE_PATH_SIZE K4X_FILE_RAW_PATH_MAX
#define K4X_FILE_EXTRA_ID_SIZE    16  // an extra drive's prefix: at most 15 characters
#define K4X_FILE_BUFFER_SIZE      512
#define K4X_FILE_HANDLES          32
#define K4X_FILE_LISTS            4
#define K4X_FILE_SYSFILES         33
#define K4X_FILE_USER_SLOTS       4
#define K4X_FILE_SYSTEMS          10  // 0-5 drives, 6-9 user file systems
#define K4X_FILE_GLOBALS_ID       13

// The operations behind a drive, each with its own prototype. A null slot
// is not offered; without write the file system is read-only.
typedef void* (*k4xFsOpenFn)(const char* path, const char* mode, s32 accessCode);
typedef s32 (*k4xFsReadFn)(void* buffer, s32 count, void* file);
typedef s32 (*k4xFsSeekFn)(void* file, s32 offset, s32 origin);
typedef s32 (*k4xFsCloseFn)(void* file);
typedef void* (*k4xFsOpenDirFn)(const char* path);
typedef s32 (*k4xFsReadDirFn)(void* dir, char* name, s32 size);
typedef s32 (*k4xFsCloseDirFn)(void* dir);
typedef s32 (*k4xFsWriteFn)(const void* buffer, s32 count, void* file);
typedef s32 (*k4xFsPathFn)(const char* path);
typedef s32 (*k4xFsTruncateFn)(const char* path, u32 size);
typedef u64 (*k4xFsTimeFn)(const char* path);
typedef s32 (*k4xFsFlushFn)(void* file);
typedef s32 (*k4xFsRenameFn)(const char* from, const char* to);
typedef s64 (*k4xFsSizeFn)(const char* path);

struct k4xFileSystemCallbacks {
    k4xFsOpenFn open;           // 0: file value, 0 = failure
    k4xFsReadFn read;           // 1: bytes read
    k4xFsSeekFn seek;           // 2: new position, -1 = failure
    k4xFsCloseFn close;         // 3
    k4xFsOpenDirFn opendir;     // 4: null = failure
    k4xFsReadDirFn readdir;     // 5: 0 = a name was stored
    k4xFsCloseDirFn closedir;   // 6
    k4xFsWriteFn write;         // 7: bytes written
    k4xFsPathFn remove;         // 8: 0 ok
    k4xFsPathFn mkdir;          // 9: 0 ok
    k4xFsPathFn rmdir;          // 10: 0 ok
    k4xFsPathFn isDir;          // 11: true when a directory
    k4xFsTruncateFn truncate;   // 12: 0 ok
    k4xFsTimeFn lastWriteTime;  // 13: ms since 1970, -1 unknown
    k4xFsPathFn exists;         // 14: true when a file exists
    k4xFsFlushFn flush;         // 15: 0 ok
    k4xFsRenameFn rename;       // 16: 0 ok
    k4xFsSizeFn size;           // 17: -1 unknown
    k4xFsSizeFn freeSpace;      // 18
    k4xFsSizeFn totalSpace;     // 19
};

// One mounted file system.
struct k4xFileSystem {
    s32 driveIndex;  // user file systems: their user slot
    k4xFileSystemCallbacks slots;
    u8 isUser;
    u8 valid;
};

// One open host file or memory file.
struct k4xSysFile {
    void* stream;  // host files: the C-library stream
    u8* base;      // memory files: the caller's buffer
    u32 length;
    u32 position;
    s32 accessCode;  // host files: appends must be charged as growth
    s32 lastOp;      // host files: 1 read, 2 write; stdio needs a seek between them
};

struct k4xFile {
    u32 flags;
    void* fsFile;
    k4xFileSystem* fileSystem;
    s32 pushback;
    u32 pathHash;
    s32 accessCode;
    char path[K4X_FILE_DEVICE_PATH_SIZE];
};

struct k4xFileList {
    char* names;
    s32 size;
    char* cursor;
};

struct k4xFileBuffer {
    u8 data[K4X_FILE_BUFFER_SIZE];
    k4xFile* owner;
    s32 cursor;
    s32 extent;
    s32 bytesRead;
    u8 dirty;
};

struct k4xFileGlobals {
    const char* driveFolders[4];
    char extraPrefixes[2][K4X_FILE_EXTRA_ID_SIZE];
    char extraFolders[2][K4X_FILE_HOST_PATH_SIZE];
    char root[128];
    k4xFileSystem fileSystems[K4X_FILE_SYSTEMS];
    k4xFileUserCallbacks userCallbacks[K4X_FILE_USER_SLOTS];
    k4xFileSystem memoryFileSystem;
    k4xFileSystem* currentFileSystem;
    // Storage quota. 64-bit so that sizes beyond 2 GB keep their meaning.
    s32 quotaOn;
    s64 quotaTotal;
    s64 quotaRemaining;
    k4xFileBuffer buffer;  // the shared buffer
    k4xFile k4xFileSpareHandle;
    k4xHandleAllocator<k4xFile, K4X_FILE_HANDLES> files;
    k4xHandleAllocator<k4xSysFile, K4X_FILE_SYSFILES> k4xSysFileAllocator;
    k4xHandleAllocator<k4xFileList, K4X_FILE_LISTS> lists;
};

extern k4xFileGlobals g_k4xFileGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xFileResetGlobals(void);

extern "C" {

// Service, drives and resolution.
int k4xFileInit(void);
void k4xFileTerminate(void);
int k4xFileSetDrive(const char* prefix, const char* hostFolder);
bool k4xFileSetRoot(const char* root);
void k4xFileSetupExtraDrives(void);
const char* k4xFileGetDrivePrefix(int drive);
// The host path behind a device path; one that does not fit outSize, or
// that the host would open as a Windows device (CON, NUL, COM1...) or as a
// stream (a ':'), is refused with INVALID_PATH (out empty), never cut.
int k4xFileGetSystemPathManual(char* out, const char* path, int drive, int outSize, int errorDevice);
int k4xFileResolveSystemPath(char* out, const char* path, int accessCode, int outSize, int errorDevice);
k4xFileSystem* k4xFileResolve(const char* path, u32 flags, int errorDevice);
int k4xFileGetDriveIndex(const char* path);
// Refuses (INVALID_PATH) what does not fit, climbs out of its drive, or
// names a Windows device (CON, NUL, COM1...) or a stream (':') on any drive
// but raw://.
bool k4xFileCheckPath(char out[K4X_FILE_DEVICE_PATH_SIZE], const char* path, int errorDevice);
// The fixed prefix of drives 0-3, the prefix text of 4 and 5, "" otherwise.
const char* k4xFileDriveName(int drive);

// File systems.
int k4xFileRegisterFileSystem(const k4xFileSystemCallbacks* callbacks, bool isUser, s32 index);
int k4xFileRemoveFileSystem(bool isUser, s32 index);
void k4xFileMountHostFolder(s32 drive, bool writable);
int k4xFileCopyToRAM_platform(const char* path);
void k4xFileApplyStorageSettings(void);
void k4xFileSetupMemoryFileSystem(void);
void* k4xFileMemoryOpen(void* buffer, u32 length, s32 accessCode);
void k4xFileRemoveAllUserFileSystems(void);

// Handles.
k4xFile* k4xFileOpenInternal(const char* path, const char* mode, bool direct);
int k4xFilePathInterpretMode(const char* mode, s32* accessCode, s32* binary, bool* noUser);
const char* k4xFileAccessModeText(s32 accessCode);
int k4xFileInvalidateBuffer(void);
// Close without the service gate (terminate, removal of a file system).
s32 k4xFileCloseInternal(k4xFile* file);
s32 k4xFileListCloseInternal(k4xFileList* list);

// Path operations.
s64 k4xFileGetFileIntInternal(const char* path, s32 property, bool direct);
int k4xFileEnumAllInDirectory(const char* dir, void (*fn)(const char* name, void* user), void* user);
// Normalises a device path or listed name, then removes leading '/' while
// more text follows.
void k4xFileNormaliseName(char* path);

}  // extern "C"

// Runs one slot of a file system: refused on a removed file system; the
// slots of an application's file system run on the application's stack.
template <typename R, typename... P, typename... A>
R k4xFileCallFS(k4xFileSystem* fs, R (*fn)(P...), R def, A... args);

#include "k4xfile_callfs.h"

#endif
