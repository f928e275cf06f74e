// Debug tracking of application-heap blocks: a table of live blocks that
// drives the heap metrics and the optional poisoning of allocated, freed
// and fresh heap memory. Pointers are kept at full width, so two blocks
// are never confused and a free always poisons its own size.
#include "k4xmemory.h"

#include <stdio.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xemulator_config.h"
#include "k4xmemory_internal.h"
#include "k4xmemory_track.h"
#include "qzmemmanager.h"

// One table shared by the functions here and the k4xtrack helpers. Records sit in entries. hash
// leads from a pointer to a slot, and index and position map between slots and places in the
// in-use part, which is the first count places of index.
k4xTrackTable g_k4xTrackTable;

namespace {

using namespace k4xtrack;

k4xTrackTable& T()
{
    return g_k4xTrackTable;
}

// Each fill value is cut to its low byte by the cast, so a setting of 300 fills with 44.
void ReadPoisonValues()
{
    k4xTrackTable& t = T();
    t.poisonOn = k4xEmulatorConfigGetInt("MemoryPoison") != 0;
    t.allocByte = (u8)k4xEmulatorConfigGetInt("MemoryPoisonAlloc");
    t.freeByte = (u8)k4xEmulatorConfigGetInt("MemoryPoisonFree");
    t.initByte = (u8)k4xEmulatorConfigGetInt("MemoryPoisonInit");
}

// The same handler serves all four settings, so it ignores the name and reads them all again. Only
// later fills use the new values; memory already handed out is not refilled.
void OnPoisonSettingChanged(const char*)
{
    ReadPoisonValues();
}

// Position in the in-use part of the index list; -1 if none.
int Find(const void* p)
{
    if (p == NULL)
        return -1;
    int cell = HashFind(p);
    // A cell holds slot + 1 so that 0 can mean empty: a cell holding 4 names slot 3, whose place
    // is position[3].
    return cell < 0 ? -1 : T().position[T().hash[cell] - 1];
}

// Indexed by bit number in k4xMemoryHeapMetricsChanged, so the order here must follow the bit
// order of the heap flags.
const char* const HEAP_FLAG_NAMES[] = {"K4X_MEMORY_NO_MSG_ON_FAIL", "K4X_MEMORY_USE_STACK_ALLOCATOR",
                                       "K4X_MEMORY_INACTIVE"};

}  // namespace

extern "C" {

// Empties the table as well as reading settings, so it must run while no block needs tracking.
// k4xMemoryInit calls it before it creates the first heap.
void k4xMemoryReadPoisonSettings(void)
{
    k4xTrackTable& t = T();
    if (k4xEmulatorConfigGetInt("MemoryPoison") != 0) {
        memset(t.entries, 0, sizeof t.entries);
        t.poisonOn = 1;
    }
    k4xEmulatorConfigSetHandler("MemoryPoison", OnPoisonSettingChanged);
    k4xEmulatorConfigSetHandler("MemoryPoisonAlloc", OnPoisonSettingChanged);
    k4xEmulatorConfigSetHandler("MemoryPoisonFree", OnPoisonSettingChanged);
    k4xEmulatorConfigSetHandler("MemoryPoisonInit", OnPoisonSettingChanged);
    // Start with slot i at place i. The two arrays must stay inverse to each other for Find and
    // the removals to work.
    for (int i = 0; i < K4X_TRACK_TABLE_SIZE; ++i) {
        t.index[i] = i;
        t.position[i] = i;
    }
    memset(t.hash, 0, sizeof t.hash);
    t.count = 0;
    t.overflowed = 0;
    t.warned = 0;
    ReadPoisonValues();
    t.maxAllocationWarning = k4xConfigGetK4XIntDefault("MaxAllocationWarning", 1);
    int v;
    // The UTIL value, where present, overrides the K4X one. v is set only when the call reports 0,
    // so it is not read otherwise.
    if (k4xConfigGetInt("UTIL", "MaxAllocationWarning", &v) == 0)
        t.maxAllocationWarning = v;
}

void k4xMemoryPoisonInit(void* p, u32 size)
{
    if (T().poisonOn && p != NULL)
        memset(p, T().initByte, size);
}

// Once overflowed is set, a pointer missing from the table proves nothing, so k4xMemoryTrackIsLive
// answers -1 for it and the free path stops refusing untracked pointers. With MaxAllocationWarning
// at 0 the message is traced once; otherwise each call asserts.
void k4xMemoryTrackTableFull(void)
{
    k4xTrackTable& t = T();
    t.overflowed = 1;
    if (t.maxAllocationWarning == 0) {
        if (!t.warned) {
            t.warned = 1;
            QZ_TRACE(MEMORY, ("Memory debug manager max number of blocks reached. Memory metrics & "
                              "posioning may not function correctly"));
        }
    } else {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "Memory debug manager max number of blocks reached. Memory metrics & posioning may "
                     "not function correctly");
    }
}

void k4xMemoryTrackAlloc(void* p, s32 size, s32 heapId)
{
    if (p != NULL)
        k4xtrack::Alloc(p, size, heapId);
}

// The block keeps its slot and its place in index; only its address, size and hash cell change. A
// null newP leaves the old record as it was, which suits a realloc that failed.
void k4xMemoryTrackRealloc(void* oldP, void* newP, s32 size)
{
    if (oldP == NULL || newP == NULL)
        return;
    k4xTrackTable& t = T();
    int cell = HashFind(oldP);
    if (cell < 0)
        return;
    s32 slot = t.hash[cell] - 1;
    k4xTrackedBlock* e = &t.entries[slot];
    // Must come before e->size is overwritten: growing from 100 to 160 bytes reports +60,
    // shrinking back reports -60.
    k4xMemoryUpdateHeapMetrics(e->heapId, size - e->size);
    HashRemove((u32)cell);
    e->pointer = newP;
    e->size = size;
    HashInsert(newP, slot);
}

int k4xMemoryTrackFreeFound(void* p)
{
    return p != NULL ? k4xtrack::Free(p) : 0;
}

// Drops the records of a heap that is about to lose its memory. The blocks are not poisoned, since
// RemoveEntry is called directly instead of going through k4xMemoryTrackFreeNoted.
void k4xMemoryTrackForgetHeap(s32 heapId)
{
    k4xTrackTable& t = T();
    // Downwards: a removal moves the last in-use entry into its place.
    for (int pos = t.count - 1; pos >= 0; --pos) {
        // With places 0 to 3 in use, removing place 1 brings the entry of place 3 there, and that
        // one has been checked already.
        s32 slot = t.index[pos];
        if (t.entries[slot].pointer != NULL && t.entries[slot].heapId == (u8)heapId)
            RemoveEntry(slot, HashFind(t.entries[slot].pointer));
    }
}

void k4xMemoryTrackFree(void* p)
{
    k4xMemoryTrackFreeFound(p);
}

// Three answers: 1 for a live block, 0 for certainly not live, -1 for unknown because the table
// has overflowed. Callers that refuse a pointer must test for 0, as k4xReallocBase does.
int k4xMemoryTrackIsLive(const void* p)
{
    if (Find(p) >= 0)
        return 1;
    return T().overflowed ? -1 : 0;
}

int k4xMemoryTrackComplete(void)
{
    return !T().overflowed;
}

void k4xMemoryUpdateHeapMetrics(s32 heapId, s32 delta)
{
    if (k4xMetricsIsEnabled())
        k4xMemoryHeapMetricsChanged(heapId, delta);
}

// Adds delta to the one heap's allocated figure but refreshes size, free space, flags and largest
// block of all heaps. The last of these consolidates each region heap, so a refresh is more than a
// read.
void k4xMemoryHeapMetricsChanged(s32 heapId, s32 delta)
{
    char name[96];
    snprintf(name, sizeof name, "Quorvex System/Memory/Heap %d allocated", (int)heapId);
    k4xMetricsAddInt(name, delta);
    k4xMetricsSetFrameReset(name, false);
    for (int h = 0; h < K4X_MEMORY_NUM_HEAPS; ++h) {
        const k4xHeap* heap = &g_k4xMemoryGlobals.heaps[h];
        snprintf(name, sizeof name, "Quorvex System/Memory/Heap %d size", h);
        k4xMetricsSetInt(name, heap->size);
        snprintf(name, sizeof name, "Quorvex System/Memory/Heap %d free", h);
        k4xMetricsSetInt(name, k4xMemoryHeapFree(h));
        // The three names take 74 characters, plus two separators and the terminator: 77 of 96
        // bytes. Another name has to fit in what is left, as strcat does not check.
        char flags[96];
        flags[0] = '\0';
        for (int b = 0; b < 3; ++b) {
            if (heap->flags & (1u << b)) {
                if (flags[0] != '\0')
                    strcat(flags, "|");
                strcat(flags, HEAP_FLAG_NAMES[b]);
            }
        }
        snprintf(name, sizeof name, "Quorvex System/Memory/Heap %d flags", h);
        k4xMetricsSetString(name, flags);
        snprintf(name, sizeof name, "Quorvex System/Memory/Heap %d LFB (largest free block)", h);
        k4xMetricsSetInt(name, k4xMemoryHeapLargestFree(h));
    }
}

}  // extern "C"

// Size and heap id are read from the entry before RemoveEntry gives up the slot. The fill covers
// the size recorded for the block and has to happen while the block is still the caller's, before
// the allocator takes it back.
int k4xMemoryTrackFreeNoted(void* p, s32 slot, int cell, bool metrics)
{
    k4xTrackTable& t = T();
    s32 size = t.entries[slot].size;
    if (metrics)
        k4xMemoryHeapMetricsChanged(t.entries[slot].heapId, -size);
    if (t.poisonOn && size > 0)
        memset(p, t.freeByte, (size_t)size);
    // The metric's refresh may reach the table only through reads.
    RemoveEntry(slot, cell);
    return 1;
}
