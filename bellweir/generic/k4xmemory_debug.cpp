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
    s32   size;
    u8    heapId;
};

struct DebugTable {
    TrackedBlock entries[TABLE_SIZE];
    s32          index[TABLE_SIZE];  // first count: in use, the rest free
    s32          count;
    u8           overflowed;         // a block went untracked since init
    u8           warned;
};

DebugTable g_table;

struct PoisonSettings {
    u8  on;
    u8  allocByte;
    u8  freeByte;
    u8  initByte;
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

// Position in the in-use part of the index list, newest first; -1 if none.
int Find(const void* p)
{
    for (int i = g_table.count - 1; i >= 0; --i) {
        if (g_table.entries[g_table.index[i]].pointer == p)
            return i;
    }
    return -1;
}

const char* const HEAP_FLAG_NAMES[] = {
    "K4X_MEMORY_NO_MSG_ON_FAIL", "K4X_MEMORY_USE_STACK_ALLOCATOR", "K4X_MEMORY_INACTIVE"};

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
    for (int i = 0; i < TABLE_SIZE; ++i)
        g_table.index[i] = i;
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
                K4XMEM_TRACE("MEMORY", true,
                             "Memory debug manager max number of blocks reached. Memory metrics & posioning may not function correctly");
            }
        } else {
            K4XMEM_ASSERT("K4X", false, "false",
                          "Memory debug manager max number of blocks reached. Memory metrics & posioning may not function correctly");
        }
        return;
    }
    TrackedBlock* e = &g_table.entries[g_table.index[g_table.count++]];
    e->pointer = p;
    e->size = size;
    e->heapId = (u8)heapId;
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
    e->pointer = newP;
    e->size = size;
}

// 1 when p was a live tracked block (now removed), else 0.
int k4xMemoryTrackFreeFound(void* p)
{
    int pos = Find(p);
    if (pos < 0)
        return 0;
    s32 slot = g_table.index[pos];
    TrackedBlock* e = &g_table.entries[slot];
    k4xMemoryUpdateHeapMetrics(e->heapId, -e->size);
    if (g_poison.on && e->size > 0)
        memset(p, g_poison.freeByte, (size_t)e->size);
    memset(e, 0, sizeof *e);
    int last = g_table.count - 1;
    g_table.index[pos] = g_table.index[last];
    g_table.index[last] = slot;
    g_table.count = last;
    return 1;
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
