// Handle pools: round-robin allocation, validity, zeroing, exhaustion.
#include "../qzstdlib/qz_test_hooks.h"
#include "k4xhandle_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// The 13-byte name leaves padding at the end, so the zeroing tests, which walk sizeof(Item) bytes,
// also cover bytes that belong to no member.
struct Item {
    u32 a;
    void* b;
    char name[13];
};

typedef k4xHandleAllocator<Item, 4> Pool;

struct PoolFixture : ::testing::Test {
    Pool pool = {};
    // Captures for the whole test; its default answer 0 lets the pool run on after a failed
    // assertion, so the tests can look at the state it leaves.
    QzHookCapture cap;
    int Index(const Item* p) const { return pool.IndexOf(p); }
};

TEST_F(PoolFixture, AllocFreeAllocMovesOn)
{
    Item* a = pool.Alloc();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0, Index(a));
    pool.Free(a);
    Item* b = pool.Alloc();
    EXPECT_EQ(1, Index(b));
    // Two successful allocations make 2; Free does not step the counter back, which is why slot 0
    // was passed over though it was free again.
    EXPECT_EQ(2, pool.counter);
}

TEST_F(PoolFixture, SearchStartsAtTheCounterNotAfterTheSlotTaken)
{
    // Marks slots as taken without touching the counter, so the start of the search and the slot
    // found differ: from 0 the search passes 0 and 1 and takes 2, while the counter moves by one.
    pool.inUse[0] = pool.inUse[1] = 1;
    Item* a = pool.Alloc();
    EXPECT_EQ(2, Index(a));
    EXPECT_EQ(1, pool.counter);
    Item* b = pool.Alloc();
    EXPECT_EQ(3, Index(b));
    EXPECT_EQ(2, pool.counter);
}

TEST_F(PoolFixture, ExhaustionThenTheFreedSlot)
{
    Item* items[4];
    for (Item*& p : items)
        ASSERT_NE(nullptr, p = pool.Alloc());
    cap.traces.clear();
    EXPECT_EQ(nullptr, pool.Alloc());
    EXPECT_EQ(4, pool.counter);  // unchanged by the failed search
    ASSERT_EQ(1u, cap.traces.size());
    EXPECT_EQ("DEVICE", cap.traces[0].channel);
    EXPECT_EQ("ran out of handles", cap.traces[0].text);
    pool.Free(items[2]);
    // From counter 4 the search wraps to slot 0, passes the taken 0 and 1 and finds 2.
    EXPECT_EQ(items[2], pool.Alloc());
}

TEST_F(PoolFixture, TracesNameTheItemAndItsSlot)
{
    Item* a = pool.Alloc();
    pool.Free(a);
    ASSERT_EQ(2u, cap.traces.size());
    char expected[64];
    QzSnprintf(expected, sizeof expected, "Allocated handle: %p idx=0", (void*)a);
    EXPECT_EQ(expected, cap.traces[0].text);
    EXPECT_EQ("DEVICE_VERBOSE", cap.traces[0].channel);
    EXPECT_FALSE(cap.traces[0].defaultOn);
    QzSnprintf(expected, sizeof expected, "Free handle: %p idx=0", (void*)a);
    EXPECT_EQ(expected, cap.traces[1].text);
}

TEST_F(PoolFixture, Validity)
{
    Item* a = pool.Alloc();
    EXPECT_TRUE(pool.IsValid(a));
    // Addresses are built from chars to get pointers off the slot grid or just outside the array:
    // IsValid has to test range, slot boundary and use flag.
    const char* base = (const char*)&pool.items[0];
    struct {
        const char* what;
        const Item* p;
    } invalid[] = {
        {"free slot", &pool.items[1]},
        {"before the first item", (const Item*)(base - sizeof(Item))},
        {"past the last item", (const Item*)(base + 4 * sizeof(Item))},
        {"inside an item", (const Item*)(base + 4)},
        {"null", nullptr},
    };
    for (const auto& c : invalid)
        EXPECT_FALSE(pool.IsValid(c.p)) << c.what;
    pool.Free(a);
    EXPECT_FALSE(pool.IsValid(a));
}

TEST_F(PoolFixture, FreeOfAForeignPointerAssertsAndFreesNothing)
{
    Item* a = pool.Alloc();
    a->a = 42;
    Item other = {};
    pool.Free(&other);
    pool.Free((Item*)((char*)a + 1));
    ASSERT_EQ(2u, cap.asserts.size());
    EXPECT_EQ("K4X_INTERNAL", cap.asserts[0].channel);
    EXPECT_EQ("IsValid(p)", cap.asserts[0].expression);
    EXPECT_TRUE(pool.IsValid(a));
    EXPECT_EQ(42u, a->a);
    pool.Free(a);
    pool.Free(a);  // twice
    EXPECT_EQ(3u, cap.asserts.size());
}

TEST_F(PoolFixture, ItemsComeZeroedAndAreZeroedOnFree)
{
    Item* a = pool.Alloc();
    memset(a, 0xAB, sizeof *a);
    pool.Free(a);
    const unsigned char* raw = (const unsigned char*)&pool.items[Index(a)];
    for (size_t i = 0; i < sizeof(Item); ++i)
        ASSERT_EQ(0, raw[i]);
    // Data left in a free slot (by a stray write) does not leak out.
    memset(&pool.items[1], 0xCD, sizeof(Item));
    // The counter is 1 after the first allocation, so this takes the slot just filled with 0xCD;
    // clearing in Free alone would leave those bytes.
    Item* b = pool.Alloc();
    ASSERT_EQ(1, Index(b));
    raw = (const unsigned char*)b;
    for (size_t i = 0; i < sizeof(Item); ++i)
        ASSERT_EQ(0, raw[i]);
}

TEST_F(PoolFixture, SlotIndexStaysInRangeForEveryCounterValue)
{
    k4xHandleAllocator<Item, 3> odd = {};
    // From max() - 1 the second allocation carries the counter past the top of s32, and a signed
    // remainder of a negative value would give a negative index, as -7 % 3 is -1.
    for (s32 start : {0, 5, std::numeric_limits<s32>::max() - 1, std::numeric_limits<s32>::max(),
                      std::numeric_limits<s32>::min(), -7}) {
        odd.Reset();
        odd.counter = start;
        for (int round = 0; round < 10; ++round) {
            Item* p = odd.Alloc();
            ASSERT_NE(nullptr, p) << start;
            int idx = odd.IndexOf(p);
            ASSERT_GE(idx, 0);
            ASSERT_LT(idx, 3);
            odd.Free(p);
        }
    }
    EXPECT_TRUE(cap.asserts.empty());
}

}  // namespace
