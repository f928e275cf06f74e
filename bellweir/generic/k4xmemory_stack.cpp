// The stack memory manager: constant-time allocation and freeing for
// last-in-first-out use. A freed block is only marked; space comes back
// when the top of the stack is freed, together with every freed block
// right below it.
#include "k4xmemory_stack.h"

#include <stdint.h>
#include <string.h>

#include "k4xmemory_internal.h"

namespace {

typedef k4xStackBlockHeader Header;

inline Header* HeaderOf(void* p)
{
    return static_cast<Header*>(p) - 1;
}
inline u32 BlockSize(const Header* h)
{
    return (h->sizeAndFlags & K4X_STACK_BLOCK_SIZE_MASK) >> 1;
}
inline void SetBlockSize(Header* h, u32 size)
{
    h->sizeAndFlags =
        (h->sizeAndFlags & ~K4X_STACK_BLOCK_SIZE_MASK) | ((size << 1) & K4X_STACK_BLOCK_SIZE_MASK);
}
inline u64 RoundUp(u64 n)
{
    return (n + K4X_STACK_ALIGN - 1) & ~(u64)(K4X_STACK_ALIGN - 1);
}
// Largest size the header can hold.
const u32 MAX_BLOCK = K4X_STACK_BLOCK_SIZE_MASK >> 1;

inline bool InHeap(const k4xMemoryManagerStack* s, const void* p)
{
    const u8* q = static_cast<const u8*>(p);
    return q >= s->base && (uintptr_t)(q - s->base) < s->size;
}

}  // namespace

extern "C" {

void k4xMemoryStackInit(k4xMemoryManagerStack* s, void* base, u32 size)
{
    s->base = static_cast<u8*>(base);
    s->size = size;
    s->heapPtr = s->base;
    s->prevBlockPtr = NULL;
}

void* k4xMemoryStackAlloc(k4xMemoryManagerStack* s, s32 size)
{
    if (size < 0 || (u32)size > MAX_BLOCK)
        return NULL;
    // Compared as sizes: a pointer sum could wrap.
    u64 room = (u64)(s->base + s->size - s->heapPtr);
    u64 need = K4X_STACK_BLOCK_HEADER + RoundUp((u64)size);
    if (need > room)
        return NULL;
    Header* block = reinterpret_cast<Header*>(s->heapPtr);
    QZ_ASSERT_AS("K4X", 0, block != s->prevBlockPtr, "pBlock != m_PrevBlockPtr", NULL, NULL);
    block->prev = s->prevBlockPtr;
    block->sizeAndFlags &= ~K4X_STACK_BLOCK_FREED;
    SetBlockSize(block, (u32)size);
    s->heapPtr += need;
    s->prevBlockPtr = block;
    QZ_ASSERT_AS("K4X", 0, !((intptr_t)s->heapPtr & (K4X_STACK_ALIGN - 1)), "!((intptr_t)m_HeapPtr & 3)",
                 NULL, NULL);
    return block + 1;
}

void k4xMemoryStackFree(k4xMemoryManagerStack* s, void* p)
{
    Header* block = HeaderOf(p);
    bool freed = (block->sizeAndFlags & K4X_STACK_BLOCK_FREED) != 0;
    QZ_ASSERT_AS("K4X", 0, !freed, "!(pBlock->m_Size & 1)", NULL, "block %p freed twice", p);
    // The bottom block has no previous header: that is valid.
    bool prevOk = block->prev == NULL || InHeap(s, block->prev);
    QZ_ASSERT_AS("K4X", 0, prevOk, "pBlock->m_PrevBlock == NULL || inside heap", NULL,
                 "block %p has a previous block outside the heap", p);
    if (freed || !prevOk)
        return;
    block->sizeAndFlags |= K4X_STACK_BLOCK_FREED;
    while (s->prevBlockPtr != NULL && (s->prevBlockPtr->sizeAndFlags & K4X_STACK_BLOCK_FREED)) {
        Header* top = s->prevBlockPtr;
        Header* below = top->prev;
        // Headers chain downwards: one whose previous block does not lie
        // below it inside the heap is corrupt. It is reported once and kept
        // as a live block, so that no later free walks through it.
        bool sound = below == NULL || (below < top && InHeap(s, below));
        QZ_ASSERT_AS("K4X", 0, sound, "m_HeapPtr != (uint8*)m_PrevBlockPtr", NULL, NULL);
        if (!sound) {
            top->sizeAndFlags &= ~K4X_STACK_BLOCK_FREED;
            return;
        }
        s->heapPtr = reinterpret_cast<u8*>(top);
        s->prevBlockPtr = below;
    }
    // The chain ended: everything is free again.
    if (s->prevBlockPtr == NULL)
        s->heapPtr = s->base;
}

void* k4xMemoryStackRealloc(k4xMemoryManagerStack* s, void* p, s32 size)
{
    if (size < 0 || (u32)size > MAX_BLOCK)
        return NULL;
    Header* block = HeaderOf(p);
    u32 old = BlockSize(block);
    if ((u32)size <= old) {
        SetBlockSize(block, (u32)size);
        return p;
    }
    if (block == s->prevBlockPtr) {
        u64 room = (u64)(s->base + s->size - static_cast<u8*>(p));
        u64 need = RoundUp((u64)size);
        if (need > room)
            return NULL;
        SetBlockSize(block, (u32)size);
        s->heapPtr = static_cast<u8*>(p) + need;
        return p;
    }
    void* moved = k4xMemoryStackAlloc(s, size);
    if (moved == NULL)
        return NULL;
    memcpy(moved, p, old);
    k4xMemoryStackFree(s, p);
    return moved;
}

// A block's memory follows its header, so it starts above the base and a
// zero-size block at the very top starts at base + size: still the heap's.
bool k4xMemoryStackOwns(const k4xMemoryManagerStack* s, const void* p)
{
    const u8* q = static_cast<const u8*>(p);
    return q > s->base && (uintptr_t)(q - s->base) <= s->size;
}

u32 k4xMemoryStackFreeBytes(const k4xMemoryManagerStack* s)
{
    return (u32)(s->base + s->size - s->heapPtr);
}

}  // extern "C"
