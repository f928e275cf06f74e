// The loader heap (the runtime's own records, under a lock so that other
// runtime threads may use it) and the host allocation functions.
#include "k4xmemory.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xmemory_internal.h"
#include "qzmemmanager.h"

// Serves zero-filled blocks from one process-wide heap, and wraps malloc, realloc and free with a
// sticky out-of-memory flag and a hook that can force failures. k4xMemoryBootstrap must run before
// k4xMallocLoader: it takes one host block, builds the heap in it and creates the lock that the
// loader calls hold around heap work. k4xFreeLoader hands blocks the heap does not own to the
// host's free. k4xMemoryShutdown undoes the bootstrap.
k4xMemoryGlobals g_k4xMemoryGlobals;

void k4xMemoryResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_MEMORY, &g_k4xMemoryGlobals, sizeof g_k4xMemoryGlobals);
}

namespace {

// Kept outside g_k4xMemoryGlobals, so k4xMemoryResetGlobals leaves it in place; null means no
// failure is forced.
k4xMemoryFailHook g_failHook;

k4xMemoryGlobals* G()
{
    return &g_k4xMemoryGlobals;
}

// Host block of the loader heap: the allocator record, then its region.
const u32 LOADER_BLOCK_SIZE = (u32)sizeof(QzMemManagerDL) + K4X_LOADER_HEAP_SIZE;

// Both paths set outOfMemory; msgOnFail only chooses between an error box with a debugger break
// and a trace line.
void HostFailure(const char* fmt, u32 size, bool msgOnFail)
{
    if (msgOnFail) {
        QzErrorShow(fmt, (s32)size);
        k4xMemoryDebugBreak();
    } else {
        QZ_TRACE(MEMORY, (fmt, (s32)size));
    }
    G()->outOfMemory = 1;
}

}  // namespace

extern "C" {

void k4xMemorySetFailHook(k4xMemoryFailHook hook)
{
    g_failHook = hook;
}

bool k4xMemoryShouldFail(u32 size)
{
    return g_failHook != NULL && g_failHook(size);
}

// A request of 0 bytes takes 1: the C library may answer null for 0 (and
// realloc to 0 frees the block), which would read as out of memory.
void* k4xMallocOS(u32 size, bool msgOnFail)
{
    // The hook sees the size as requested: a request of 0 reaches it as 0 and malloc as 1.
    void* p = k4xMemoryShouldFail(size) ? NULL : malloc(size != 0 ? size : 1);
    if (p == NULL)
        HostFailure("Out of memory in k4xMallocOS allocating %d bytes", size, msgOnFail);
    return p;
}

// On failure the block at p is untouched and still the caller's, so keep the old pointer until the
// result is known to be non-null.
void* k4xReallocOS(void* p, u32 size, bool msgOnFail)
{
    void* q = k4xMemoryShouldFail(size) ? NULL : realloc(p, size != 0 ? size : 1);
    if (q == NULL)
        HostFailure("Out of memory in k4xReallocOS allocating %d bytes", size, msgOnFail);
    return q;
}

void k4xFreeOS(void* p)
{
    free(p);
}

bool k4xMemoryGetOutOfMemoryFlag(void)
{
    return G()->outOfMemory != 0;
}

void k4xMemoryClearOutOfMemoryFlag(void)
{
    G()->outOfMemory = 0;
}

k4xResult k4xMemoryBootstrap(void)
{
    k4xInitGlobals(K4X_GLOBALS_MEMORY, G(), sizeof *G());
    // A repeated call keeps the existing heap and reports success (0; failure is 1).
    if (G()->loaderHeap != NULL)
        return 0;
    void* block = k4xMallocOS(LOADER_BLOCK_SIZE, true);
    if (block == NULL)
        return 1;
    QzMemManagerDL* heap = static_cast<QzMemManagerDL*>(block);
    // The record's size is a multiple of 8, so the region is 8-aligned.
    QzMemManagerDLCreate(heap, heap + 1, K4X_LOADER_HEAP_SIZE, false);
    G()->loaderHeap = heap;
    heap->mayGrow = 1;
    QzMemManagerDLSetNonContiguous(heap);
    G()->loaderLock = k4xOSCreateLock_platform();
    return 0;
}

void k4xMemoryShutdown(void)
{
    QzMemManagerDL* heap = G()->loaderHeap;
    if (heap != NULL) {
        // This needs the record, which lies inside the block that k4xFreeOS releases, so it must
        // run first.
        QzMemManagerDLFreeHostBlocks(heap);
        G()->loaderHeap = NULL;
        k4xFreeOS(heap);
        if (G()->loaderLock != NULL)
            k4xOSDeleteLock_platform(G()->loaderLock);
        G()->loaderLock = NULL;
    }
    k4xTerminateGlobals(K4X_GLOBALS_MEMORY);
}

void* k4xMallocLoader(s32 size)
{
    QzMemManagerDL* heap = G()->loaderHeap;
    QZ_ASSERT_AS("K4X", 0, heap != NULL, "((k4xMemoryGlobals*)&g_k4xMemoryGlobals)->g_LoaderHeap", NULL,
                 "k4xMallocLoader called before k4xMemoryBootstrap");
    if (heap == NULL)
        return NULL;
    if (G()->loaderLock != NULL)
        k4xOSLock_platform(G()->loaderLock);
    // The sign is tested before the cast: -1 would become a request for 4294967295 bytes. A
    // negative size ends in the error report below.
    void* p = size < 0 ? NULL : QzMemManagerDLMalloc(heap, (u32)size);
    if (G()->loaderLock != NULL)
        k4xOSUnlock_platform(G()->loaderLock);
    if (p != NULL) {
        // Done after unlocking, since the block already belongs to this call alone.
        memset(p, 0, (size_t)size);
        QZ_TRACE(LOADER_MEMORY, ("k4xMallocLoader %p [%d]", p, size));
        return p;
    }
    QzErrorShow("Internal out of memory in k4x loader heap [alloc size = %d] [total=%d]", size,
                K4X_LOADER_HEAP_SIZE);
    k4xMemoryDebugBreak();
    return NULL;
}

// Both outputs are zeroed first, so without a heap the caller reads 0 and 0.
void k4xMemoryLoaderStats(u32* used, u32* spare)
{
    *used = 0;
    *spare = 0;
    QzMemManagerDL* heap = G()->loaderHeap;
    if (heap == NULL)
        return;
    QzMemManagerDLStats st;
    if (G()->loaderLock != NULL)
        k4xOSLock_platform(G()->loaderLock);
    QzMemManagerDLInfo(heap, &st);
    if (G()->loaderLock != NULL)
        k4xOSUnlock_platform(G()->loaderLock);
    *used = st.usedBytes;
    *spare = st.freeBytes;
}

void k4xFreeLoader(void* p)
{
    QzMemManagerDL* heap = G()->loaderHeap;
    if (p == NULL || heap == NULL)
        return;
    QZ_TRACE(LOADER_MEMORY, ("k4xFreeLoader %p", p));
    if (G()->loaderLock != NULL)
        k4xOSLock_platform(G()->loaderLock);
    // Ownership is tested under the same lock as the free, so the heap cannot change between the
    // two.
    bool ours = QzMemManagerDLOwns(heap, p);
    if (ours)
        QzMemManagerDLFree(heap, p);
    if (G()->loaderLock != NULL)
        k4xOSUnlock_platform(G()->loaderLock);
    if (!ours) {
        QZ_TRACE(MEMORY_VERBOSE, ("k4xFreeLoader non loader block at %p, passing to OS", p));
        k4xFreeOS(p);
    }
}

}  // extern "C"
