/* The k4x memory API: the application's heaps and the replaceable memory
   manager behind k4xMalloc, k4xRealloc and k4xFree. */
#ifndef K4X_MEMORY_H
#define K4X_MEMORY_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_MEMORY_ERR_* */

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Heap flags (configuration words "NO_MSG_ON_FAIL", "USE_STACK_ALLOCATOR",
   "INACTIVE", "OS_DIRECT"). */
typedef u32 k4xMemoryFlags;
#define K4X_MEMORY_NO_MSG_ON_FAIL      1u /* no message box on failure */
#define K4X_MEMORY_USE_STACK_ALLOCATOR 2u /* last-in-first-out stack heap */
#define K4X_MEMORY_INACTIVE            4u /* not created at start */
#define K4X_MEMORY_OS_DIRECT           8u /* allocations go to the host heap */

#define K4X_MEMORY_NUM_HEAPS 8

/* Properties of k4xMemoryGetInt; k4xMemorySetInt accepts K4X_MEMORY_HEAP. */
#define K4X_MEMORY_HEAP  0 /* current heap id */
#define K4X_MEMORY_SIZE  1 /* its size */
#define K4X_MEMORY_FREE  2 /* its free bytes */
#define K4X_MEMORY_USED  3 /* size minus free */
#define K4X_MEMORY_LFB   4 /* its largest free block */
#define K4X_MEMORY_FLAGS 5 /* its flags */

/* The user memory manager. */
typedef struct k4xMemoryUserMemMgr {
    void* (*malloc)(s32 size);
    void* (*realloc)(void* p, s32 size);
    void (*free)(void* p);
} k4xMemoryUserMemMgr;

/* On the current heap. */
void* k4xMallocBase(s32 size);
void* k4xReallocBase(void* p, s32 size);
void k4xFreeBase(void* p);

/* Through the user memory manager. */
void* k4xMalloc(s32 size);
void* k4xRealloc(void* p, s32 size);
void k4xFree(void* p);

/* NULL restores the default manager. */
k4xResult k4xMemorySetUserMemMgr(const k4xMemoryUserMemMgr* mgr);
k4xResult k4xMemoryGetUserMemMgr(k4xMemoryUserMemMgr* mgr);

k4xResult k4xMemoryHeapCreate(s32 heapID);
k4xResult k4xMemoryHeapDestroy(s32 heapID, bool checkEmpty);
void* k4xMemoryHeapAddress(s32 heapID);

s32 k4xMemoryGetInt(s32 property);
k4xResult k4xMemorySetInt(s32 property, s32 value);

#ifdef __cplusplus
}
#endif

#endif
