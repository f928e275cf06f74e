// Guarded host blocks: a block ends exactly at a page that is never
// accessible, so that writing past its end faults at once. The regions are
// recorded so that a crash report can name the one an address belongs to.
#include "k4xmemory.h"

#include <stdint.h>
#include <string.h>

#include "k4xmemory_internal.h"
#include "k4xmemory_platform.h"

namespace {

const u32 PAGE = K4X_MEMORY_PAGE_SIZE;

k4xMemoryGlobals* G()
{
    return &g_k4xMemoryGlobals;
}

// The mask needs PAGE to be a power of two. With 4096-byte pages 5000 becomes 8192 and 4096 stays
// as it is. The sum would wrap for n near the top of 32 bits, which k4xMallocOSGuarded rules out
// first.
inline u32 RoundUpPage(u32 n)
{
    return (n + PAGE - 1) & ~(PAGE - 1);
}

// Both ways set outOfMemory; msgOnFail only chooses between the error box and a trace. The null
// result lets callers return this call directly.
void* GuardedFailure(u32 n, bool msgOnFail)
{
    if (msgOnFail) {
        QzErrorShow("Out of memory in k4xMallocOSGuarded allocating %d bytes", (s32)n);
        k4xMemoryDebugBreak();
    } else {
        QZ_TRACE(MEMORY, ("Out of memory in k4xMallocOSGuarded allocating %d bytes", (s32)n));
    }
    G()->outOfMemory = 1;
    return NULL;
}

}  // namespace

extern "C" {

// Breaks only when a debugger is attached, so a run without one carries on after the message.
void k4xMemoryDebugBreak(void)
{
    if (k4xMemoryDebuggerPresent_platform())
        k4xMemoryBreak_platform();
}

// With 4096-byte pages and n = 5000, data is 8192 and total 16384. The block starts at base + 7288
// and ends at base + 12288, where the upper guard page begins. Its start is therefore only as
// aligned as n allows: a multiple of 4 gives a 4-aligned block.
void* k4xMallocOSGuarded(u32 n, const char* name, bool msgOnFail, bool stackGuard)
{
    // The data pages plus a guard page on each side must fit 32 bits.
    if (n == 0 || n > 0xffffffffu - 3 * PAGE || k4xMemoryShouldFail(n))
        return GuardedFailure(n, msgOnFail);
    u32 data = RoundUpPage(n);
    u32 total = data + 2 * PAGE;
    u8* base = static_cast<u8*>(k4xMemoryCommit_platform(total));
    if (base == NULL)
        return GuardedFailure(n, msgOnFail);
    // If either page cannot be protected the whole region is given back, so a caller never gets a
    // block without its guards.
    bool ok =
        k4xMemoryProtect_platform(base, PAGE, stackGuard ? K4X_PAGE_GUARD_READWRITE : K4X_PAGE_NOACCESS) &&
        k4xMemoryProtect_platform(base + PAGE + data, PAGE, K4X_PAGE_NOACCESS);
    if (!ok) {
        k4xMemoryRelease_platform(base);
        return GuardedFailure(n, msgOnFail);
    }
    k4xMemoryAddGuarded(base, total, name);
    return base + PAGE + data - n;
}

// Finds the region's base without a lookup. The data pages exceed n by less than a page, so the
// block starts in the first of them: base + 7288 rounds down to base + 4096, and one page less is
// base. This relies on the platform's page size being the PAGE used when allocating.
void k4xFreeOSGuarded(void* block)
{
    if (block == NULL)
        return;
    uintptr_t page = k4xMemoryPageSize_platform();
    uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    void* base = reinterpret_cast<void*>(start - page);
    k4xMemoryRelease_platform(base);
    k4xMemoryRemoveGuarded(base);
}

// Takes the first slot whose base is null. The name is copied because callers may pass a
// short-lived buffer, as CreateHeap does. If the copy fails, the region is still recorded, with a
// null name.
void k4xMemoryAddGuarded(void* base, u32 size, const char* name)
{
    QZ_ASSERT_AS("K4X", 0, name != NULL, "name", NULL, "attempt to allocate un-named guarded memory region");
    if (name == NULL)
        return;
    for (int i = 0; i < K4X_MEMORY_NUM_GUARDED; ++i) {
        k4xGuardedRegion* r = &G()->guarded[i];
        if (r->base != NULL)
            continue;
        size_t len = strlen(name);
        char* copy = static_cast<char*>(k4xMallocOS((u32)len + 1, true));
        if (copy != NULL)
            memcpy(copy, name, len + 1);
        r->base = base;
        r->name = copy;
        r->size = size;
        QZ_TRACE(MEMORY_VERBOSE,
                 ("k4xMemoryAddGuarded %s %p [%d] pos=%d", copy != NULL ? copy : "", base, (s32)size, i));
        return;
    }
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "allocated too many guarded regions");
}

void k4xMemoryRemoveGuarded(void* base)
{
    for (int i = 0; i < K4X_MEMORY_NUM_GUARDED; ++i) {
        k4xGuardedRegion* r = &G()->guarded[i];
        // A null base marks a free slot, so a null argument must not be allowed to match one. The
        // base is only compared here, never read through, since k4xFreeOSGuarded has already
        // released it.
        if (r->base != base || base == NULL)
            continue;
        r->base = NULL;
        QZ_TRACE(MEMORY_VERBOSE,
                 ("k4xMemoryRemoveGuarded %s %p [%d]", r->name != NULL ? r->name : "", base, (s32)r->size));
        k4xFreeOS(r->name);
        r->name = NULL;
        r->size = 0;
        return;
    }
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "failed to find region to remove %p", base);
}

// The result points into the live table, so k4xMemoryRemoveGuarded clears what it shows. For a
// region of 16384 bytes with 4096-byte pages, addresses from b - 4096 up to b + 20479 match.
const k4xGuardedRegion* k4xMemoryFindGuarded(const void* address)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < K4X_MEMORY_NUM_GUARDED; ++i) {
        const k4xGuardedRegion* r = &G()->guarded[i];
        if (r->base == NULL)
            continue;
        uintptr_t b = reinterpret_cast<uintptr_t>(r->base);
        // Widened by a page on each side; compared as offsets so that
        // nothing wraps near either end of the address space.
        if (a + PAGE >= b && a - b + PAGE < (uintptr_t)r->size + 2 * PAGE)
            return r;
    }
    return NULL;
}

k4xResult k4xMemoryGuardPage(void* page)
{
    if (page == NULL || ((uintptr_t)page % PAGE) != 0)
        return 1;
    return k4xMemoryProtect_platform(page, PAGE, K4X_PAGE_GUARD_READWRITE) ? 0 : 1;
}

k4xResult k4xMemoryProtect(void* address, s32 size, s32 mode)
{
    if (address == NULL || size == 0)
        return 1;
    QZ_ASSERT_AS("K4X", 0, (size % 4096) == 0, "(size % 4096) == 0", NULL, NULL);
    QZ_ASSERT_AS("K4X", 0, ((intptr_t)address % 4096) == 0, "((intptr_t)address % 4096) == 0", NULL, NULL);
    QZ_TRACE(MEMORY_VERBOSE,
             ("k4xMemoryProtect: flags=%s%s%s addr=%p size=%d pages=%d", (mode & 1) ? "r" : "-",
              (mode & 2) ? "w" : "-", (mode & 4) ? "x" : "-", address, size, size / 4096));
    k4xPageAccess access;
    // Bit 1 is read, 2 write and 4 execute. Only the combinations that include read have a case;
    // 0, 2, 4, 6 and anything else end up as no access.
    switch (mode) {
    case 1: access = K4X_PAGE_READONLY; break;
    case 3: access = K4X_PAGE_READWRITE; break;
    case 5: access = K4X_PAGE_READEXECUTE; break;
    case 7: access = K4X_PAGE_READWRITEEXECUTE; break;
    default: access = K4X_PAGE_NOACCESS; break;
    }
    k4xMemoryProtect_platform(address, (u32)size, access);
    return 0;
}

}  // extern "C"
