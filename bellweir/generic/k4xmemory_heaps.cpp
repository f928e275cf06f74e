// The application's heaps: up to eight per application, sized and flagged
// by configuration, each a region heap, a stack heap, or a window onto the
// host heap (OS_DIRECT). The Base functions work on the current heap; the
// user memory manager sits in front of them.
#include "k4xmemory.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xmemory_internal.h"
#include "k4xmemory_track.h"
#include "k4xstackswitch.h"
#include "qzmemmanager.h"

namespace {

// Heaps 0 and 7 get these sizes when no positive size is configured; the other heaps then stay at
// size 0 and are not created at start.
const s32 DEFAULT_HEAP0_SIZE = 0x300000;
const s32 DEFAULT_HEAP7_SIZE = 5120;
// Size of the trial allocation that k4xMemoryInit makes from the host heap after setting up the
// heaps.
const u32 HOST_CHECK_SIZE = 70000;

k4xMemoryGlobals* G()
{
    return &g_k4xMemoryGlobals;
}

// Guards the heap table against ids from the application. k4xMemoryHeapFree,
// k4xMemoryHeapLargestFree and CreateHeap index the table without this check, so their callers
// must pass a valid id.
inline bool ValidId(s32 id)
{
    return id >= 0 && id < K4X_MEMORY_NUM_HEAPS;
}
// At most one of the two is set. An OS_DIRECT heap has neither, so it counts as having no
// allocator even when it is in use.
inline bool HasAllocator(const k4xHeap* h)
{
    return h->dl != NULL || h->stack != NULL;
}
// Silences the message box only; the error is still raised.
inline bool NoMsg(const k4xHeap* h)
{
    return (h->flags & K4X_MEMORY_NO_MSG_ON_FAIL) != 0;
}

// The default manager: entry thunks of the Base functions, so that an
// application calling through it enters the runtime like any API call.
k4xMemoryUserMemMgr DefaultManager()
{
    k4xMemoryUserMemMgr m;
    m.malloc = reinterpret_cast<void* (*)(s32)>(
        k4xStackSwitchMakeThunk(reinterpret_cast<void*>(k4xMallocBase), 8, false, false));
    m.realloc = reinterpret_cast<void* (*)(void*, s32)>(
        k4xStackSwitchMakeThunk(reinterpret_cast<void*>(k4xReallocBase), 8, false, false));
    m.free = reinterpret_cast<void (*)(void*)>(
        k4xStackSwitchMakeThunk(reinterpret_cast<void*>(k4xFreeBase), 8, false, false));
    return m;
}

// The box and, after it, the break into an attached debugger.
#define K4XMEM_BOX(...)           \
    do {                          \
        QzErrorShow(__VA_ARGS__); \
        k4xMemoryDebugBreak();    \
    } while (0)

// Heap that owns p: -1 when none. The regions of two heaps never overlap,
// so the first match is the only one: the regions of the region heaps are
// looked at first, then host blocks and stack heaps.
__attribute__((noinline)) s32 OwnerElsewhere(const void* p)
{
    for (s32 i = 0; i < K4X_MEMORY_NUM_HEAPS; ++i) {
        const k4xHeap* h = &G()->heaps[i];
        if (h->dl != NULL ? QzMemManagerDLOwns(h->dl, p)
                          : h->stack != NULL && k4xMemoryStackOwns(h->stack, p))
            return i;
    }
    return -1;
}

// Tries the cheap region test on the region heaps first and leaves the rest to OwnerElsewhere.
// Blocks of an OS_DIRECT heap give -1 as well, so callers must ask OsDirectHeap before they call a
// pointer invalid.
inline s32 Owner(const void* p)
{
    for (s32 i = 0; i < K4X_MEMORY_NUM_HEAPS; ++i) {
        const QzMemManagerDL* dl = G()->heaps[i].dl;
        if (dl != NULL && QzMemManagerDLOwnsInRegion(dl, p))
            return i;
    }
    return OwnerElsewhere(p);
}

// The first OS_DIRECT heap: unowned pointers then belong to the host heap.
s32 OsDirectHeap()
{
    for (s32 i = 0; i < K4X_MEMORY_NUM_HEAPS; ++i) {
        if (G()->heaps[i].flags & K4X_MEMORY_OS_DIRECT)
            return i;
    }
    return -1;
}

// The allocated figure starts at 0, and the update with a delta of 0 then refreshes the other
// figures so that the new heap shows up in them.
void HeapMetricsCreated(s32 id)
{
    if (!k4xMetricsIsEnabled())
        return;
    char name[96];
    snprintf(name, sizeof name, "Quorvex System/Memory/Heap %d allocated", (int)id);
    k4xMetricsSetInt(name, 0);
    k4xMemoryUpdateHeapMetrics(id, 0);
}

void HeapMetricsRemoved(s32 id)
{
    if (!k4xMetricsIsEnabled())
        return;
    char name[96];
    snprintf(name, sizeof name, "Quorvex System/Memory/Heap %d allocated", (int)id);
    k4xMetricsRemove(name);
}

// Builds heap id from the size and flags already in its table entry, and returns 0 on success.
// messageBox decides only whether running out of memory also shows a box.
k4xResult CreateHeap(s32 id, bool messageBox)
{
    k4xHeap* h = &G()->heaps[id];
    if (HasAllocator(h)) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_INVALID_STATE, K4X_ERROR_PRIORITY_NORMAL,
                             NULL);
    }
    // Such a heap needs no memory of its own, as its blocks come from the host. Creating it only
    // clears the inactive flag, and may be repeated.
    if (h->flags & K4X_MEMORY_OS_DIRECT) {
        h->flags &= ~K4X_MEMORY_INACTIVE;
        return 0;
    }
    G()->heapTotal += h->size;
    bool stack = (h->flags & K4X_MEMORY_USE_STACK_ALLOCATOR) != 0;
    u32 header = stack ? (u32)sizeof(k4xMemoryManagerStack) : (u32)sizeof(QzMemManagerDL);
    // k4xMemoryInit caps the size at 0x7ffffff8, which leaves ample room for the record and the
    // spare bytes before 32 bits would wrap.
    u32 total = (u32)h->size + header + 8;
    char name[16];
    snprintf(name, sizeof name, "heap%d", (int)id);
    // Asks for no message here, because the failure branch below shows its own with the heap's
    // number and size.
    u8* block = static_cast<u8*>(k4xMallocOSGuarded(total, name, false, false));
    if (block == NULL) {
        if (messageBox)
            K4XMEM_BOX("Out of system memory creating game heap %d [%d bytes] (%d bytes free)", id, h->size,
                       k4xDeviceGetInt(6));
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_NO_MEM, K4X_ERROR_PRIORITY_MAJOR,
                             "Out of system memory creating game heap %d [%d bytes] (%d bytes free)", id,
                             h->size, k4xDeviceGetInt(6));
    }
    // The block comes zeroed: guarded blocks are fresh pages of the host.
    // Zeroing them again would only touch all of them now (3 MB at every
    // start for the default heap, tens of ms under Wine) instead of as the
    // application comes to use them.
    //
    // The guarded block ends at its guard page, so its start is only
    // 4-aligned: the record goes at the first 8-aligned byte (the 8 spare
    // bytes cover it) and the heap memory right behind the record.
    u8* record = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(block) + 7) & ~static_cast<uintptr_t>(7));
    u8* memory = record + header;
    // Keep the address as it was handed out, since k4xFreeOSGuarded works from it; record may lie
    // up to 7 bytes further on.
    h->block = block;
    // Has to come before the allocator is set up, or the fill could wipe what the allocator writes
    // into its memory.
    k4xMemoryPoisonInit(memory, (u32)h->size);
    if (stack) {
        h->stack = reinterpret_cast<k4xMemoryManagerStack*>(record);
        k4xMemoryStackInit(h->stack, memory, (u32)h->size);
    } else {
        h->dl = reinterpret_cast<QzMemManagerDL*>(record);
        // Sizes are multiples of 4 at this point, while the region is given a multiple of 8: 5124
        // is passed as 5120.
        QzMemManagerDLCreate(h->dl, memory, (u32)h->size & ~7u, false);
    }
    HeapMetricsCreated(id);
    QZ_TRACE(MEMORY_VERBOSE, ("created heap %p %p size=%d", record, memory, h->size));
    h->flags &= ~K4X_MEMORY_INACTIVE;
    return 0;
}

// Flag words separated by ',' or '|', blanks allowed around them.
u32 ParseFlags(const char* text, const char* settingName)
{
    static const struct {
        const char* word;
        u32 bit;
    } WORDS[] = {{"NO_MSG_ON_FAIL", K4X_MEMORY_NO_MSG_ON_FAIL},
                 {"USE_STACK_ALLOCATOR", K4X_MEMORY_USE_STACK_ALLOCATOR},
                 {"INACTIVE", K4X_MEMORY_INACTIVE},
                 {"OS_DIRECT", K4X_MEMORY_OS_DIRECT}};
    // For example "no_msg_on_fail | OS_DIRECT" gives the two bits together. Case does not matter
    // in the setting, and the words may come in any order.
    u32 flags = 0;
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ',' && *p != '|')
            ++p;
        const char* end = p;
        while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        char word[128];
        size_t len = (size_t)(end - start);
        // A word longer than 127 characters is cut. It cannot match any entry of WORDS either way,
        // and the message then shows the cut form.
        if (len > sizeof word - 1)
            len = sizeof word - 1;
        memcpy(word, start, len);
        word[len] = '\0';
        // Step over the separator. Without this the next round would stop at the same character
        // again and never end.
        if (*p != '\0')
            ++p;
        // Empty words are skipped quietly, so "INACTIVE,,OS_DIRECT" or a trailing comma raises no
        // message.
        if (len == 0)
            continue;
        bool known = false;
        for (size_t i = 0; i < sizeof WORDS / sizeof WORDS[0]; ++i) {
            const char* a = word;
            const char* b = WORDS[i].word;
            // Only the setting's letters are raised to capitals, so entries of WORDS must be
            // written in capitals.
            while (*a != '\0' && toupper((unsigned char)*a) == *b) {
                ++a;
                ++b;
            }
            // Both must have ended for a match: "OS" stops early in "OS_DIRECT", and "OS_DIRECTX"
            // runs past it.
            if (*a == '\0' && *b == '\0') {
                flags |= WORDS[i].bit;
                known = true;
                break;
            }
        }
        // An unknown word is reported and dropped; the flags around it still count.
        if (!known)
            K4XMEM_BOX("Invalid flag %s in %s setting", word, settingName);
    }
    return flags;
}

// What Malloc answers when heap id cannot serve size bytes (kept out of
// the allocation's own path).
__attribute__((noinline)) void MallocFailed(s32 id, s32 size)
{
    const k4xHeap* h = &G()->heaps[id];
    // Both figures are reported because free space may be in pieces: with 5000 bytes free but a
    // largest block of 2000, a request for 3000 still fails.
    s32 free = k4xMemoryHeapFree(id);
    s32 lfb = k4xMemoryHeapLargestFree(id);
    k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_NO_MEM, K4X_ERROR_PRIORITY_MAJOR,
                  "heap %d failed to allocate %d bytes (%d free, %d LFB)", id, size, free, lfb);
    if (!NoMsg(h)) {
        char setting[16];
        // Heap 0 is named by its plain setting, which k4xMemoryInit accepts when MemSize0 is not
        // found.
        if (id == 0)
            snprintf(setting, sizeof setting, "MemSize");
        else
            snprintf(setting, sizeof setting, "MemSize%d", (int)id);
        K4XMEM_BOX(
            "Heap %d out of memory. Allocating %d bytes but only %d available (%d LFB). \n"
            "Increase vfg setting [k4x] %s (current value is %d).",
            id, size, free, lfb, setting, h->size);
    }
}

// Malloc on a heap that is not a region heap (or a negative size): the
// host, a stack heap, or the refusal of a heap that is not created. Null
// (with the error recorded) or the block.
__attribute__((noinline)) void* MallocOther(s32 id, s32 size)
{
    k4xHeap* h = &G()->heaps[id];
    void* p;
    // Tested first, because such a heap has no allocator and would otherwise be refused as not
    // created.
    if (h->flags & K4X_MEMORY_OS_DIRECT) {
        p = size < 0 ? NULL : k4xMallocOS((u32)size, !NoMsg(h));
    } else if (h->dl != NULL) {
        p = NULL;  // a negative size
    } else if (h->stack != NULL) {
        p = k4xMemoryStackAlloc(h->stack, size);
    } else {
        // This case raises its own error and returns at once, so that MallocFailed does not report
        // it a second time as lack of memory.
        k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_INVALID_STATE, K4X_ERROR_PRIORITY_MAJOR,
                      "k4xMallocBase [%d bytes] failed because heap %d is not created", size, id);
        if (!NoMsg(h))
            K4XMEM_BOX("k4xMallocBase [%d bytes] failed because heap %d is not created", size, id);
        return NULL;
    }
    if (p == NULL)
        MallocFailed(id, size);
    return p;
}

void InvalidRealloc(void* p)
{
    k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_INVALID_PTR, K4X_ERROR_PRIORITY_MAJOR, NULL);
    // No heap is known to own the pointer, so the global setting decides about the box instead of
    // a heap's flag.
    if (!G()->noMsgOnFail)
        K4XMEM_BOX("Invalid pointer %p passed to k4xReallocBase", p);
}

// A free that is not a live block's, or of a pointer no heap owns.
__attribute__((noinline)) void FreeOther(void* p, s32 owner, bool tracked)
{
    // Freeing what is not a live block (a double free, a pointer into a
    // block) would corrupt the heap: refused while the table is complete.
    if (!tracked && k4xMemoryTrackComplete()) {
        k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_INVALID_PTR, K4X_ERROR_PRIORITY_MAJOR, NULL);
        K4XMEM_BOX("Invalid pointer %p passed to k4xFreeBase", p);
        return;
    }
    // Reached by a tracked block of a stack heap, or by an untracked pointer once the table has
    // overflowed. An owner without dl must be a stack heap, as Owner returns only heaps that have
    // an allocator.
    if (owner >= 0) {
        k4xHeap* h = &G()->heaps[owner];
        if (h->dl != NULL)
            QzMemManagerDLFree(h->dl, p);
        else
            k4xMemoryStackFree(h->stack, p);
        return;
    }
    // A pointer outside every heap goes to the host only if some heap is OS_DIRECT, since only
    // then could k4xMallocBase have taken it from there.
    if (OsDirectHeap() >= 0) {
        k4xFreeOS(p);
        return;
    }
    K4XMEM_BOX("Invalid pointer %p passed to k4xFreeBase", p);
}

}  // namespace

extern "C" {

// A heap without an allocator reports 0. That includes OS_DIRECT heaps, whose space is the host's.
s32 k4xMemoryHeapFree(s32 id)
{
    const k4xHeap* h = &G()->heaps[id];
    if (h->dl != NULL) {
        QzMemManagerDLStats st;
        QzMemManagerDLInfo(h->dl, &st);
        return (s32)(h->dl->regionCapacity - st.usedBytes);
    }
    if (h->stack != NULL)
        return (s32)k4xMemoryStackFreeBytes(h->stack);
    return 0;
}

// Consolidates a region heap before measuring, so this call changes the heap's bookkeeping and
// costs more than k4xMemoryHeapFree.
s32 k4xMemoryHeapLargestFree(s32 id)
{
    const k4xHeap* h = &G()->heaps[id];
    if (h->dl != NULL) {
        QzMemManagerDLConsolidate(h->dl);
        QzMemManagerDLStats st;
        QzMemManagerDLInfo(h->dl, &st);
        return (s32)st.largestFree;
    }
    if (h->stack != NULL) {
        u32 free = k4xMemoryStackFreeBytes(h->stack);
        // A block needs its header too, so that is taken off. The comparison keeps the unsigned
        // subtraction from wrapping when no more than a header's worth is left.
        return free > K4X_STACK_BLOCK_HEADER ? (s32)(free - K4X_STACK_BLOCK_HEADER) : 0;
    }
    return 0;
}

// Releases every heap that has memory, quietly.
static void ReleaseHeaps(void)
{
    for (s32 i = 0; i < K4X_MEMORY_NUM_HEAPS; ++i) {
        k4xHeap* h = &G()->heaps[i];
        if (h->block != NULL)
            k4xFreeOSGuarded(h->block);
        // Clearing all three makes the heap count as not created, and a second pass finds nothing
        // to release.
        h->block = NULL;
        h->dl = NULL;
        h->stack = NULL;
    }
}

k4xResult k4xMemoryInit(void)
{
    // Heaps left by a failed init are released before the table is zeroed.
    ReleaseHeaps();
    memset(G()->heaps, 0, sizeof G()->heaps);
    QZ_TRACE(MEMORY, ("Loader heap size=%d", K4X_LOADER_HEAP_SIZE));
    G()->noMsgOnFail = k4xConfigGetK4XBool("MemNoMsgOnFail", false);
    // Before the heaps are created, so that their memory gets the init
    // poison too.
    k4xMemoryReadPoisonSettings();

    for (s32 i = 0; i < K4X_MEMORY_NUM_HEAPS; ++i) {
        k4xHeap* h = &G()->heaps[i];
        QZ_TRACE(MEMORY_VERBOSE, ("inialising heap %d", i));
        char setting[32];
        snprintf(setting, sizeof setting, "MemSize%d", (int)i);
        int value = 0;
        bool found = k4xConfigGetIntDeprecated("K4X", "CORE", setting, &value) == 0;
        if (!found && i == 0)
            found = k4xConfigGetIntDeprecated("K4X", "CORE", "MemSize", &value) == 0;
        // Rounds up to a multiple of 4, so 10 becomes 12. The sum is done in 64 bits because a
        // value of 0x7fffffff would overflow an int; it gives 0x80000000, which the cap below
        // brings down to 0x7ffffff8.
        s64 size = found ? (((s64)value + 3) & ~(s64)3) : 0;
        if (size > 0x7ffffff8)
            size = 0x7ffffff8;
        if (i == 7 && size <= 0) {
            size = DEFAULT_HEAP7_SIZE;
        } else if (i == 0 && size <= 0) {
            QZ_TRACE(MEMORY,
                     ("using default size (%d) for heap0 (set MemSize in your game.vfg to override this)",
                      DEFAULT_HEAP0_SIZE));
            size = DEFAULT_HEAP0_SIZE;
        }
        // A negative setting for a heap without a default ends up as 0, the mark for a heap that
        // is not configured.
        h->size = size > 0 ? (s32)size : 0;

        snprintf(setting, sizeof setting, "MemFlags%d", (int)i);
        char flags[K4X_CONFIG_VALUE_SIZE];
        if (k4xConfigGetStringDeprecated("K4X", "CORE", setting, flags) == 0)
            h->flags = ParseFlags(flags, setting);
        // The global setting is spread over every heap here, so later code needs to look only at
        // the heap's own flag.
        if (G()->noMsgOnFail)
            h->flags |= K4X_MEMORY_NO_MSG_ON_FAIL;

        // An inactive heap keeps its size and flags but gets no memory until k4xMemoryHeapCreate
        // is called for it.
        if (h->size > 0) {
            bool inactive = (h->flags & K4X_MEMORY_INACTIVE) != 0;
            QZ_TRACE(MEMORY, ("Initialised heap %d size=%d%s", i, h->size, inactive ? " (inactive)" : ""));
            // One heap that cannot be created fails the whole start. The heaps made before it are
            // released, so none is left behind half set up.
            if (!inactive && CreateHeap(i, false) != 0) {
                ReleaseHeaps();
                return 1;
            }
        }
    }

    QZ_TRACE(MEMORY_VERBOSE, ("Done heap initialisation"));
    // Checks that the host heap can still serve an ordinary request after the heaps have taken
    // their share; if not, initialisation fails as a whole.
    void* probe = k4xMallocOS(HOST_CHECK_SIZE, false);
    if (probe == NULL) {
        ReleaseHeaps();
        return 1;
    }
    k4xFreeOS(probe);

    // Set last, once nothing can fail any more. Heap 0 is the one k4xMallocBase uses until
    // k4xMemorySetInt picks another.
    G()->currentHeap = 0;
    G()->userMemMgr = DefaultManager();
    return 0;
}

// Destroys the heaps whether or not they still hold blocks. Slots that were never created refuse
// with a raised error, which is ignored here.
void k4xMemoryTerminate(void)
{
    for (s32 i = 0; i < K4X_MEMORY_NUM_HEAPS; ++i)
        k4xMemoryHeapDestroy(i, false);
}

k4xResult k4xMemoryHeapCreate(s32 id)
{
    if (!ValidId(id)) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Invalid heapID %d", id);
    }
    return CreateHeap(id, !NoMsg(&G()->heaps[id]));
}

// Gives back the heap's memory but leaves its size and configured flags in the table, so that
// k4xMemoryHeapCreate can build it again. With checkEmpty set, a heap that is in use is refused
// and left untouched.
k4xResult k4xMemoryHeapDestroy(s32 id, bool checkEmpty)
{
    if (!ValidId(id)) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Invalid heapID %d", id);
    }
    k4xHeap* h = &G()->heaps[id];
    if (!HasAllocator(h)) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_INVALID_STATE, K4X_ERROR_PRIORITY_MAJOR,
                             "heap %d not initialised", id);
    }
    bool empty;
    if (h->stack != NULL) {
        // The stack is empty when its top is back at its base. A region heap passes as empty with
        // up to 4 bytes in use.
        empty = h->stack->heapPtr == h->stack->base;
    } else {
        QzMemManagerDLStats st;
        QzMemManagerDLInfo(h->dl, &st);
        empty = st.usedBytes < 5;
    }
    if (checkEmpty && !empty) {
        s32 used = h->size - k4xMemoryHeapFree(id);
        if (!NoMsg(h))
            K4XMEM_BOX("Attempt to destroy non-empty heap %d (%d bytes used)", id, used);
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_INVALID_STATE, K4X_ERROR_PRIORITY_MAJOR,
                             "Attempt to destroy non-empty heap %d (%d bytes used)", id, used);
    }
    // Before the memory goes: records left behind would still name blocks in it, and a heap
    // created later at the same address could be taken to hold them.
    k4xMemoryTrackForgetHeap(id);
    k4xFreeOSGuarded(h->block);
    h->block = NULL;
    h->dl = NULL;
    h->stack = NULL;
    HeapMetricsRemoved(id);
    // Set again to match a heap that has no memory; CreateHeap clears it on success.
    h->flags |= K4X_MEMORY_INACTIVE;
    return 0;
}

void* k4xMemoryHeapAddress(s32 id)
{
    if (!ValidId(id)) {
        k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR, "Invalid heapID %d",
                      id);
        return NULL;
    }
    const k4xHeap* h = &G()->heaps[id];
    if (!HasAllocator(h)) {
        k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_INVALID_STATE, K4X_ERROR_PRIORITY_MAJOR,
                      "heap %d not initialised", id);
        return NULL;
    }
    // This is the address of the allocator's record, not of the guarded block or of the memory
    // handed out, which begins right behind the record.
    void* address = h->dl != NULL ? static_cast<void*>(h->dl) : static_cast<void*>(h->stack);
    QZ_TRACE(MEMORY, ("HeapAddress = %p", address));
    return address;
}

// Serves the request from the current heap and enters the block in the tracking table, on which
// k4xReallocBase and k4xFreeBase later rely to tell live blocks from stray pointers.
void* k4xMallocBase(s32 size)
{
    s32 id = G()->currentHeap;
    k4xHeap* h = &G()->heaps[id];
    void* p;
    // The common case stays in line: a created region heap and a size that is not negative. The
    // size check must come before the cast, which would turn -1 into 0xffffffff.
    if (!(h->flags & K4X_MEMORY_OS_DIRECT) && h->dl != NULL && size >= 0) {
        p = QzMemManagerDLMalloc(h->dl, (u32)size);
        if (p == NULL) {
            MallocFailed(id, size);
            return NULL;
        }
    } else {
        p = MallocOther(id, size);
        if (p == NULL)
            return NULL;
    }
    // Reached only with a block in hand, and records the size that was asked for, not what the
    // allocator may have rounded it to.
    k4xtrack::Alloc(p, size, id);
    QZ_TRACE(MEMORY_VERBOSE, ("k4xMallocBase %d [heap=%d] %p", size, id, p));
    return p;
}

// Works on the heap that owns the block, whichever heap is current. Only a null p, which acts as a
// plain allocation, uses the current one.
void* k4xReallocBase(void* p, s32 size)
{
    if (p == NULL) {
        QZ_TRACE(MEMORY_VERBOSE, ("k4xReallocBase: NULL"));
        return k4xMallocBase(size);
    }
    s32 owner = Owner(p);
    // An unowned pointer is taken as a host block if an OS_DIRECT heap exists. That heap then
    // stands in for the owner in the failure report.
    s32 osHeap = owner < 0 ? OsDirectHeap() : -1;
    // A block that is not live (freed, or not a block start) would
    // corrupt its heap; the table tells while it is complete.
    if ((owner < 0 && osHeap < 0) || k4xMemoryTrackIsLive(p) == 0) {
        InvalidRealloc(p);
        return NULL;
    }
    // Stays null for a negative size, which therefore ends in the same failure report as a heap
    // that is full.
    void* r = NULL;
    s32 failedHeap = owner;
    if (owner >= 0) {
        k4xHeap* h = &G()->heaps[owner];
        if (size >= 0)
            r = h->dl != NULL ? QzMemManagerDLRealloc(h->dl, p, (u32)size)
                              : k4xMemoryStackRealloc(h->stack, p, size);
    } else {
        failedHeap = osHeap;
        if (size >= 0)
            r = k4xReallocOS(p, (u32)size, true);
    }
    if (r == NULL) {
        const k4xHeap* h = &G()->heaps[failedHeap];
        s32 free = k4xMemoryHeapFree(failedHeap);
        s32 lfb = k4xMemoryHeapLargestFree(failedHeap);
        k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_NO_MEM, K4X_ERROR_PRIORITY_MAJOR,
                      "k4x k4xReallocBase failed on heap %d allocating %d bytes (%d free, %d LFB)",
                      failedHeap, size, free, lfb);
        if (!NoMsg(h))
            K4XMEM_BOX("k4x k4xReallocBase failed on heap %d allocating %d bytes (%d free, %d LFB)",
                       failedHeap, size, free, lfb);
        // The tracking table has not been touched, so p is still recorded as live with its old
        // size.
        return NULL;
    }
    QZ_TRACE(MEMORY_VERBOSE, ("k4xReallocBase: %p -> %p", p, r));
    // Needed even when r equals p, because the size has changed.
    k4xMemoryTrackRealloc(p, r, size);
    return r;
}

void k4xFreeBase(void* p)
{
    if (p == NULL)
        return;
    QZ_TRACE(MEMORY_VERBOSE, ("k4xFreeBase %p", p));
    s32 owner = Owner(p);
    // Must come before the allocator frees the block: this step may poison the contents, and
    // afterwards that memory belongs to the allocator. The result tells whether p was recorded as
    // live.
    bool tracked = k4xtrack::Free(p) != 0;
    QzMemManagerDL* dl = owner >= 0 ? G()->heaps[owner].dl : NULL;
    // The common case, a live block of a region heap. Stack heaps, host blocks and doubtful
    // pointers are sorted out in FreeOther.
    if (tracked && dl != NULL)
        QzMemManagerDLFree(dl, p);
    else
        FreeOther(p, owner, tracked);
}

// Answers for the current heap only; k4xMemorySetInt chooses which one that is. An unknown
// property raises an error and gives -1.
s32 k4xMemoryGetInt(s32 property)
{
    s32 id = G()->currentHeap;
    const k4xHeap* h = &G()->heaps[id];
    switch (property) {
    case K4X_MEMORY_HEAP: return id;
    case K4X_MEMORY_SIZE: return h->size;
    case K4X_MEMORY_FREE: return k4xMemoryHeapFree(id);
    // Counted from the free space, so it includes the allocator's own overhead. On a heap without
    // an allocator the free space is 0, and the whole configured size shows as used.
    case K4X_MEMORY_USED: return h->size - k4xMemoryHeapFree(id);
    case K4X_MEMORY_LFB: return k4xMemoryHeapLargestFree(id);
    case K4X_MEMORY_FLAGS: return (s32)h->flags;
    default:
        k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return -1;
    }
}

// Only the current heap can be set. The heap need not exist yet: choosing one that is not created
// succeeds, and the next k4xMallocBase reports it.
k4xResult k4xMemorySetInt(s32 property, s32 value)
{
    if (property != K4X_MEMORY_HEAP) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
    if (!ValidId(value)) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Invalid heapID %d", value);
    }
    G()->currentHeap = value;
    return 0;
}

// The three functions are taken as a set and copied, so the caller's struct need not outlive the
// call. Null brings back the default manager. If one of them is missing, the manager in place
// stays.
k4xResult k4xMemorySetUserMemMgr(const k4xMemoryUserMemMgr* mgr)
{
    if (mgr == NULL) {
        QZ_TRACE(MEMORY_VERBOSE, ("k4xMemorySetUserMemMgr NULL"));
        G()->userMemMgr = DefaultManager();
        return 0;
    }
    QZ_TRACE(MEMORY_VERBOSE,
             ("k4xMemorySetUserMemMgr %p %p %p", (void*)mgr->malloc, (void*)mgr->realloc, (void*)mgr->free));
    if (mgr->malloc == NULL || mgr->realloc == NULL || mgr->free == NULL) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "NULL ptr argument");
    }
    G()->userMemMgr = *mgr;
    return 0;
}

k4xResult k4xMemoryGetUserMemMgr(k4xMemoryUserMemMgr* mgr)
{
    if (mgr == NULL) {
        return k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "NULL ptr argument");
    }
    *mgr = G()->userMemMgr;
    return 0;
}

// Gate for the public calls below: until the memory device is initialised they raise an error and
// do nothing else.
static bool MemoryUp(void)
{
    if (k4xDeviceIsInitialised(K4X_DEVICE_INIT_MEMORY))
        return true;
    k4xErrorRaise(K4X_DEVICE_MEMORY, K4X_MEMORY_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return false;
}

// The manager's functions run on the application's stack.
static void* AsArg(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Goes through the installed manager, which by default leads back to k4xMallocBase. A replacement
// manager therefore sees every call made here, while direct calls of the Base functions pass it
// by.
void* k4xMalloc(s32 size)
{
    if (!MemoryUp())
        return NULL;
    void* (*fn)(s32) = G()->userMemMgr.malloc;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, fn != NULL, "g->m_UserMemMgr.malloc", NULL,
                 "memory subsystem not initialised");
    if (fn == NULL)
        return NULL;
    QZ_TRACE(MEMORY_VERBOSE, ("k4xMalloc %d [%p]", size, (void*)fn));
    // Arguments travel in pointer-sized slots. AsArg widens the size with its sign, so a negative
    // size still arrives as negative.
    return reinterpret_cast<void*>((uintptr_t)k4xStackSwitchCallOnGameStack(
        reinterpret_cast<void*>(fn), AsArg(size), NULL, NULL, NULL, NULL, NULL));
}

void* k4xRealloc(void* p, s32 size)
{
    if (!MemoryUp())
        return NULL;
    void* (*fn)(void*, s32) = G()->userMemMgr.realloc;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, fn != NULL, "g->m_UserMemMgr.realloc", NULL,
                 "memory subsystem not initialised");
    if (fn == NULL)
        return NULL;
    // A null p is passed on, unlike in k4xFree, so the manager has to treat it as a new allocation
    // the way k4xReallocBase does.
    return reinterpret_cast<void*>((uintptr_t)k4xStackSwitchCallOnGameStack(
        reinterpret_cast<void*>(fn), p, AsArg(size), NULL, NULL, NULL, NULL));
}

void k4xFree(void* p)
{
    if (!MemoryUp())
        return;
    void (*fn)(void*) = G()->userMemMgr.free;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, fn != NULL, "g->m_UserMemMgr.free", NULL,
                 "memory subsystem not initialised");
    // A null pointer ends here, so the manager's free function is never called with one from this
    // path.
    if (fn == NULL || p == NULL)
        return;
    k4xStackSwitchCallOnGameStack(reinterpret_cast<void*>(fn), p, NULL, NULL, NULL, NULL, NULL);
}

}  // extern "C"
