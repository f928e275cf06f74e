// Guarded memory as plain zeroed host blocks, with the protection calls
// recorded instead of applied.
#include <stdlib.h>

#include <algorithm>

#include "k4xmemory.h"
#include "surface_fakes.h"

extern "C" {

void* k4xMallocOSGuarded(u32 n, const char*, bool, bool)
{
    if (g_fake.failAllocations)
        return NULL;
    void* p = calloc(1, n ? n : 1);  // fresh pages come zeroed
    if (p != NULL)
        g_fake.blocks.push_back(p);
    return p;
}

void k4xFreeOSGuarded(void* block)
{
    if (block == NULL)
        return;
    auto it = std::find(g_fake.blocks.begin(), g_fake.blocks.end(), block);
    if (it == g_fake.blocks.end())
        abort();  // not ours, or freed twice
    free(block);
    g_fake.blocks.erase(it);
}

s32 k4xMemoryProtect(void* address, s32 size, s32 mode)
{
    if (address == NULL || size == 0)
        return 1;
    g_fake.protects.push_back({address, mode});
    return 0;
}

}  // extern "C"
