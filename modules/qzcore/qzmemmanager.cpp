// QzMemManagerDL: fast lists for small chunks, an unsorted list, exact
// small bins below 256 bytes, 64 size-ordered large bins found through a
// bin map, the last remainder of small splits, and top, the chunk at the
// end of the memory taken so far. The only source of memory is the growth
// function: first the caller's region, then (when allowed) host blocks.
#include "qzmemmanager.h"

#include <string.h>

#include "k4xmemory.h"
#include "qztrace.h"

namespace {

// Requested chunk sizes are multiples of 8, which leaves the low bits of the size word for flags.
// PREV_INUSE describes the chunk before, so a chunk's own state is read from the chunk that
// follows it.
const u32 PREV_INUSE = 1;
const u32 IS_MAPPED = 2;
const u32 SIZE_BITS = PREV_INUSE | IS_MAPPED;
// These two bits share the maxFast word with the size limit. The limit of 72 is a multiple of 8,
// so they do not disturb it, and MaxFast masks them off.
const u32 ANYCHUNKS_BIT = 1;
const u32 FASTCHUNKS_BIT = 2;
const u32 CONTIGUOUS_BIT = 1;
const u32 ALIGN_MASK = 7;
const u32 SIZE_SZ = 4;
const u32 MINSIZE = QZMEM_MIN_CHUNK;
const u32 TOP_MARGIN = 16;  // top keeps at least a header's worth
const u32 DEFAULT_MAX_FAST = 72;
const u32 MIN_LARGE_SIZE = 256;
const u32 CONSOLIDATION_THRESHOLD = 0x20000;
// Below this limit, adding the 11 bytes of overhead and rounding in RequestToSize cannot wrap 32
// bits.
const u32 REQUEST_LIMIT = 0xffffffe0u;
const u32 BINMAP_SHIFT = 5;
const u32 BINMAP_USED = QZMEM_NUM_BINS >> BINMAP_SHIFT;

typedef QzMemChunk* Chunk;

inline u8* Mem(Chunk p)
{
    return reinterpret_cast<u8*>(p) + QZMEM_HEADER_SIZE;
}
inline Chunk ChunkOf(void* mem)
{
    return reinterpret_cast<Chunk>(static_cast<u8*>(mem) - QZMEM_HEADER_SIZE);
}
inline Chunk At(Chunk p, u32 offset)
{
    return reinterpret_cast<Chunk>(reinterpret_cast<u8*>(p) + offset);
}
inline Chunk Before(Chunk p, u32 offset)
{
    return reinterpret_cast<Chunk>(reinterpret_cast<u8*>(p) - offset);
}
// The size words are read and written as plain 32-bit words: the fence
// words after an old top sit only 4-aligned.
inline u32 Load32(const void* a)
{
    u32 v;
    memcpy(&v, a, 4);
    return v;
}
inline void Store32(void* a, u32 v)
{
    memcpy(a, &v, 4);
}
inline u32 HeadOf(Chunk p)
{
    return Load32(reinterpret_cast<u8*>(p) + offsetof(QzMemChunk, size));
}
inline u32 PrevSizeOf(Chunk p)
{
    return Load32(reinterpret_cast<u8*>(p) + offsetof(QzMemChunk, prevSize));
}
inline void SetHead(Chunk p, u32 s)
{
    Store32(reinterpret_cast<u8*>(p) + offsetof(QzMemChunk, size), s);
}
inline u32 SizeOf(Chunk p)
{
    return HeadOf(p) & ~SIZE_BITS;
}
inline bool PrevInUse(Chunk p)
{
    return (HeadOf(p) & PREV_INUSE) != 0;
}
inline bool IsMapped(Chunk p)
{
    return (HeadOf(p) & IS_MAPPED) != 0;
}
inline bool InUse(Chunk p)
{
    return (HeadOf(At(p, SizeOf(p))) & PREV_INUSE) != 0;
}
inline void SetInUseAt(Chunk p, u32 s)
{
    SetHead(At(p, s), HeadOf(At(p, s)) | PREV_INUSE);
}
inline void SetHeadSize(Chunk p, u32 s)
{
    SetHead(p, (HeadOf(p) & PREV_INUSE) | s);
}
// The foot lies in the prevSize word of the following chunk. It means something just while this
// chunk is free: in use, the chunk's data runs over that word, which is why the overhead is 4
// bytes.
inline void SetFoot(Chunk p, u32 s)
{
    Store32(reinterpret_cast<u8*>(At(p, s)) + offsetof(QzMemChunk, prevSize), s);
}

// A bin's head is a fake chunk whose links are the bin's pair of pointers.
inline Chunk BinAt(QzMemManagerDL* av, u32 i)
{
    // Only fd and bk of this fake chunk are real. Its size fields overlay neighbouring storage, so
    // list walks must stop at the head before reading a size.
    return reinterpret_cast<Chunk>(reinterpret_cast<u8*>(&av->bins[i * 2]) - offsetof(QzMemChunk, fd));
}
inline Chunk NextBin(Chunk b)
{
    return reinterpret_cast<Chunk>(reinterpret_cast<u8*>(b) + 2 * sizeof(Chunk));
}
inline Chunk Unsorted(QzMemManagerDL* av)
{
    return BinAt(av, 1);
}

inline bool InSmallRange(u32 s)
{
    return s < MIN_LARGE_SIZE;
}
inline u32 SmallIndex(u32 s)
{
    return s >> 3;
}
inline u32 FastIndex(u32 s)
{
    return (s >> 3) - 2;
}
inline u32 MaxFast(const QzMemManagerDL* av)
{
    return av->maxFast & ~(ANYCHUNKS_BIT | FASTCHUNKS_BIT);
}
inline bool HaveFastChunks(const QzMemManagerDL* av)
{
    return (av->maxFast & FASTCHUNKS_BIT) != 0;
}
inline bool Contiguous(const QzMemManagerDL* av)
{
    return (av->growthProps & CONTIGUOUS_BIT) != 0;
}

inline void MarkBin(QzMemManagerDL* av, u32 i)
{
    av->binMap[i >> BINMAP_SHIFT] |= 1u << (i & 31);
}

inline void Unlink(Chunk p)
{
    Chunk fd = p->fd;
    Chunk bk = p->bk;
    fd->bk = bk;
    bk->fd = fd;
}

// Each power of two from 256 up is divided into four bins by the two bits below the leading one.
// For 1000, log2 is 9 and 1000 >> 7 is 7, whose low bits give 3, so the bin is 32 + 4 + 3 = 39.
// Larger sizes than 0xFFFFFF share the last bin.
u32 LargeIndex(u32 s)
{
    if (s > 0xFFFFFF)
        return QZMEM_NUM_BINS - 1;
    u32 log2 = 31 - (u32)__builtin_clz(s);
    return 32 + 4 * (log2 - 8) + ((s >> (log2 - 2)) & 3);
}

inline u32 BinIndex(u32 s)
{
    return InSmallRange(s) ? SmallIndex(s) : LargeIndex(s);
}

// Adds the 4-byte size word and rounds up to 8. A request of 100 gives 111, rounded down to 104,
// while 101 gives 112. A request of 0 still gets a chunk of the minimum size.
inline u32 RequestToSize(u32 n)
{
    u32 nb = (n + SIZE_SZ + ALIGN_MASK) & ~ALIGN_MASK;
    return nb < MINSIZE ? MINSIZE : nb;
}

// Every bin from 1 up becomes an empty ring. The unsorted head stands in for top until memory has
// been taken; GrowAndMalloc treats an old size of 0 as having no old top. A nonzero maxFast marks
// the state as set up.
void InitState(QzMemManagerDL* av)
{
    for (u32 i = 1; i < QZMEM_NUM_BINS; ++i) {
        Chunk bin = BinAt(av, i);
        bin->fd = bin->bk = bin;
    }
    av->top = Unsorted(av);
    av->trimThreshold = 0x40000;
    av->topPad = 0;
    av->mappingThreshold = 0x40000;
    av->mappingLimit = 0;
    av->pageSize = 2;
    av->growthProps |= CONTIGUOUS_BIT;
    av->maxFast = DEFAULT_MAX_FAST;
}

// The growth function: the next bytes of the region, else a host block
// when growing is allowed. Size 0 asks for the current end.
u8* const GROWTH_FAILURE = reinterpret_cast<u8*>(~static_cast<uintptr_t>(0));

u8* Grow(QzMemManagerDL* m, u32 size)
{
    // Once a host block is in use, the current end is the end of the newest block and not that of
    // the region.
    if (size == 0 && m->hostBlocks != NULL && m->hostBlocksEnd != NULL)
        return m->hostBlocksEnd;
    // Comparing with the room left, instead of adding size to regionUsed, avoids a wrap for large
    // sizes.
    if (size <= m->regionCapacity - m->regionUsed) {
        u8* p = m->regionBase + m->regionUsed;
        m->regionUsed += size;
        return p;
    }
    if (!m->mayGrow)
        return GROWTH_FAILURE;
    QZ_TRACE(DEVICE, ("Warning: Using OS memory to extend loader heap (%ld bytes extra needed)", (s32)size));
    if (size < QZMEM_MIN_HOST_BLOCK)
        size = QZMEM_MIN_HOST_BLOCK;
    if (size > 0xffffffffu - 16 - sizeof(QzMemHostBlock)) {
        m->hostBlocksEnd = NULL;
        return GROWTH_FAILURE;
    }
    // 16 bytes of header and alignment slack (more where the header is wider).
    const u32 extra = 8 + (u32)sizeof(QzMemHostBlock);
    QzMemHostBlock* block = static_cast<QzMemHostBlock*>(k4xMallocOS(size + extra, true));
    if (block == NULL) {
        m->hostBlocksEnd = NULL;
        return GROWTH_FAILURE;
    }
    block->next = NULL;
    block->end = reinterpret_cast<u8*>(block) + size + extra;
    QzMemHostBlock** link = &m->hostBlocks;
    while (*link != NULL)
        link = &(*link)->next;
    *link = block;
    m->hostBlocksEnd = block->end;
    // Rounding up to 8 skips at most 7 bytes, which the 8 bytes of slack in extra cover, so at
    // least size bytes remain. Any surplus is found by the caller through a size 0 query.
    uintptr_t first = reinterpret_cast<uintptr_t>(block + 1);
    first = (first + ALIGN_MASK) & ~static_cast<uintptr_t>(ALIGN_MASK);
    return reinterpret_cast<u8*>(first);
}

void FreeChunk(QzMemManagerDL* av, void* mem, bool trim);
void* MallocChunk(QzMemManagerDL* av, u32 nb);

// Fast-list chunks merged with their free neighbours, into top where
// adjacent, else onto the front of the unsorted list.
void Consolidate(QzMemManagerDL* av)
{
    // maxFast is 0 until the state is set up, so this call just builds the bins.
    // QzMemManagerDLInfo relies on that when top is still NULL.
    if (av->maxFast == 0) {
        InitState(av);
        return;
    }
    av->maxFast &= ~FASTCHUNKS_BIT;
    Chunk unsorted = Unsorted(av);
    u32 last = FastIndex(MaxFast(av));
    for (u32 i = 0; i <= last && i < QZMEM_NUM_FAST_LISTS; ++i) {
        Chunk p = av->fastLists[i];
        if (p == NULL)
            continue;
        av->fastLists[i] = NULL;
        do {
            // The link is read first because merging p and putting it on the unsorted list
            // overwrites its fields.
            Chunk nextp = p->fd;
            u32 size = HeadOf(p) & ~PREV_INUSE;
            Chunk next = At(p, size);
            u32 nextSize = SizeOf(next);
            // Backward merging moves p but not next, which was computed from the original address
            // and size and stays right.
            if (!PrevInUse(p)) {
                u32 prevSize = PrevSizeOf(p);
                size += prevSize;
                p = Before(p, prevSize);
                Unlink(p);
            }
            if (next != av->top) {
                bool nextInUse = InUse(next);
                // Writing the size without flags clears PREV_INUSE, which tells next that the
                // chunk before it is now free. Fast chunks leave that flag set, so this is where
                // their neighbours first see them as free.
                SetHead(next, nextSize);
                if (!nextInUse) {
                    size += nextSize;
                    Unlink(next);
                }
                Chunk first = unsorted->fd;
                unsorted->fd = p;
                first->bk = p;
                // PREV_INUSE can be set here because a free predecessor has just been absorbed.
                // Binned free chunks are therefore not left side by side.
                SetHead(p, size | PREV_INUSE);
                p->bk = unsorted;
                p->fd = first;
                SetFoot(p, size);
            } else {
                size += nextSize;
                SetHead(p, size | PREV_INUSE);
                av->top = p;
            }
            p = nextp;
        } while (p != NULL);
    }
}

void UpdateMaxima(QzMemManagerDL* av)
{
    if (av->takenBytes > av->maxTakenBytes)
        av->maxTakenBytes = av->takenBytes;
    if (av->mappedBytes > av->maxMappedBytes)
        av->maxMappedBytes = av->mappedBytes;
    u32 total = av->takenBytes + av->mappedBytes;
    if (total > av->maxTotalBytes)
        av->maxTotalBytes = total;
}

// Top cannot serve nb: take more memory through the growth function.
void* GrowAndMalloc(QzMemManagerDL* av, u32 nb)
{
    // Merged fast chunks may satisfy the request without new memory, so the whole search is run
    // again. Consolidate clears the flag, so the retry cannot come back into this branch. Large
    // requests have consolidated already, hence the assertion on nb.
    if (HaveFastChunks(av)) {
        QZ_ASSERT_AS("CORE", 0, nb < 256, "(((unsigned long)(nb) < (unsigned long)256))", NULL,
                     "Internal error in QzMemoryManagerDL util");
        Consolidate(av);
        return MallocChunk(av, nb);
    }
    Chunk oldTop = av->top;
    u32 oldSize = SizeOf(oldTop);
    u8* oldEnd = reinterpret_cast<u8*>(At(oldTop, oldSize));
    QZ_ASSERT_AS("CORE", 0, oldSize < nb + TOP_MARGIN,
                 "((unsigned long)(old_size) < (unsigned long)(nb + MINSIZE))", NULL,
                 "Internal error in QzMemoryManagerDL util");
    QZ_ASSERT_AS("CORE", 0, !HaveFastChunks(av), "(!(((av)->max_fast & (2U))))", NULL,
                 "Internal error in QzMemoryManagerDL util");

    // Signed: a request near the 32-bit limit must fail, not wrap.
    int64_t want = (int64_t)nb + av->topPad + TOP_MARGIN;
    // Contiguous memory extends top, so what top already holds is deducted. With nb 1000, no pad
    // and an old top of 200, 1000 + 16 - 200 asks for 816 bytes, and top grows to exactly 1016.
    if (Contiguous(av))
        want -= oldSize;
    u32 pageMask = av->pageSize - 1;
    // The mask works only for a pageSize that is a power of two. The initial value 2 rounds to
    // even sizes.
    want = (want + pageMask) & ~(int64_t)pageMask;
    if (want <= 0 || want > 0x7fffffff)
        return NULL;
    u32 size = (u32)want;

    u8* brk = Grow(av, size);
    if (brk == GROWTH_FAILURE)
        return NULL;
    av->takenBytes += size;

    u8* sndBrk = GROWTH_FAILURE;
    if (brk == oldEnd) {
        SetHead(oldTop, (size + oldSize) | PREV_INUSE);
    } else {
        u8* alignedBrk = brk;
        int64_t correction = 0;
        // Memory below the old top proves that growth does not run on in one piece. From then on
        // requests are sized without counting the old top.
        if (Contiguous(av) && oldSize != 0 && brk < oldEnd)
            av->growthProps &= ~CONTIGUOUS_BIT;
        if (Contiguous(av)) {
            if (oldSize != 0)
                av->takenBytes += (u32)(brk - oldEnd);
            // The address handed to the caller must be a multiple of 8, not the chunk's own
            // address. If it is 4 past one, the first 4 bytes are skipped.
            u32 misalign = (u32)(reinterpret_cast<uintptr_t>(brk + QZMEM_HEADER_SIZE) & ALIGN_MASK);
            if (misalign > 0) {
                correction = 8 - misalign;
                alignedBrk += correction;
            }
            // want was reduced by oldSize on the assumption that top would be extended. The new
            // memory is not adjacent, so that amount has to be requested after all.
            correction += oldSize;
            uintptr_t endMisalign = reinterpret_cast<uintptr_t>(brk) + size + (uintptr_t)correction;
            correction += (int64_t)(((endMisalign + pageMask) & ~(uintptr_t)pageMask) - endMisalign);
            QZ_ASSERT_AS("CORE", 0, correction >= 0, "(correction >= 0)", NULL,
                         "Internal error in QzMemoryManagerDL util");
            sndBrk = Grow(av, (u32)correction);
            // When nothing more can be had, the correction is dropped and a size 0 query gets the
            // current end, so top is built from what the first call gave.
            if (sndBrk == GROWTH_FAILURE) {
                correction = 0;
                sndBrk = Grow(av, 0);
            }
        } else {
            QZ_ASSERT_AS("CORE", 0, (reinterpret_cast<uintptr_t>(brk + QZMEM_HEADER_SIZE) & ALIGN_MASK) == 0,
                         "(((unsigned long)(chunk2mem(brk)) & MALLOC_ALIGN_MASK) == 0)", NULL,
                         "Internal error in QzMemoryManagerDL util");
            // Grow may round a host block up to its minimum size. Asking for the end brings the
            // surplus into top, and takenBytes is raised by the same amount.
            sndBrk = Grow(av, 0);
            if (sndBrk != GROWTH_FAILURE)
                av->takenBytes += (u32)(sndBrk - brk - size);
        }
        if (sndBrk != GROWTH_FAILURE) {
            av->top = reinterpret_cast<Chunk>(alignedBrk);
            // If 1000 bytes were followed directly by a correction of 4 for alignment, top runs
            // from brk + 4 to brk + 1004 and has 1000 - 4 + 4 = 1000 bytes.
            SetHead(av->top, (u32)(sndBrk - alignedBrk + correction) | PREV_INUSE);
            av->takenBytes += (u32)correction;
            if (oldSize != 0) {
                // Fence the old top so that nothing merges across the gap.
                oldSize = (oldSize - 3 * SIZE_SZ) & ~ALIGN_MASK;
                // An old top of 200 bytes keeps (200 - 12) & ~7 = 184. Two fence heads of size 4
                // follow it. When the old top is freed, InUse on the first fence reads PREV_INUSE
                // in the second, so the merge stops there.
                SetHead(oldTop, oldSize | PREV_INUSE);
                SetHead(At(oldTop, oldSize), SIZE_SZ | PREV_INUSE);
                SetHead(At(oldTop, oldSize + SIZE_SZ), SIZE_SZ | PREV_INUSE);
                // A piece below the minimum could not hold the list links, so it stays marked in
                // use and is given up.
                if (oldSize >= MINSIZE)
                    FreeChunk(av, Mem(oldTop), false);
            }
        }
    }
    UpdateMaxima(av);

    Chunk p = av->top;
    u32 topSize = SizeOf(p);
    // Top can still be too small if the correction was refused, so the size is tested again. On
    // failure the memory just taken stays in top for smaller requests.
    if (topSize >= nb + TOP_MARGIN) {
        Chunk rest = At(p, nb);
        av->top = rest;
        SetHead(p, nb | PREV_INUSE);
        SetHead(rest, (topSize - nb) | PREV_INUSE);
        return Mem(p);
    }
    return NULL;
}

// Splits victim (already unlinked, size >= nb) and returns its front.
void* TakeSplit(QzMemManagerDL* av, Chunk victim, u32 size, u32 nb, bool remember)
{
    u32 rest = size - nb;
    // A rest too small to be a chunk goes to the caller with the block. The following chunk must
    // then be told that its predecessor is in use.
    if (rest < MINSIZE) {
        SetInUseAt(victim, size);
        return Mem(victim);
    }
    Chunk remainder = At(victim, nb);
    Chunk unsorted = Unsorted(av);
    // This replaces the whole unsorted list and does not link into it, so the list must be empty.
    // MallocChunk guarantees that by draining it before either call.
    unsorted->bk = unsorted->fd = remainder;
    remainder->bk = remainder->fd = unsorted;
    // A remembered remainder serves the next small requests first, which places them one after
    // another in memory.
    if (remember)
        av->lastRemainder = remainder;
    SetHead(victim, nb | PREV_INUSE);
    SetHead(remainder, rest | PREV_INUSE);
    // The chunk after the remainder already has PREV_INUSE clear, since victim was free. Only the
    // size it uses to step back has to change.
    SetFoot(remainder, rest);
    return Mem(victim);
}

void* MallocChunk(QzMemManagerDL* av, u32 nb)
{
    if (av->maxFast == 0) {
        InitState(av);
        return GrowAndMalloc(av, nb);
    }

    if (nb <= MaxFast(av)) {
        Chunk* fb = &av->fastLists[FastIndex(nb)];
        // The most recently freed chunk comes off first. No flags need changing, because chunks on
        // fast lists are still marked as in use.
        Chunk victim = *fb;
        if (victim != NULL) {
            *fb = victim->fd;
            return Mem(victim);
        }
    }

    u32 idx;
    if (InSmallRange(nb)) {
        idx = SmallIndex(nb);
        Chunk bin = BinAt(av, idx);
        // A small bin holds a single size, so no size check is needed. Chunks are inserted at the
        // front and taken from the back, the oldest first.
        Chunk victim = bin->bk;
        if (victim != bin) {
            Chunk bck = victim->bk;
            SetInUseAt(victim, nb);
            bin->bk = bck;
            bck->fd = bin;
            return Mem(victim);
        }
    } else {
        // Merging the fast chunks before a large search can produce a chunk that fits.
        // GrowAndMalloc also expects that a large request arrives with no fast chunks pending.
        idx = LargeIndex(nb);
        if (HaveFastChunks(av))
            Consolidate(av);
    }

    // Sort the unsorted chunks into their bins, serving an exact fit (or a
    // small request from the last remainder) on the way.
    Chunk unsorted = Unsorted(av);
    Chunk victim;
    // Freed chunks enter at the front and are examined from the back. The loop either returns or
    // leaves the list empty, which TakeSplit depends on.
    while ((victim = unsorted->bk) != unsorted) {
        Chunk bck = victim->bk;
        u32 size = SizeOf(victim);
        // The shortcut applies only if the last remainder is the sole unsorted chunk and what is
        // left after the cut exceeds the minimum size. The new remainder takes its place in the
        // list and as lastRemainder.
        if (InSmallRange(nb) && bck == unsorted && victim == av->lastRemainder && size > nb + MINSIZE) {
            u32 restSize = size - nb;
            Chunk remainder = At(victim, nb);
            unsorted->bk = unsorted->fd = remainder;
            av->lastRemainder = remainder;
            remainder->bk = remainder->fd = unsorted;
            SetHead(victim, nb | PREV_INUSE);
            SetHead(remainder, restSize | PREV_INUSE);
            SetFoot(remainder, restSize);
            return Mem(victim);
        }
        unsorted->bk = bck;
        bck->fd = unsorted;
        if (size == nb) {
            SetInUseAt(victim, size);
            return Mem(victim);
        }
        u32 victimIndex;
        Chunk fwd;
        if (InSmallRange(size)) {
            victimIndex = SmallIndex(size);
            bck = BinAt(av, victimIndex);
            fwd = bck->fd;
        } else {
            victimIndex = LargeIndex(size);
            bck = BinAt(av, victimIndex);
            fwd = bck->fd;
            if (fwd != bck) {
                // Largest first; an equal size goes after the first equal one.
                if (size < SizeOf(bck->bk)) {
                    fwd = bck;
                    bck = bck->bk;
                } else {
                    // This stops before the bin head, whose size must not be read: the smallest
                    // chunk in the bin was found above to be no larger than size.
                    while (size < SizeOf(fwd))
                        fwd = fwd->fd;
                    if (fwd != BinAt(av, victimIndex) && size == SizeOf(fwd))
                        fwd = fwd->fd;
                    bck = fwd->bk;
                }
            }
        }
        // The bit is set on every insertion but not cleared when a chunk is taken out. A set bit
        // therefore means the bin may hold chunks, while a clear bit means it is empty.
        MarkBin(av, victimIndex);
        victim->bk = bck;
        victim->fd = fwd;
        fwd->bk = victim;
        bck->fd = victim;
    }

    if (!InSmallRange(nb)) {
        Chunk bin = BinAt(av, idx);
        // Walking from the back goes from the smallest size upwards, so the first chunk that is
        // large enough is also the tightest fit in this bin.
        for (victim = bin->bk; victim != bin; victim = victim->bk) {
            u32 size = SizeOf(victim);
            if (size >= nb) {
                Unlink(victim);
                return TakeSplit(av, victim, size, nb, false);
            }
        }
    }

    // The next non-empty bin through the bin map.
    ++idx;
    // The request's own bin has nothing suitable, and any chunk in a higher bin is large enough.
    // For nb 104 the search moves from bin 13 to bin 14.
    Chunk bin = BinAt(av, idx);
    u32 block = idx >> BINMAP_SHIFT;
    // After the last bin, block can lie past the map. The zero map and bit then send the loop
    // below straight to top.
    u32 map = block < BINMAP_USED ? av->binMap[block] : 0;
    u32 bit = block < BINMAP_USED ? 1u << (idx & 31) : 0;
    for (;;) {
        // bit greater than map means that no marked bin is left in this word. bit becomes 0 when
        // it is shifted out past bit 31.
        if (bit > map || bit == 0) {
            do {
                if (++block >= BINMAP_USED)
                    goto useTop;
            } while ((map = av->binMap[block]) == 0);
            bin = BinAt(av, block << BINMAP_SHIFT);
            bit = 1;
        }
        if ((bit & map) == 0) {
            // Skip the empty bins of this word at once.
            u32 ahead = map & ~(bit - 1) & ~bit;
            // map is at least bit while bit itself is clear, so some higher bit must be set.
            QZ_ASSERT_AS("CORE", 0, ahead != 0, "(bit != 0)", NULL,
                         "Internal error in QzMemoryManagerDL util");
            if (ahead == 0)
                goto useTop;
            // bin and bit have to advance together. With bit 4 and map 0x28, from is 2 and to is
            // 3, so bin moves on by one pair of links.
            u32 from = (u32)__builtin_ctz(bit);
            u32 to = (u32)__builtin_ctz(ahead);
            bin =
                reinterpret_cast<Chunk>(reinterpret_cast<u8*>(bin) + (size_t)(to - from) * 2 * sizeof(Chunk));
            bit = 1u << to;
        }
        victim = bin->bk;
        if (victim == bin) {
            // The mark was stale, so it is removed here to spare later searches the visit.
            av->binMap[block] = map &= ~bit;
            bin = NextBin(bin);
            bit <<= 1;
        } else {
            // The back of a large bin is its smallest chunk, so this takes the least that the bin
            // offers.
            u32 size = SizeOf(victim);
            QZ_ASSERT_AS("CORE", 0, size >= nb, "((unsigned long)(size) >= (unsigned long)(nb))", NULL,
                         "Internal error in QzMemoryManagerDL util");
            Unlink(victim);
            return TakeSplit(av, victim, size, nb, InSmallRange(nb));
        }
    }

useTop:
    victim = av->top;
    {
        u32 size = SizeOf(victim);
        if (size >= nb + TOP_MARGIN) {
            Chunk remainder = At(victim, nb);
            av->top = remainder;
            SetHead(victim, nb | PREV_INUSE);
            SetHead(remainder, (size - nb) | PREV_INUSE);
            return Mem(victim);
        }
    }
    return GrowAndMalloc(av, nb);
}

void FreeChunk(QzMemManagerDL* av, void* mem, bool trim)
{
    Chunk p = ChunkOf(mem);
    u32 size = SizeOf(p);
    // Chunks up to 72 bytes, which serve requests up to 68, are only pushed on their list. The
    // next chunk keeps PREV_INUSE set, so nobody merges with them before Consolidate, and freeing
    // stays short.
    if (size <= MaxFast(av)) {
        av->maxFast |= FASTCHUNKS_BIT | ANYCHUNKS_BIT;
        Chunk* fb = &av->fastLists[FastIndex(size)];
        p->fd = *fb;
        *fb = p;
        return;
    }
    if (IsMapped(p))
        return;
    av->maxFast |= ANYCHUNKS_BIT;
    Chunk next = At(p, size);
    u32 nextSize = SizeOf(next);
    if (!PrevInUse(p)) {
        u32 prevSize = PrevSizeOf(p);
        size += prevSize;
        p = Before(p, prevSize);
        Unlink(p);
    }
    if (next != av->top) {
        // The state of next has to be read before its links are touched; it comes from the chunk
        // beyond it.
        bool nextInUse = InUse(next);
        SetHead(next, nextSize);
        if (!nextInUse) {
            Unlink(next);
            size += nextSize;
        }
        Chunk bck = Unsorted(av);
        Chunk fwd = bck->fd;
        p->bk = bck;
        p->fd = fwd;
        bck->fd = p;
        fwd->bk = p;
        SetHead(p, size | PREV_INUSE);
        SetFoot(p, size);
    } else {
        size += nextSize;
        SetHead(p, size | PREV_INUSE);
        av->top = p;
    }
    // Once a merged chunk reaches 0x20000 bytes, waiting fast chunks are merged too. The trim
    // argument lets GrowAndMalloc avoid this while it is still rebuilding top.
    if (trim && size >= CONSOLIDATION_THRESHOLD && HaveFastChunks(av))
        Consolidate(av);
}

void CopyWords(void* dest, const void* src, u32 bytes)
{
    QZ_ASSERT_AS("CORE", 0, (((intptr_t)dest) & 3) == 0, "((((intptr_t)dest)&3)==0)", NULL,
                 "Internal error in QzMemoryManagerDL util");
    QZ_ASSERT_AS("CORE", 0, (((intptr_t)src) & 3) == 0, "((((intptr_t)src)&3)==0)", NULL,
                 "Internal error in QzMemoryManagerDL util");
    u32 ncopies = bytes / 4;
    QZ_ASSERT_AS("CORE", 0, ncopies >= 3, "(ncopies >= 3)", NULL, "Internal error in QzMemoryManagerDL util");
    memcpy(dest, src, (size_t)ncopies * 4);
}

}  // namespace

u32 QzMemManagerDLChunkSize(u32 n)
{
    return RequestToSize(n);
}
u32 QzMemManagerDLBinIndex(u32 chunkSize)
{
    return BinIndex(chunkSize);
}

void QzMemManagerDLCreate(QzMemManagerDL* m, void* base, u32 capacity, bool mayGrow)
{
    memset(m, 0, sizeof *m);
    // Most calls reach the state through self, and the bin rings point into the structure. It must
    // therefore stay at its address: a byte copy would still work on the original.
    m->self = m;
    m->regionBase = static_cast<u8*>(base);
    m->regionUsed = 0;
    m->regionCapacity = capacity;
    m->mayGrow = mayGrow ? 1 : 0;
    m->hostBlocks = NULL;
    m->hostBlocksEnd = NULL;
    // Allocating and freeing nearly everything turns the region into top at once. With an aligned
    // base and a capacity of 1000, the request of 980 becomes a chunk of 984, and with the margin
    // of 16 that is all 1000 bytes. Freeing it merges it back into top.
    if (capacity > 20) {
        void* all = QzMemManagerDLMalloc(m, capacity - 20);
        QzMemManagerDLFree(m, all);
    }
}

void* QzMemManagerDLMalloc(QzMemManagerDL* m, u32 n)
{
    if (n >= REQUEST_LIMIT)
        return NULL;
    return MallocChunk(m->self, RequestToSize(n));
}

void QzMemManagerDLFree(QzMemManagerDL* m, void* p)
{
    if (p == NULL)
        return;
    FreeChunk(m->self, p, true);
}

// Tries to grow in place, first into top and then into a free next chunk, and moves the data only
// if both fail. A NULL result leaves the old block untouched. Size 0 does not free: it shrinks the
// block to a minimum chunk.
void* QzMemManagerDLRealloc(QzMemManagerDL* m, void* oldMem, u32 n)
{
    QzMemManagerDL* av = m->self;
    if (oldMem == NULL)
        return QzMemManagerDLMalloc(m, n);
    if (n >= REQUEST_LIMIT)
        return NULL;
    u32 nb = RequestToSize(n);
    Chunk oldp = ChunkOf(oldMem);
    u32 oldSize = SizeOf(oldp);
    if (IsMapped(oldp))
        return NULL;

    Chunk newp = oldp;
    u32 newSize = oldSize;
    if (oldSize < nb) {
        Chunk next = At(oldp, oldSize);
        if (next == av->top && (newSize = oldSize + SizeOf(next)) >= nb + TOP_MARGIN) {
            SetHeadSize(oldp, nb);
            av->top = At(oldp, nb);
            SetHead(av->top, (newSize - nb) | PREV_INUSE);
            return oldMem;
        }
        // A neighbour on a fast list counts as in use here and is not absorbed. The surplus of an
        // absorbed one is cut off again at the end.
        if (next != av->top && !InUse(next) && (newSize = oldSize + SizeOf(next)) >= nb) {
            Unlink(next);
        } else {
            void* newMem = MallocChunk(av, nb);
            if (newMem == NULL)
                return NULL;
            newp = ChunkOf(newMem);
            newSize = SizeOf(newp);
            // The new chunk may lie directly behind the old one, for instance when top was
            // extended. The two are then joined and the data stays where it is.
            if (newp == next) {
                newSize += oldSize;
                newp = oldp;
            } else {
                // The usable part of a chunk is its size less 4, because its data extends into the
                // next chunk's prevSize word.
                u32 bytes = oldSize - SIZE_SZ;
                if (bytes <= 36) {
                    u32* d = static_cast<u32*>(newMem);
                    const u32* s = static_cast<const u32*>(oldMem);
                    for (u32 i = 0; i < bytes / 4; ++i)
                        d[i] = s[i];
                } else {
                    CopyWords(newMem, oldMem, bytes);
                }
                FreeChunk(av, oldMem, true);
                return newMem;
            }
        }
    }

    u32 rest = newSize - nb;
    if (rest < MINSIZE) {
        SetHeadSize(newp, newSize);
        // If a free neighbour was absorbed, the chunk after it still has PREV_INUSE clear and must
        // be corrected.
        SetInUseAt(newp, newSize);
    } else {
        Chunk remainder = At(newp, nb);
        SetHeadSize(newp, nb);
        // The tail is first made to look like an allocated chunk, as FreeChunk expects, and is
        // then freed so that it merges with whatever follows. Shrinking a chunk of 200 to 104
        // frees 96 bytes this way.
        SetHead(remainder, rest | PREV_INUSE);
        SetInUseAt(remainder, rest);
        FreeChunk(av, Mem(remainder), true);
    }
    return Mem(newp);
}

void QzMemManagerDLInfo(QzMemManagerDL* m, QzMemManagerDLStats* out)
{
    QzMemManagerDL* av = m->self;
    memset(out, 0, sizeof *out);
    if (av->top == NULL)
        Consolidate(av);
    u32 topSize = SizeOf(av->top);
    u32 avail = topSize;
    // The count starts at 1 for top. Fast chunks are counted separately, and the bin walk starts
    // at 1 to include the unsorted list.
    u32 nblocks = 1;
    u32 largest = 0;
    u32 nfast = 0;
    u32 fastAvail = 0;
    for (u32 i = 0; i < QZMEM_NUM_FAST_LISTS; ++i) {
        for (Chunk p = av->fastLists[i]; p != NULL; p = p->fd) {
            ++nfast;
            u32 s = SizeOf(p);
            fastAvail += s;
            if (s > largest)
                largest = s;
        }
    }
    avail += fastAvail;
    for (u32 i = 1; i < QZMEM_NUM_BINS; ++i) {
        Chunk b = BinAt(av, i);
        for (Chunk p = b->bk; p != b; p = p->bk) {
            ++nblocks;
            u32 s = SizeOf(p);
            avail += s;
            if (s > largest)
                largest = s;
        }
    }
    // Top must keep 16 bytes, so only the rest can be allocated. A top of 1000 offers a chunk of
    // 984, reported as 980 usable bytes if no other free chunk is larger.
    u32 fromTop = topSize > TOP_MARGIN ? topSize - TOP_MARGIN : 0;
    u32 lfb = fromTop > largest ? fromTop : largest;
    out->taken = av->takenBytes;
    out->freeChunks = nblocks;
    out->fastChunks = nfast;
    out->mappingCount = av->mappingCount;
    out->mappedBytes = av->mappedBytes;
    out->maxTotal = av->maxTotalBytes;
    out->fastBytes = fastAvail;
    // Being the difference between taken and free, this includes chunk headers, fences and
    // abandoned pieces.
    out->usedBytes = av->takenBytes - avail;
    out->freeBytes = avail;
    out->topSize = topSize;
    out->largestFree = lfb > SIZE_SZ ? lfb - SIZE_SZ : 0;
}

void QzMemManagerDLConsolidate(QzMemManagerDL* m)
{
    Consolidate(m->self);
}

void QzMemManagerDLSetNonContiguous(QzMemManagerDL* m)
{
    // InitState sets this bit, so the call has an effect only after the state has been set up by a
    // first allocation or a consolidation.
    m->self->growthProps &= ~CONTIGUOUS_BIT;
}

// This tests address ranges only, not whether p is a live allocation. The whole region counts,
// including bytes not yet taken, and so do the headers of host blocks.
bool QzMemManagerDLOwns(const QzMemManagerDL* m, const void* p)
{
    const u8* q = static_cast<const u8*>(p);
    if (q >= m->regionBase && q < m->regionBase + m->regionCapacity)
        return true;
    for (const QzMemHostBlock* b = m->hostBlocks; b != NULL; b = b->next) {
        if (q >= reinterpret_cast<const u8*>(b) && q < b->end)
            return true;
    }
    return false;
}

// Top, the bins and the fast lists are not reset and may still point into the released blocks, so
// the manager has to be created anew before further use.
void QzMemManagerDLFreeHostBlocks(QzMemManagerDL* m)
{
    QzMemHostBlock* b = m->hostBlocks;
    while (b != NULL) {
        // The link lies inside the block and must be read before the block is freed.
        QzMemHostBlock* next = b->next;
        k4xFreeOS(b);
        b = next;
    }
    m->hostBlocks = NULL;
    m->hostBlocksEnd = NULL;
}
