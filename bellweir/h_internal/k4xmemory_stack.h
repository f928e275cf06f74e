// The stack memory manager: a last-in-first-out heap. Blocks are handed out
// from the bottom up; a freed block is reclaimed when every block above it
// is freed too.
#ifndef K4XMEMORY_STACK_H
#define K4XMEMORY_STACK_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// In front of every block: the previous block's header (null for the
// bottom block) and a word whose bit 0 is "freed", bits 1-30 the requested
// size. The header keeps the user's memory pointer-aligned.
typedef struct k4xStackBlockHeader {
    struct k4xStackBlockHeader* prev;
    u32 sizeAndFlags;
} k4xStackBlockHeader;

#define K4X_STACK_BLOCK_FREED     1u
#define K4X_STACK_BLOCK_SIZE_MASK 0x7ffffffeu
#define K4X_STACK_BLOCK_HEADER    ((u32)sizeof(k4xStackBlockHeader))
// Blocks start at this alignment (4 on i386, 8 where pointers are wider).
#define K4X_STACK_ALIGN ((u32)sizeof(void*))

typedef struct k4xMemoryManagerStack {
    u8* base;                           // first byte of heap memory
    u32 size;                           // bytes
    u8* heapPtr;                        // next free byte
    k4xStackBlockHeader* prevBlockPtr;  // last block handed out, or null
} k4xMemoryManagerStack;

void k4xMemoryStackInit(k4xMemoryManagerStack* s, void* base, u32 size);
// Null when the block does not fit (or size is negative).
void* k4xMemoryStackAlloc(k4xMemoryManagerStack* s, s32 size);
// Grows or shrinks in place where possible, else moves the block.
void* k4xMemoryStackRealloc(k4xMemoryManagerStack* s, void* p, s32 size);
void k4xMemoryStackFree(k4xMemoryManagerStack* s, void* p);
bool k4xMemoryStackOwns(const k4xMemoryManagerStack* s, const void* p);
u32 k4xMemoryStackFreeBytes(const k4xMemoryManagerStack* s);

#ifdef __cplusplus
}
#endif

#endif
