#include "k4xapi_table.h"

#include <string.h>

#include "k4x/k4x_slots.h"
#include "k4xgl_device.h"
#include "k4xmemory.h"
#include "k4xstackswitch.h"
#include "qztrace.h"

namespace {

// djb2 over the exact bytes of the name, no case folding.
constexpr u32 NameHash(const char* s, u32 h = 5381)
{
    return *s == '\0' ? h : NameHash(s + 1, h * 33u + (u8)*s);
}

struct LookupNode {
    LookupNode* next;
    u16 index;
};

struct Lookup {
    LookupNode* buckets[1024];
    LookupNode* nodes;
};

unsigned Bucket(uintptr_t address)
{
    return (unsigned)((address >> 4) & 0x3FF);
}

k4xApiTable* g_currentTable;

}  // namespace

extern "C" {

#define K4X_NAME_ENTRY(index, name, flags) #name,
const char* const g_k4xApiNames[K4X_API_SLOT_COUNT] = {K4X_API_SLOTS(K4X_NAME_ENTRY)};
#define K4X_HASH_ENTRY(index, name, flags) NameHash(#name),
const u32 g_k4xApiHashes[K4X_API_SLOT_COUNT] = {K4X_API_SLOTS(K4X_HASH_ENTRY)};
#define K4X_FLAGS_ENTRY(index, name, flags) flags,
const u8 g_k4xApiFlags[K4X_API_SLOT_COUNT] = {K4X_API_SLOTS(K4X_FLAGS_ENTRY)};

int k4xApiTableBuildFrom(k4xApiTable* table, void* const* implementations, bool glPresent)
{
    const size_t bytes = sizeof(void*) * K4X_API_SLOT_COUNT;
    memset(table, 0, sizeof *table);
    void** entries = (void**)k4xMallocLoader((s32)bytes);
    if (entries == NULL)
        return 1;
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i) {
        entries[i] = implementations[i];
        if (!glPresent && (g_k4xApiFlags[i] & K4X_API_FLAG_GL))
            entries[i] = (void*)&k4xGLUnavailable;
    }
    table->count = K4X_API_SLOT_COUNT;
    table->names = g_k4xApiNames;
    table->hashes = g_k4xApiHashes;
    table->entries = entries;
    table->flags = g_k4xApiFlags;
    table->unwrapped = entries;

    if (k4xStackSwitchThunksEnabled()) {
        void** unwrapped = (void**)k4xMallocLoader((s32)bytes);
        if (unwrapped != NULL) {
            memcpy(unwrapped, entries, bytes);
            table->unwrapped = unwrapped;
            for (int i = 0; i < K4X_API_SLOT_COUNT; ++i)
                entries[i] =
                    k4xStackSwitchMakeThunk(unwrapped[i], 8, (g_k4xApiFlags[i] & K4X_API_FLAG_10) != 0,
                                            (g_k4xApiFlags[i] & K4X_API_FLAG_NO_LOCK) != 0);
        }
    }

    Lookup* lookup = (Lookup*)k4xMallocOS(sizeof(Lookup), false);
    LookupNode* nodes = (LookupNode*)k4xMallocOS(sizeof(LookupNode) * K4X_API_SLOT_COUNT, false);
    if (lookup == NULL || nodes == NULL) {
        k4xFreeOS(lookup);
        k4xFreeOS(nodes);
        return 1;
    }
    memset(lookup->buckets, 0, sizeof lookup->buckets);
    lookup->nodes = nodes;
    // Front insertion in slot order: the highest slot sharing an
    // implementation ends up first in its bucket.
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i) {
        unsigned b = Bucket((uintptr_t)table->unwrapped[i]);
        nodes[i].index = (u16)i;
        nodes[i].next = lookup->buckets[b];
        lookup->buckets[b] = &nodes[i];
    }
    table->lookup = lookup;
    return 0;
}

int k4xApiTableBuild(k4xApiTable* table)
{
    return k4xApiTableBuildFrom(table, g_k4xApiImplementations, k4xGLIsPresent());
}

void k4xApiTableFree(k4xApiTable* table)
{
    if (table->unwrapped != NULL && table->unwrapped != table->entries)
        k4xFreeLoader(table->unwrapped);
    if (table->entries != NULL)
        k4xFreeLoader(table->entries);
    Lookup* lookup = (Lookup*)table->lookup;
    if (lookup != NULL) {
        k4xFreeOS(lookup->nodes);
        k4xFreeOS(lookup);
    }
    if (g_currentTable == table)
        g_currentTable = NULL;
    memset(table, 0, sizeof *table);
}

int k4xApiTableFindIndex(k4xApiTable* table, uintptr_t address)
{
    if (table == NULL || table->unwrapped == NULL || address == 0)
        return -1;
    const Lookup* lookup = (const Lookup*)table->lookup;
    if (lookup != NULL) {
        for (const LookupNode* n = lookup->buckets[Bucket(address)]; n != NULL; n = n->next)
            if ((uintptr_t)table->unwrapped[n->index] == address)
                return n->index;
        return -1;
    }
    for (int i = 0; i < table->count; ++i)
        if ((uintptr_t)table->unwrapped[i] == address)
            return i;
    return -1;
}

const char* k4xApiTableGetName(const void* address)
{
    int i = k4xApiTableFindIndex(g_currentTable, (uintptr_t)address);
    return i < 0 ? NULL : g_currentTable->names[i];
}

void k4xApiTableSetCurrent(k4xApiTable* table)
{
    g_currentTable = table;
}

}  // extern "C"

// The four reserved slots keep the later slots in place; nothing should
// call them.
extern "C" int k4xApiReservedSlot(void)
{
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "reserved API slot called");
    return 0;
}
