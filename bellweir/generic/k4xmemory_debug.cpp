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
#include "qzmemmanager.h"

namespace {

const int TABLE_SIZE = 20000;

struct TrackedBlock {
    void* pointer;
    s32 size;
    u8 heapId;
};

// Lookup of live blocks: an open-addressed hash from pointer to entry
// number beside the table, so that a free costs the same wherever its
// block lies in the table.
const u32 HASH_SIZE = 32768;  // a power of two above TABLE_SIZE

struct DebugTable {
    TrackedBlock entries[TABLE_SIZE];
    s32 index[TABLE_SIZE];     // first count: in use, the rest free
    s32 position[TABLE_SIZE];  // of each entry in index
    s32 hash[HASH_SIZE];       // entry number + 1; 0 empty
    s32 count;
    u8 overflowed;  // a block went untracked since init
    u8 warned;
};

DebugTable g_table;

inline u32 HashOf(const void* p)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(p) >> 3;
    return (u32)((v * (uintptr_t)0x9E3779B97F4A7C15ull) >> (sizeof(uintptr_t) * 8 - 15)) & (HASH_SIZE - 1);
}

void HashInsert(const void* p, s32 slot)
{
    u32 h = HashOf(p);
    while (g_table.hash[h] != 0)
        h = (h + 1) & (HASH_SIZE - 1);
    g_table.hash[h] = slot + 1;
}

// Hash cell holding p, or -1.
int HashFind(const void* p)
{
    for (u32 h = HashOf(p); g_table.hash[h] != 0; h = (h + 1) & (HASH_SIZE - 1)) {
        if (g_table.entries[g_table.hash[h] - 1].pointer == p)
            return (int)h;
    }
    return -1;
}

// Removes a cell, moving later cells of its run back into the gap.
void HashRemove(u32 cell)
{
    u32 gap = cell;
    for (u32 h = (cell + 1) & (HASH_SIZE - 1); g_table.hash[h] != 0; h = (h + 1) & (HASH_SIZE - 1)) {
        u32 home = HashOf(g_table.entries[g_table.hash[h] - 1].pointer);
        // Move it when its home does not lie in (gap, h].
        if (((h - home) & (HASH_SIZE - 1)) >= ((h - gap) & (HASH_SIZE - 1))) {
            g_table.hash[gap] = g_table.hash[h];
            gap = h;
        }
    }
    g_table.hash[gap] = 0;
}

// Takes entry slot (its hash cell given) out of the table.
void RemoveEntry(s32 slot, int cell)
{
    int pos = g_table.position[slot];
    if (cell >= 0)
        HashRemove((u32)cell);
    memset(&g_table.entries[slot], 0, sizeof g_table.entries[slot]);
    int last = g_table.count - 1;
    s32 moved = g_table.index[last];
    g_table.index[pos] = moved;
    g_table.position[moved] = pos;
    g_table.index[last] = slot;
    g_table.position[slot] = last;
    g_table.count = last;
}

struct PoisonSettings {
    u8 on;
    u8 allocByte;
    u8 freeByte;
    u8 initByte;
    s32 maxAllocationWarning;
};

PoisonSettings g_poison;

void ReadPoisonValues()
{
    g_poison.on = k4xEmulatorConfigGetInt("MemoryPoison") != 0;
    g_poison.allocByte = (u8)k4xEmulatorConfigGetInt("MemoryPoisonAlloc");
    g_poison.freeByte = (u8)k4xEmulatorConfigGetInt("MemoryPoisonFree");
    g_poison.initByte = (u8)k4xEmulatorConfigGetInt("MemoryPoisonInit");
}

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
    return cell < 0 ? -1 : g_table.position[g_table.hash[cell] - 1];
}

const char* const HEAP_FLAG_NAMES[] = {"K4X_MEMORY_NO_MSG_ON_FAIL", "K4X_MEMORY_USE_STACK_ALLOCATOR",
                                       "K4X_MEMORY_INACTIVE"};

}  // namespace

extern "C" {

void k4xMemoryReadPoisonSettings(void)
{
    if (k4xEmulatorConfigGetInt("MemoryPoison") != 0) {
        memset(g_table.entries, 0, sizeof g_table.entries);
        g_poison.on = 1;
    }
    k4xEmulatorConfigSetHandler("MemoryPoison", OnPoisonSettingChanged);
    k4xEmulatorConfigSetHandler("MemoryPoisonAlloc", OnPoisonSettingChanged);
    k4xEmulatorConfigSetHandler("MemoryPoisonFree", OnPoisonSettingChanged);
    k4xEmulatorConfigSetHandler("MemoryPoisonInit", OnPoisonSettingChanged);
    for (int i = 0; i < TABLE_SIZE; ++i) {
        g_table.index[i] = i;
        g_table.position[i] = i;
    }
    memset(g_table.hash, 0, sizeof g_table.hash);
    g_table.count = 0;
    g_table.overflowed = 0;
    g_table.warned = 0;
    ReadPoisonValues();
    g_poison.maxAllocationWarning = k4xConfigGetK4XIntDefault("MaxAllocationWarning", 1);
    int v;
    if (k4xConfigGetInt("UTIL", "MaxAllocationWarning", &v) == 0)
        g_poison.maxAllocationWarning = v;
}

void k4xMemoryPoisonInit(void* p, u32 size)
{
    if (g_poison.on && p != NULL)
        memset(p, g_poison.initByte, size);
}

void k4xMemoryTrackAlloc(void* p, s32 size, s32 heapId)
{
    if (p == NULL)
        return;
    k4xMemoryUpdateHeapMetrics(heapId, size);
    if (g_table.count >= TABLE_SIZE) {
        g_table.overflowed = 1;
        if (g_poison.maxAllocationWarning == 0) {
            if (!g_table.warned) {
                g_table.warned = 1;
                QZ_TRACE(MEMORY, ("Memory debug manager max number of blocks reached. Memory metrics & "
                                  "posioning may not function correctly"));
            }
        } else {
            QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                         "Memory debug manager max number of blocks reached. Memory metrics & posioning may "
                         "not function correctly");
        }
        return;
    }
    s32 slot = g_table.index[g_table.count++];
    TrackedBlock* e = &g_table.entries[slot];
    e->pointer = p;
    e->size = size;
    e->heapId = (u8)heapId;
    HashInsert(p, slot);
    if (g_poison.on && size > 0)
        memset(p, g_poison.allocByte, (size_t)size);
}

void k4xMemoryTrackRealloc(void* oldP, void* newP, s32 size)
{
    if (oldP == NULL || newP == NULL)
        return;
    int pos = Find(oldP);
    if (pos < 0)
        return;
    TrackedBlock* e = &g_table.entries[g_table.index[pos]];
    k4xMemoryUpdateHeapMetrics(e->heapId, size - e->size);
    HashRemove((u32)HashFind(oldP));
    e->pointer = newP;
    e->size = size;
    HashInsert(newP, g_table.index[pos]);
}

// 1 when p was a live tracked block (now removed), else 0.
int k4xMemoryTrackFreeFound(void* p)
{
    int cell = p != NULL ? HashFind(p) : -1;
    if (cell < 0)
        return 0;
    s32 slot = g_table.hash[cell] - 1;
    TrackedBlock* e = &g_table.entries[slot];
    k4xMemoryUpdateHeapMetrics(e->heapId, -e->size);
    if (g_poison.on && e->size > 0)
        memset(p, g_poison.freeByte, (size_t)e->size);
    RemoveEntry(slot, cell);
    return 1;
}

void k4xMemoryTrackForgetHeap(s32 heapId)
{
    // Downwards: a removal moves the last in-use entry into its place.
    for (int pos = g_table.count - 1; pos >= 0; --pos) {
        s32 slot = g_table.index[pos];
        if (g_table.entries[slot].pointer != NULL && g_table.entries[slot].heapId == (u8)heapId)
            RemoveEntry(slot, HashFind(g_table.entries[slot].pointer));
    }
}

void k4xMemoryTrackFree(void* p)
{
    k4xMemoryTrackFreeFound(p);
}

int k4xMemoryTrackIsLive(const void* p)
{
    if (Find(p) >= 0)
        return 1;
    return g_table.overflowed ? -1 : 0;
}

int k4xMemoryTrackComplete(void)
{
    return !g_table.overflowed;
}

void k4xMemoryUpdateHeapMetrics(s32 heapId, s32 delta)
{
    if (!k4xMetricsIsEnabled())
        return;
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
