// QzMemManagerDL: the base library's general-purpose allocator. A binned,
// boundary-tag allocator over one caller-supplied region that, when
// allowed, extends itself with host blocks. Sizes are 32-bit; every chunk
// is 8-byte aligned. Not thread-safe: the owner serialises.
#ifndef QZMEMMANAGER_H
#define QZMEMMANAGER_H

#include <stddef.h>
#include <stdint.h>

#include "k4x/k4x_types.h"

// A chunk inside the managed memory. The user's memory starts at fd; the
// links are valid only while the chunk is free.
struct QzMemChunk {
    u32 prevSize;  // valid only while the previous chunk is free
    u32 size;      // bit 0 previous in use, bit 1 mapped
    QzMemChunk* fd;
    QzMemChunk* bk;
};

// Header of a block of host memory the allocator extended itself with.
struct QzMemHostBlock {
    QzMemHostBlock* next;
    u8* end;
};

enum {
    QZMEM_NUM_FAST_LISTS = 10,
    QZMEM_NUM_BINS = 96,
    QZMEM_BINMAP_WORDS = 4,
    QZMEM_HEADER_SIZE = 8,  // prev size + size words
    // Smallest chunk: header plus the two links of a free chunk.
    QZMEM_MIN_CHUNK = 8 + 2 * (int)sizeof(void*),
    QZMEM_MIN_HOST_BLOCK = 0x8000
};

struct alignas(8) QzMemManagerDL {
    // Allocator state.
    u32 maxFast;  // bit 0 any chunk freed, bit 1 fast chunks present
    QzMemChunk* fastLists[QZMEM_NUM_FAST_LISTS];
    QzMemChunk* top;
    QzMemChunk* lastRemainder;
    QzMemChunk* bins[QZMEM_NUM_BINS * 2];
    u32 binMap[QZMEM_BINMAP_WORDS];
    u32 trimThreshold;
    u32 topPad;
    u32 mappingThreshold;
    u32 mappingCount;
    u32 mappingLimit;
    u32 maxMappingCount;
    u32 pageSize;
    u32 growthProps;  // bit 0: growth returns adjacent memory
    u32 mappedBytes;
    u32 takenBytes;  // from the region and from host blocks
    u32 maxTakenBytes;
    u32 maxMappedBytes;
    u32 maxTotalBytes;

    QzMemManagerDL* self;
    u8* regionBase;
    u32 regionUsed;
    u32 regionCapacity;
    u8 mayGrow;
    QzMemHostBlock* hostBlocks;
    u8* hostBlocksEnd;
};

// Statistics as reported by QzMemManagerDLInfo.
struct QzMemManagerDLStats {
    u32 taken;       // bytes taken from the region and host blocks
    u32 freeChunks;  // free chunks in the bins, plus one for top
    u32 fastChunks;  // chunks in fast lists
    u32 mappingCount;
    u32 mappedBytes;
    u32 maxTotal;
    u32 fastBytes;  // bytes in fast lists
    u32 usedBytes;  // taken minus free
    u32 freeBytes;  // bins, fast lists and top
    u32 topSize;
    u32 largestFree;  // largest block a request could get
};

#ifdef __cplusplus
extern "C" {
#endif

// Sets up an allocator over [base, base + capacity) and takes the whole
// region at once. base must be 8-aligned.
void QzMemManagerDLCreate(QzMemManagerDL* m, void* base, u32 capacity, bool mayGrow);
void* QzMemManagerDLMalloc(QzMemManagerDL* m, u32 n);
void QzMemManagerDLFree(QzMemManagerDL* m, void* p);
void* QzMemManagerDLRealloc(QzMemManagerDL* m, void* p, u32 n);
void QzMemManagerDLInfo(QzMemManagerDL* m, QzMemManagerDLStats* out);
void QzMemManagerDLConsolidate(QzMemManagerDL* m);
void QzMemManagerDLSetNonContiguous(QzMemManagerDL* m);
// Whether p lies in the region or in one of the host blocks.
bool QzMemManagerDLOwns(const QzMemManagerDL* m, const void* p);
// Whether p lies in the region (the whole answer for an allocator that
// may not grow).
static inline bool QzMemManagerDLOwnsInRegion(const QzMemManagerDL* m, const void* p)
{
    return (uintptr_t)p - (uintptr_t)m->regionBase < m->regionCapacity;
}
// Returns every host block to the host (the owner's final step).
void QzMemManagerDLFreeHostBlocks(QzMemManagerDL* m);

// Chunk size for a request of n bytes; large-bin index of a chunk size.
u32 QzMemManagerDLChunkSize(u32 n);
u32 QzMemManagerDLBinIndex(u32 chunkSize);

#ifdef __cplusplus
}
#endif

#endif
