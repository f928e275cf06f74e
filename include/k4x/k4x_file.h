/* The k4x file API. */
#ifndef K4X_FILE_H
#define K4X_FILE_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_FILE_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

/* Open handles; opaque to the application. */
typedef struct k4xFile k4xFile;
typedef struct k4xFileList k4xFileList;

/* Properties of a path: k4xFileGetFileInt, k4xFileGetFileString. */
#define K4X_FILE_ISFILE        0
#define K4X_FILE_ISDIR         1
#define K4X_FILE_ISUSER        2
#define K4X_FILE_ISWRITEABLE   3
#define K4X_FILE_SIZE          4
#define K4X_FILE_MODIFIED_DATE 5
#define K4X_FILE_SPACE_FREE    6
#define K4X_FILE_DRIVE_PREFIX  7
#define K4X_FILE_SPACE_TOTAL   8

/* Origins of k4xFileSeek (and of a user file system's seek). */
#define K4X_FILE_SEEK_SET 0 /* from the start */
#define K4X_FILE_SEEK_CUR 1 /* from the current position */
#define K4X_FILE_SEEK_END 2 /* from the end */

/* Properties of the file device: k4xFileGetInt. */
#define K4X_FILE_ROM_EXISTS 1
#define K4X_FILE_RAM_TOTAL  2
#define K4X_FILE_RAM_FREE   3

/* An application's own file system: 16 pointer-sized words. Words 0-8 are
   required; write and delete (9, 10) make it writable. */
typedef struct k4xFileUserCallbacks {
    void* (*open)(const char* path, const char* mode);
    u32 (*read)(void* buffer, u32 size, u32 count, void* file);
    void* required2; /* must be non-null; never called */
    s32 (*seek)(void* file, s32 offset, s32 origin);
    s32 (*tell)(void* file);
    void (*close)(void* file);
    void* (*opendir)(const char* path);
    s32 (*readdir)(void* dir, char* name, s32 size);
    void (*closedir)(void* dir);
    u32 (*write)(const void* buffer, u32 size, u32 count, void* file);
    s32 (*remove)(const char* path);
    void* unused[5];
} k4xFileUserCallbacks;

k4xFile* k4xFileOpen(const char* path, const char* mode);
k4xFile* k4xFileOpenFromMemory(void* buffer, u32 length);
s32 k4xFileClose(k4xFile* file);
u32 k4xFileRead(void* buffer, u32 size, u32 count, k4xFile* file);
u32 k4xFileWrite(const void* data, u32 size, u32 count, k4xFile* file);
s32 k4xFileGetChar(k4xFile* file);
s32 k4xFilePutChar(char c, k4xFile* file);
char* k4xFileReadString(char* buffer, u32 maxLen, k4xFile* file);
s32 k4xFileSeek(k4xFile* file, s32 offset, s32 origin);
s32 k4xFileTell(k4xFile* file);
s32 k4xFileEOF(k4xFile* file);
s32 k4xFileFlush(k4xFile* file);
s32 k4xFileGetSize(k4xFile* file);

s32 k4xFileCheckExists(const char* path);
s32 k4xFileDelete(const char* path);
s32 k4xFileRename(const char* from, const char* to);
s32 k4xFileMakeDirectory(const char* path);
s32 k4xFileDeleteDirectory(const char* path);
s32 k4xFileTruncate(const char* path, u32 size);
s64 k4xFileGetFileInt(const char* path, s32 property);
char* k4xFileGetFileString(const char* path, s32 property, char* buffer, s32 len);
s32 k4xFileGetInt(s32 property);
s32 k4xFileSetInt(s32 property, s32 value);
s64 k4xFileGetFree(s32 drive);
u64 k4xFileGetLastWriteTime(const char* path);

k4xFileList* k4xFileListDirectory(const char* dir);
s32 k4xFileListNext(k4xFileList* list, char* out, s32 outLen);
s32 k4xFileListClose(k4xFileList* list);

s32 k4xFileAddUserFileSys(const k4xFileUserCallbacks* callbacks);
s32 k4xFileRemoveUserFileSys(const k4xFileUserCallbacks* callbacks);

#ifdef __cplusplus
}
#endif

#endif
