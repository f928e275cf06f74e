// The dead-surface ring: the application draws into one of four buffers;
// each Show copies it into the user surface, checks the guard bytes behind
// it and makes it inaccessible, so a stale pointer faults at once and a
// write past the end is reported.
#include <string.h>

#include "k4xsurface.h"
#include "k4xsurface_deps.h"

namespace {

const s32 kProtectNone = 0;
const s32 kProtectReadWrite = 3;
const u8 kGuard = 0xCC;

k4xSurfaceGlobals* G()
{
    return &g_k4xSurfaceGlobals;
}

// The whole pages the buffer touches, up to the end of its block (the
// guard page follows), so no page of the image stays open.
void Protect(const k4xDeadSurfaceBuffer& b, s32 mode)
{
    uintptr_t start = (uintptr_t)b.storage & ~(uintptr_t)4095;
    uintptr_t end = ((uintptr_t)b.storage + b.size + b.guardBytes + 4095) & ~(uintptr_t)4095;
    k4xMemoryProtect((void*)start, (s32)(end - start), mode);
}

void FillGuard(k4xDeadSurfaceBuffer& b)
{
    memset(b.storage + b.size, kGuard, b.guardBytes);
}

void Free(k4xDeadSurfaceBuffer& b)
{
    if (b.storage != NULL && b.isProtected)
        Protect(b, kProtectReadWrite);
    k4xFreeOSGuarded(b.storage);
    memset(&b, 0, sizeof b);
}

}  // namespace

extern "C" {

bool k4xSurfaceMultiBufferActive(void)
{
    k4xSurfaceGlobals* g = G();
    if (g->twoDisplays || !g->useMultiBuffers)
        return false;
    bool isBack = g->backBufferOwned && g->userSurface.pixels == g->backBuffer.pixels;
    return g->surfaceOwned || isBack;
}

// The current buffer, when it has the user surface's size (a buffer that
// could not be allocated for a new size leaves the user storage in use).
void* k4xSurfaceMultiBufferCurrent(void)
{
    k4xSurfaceGlobals* g = G();
    const k4xDeadSurfaceBuffer& cur = g->multiBuffers[g->multiBufferIndex & 3];
    if (cur.storage == NULL || cur.size != k4xSurfaceGetBufSize(&g->userSurface))
        return NULL;
    return cur.storage;
}

void k4xSurfaceCommitMultiBuffer(void)
{
    k4xSurfaceGlobals* g = G();
    if (!k4xSurfaceMultiBufferActive() || g->userSurface.pixels == NULL)
        return;
    void* cur = k4xSurfaceMultiBufferCurrent();
    if (cur != NULL)
        memcpy(g->userSurface.pixels, cur, g->multiBuffers[g->multiBufferIndex & 3].size);
}

void k4xSurfaceNextMultiBuffer(void)
{
    k4xSurfaceGlobals* g = G();
    if (!k4xSurfaceMultiBufferActive())
        return;
    const u32 size = k4xSurfaceGetBufSize(&g->userSurface);
    const s32 index = g->multiBufferIndex & 3;
    const s32 nextIndex = (index + 1) & 3;
    k4xDeadSurfaceBuffer& cur = g->multiBuffers[index];
    k4xDeadSurfaceBuffer& next = g->multiBuffers[nextIndex];

    if (next.storage != NULL && next.size == size) {
        if (next.isProtected)
            Protect(next, kProtectReadWrite);
        next.isProtected = 0;
        FillGuard(next);
    } else {
        Free(next);
        // Two guard bytes where they keep the start 4-byte aligned (or,
        // with SurfaceUnalign, 2 bytes off): the block ends at a guard page.
        bool unalign = g->surfaceUnalign != 0;
        u32 guard = (((size & 2) == 0 && unalign) || ((size & 2) == 2 && !unalign)) ? 2 : 0;
        next.storage = (u8*)k4xMallocOSGuarded(size + guard, "Dead Surface Buffer", true, false);
        if (next.storage == NULL)
            return;  // the ring stays on the current buffer
        next.size = size;
        next.guardBytes = guard;
        FillGuard(next);
    }
    if (cur.storage != NULL && cur.size == size)
        memcpy(next.storage, cur.storage, size);
    else
        memset(next.storage, 0, size);

    if (cur.storage != NULL && !cur.isProtected) {
        for (u32 i = 0; i < cur.guardBytes; ++i) {
            const u8* at = cur.storage + cur.size + i;
            QZ_ASSERT_AS("K4X", 0, *at == kGuard, "false", NULL,
                         "Guard bytes at end of surface pointer were overwritten.\n"
                         "Your application has written off the end of the surface buffer.\n"
                         "Surface pointer = 0x%08x, Guard byte location = 0x%08x\n"
                         "Guard byte contents = 0x%02x, should be 0xcc",
                         (unsigned)(uintptr_t)cur.storage, (unsigned)(uintptr_t)at, (unsigned)*at);
        }
        Protect(cur, kProtectNone);
        cur.isProtected = 1;
    }
    g->multiBufferIndex = nextIndex;
}

void k4xSurfaceFreeMultiBuffers(void)
{
    k4xSurfaceGlobals* g = G();
    for (k4xDeadSurfaceBuffer& b : g->multiBuffers)
        Free(b);
    g->multiBufferIndex = 0;
}

}  // extern "C"
