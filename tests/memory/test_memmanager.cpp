// The region allocator on its own: chunk sizes and bins, the region taken
// whole, fast chunks, growth by host blocks, realloc in place and moving,
// and a soak against a model of the live blocks.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <random>
#include <vector>

#include "memory_fakes.h"
#include "qzmemmanager.h"

namespace {

// A region of the given size, 8-aligned, with the allocator in front.
struct Region {
    // One spare word covers capacities that are not a multiple of 8, since the division rounds
    // down. For 30000 that gives 3751 words, or 30008 bytes, of which the allocator is told about
    // 30000.
    explicit Region(u32 capacity, bool mayGrow = false) : storage(capacity / 8 + 1)
    {
        QzMemManagerDLCreate(&m, storage.data(), capacity, mayGrow);
    }
    // Host blocks lie outside storage, so the vector's own destructor would not give them back.
    ~Region() { QzMemManagerDLFreeHostBlocks(&m); }
    QzMemManagerDLStats Info()
    {
        QzMemManagerDLStats s;
        QzMemManagerDLInfo(&m, &s);
        return s;
    }
    QzMemManagerDL m;
    std::vector<u64> storage;
};

// Reads the chunk's real size from the 4 bytes just before the block. Chunk sizes are multiples of
// 8, so the low three bits are not part of the size and are masked off.
u32 ChunkSize(void* p)
{
    u32 size;
    memcpy(&size, static_cast<u8*>(p) - 4, 4);
    return size & ~7u;
}

// The smallest chunk depends on the pointer size, so tests compare against this instead of a fixed
// number.
const u32 MIN_CHUNK = sizeof(void*) == 4 ? 16 : 24;

class QzMemManagerDLTest : public ::testing::Test {
protected:
    void SetUp() override { fakes::Reset(); }
};

TEST_F(QzMemManagerDLTest, ChunkSizesAndBins)
{
    // A chunk is the request plus 4, rounded up to 8, and never below the minimum. So 20 gives 24,
    // while 21 gives 25 and rounds to 32.
    struct {
        u32 request, chunk;
    } sizes[] = {{0, MIN_CHUNK}, {12, MIN_CHUNK}, {13, 24},   {20, 24},
                 {21, 32},       {64, 72},        {252, 256}, {29980, 29984}};
    for (const auto& c : sizes)
        EXPECT_EQ(c.chunk, QzMemManagerDLChunkSize(c.request)) << c.request;

    // Below 256 the bin is the chunk size divided by 8, so 248 lands in 31. From 256 on, each
    // doubling is split into four bins: 256 starts at 32, 512 at 36 and 1024 at 40. The last two
    // rows pin the cap at bin 95 for anything from 0x1000000 up.
    struct {
        u32 chunk, bin;
    } bins[] = {{16, 2},   {248, 31},  {256, 32},      {320, 33},       {384, 34},       {448, 35},
                {512, 36}, {1024, 40}, {0xFFFFF8, 95}, {0x1000000, 95}, {0x7ffffff8, 95}};
    for (const auto& c : bins)
        EXPECT_EQ(c.bin, QzMemManagerDLBinIndex(c.chunk)) << c.chunk;

    Region r(4096);
    void* a = QzMemManagerDLMalloc(&r.m, 0);
    void* b = QzMemManagerDLMalloc(&r.m, 13);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(MIN_CHUNK, ChunkSize(a));
    EXPECT_EQ(24u, ChunkSize(b));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 8);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 8);
}

TEST_F(QzMemManagerDLTest, RegionIsTakenWholeAndServesItsLargestRequestOnce)
{
    Region r(30000);
    QzMemManagerDLStats s = r.Info();
    EXPECT_EQ(30000u, s.taken);
    EXPECT_EQ(30000u, s.topSize);
    EXPECT_EQ(0u, s.usedBytes);
    // The top chunk must keep 16 bytes, and the block itself needs 4 for its size word, leaving
    // 29980 as the largest request.
    EXPECT_EQ(30000u - 16 - 4, s.largestFree);

    // 29980 becomes a chunk of 29984, which leaves exactly those 16 bytes in top, so even a 1-byte
    // request fails until the block is freed.
    void* p = QzMemManagerDLMalloc(&r.m, 29980);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nullptr, QzMemManagerDLMalloc(&r.m, 29980));
    EXPECT_EQ(nullptr, QzMemManagerDLMalloc(&r.m, 1));
    QzMemManagerDLFree(&r.m, p);
    s = r.Info();
    EXPECT_EQ(30000u, s.topSize);
    EXPECT_EQ(1u, s.freeChunks);
    EXPECT_NE(nullptr, QzMemManagerDLMalloc(&r.m, 29980));
}

TEST_F(QzMemManagerDLTest, FastChunkWaitsForConsolidation)
{
    Region r(30000);
    void* a = QzMemManagerDLMalloc(&r.m, 32);
    // Sits between the first block and top, so the freed chunk cannot simply disappear into top
    // during consolidation.
    void* keep = QzMemManagerDLMalloc(&r.m, 100);
    ASSERT_EQ(40u, ChunkSize(a));
    QzMemManagerDLFree(&r.m, a);
    QzMemManagerDLStats s = r.Info();
    EXPECT_EQ(1u, s.fastChunks);
    EXPECT_EQ(40u, s.fastBytes);
    // A small request of the same size takes it straight back.
    EXPECT_EQ(a, QzMemManagerDLMalloc(&r.m, 32));
    // Freed again so that a fast chunk is waiting when the 600-byte request arrives.
    QzMemManagerDLFree(&r.m, a);
    // A large request consolidates first.
    void* big = QzMemManagerDLMalloc(&r.m, 600);
    ASSERT_NE(nullptr, big);
    s = r.Info();
    EXPECT_EQ(0u, s.fastChunks);
    EXPECT_EQ(0u, s.fastBytes);
    QzMemManagerDLFree(&r.m, keep);
    QzMemManagerDLFree(&r.m, big);
    EXPECT_EQ(0u, r.Info().usedBytes);
}

TEST_F(QzMemManagerDLTest, FixedRegionFailsWhenUsedUpAndStaysUsable)
{
    Region r(4096);
    std::vector<void*> blocks;
    for (void* p; (p = QzMemManagerDLMalloc(&r.m, 100)) != nullptr;)
        blocks.push_back(p);
    // Each block takes 104 bytes, so 4096 less the 16 kept in top has room for 39; the bound of 35
    // leaves some slack.
    EXPECT_GE(blocks.size(), 35u);
    EXPECT_EQ(0, fakes::CountTraces("Warning: Using OS memory"));
    EXPECT_EQ(nullptr, QzMemManagerDLMalloc(&r.m, 5000));
    for (void* p : blocks)
        QzMemManagerDLFree(&r.m, p);
    QzMemManagerDLStats s = r.Info();
    EXPECT_EQ(0u, s.usedBytes);
    // The blocks were freed without an explicit consolidate call, yet top must be whole again:
    // 104-byte chunks merge as they are freed instead of waiting on the fast lists.
    EXPECT_EQ(4096u, s.topSize);
    EXPECT_NE(nullptr, QzMemManagerDLMalloc(&r.m, 4000));
}

TEST_F(QzMemManagerDLTest, GrowingRegionTakesHostBlocksOfAtLeast32K)
{
    Region r(30000, true);
    QzMemManagerDLSetNonContiguous(&r.m);
    void* a = QzMemManagerDLMalloc(&r.m, 20000);
    // The first block's chunk is 20008 bytes, leaving 9992 in the region, so this one has to come
    // from the host.
    void* b = QzMemManagerDLMalloc(&r.m, 20000);  // does not fit the region
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, fakes::CountTraces("Warning: Using OS memory to extend loader heap ("));
    EXPECT_EQ("DEVICE", fakes::traces.back().channel);
    EXPECT_GE(r.Info().taken, 30000u + 0x8000);
    EXPECT_TRUE(QzMemManagerDLOwns(&r.m, b));
    EXPECT_FALSE(QzMemManagerDLOwns(&r.m, &r));

    void* c = QzMemManagerDLMalloc(&r.m, 100000);  // more than one minimum block
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2, fakes::CountTraces("Warning: Using OS memory to extend loader heap ("));
    memset(c, 0x5A, 100000);
    QzMemManagerDLFree(&r.m, a);
    QzMemManagerDLFree(&r.m, b);
    QzMemManagerDLFree(&r.m, c);
    QzMemManagerDLConsolidate(&r.m);
    // Only the fences between the pieces stay counted as used.
    EXPECT_LE(r.Info().usedBytes, 2u * 24);
}

TEST_F(QzMemManagerDLTest, ReallocKeepsPointerWhereItCanAndContentsWhenItMoves)
{
    Region r(30000);
    u8* a = static_cast<u8*>(QzMemManagerDLMalloc(&r.m, 100));
    for (int i = 0; i < 100; ++i)
        a[i] = (u8)i;
    EXPECT_EQ(a, QzMemManagerDLRealloc(&r.m, a, 40));    // smaller
    // Works in place because this is the last chunk before top; the blocks allocated below would
    // block it.
    EXPECT_EQ(a, QzMemManagerDLRealloc(&r.m, a, 2000));  // into top
    u8* b = static_cast<u8*>(QzMemManagerDLMalloc(&r.m, 500));
    u8* c = static_cast<u8*>(QzMemManagerDLMalloc(&r.m, 500));
    u8* guard = static_cast<u8*>(QzMemManagerDLMalloc(&r.m, 100));  // keeps c off top
    ASSERT_NE(nullptr, guard);
    memset(b, 0x3C, 500);
    QzMemManagerDLFree(&r.m, c);
    // Both chunks are 504 bytes, 1008 together, and the 900-byte request needs 904, so the pointer
    // can stay.
    EXPECT_EQ(b, QzMemManagerDLRealloc(&r.m, b, 900));  // into the free chunk after it
    // Shrinking to 40 gave up the rest of the contents, so only the first 40 bytes are still
    // promised.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ((u8)i, a[i]);
    // The guard block limits this chunk to 1008 bytes, so growing to 20000 forces a copy into top.
    // Only the 500 bytes that were filled can be compared.
    u8* moved = static_cast<u8*>(QzMemManagerDLRealloc(&r.m, b, 20000));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(b, moved);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(0x3C, moved[i]);
    u8* small = static_cast<u8*>(QzMemManagerDLMalloc(&r.m, 20));
    for (int i = 0; i < 20; ++i)
        small[i] = (u8)(0xA0 + i);
    // Whether this moves is left open; only the contents are checked.
    u8* small2 = static_cast<u8*>(QzMemManagerDLRealloc(&r.m, small, 300));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ((u8)(0xA0 + i), small2[i]);
    EXPECT_EQ(nullptr, QzMemManagerDLRealloc(&r.m, small2, 50000));  // too big: old block kept
    EXPECT_EQ(0xA0, small2[0]);
    EXPECT_TRUE(fakes::asserts.empty());
}

TEST_F(QzMemManagerDLTest, RequestsAtTheLimitFailWithoutHarm)
{
    Region r(30000, true);
    QzMemManagerDLSetNonContiguous(&r.m);
    // Adding the 4-byte size word to 0xffffffff wraps to 3, which would look like a tiny request.
    // The others sit near the wrap or around the sign bit. Growth is allowed here, so the absence
    // of warnings shows the refusal comes before any host memory is taken.
    for (u32 n : {0xffffffffu, 0xffffffe0u, 0xffffffdfu, 0x80000000u, 0x7ffffff0u}) {
        EXPECT_EQ(nullptr, QzMemManagerDLMalloc(&r.m, n)) << n;
    }
    void* p = QzMemManagerDLMalloc(&r.m, 64);
    EXPECT_EQ(nullptr, QzMemManagerDLRealloc(&r.m, p, 0xffffffe0u));
    EXPECT_EQ(0, fakes::CountTraces("Warning"));
    QzMemManagerDLFree(&r.m, p);
    // The 72-byte chunk may wait on a fast list, but fast chunks count as free, so used bytes
    // still reach zero.
    EXPECT_EQ(0u, r.Info().usedBytes);
    EXPECT_TRUE(fakes::asserts.empty());
}

// Random allocate / realloc / free against a model of the live blocks.
struct SoakCase {
    const char* name;
    u32 capacity;
    bool mayGrow;
    u32 maxSize;
    int steps;
    unsigned seed;
};

class QzMemManagerDLSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(QzMemManagerDLSoak, ModelHolds)
{
    // This suite has no SetUp of its own, and the checks at the end count traces and asserts, so
    // leftovers from an earlier test would spoil them.
    fakes::Reset();
    const SoakCase& c = GetParam();
    Region r(c.capacity, c.mayGrow);
    if (c.mayGrow)
        QzMemManagerDLSetNonContiguous(&r.m);
    struct Live {
        u32 n;
        u8 tag;
    };
    // Ordered by address, which lets placeOk find overlaps by looking at just the two neighbours.
    std::map<u8*, Live> live;
    std::mt19937 rng(c.seed);
    // Byte i holds tag + i * 7 modulo 256, so bytes copied to the wrong offset or overwritten by
    // another block are likely to show up in check.
    auto fill = [](u8* p, const Live& l) {
        for (u32 i = 0; i < l.n; ++i)
            p[i] = (u8)(l.tag + i * 7);
    };
    auto check = [](u8* p, const Live& l, u32 upTo) {
        for (u32 i = 0; i < upTo; ++i)
            if (p[i] != (u8)(l.tag + i * 7))
                return false;
        return true;
    };
    auto placeOk = [&](u8* p, u32 n) {
        if (reinterpret_cast<uintptr_t>(p) % 8 != 0)
            return false;
        // The first live block at or after p must not start before p + n, and the one before it
        // must end by p.
        auto next = live.lower_bound(p);
        if (next != live.end() && next->first < p + n)
            return false;
        if (next != live.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second.n > p)
                return false;
        }
        return true;
    };
    auto randomSize = [&]() {
        // Six in ten sizes are 0 to 72, three are 0 to 511 and one goes up to maxSize - 1, mixing
        // the fast lists with larger chunks.
        u32 kind = rng() % 10;
        if (kind < 6)
            return (u32)(rng() % 73);  // fast-list sizes
        if (kind < 9)
            return (u32)(rng() % 512);
        return (u32)(rng() % c.maxSize);
    };
    u32 failures = 0;
    for (int step = 0; step < c.steps; ++step) {
        // Values 0 to 4 allocate, 5 and 6 reallocate, 7 to 9 free; an empty model always
        // allocates, which also keeps the modulo by live.size() from dividing by zero.
        u32 op = rng() % 10;
        if (op < 5 || live.empty()) {
            u32 n = randomSize();
            u8* p = static_cast<u8*>(QzMemManagerDLMalloc(&r.m, n));
            if (p == nullptr) {
                ++failures;
                continue;
            }
            ASSERT_TRUE(placeOk(p, n)) << step;
            Live l{n, (u8)rng()};
            fill(p, l);
            live[p] = l;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            u8* p = it->first;
            Live l = it->second;
            ASSERT_TRUE(check(p, l, l.n)) << step;
            if (op < 7) {
                u32 n = randomSize();
                // Taken out of the model first, or placeOk would report the old block as an
                // overlap when realloc stays in place. A failed realloc must leave the block
                // intact, so it is put back with its old size and tag.
                live.erase(it);
                u8* q = static_cast<u8*>(QzMemManagerDLRealloc(&r.m, p, n));
                if (q == nullptr) {
                    ++failures;
                    live[p] = l;
                    continue;
                }
                ASSERT_TRUE(placeOk(q, n)) << step;
                // Only the shorter of the old and new sizes is preserved; the whole block is
                // refilled afterwards for later checks.
                ASSERT_TRUE(check(q, l, n < l.n ? n : l.n)) << step;
                l.n = n;
                fill(q, l);
                live[q] = l;
            } else {
                QzMemManagerDLFree(&r.m, p);
                live.erase(it);
            }
        }
        if (step % 257 == 0) {
            QzMemManagerDLStats s = r.Info();
            u64 requested = 0;
            for (const auto& e : live)
                requested += e.second.n;
            // Every byte taken is either used or free, with fast chunks on the free side. Used
            // bytes include size words and rounding, hence at least the requested sum.
            ASSERT_EQ(s.taken, s.usedBytes + s.freeBytes) << step;
            ASSERT_GE(s.usedBytes, requested) << step;
            ASSERT_LE(s.largestFree, s.freeBytes) << step;
            ASSERT_LE(s.fastBytes, s.freeBytes) << step;
        }
    }
    if (!c.mayGrow) {
        EXPECT_GT(failures, 0u) << "the case should reach the region's end";
    }
    for (const auto& e : live) {
        ASSERT_TRUE(check(e.first, e.second, e.second.n));
        QzMemManagerDLFree(&r.m, e.first);
    }
    // Small blocks freed above may still wait on the fast lists, and until they merge the region
    // cannot be a single free chunk.
    QzMemManagerDLConsolidate(&r.m);
    QzMemManagerDLStats s = r.Info();
    if (c.mayGrow) {
        // Allows 24 bytes of fences for each growth, counting growths by their warnings.
        EXPECT_LE(s.usedBytes, 24u * (u32)fakes::CountTraces("Warning: Using OS memory"));
    } else {
        EXPECT_EQ(0u, s.usedBytes);
        EXPECT_EQ(1u, s.freeChunks);
        EXPECT_EQ(c.capacity, s.topSize);
    }
    EXPECT_TRUE(fakes::asserts.empty());
}

// Fixed seeds repeat the same sequence on every run. The growing case asks for up to 40 KB, more
// than both its 30000-byte region and the 32 KB minimum host block.
INSTANTIATE_TEST_SUITE_P(
    Cases, QzMemManagerDLSoak,
    ::testing::Values(SoakCase{"small_fixed", 30000, false, 2000, 20000, 1},
                      SoakCase{"medium_fixed", 1 << 20, false, 64 * 1024, 40000, 2},
                      SoakCase{"large_blocks_fixed", 1 << 20, false, 300 * 1024, 20000, 3},
                      SoakCase{"growing", 30000, true, 40 * 1024, 20000, 4}),
    [](const ::testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

}  // namespace
