// The debug table of live application-heap blocks (k4xmemory_debug.cpp
// owns it): the layout, and the taking and dropping of an entry inline,
// for the allocation and free paths of the heaps, which run them on
// every block and would otherwise spend more on the calls than on the
// work. The metrics and a full table go out of line.
#ifndef K4XMEMORY_TRACK_H
#define K4XMEMORY_TRACK_H

#include <stdint.h>
#include <string.h>

#include "k4x/k4x_types.h"
#include "k4xmemory_deps.h"

enum {
    K4X_TRACK_TABLE_SIZE = 20000,
    // Lookup of live blocks: an open-addressed table from the block's
    // address to its entry number, beside the table, so that a free costs
    // the same wherever its block lies in the table. The cell is the
    // address / 8: blocks lie at least 16 bytes apart, so neighbouring
    // blocks take neighbouring cells with a free one between them; a
    // lookup then costs one probe on memory near what the heap itself just
    // touched, and a removal finds the end of its run at once. Addresses a
    // multiple of the table's span apart share a cell and probe on.
    K4X_TRACK_HASH_SIZE = 65536  // a power of two above the table's size
};

struct k4xTrackedBlock {
    void* pointer;
    s32 size;
    u8 heapId;
};

struct k4xTrackTable {
    k4xTrackedBlock entries[K4X_TRACK_TABLE_SIZE];
    s32 index[K4X_TRACK_TABLE_SIZE];     // first count: in use, the rest free
    s32 position[K4X_TRACK_TABLE_SIZE];  // of each entry in index
    u16 hash[K4X_TRACK_HASH_SIZE];       // entry number + 1; 0 empty
    s32 count;
    u8 overflowed;  // a block went untracked since init
    u8 warned;
    // The poison settings: on, and the fills of allocated, freed and
    // fresh heap memory.
    u8 poisonOn;
    u8 allocByte;
    u8 freeByte;
    u8 initByte;
    s32 maxAllocationWarning;
};
static_assert(K4X_TRACK_TABLE_SIZE < 65535, "entry numbers + 1 fit a cell");

extern k4xTrackTable g_k4xTrackTable;

// Out of line: the table is full (the block goes untracked); the heap
// metrics after a change of delta bytes on heapId, while metrics are on;
// a free with its metric or fill.
extern "C" {
void k4xMemoryTrackTableFull(void);
void k4xMemoryHeapMetricsChanged(s32 heapId, s32 delta);
}
// The free of entry slot (in hash cell) with its metric and fill; 1.
int k4xMemoryTrackFreeNoted(void* p, s32 slot, int cell, bool metrics);

namespace k4xtrack {

inline u32 HashOf(const void* p)
{
    return (u32)(reinterpret_cast<uintptr_t>(p) >> 3) & (K4X_TRACK_HASH_SIZE - 1);
}

// Hash cell holding p, or -1.
inline int HashFind(const void* p)
{
    const k4xTrackTable& t = g_k4xTrackTable;
    for (u32 h = HashOf(p);; h = (h + 1) & (K4X_TRACK_HASH_SIZE - 1)) {
        u32 c = t.hash[h];
        if (c == 0)
            return -1;
        if (t.entries[c - 1].pointer == p)
            return (int)h;
    }
}

inline void HashInsert(const void* p, s32 slot)
{
    k4xTrackTable& t = g_k4xTrackTable;
    u32 h = HashOf(p);
    while (t.hash[h] != 0)
        h = (h + 1) & (K4X_TRACK_HASH_SIZE - 1);
    t.hash[h] = (u16)(slot + 1);
}

// Removes a cell, moving later cells of its run back into the gap.
inline void HashRemove(u32 cell)
{
    k4xTrackTable& t = g_k4xTrackTable;
    const u32 mask = K4X_TRACK_HASH_SIZE - 1;
    u32 gap = cell;
    for (u32 h = (cell + 1) & mask; t.hash[h] != 0; h = (h + 1) & mask) {
        u32 home = HashOf(t.entries[t.hash[h] - 1].pointer);
        // Move it when its home does not lie in (gap, h].
        if (((h - home) & mask) >= ((h - gap) & mask)) {
            t.hash[gap] = t.hash[h];
            gap = h;
        }
    }
    t.hash[gap] = 0;
}

// Takes entry slot (its hash cell given, or -1) out of the table: the
// entry is cleared and its place in the index list swapped with the last
// one in use.
inline void RemoveEntry(s32 slot, int cell)
{
    k4xTrackTable& t = g_k4xTrackTable;
    int pos = t.position[slot];
    if (cell >= 0)
        HashRemove((u32)cell);
    t.entries[slot] = k4xTrackedBlock();
    int last = t.count - 1;
    s32 moved = t.index[last];
    t.index[pos] = moved;
    t.position[moved] = pos;
    t.index[last] = slot;
    t.position[slot] = last;
    t.count = last;
}

// A block came: the heap metric, then (unless the table is full) its entry
// and the allocation fill.
inline void Alloc(void* p, s32 size, s32 heapId)
{
    k4xTrackTable& t = g_k4xTrackTable;
    if (k4xMetricsIsEnabled())
        k4xMemoryHeapMetricsChanged(heapId, size);
    if (t.count >= K4X_TRACK_TABLE_SIZE) {
        k4xMemoryTrackTableFull();
        return;
    }
    s32 slot = t.index[t.count++];
    k4xTrackedBlock* e = &t.entries[slot];
    e->pointer = p;
    e->size = size;
    e->heapId = (u8)heapId;
    HashInsert(p, slot);
    if (t.poisonOn && size > 0)
        memset(p, t.allocByte, (size_t)size);
}

// A block went: 1 when p was a live tracked block (the metric, the free
// fill, then its entry out of the table), else 0. The metrics switch is
// read first, so that nothing else need live across the call.
inline int Free(void* p)
{
    const bool metrics = k4xMetricsIsEnabled();
    k4xTrackTable& t = g_k4xTrackTable;
    int cell = HashFind(p);
    if (cell < 0)
        return 0;
    s32 slot = t.hash[cell] - 1;
    if (metrics || t.poisonOn)
        return k4xMemoryTrackFreeNoted(p, slot, cell, metrics);
    RemoveEntry(slot, cell);
    return 1;
}

}  // namespace k4xtrack

#endif
