// The host half of the memory service: committed page ranges, page
// protection and the debugger break after an error box.
#ifndef K4XMEMORY_PLATFORM_H
#define K4XMEMORY_PLATFORM_H

#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum k4xPageAccess {
    K4X_PAGE_NOACCESS,
    K4X_PAGE_READONLY,
    K4X_PAGE_READWRITE,
    K4X_PAGE_READEXECUTE,
    K4X_PAGE_READWRITEEXECUTE,
    K4X_PAGE_GUARD_READWRITE  // raises the guard exception once when touched
} k4xPageAccess;

// Reserves and commits size bytes, read-write-execute, of fresh pages that
// read as zeros; null on failure.
void* k4xMemoryCommit_platform(u32 size);
// Changes the protection of whole pages; false on failure.
bool k4xMemoryProtect_platform(void* address, u32 size, k4xPageAccess access);
void k4xMemoryRelease_platform(void* base);
u32 k4xMemoryPageSize_platform(void);
bool k4xMemoryDebuggerPresent_platform(void);
void k4xMemoryBreak_platform(void);

#ifdef __cplusplus
}
#endif

#endif
