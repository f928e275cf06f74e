// The MEMORY service: the loader heap for the runtime's own records, the
// application's heaps, host allocations through the runtime's own
// functions, guarded host blocks and the debug tracking of heap blocks.
#ifndef K4XMEMORY_H
#define K4XMEMORY_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_memory.h"
#include "k4xmemory_stack.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct QzMemManagerDL;

#define K4X_LOADER_HEAP_SIZE   30000
#define K4X_MEMORY_NUM_GUARDED 18
#define K4X_MEMORY_PAGE_SIZE   4096u

typedef struct k4xHeap {
    s32 size;  // bytes of heap memory
    k4xMemoryFlags flags;
    struct QzMemManagerDL* dl;     // a region heap, or null
    k4xMemoryManagerStack* stack;  // a stack heap, or null
    void* block;                   // the guarded host block holding it
} k4xHeap;

typedef struct k4xGuardedRegion {
    void* base;  // allocation base; null = free entry
    u32 size;    // bytes including both guard pages
    char* name;
} k4xGuardedRegion;

typedef struct k4xMemoryGlobals {
    struct QzMemManagerDL* loaderHeap;
    void* loaderLock;
    k4xHeap heaps[K4X_MEMORY_NUM_HEAPS];
    s32 currentHeap;
    s32 noMsgOnFail;  // MemNoMsgOnFail
    k4xMemoryUserMemMgr userMemMgr;
    s32 heapTotal;   // sizes of all heaps created
    u8 outOfMemory;  // a host allocation failed
    k4xGuardedRegion guarded[K4X_MEMORY_NUM_GUARDED];
} k4xMemoryGlobals;

extern k4xMemoryGlobals g_k4xMemoryGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xMemoryResetGlobals(void);

// The loader heap, from the first step of start-up to the last.
k4xResult k4xMemoryBootstrap(void);
void k4xMemoryShutdown(void);
void* k4xMallocLoader(s32 size);  // zeroed
void k4xFreeLoader(void* p);
// Bytes in use and free in the loader heap (0 and 0 before bootstrap).
void k4xMemoryLoaderStats(u32* used, u32* spare);

// The MEMORY service.
k4xResult k4xMemoryInit(void);
void k4xMemoryTerminate(void);

// The host C heap. A failure sets the out-of-memory flag.
void* k4xMallocOS(u32 size, bool msgOnFail);
void* k4xReallocOS(void* p, u32 size, bool msgOnFail);
void k4xFreeOS(void* p);
// Read and cleared by the loader's pending out-of-memory message.
bool k4xMemoryGetOutOfMemoryFlag(void);
void k4xMemoryClearOutOfMemoryFlag(void);

// Fault injection for tests: while the hook answers true, the host
// allocation functions (plain and guarded) fail as if the host were out of
// memory.
typedef bool (*k4xMemoryFailHook)(u32 size);
void k4xMemorySetFailHook(k4xMemoryFailHook hook);
bool k4xMemoryShouldFail(u32 size);

// Guarded host blocks: the block ends right before a no-access page. Its
// memory is fresh pages of the host, so it reads as zeros.
void* k4xMallocOSGuarded(u32 n, const char* name, bool msgOnFail, bool stackGuard);
void k4xFreeOSGuarded(void* block);
void k4xMemoryAddGuarded(void* base, u32 size, const char* name);
void k4xMemoryRemoveGuarded(void* base);
const k4xGuardedRegion* k4xMemoryFindGuarded(const void* address);
// Modes: 1 read-only, 3 read-write, 5 read-execute, 7 all; others no access.
k4xResult k4xMemoryProtect(void* address, s32 size, s32 mode);
// Makes one page a guard page (read-write, raising the guard exception
// once when touched): the limit of a stack. 0 done, 1 failed.
k4xResult k4xMemoryGuardPage(void* page);

// Debug tracking of application-heap blocks, with optional poisoning.
void k4xMemoryReadPoisonSettings(void);
void k4xMemoryTrackAlloc(void* p, s32 size, s32 heapId);
void k4xMemoryTrackRealloc(void* oldP, void* newP, s32 size);
void k4xMemoryTrackFree(void* p);
// k4xMemoryTrackFree that tells whether p was a live tracked block.
int k4xMemoryTrackFreeFound(void* p);
// Drops every entry of a heap whose memory is gone (destroyed with live
// blocks), so that a stale pointer into it is refused, not freed.
void k4xMemoryTrackForgetHeap(s32 heapId);
// False once a block went untracked (table full) since the last init.
int k4xMemoryTrackComplete(void);
// Whether p is a live tracked block; -1 when the table overflowed since
// the last init, so that liveness cannot be told.
int k4xMemoryTrackIsLive(const void* p);
// Fills fresh heap memory with the init poison when poisoning is on.
void k4xMemoryPoisonInit(void* p, u32 size);
// Refreshes the heap metrics after a change of heap id's allocation.
void k4xMemoryUpdateHeapMetrics(s32 heapId, s32 delta);

// Free bytes and largest free block of heap id (0 without allocator).
s32 k4xMemoryHeapFree(s32 heapId);
s32 k4xMemoryHeapLargestFree(s32 heapId);

// After an error box: break into an attached debugger.
void k4xMemoryDebugBreak(void);

#ifdef __cplusplus
}
#endif

#endif
