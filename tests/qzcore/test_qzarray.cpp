// QzArray and QzString at their bounds, and after continued assertions.
#include "../qzstdlib/qz_test_hooks.h"
#include "qzarray.h"
#include "qzstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A full array that must hold one more gets the needed count plus spare room, at least 2 and about
// an eighth for larger arrays: from 15, 16 + 2 = 18; from 24, 25 + 3 = 28; from 80, 81 + 10 = 91.
TEST(QzArray, GrowthRule)
{
    struct {
        u32 startCapacity;
        u32 capacityAfterAppend;
    } cases[] = {
        {0, 3}, {1, 4}, {15, 18}, {16, 19}, {24, 28}, {80, 91},
    };
    for (const auto& c : cases) {
        QzArray<u32> a = {};
        // SetCapacity adds no spare room, so after this many appends the array is exactly full and
        // the next one has to reallocate.
        ASSERT_TRUE(a.SetCapacity(c.startCapacity));
        for (u32 i = 0; i < c.startCapacity; ++i)
            ASSERT_TRUE(a.Append(i));
        EXPECT_EQ(c.startCapacity, a.max_p);
        ASSERT_TRUE(a.Append(99u));
        EXPECT_EQ(c.capacityAfterAppend, a.max_p) << "full array of " << c.startCapacity;
        for (u32 i = 0; i < c.startCapacity; ++i)
            ASSERT_EQ(i, a.Get((int)i));
        EXPECT_EQ(99u, a.Get((int)c.startCapacity));
        a.Free();
    }
    QzArray<u32> b = {};
    b.EnsureCapacity(10);  // 10 + 2
    EXPECT_EQ(12u, b.max_p);
    b.EnsureCapacity(5);  // enough already
    EXPECT_EQ(12u, b.max_p);
    b.Free();
}

TEST(QzArray, GetOutOfRangeAssertsAndReturnsAZeroedElement)
{
    QzHookCapture cap;
    QzArray<u32> a = {};
    a.Append(7u);
    for (int bad : {-1, 1, 1000}) {
        // Get returns a reference even for a bad index, so it hands out a substitute element that
        // must be zeroed again on each call: 0xDEAD written in one round has to read as 0 in the
        // next.
        u32& e = a.Get(bad);
        EXPECT_EQ(0u, e) << bad;
        e = 0xDEAD;  // writing through it harms nothing
    }
    EXPECT_EQ(0u, a.Get(5));
    ASSERT_EQ(4u, cap.asserts.size());
    EXPECT_EQ(1731u, cap.asserts[0].id);
    EXPECT_EQ("i>=0 && index<num_p", cap.asserts[0].expression);
    EXPECT_EQ("invalid index (-1) into array of size 1", cap.asserts[0].message);
    EXPECT_EQ(7u, a.Get(0));
    EXPECT_EQ(1u, a.num_p);
    a.Free();
}

TEST(QzArray, AppendingItsOwnElementCopiesItFirst)
{
    QzHookCapture cap;
    QzArray<QzString<160>> a = {};
    QzString<160> s;
    s.Assign("first");
    a.Append(s);
    a.Append(s);
    a.Append(s);  // full: the next append reallocates
    ASSERT_EQ(a.num_p, a.max_p);
    a.Get(1).Assign("second");
    // The argument refers into the storage this append replaces, so without a copy taken first it
    // would be read after being freed. The assertion reports the pattern, yet the append still
    // succeeds.
    ASSERT_TRUE(a.Append(a.Get(1)));
    EXPECT_STREQ("second", a.Get(3).c_str());
    ASSERT_EQ(1u, cap.asserts.size());
    EXPECT_EQ("!(&x>=p && &x<p+max_p)", cap.asserts[0].expression);
    a.Free();
}

TEST(QzArray, StorageNotOwned)
{
    QzHookCapture cap;
    u32 storage[4] = {1, 2, 0, 0};
    QzArray<u32> a = {};
    a.p = storage;
    a.num_p = 2;
    a.max_p = 4;
    a.flags = QzArray<u32>::BLOCK_DELETE;
    // Release, shrinking, the same size and growth are all refused, each with one assertion; even
    // asking for the current 4 counts as a change.
    for (u32 q : {0u, 2u, 4u, 8u}) {
        EXPECT_FALSE(a.SetCapacity(q)) << q;
        EXPECT_EQ(storage, a.p);
        EXPECT_EQ(4u, a.max_p);
    }
    EXPECT_EQ(4u, cap.asserts.size());
    EXPECT_EQ(1733u, cap.asserts[0].id);
    EXPECT_EQ("Attempting to change capacity of an array that doesn't own its data allocation.",
              cap.asserts[0].message);

    // Appends fill the storage, then are refused: nothing past it.
    cap.asserts.clear();
    EXPECT_TRUE(a.Append(3u));
    EXPECT_TRUE(a.Append(4u));
    // The storage is full, so Append tries to grow, which asserts and fails, and then a second
    // assertion guards the write itself.
    EXPECT_FALSE(a.Append(5u));
    EXPECT_EQ(4u, a.num_p);
    EXPECT_EQ(4u, storage[3]);
    ASSERT_EQ(2u, cap.asserts.size());
    EXPECT_EQ("!block_delete", cap.asserts[0].expression);
    EXPECT_EQ("num_p < max_p", cap.asserts[1].expression);
    EXPECT_FALSE(a.Grow(5));
    EXPECT_EQ(4u, a.num_p);
    a.Free();  // does not free the caller's storage
    EXPECT_EQ(nullptr, a.p);
    EXPECT_EQ(0u, a.max_p);
}

TEST(QzArray, SizeLockedArrayStillGrowsAfterItsAssertion)
{
    QzHookCapture cap;
    QzArray<u32> a = {};
    a.SetCapacity(2);
    // Set after SetCapacity, which would otherwise hit the lock itself.
    a.flags = QzArray<u32>::NO_GROW;
    a.Append(1u);
    a.Append(2u);
    EXPECT_TRUE(a.Append(3u));
    EXPECT_EQ(3u, a.num_p);
    // The assertion only reports: with answer 0 the growth goes on, to 3 + 2 = 5.
    EXPECT_EQ(5u, a.max_p);
    ASSERT_EQ(1u, cap.asserts.size());
    EXPECT_EQ(1732u, cap.asserts[0].id);
    EXPECT_EQ("!no_grow || q <= max_p", cap.asserts[0].expression);
    EXPECT_TRUE(a.SetCapacity(4));  // shrinking a locked array is fine
    EXPECT_EQ(1u, cap.asserts.size());
    a.Free();
}

TEST(QzArray, CapacityNeverBelowTheCount)
{
    QzHookCapture cap;
    QzArray<u32> a = {};
    for (u32 i = 0; i < 5; ++i)
        a.Append(i);
    // Five appends leave capacity 6 (first 3, then 4 + 2), so 3 would cut off live elements; the
    // request is refused and the array stays whole. Exactly the count, 5, is allowed below.
    EXPECT_FALSE(a.SetCapacity(3));
    EXPECT_EQ(5u, a.num_p);
    EXPECT_LE(5u, a.max_p);
    EXPECT_EQ(4u, a.Get(4));
    ASSERT_EQ(1u, cap.asserts.size());
    EXPECT_EQ("q>=num_p", cap.asserts[0].expression);
    EXPECT_TRUE(a.SetCapacity(5));
    EXPECT_EQ(5u, a.max_p);
    a.SetCount(0);
    EXPECT_TRUE(a.SetCapacity(0));
    EXPECT_EQ(nullptr, a.p);
    a.Free();
}

// An element that owns a resource, destroyed by SetCount and Resize.
struct Owner {
    char* text;
    // Marker set to 1 by the test and cleared by Destroy, so it shows whether an element was
    // destroyed.
    u32 deleted;
};

}  // namespace

// A specialisation has to sit in the template's own namespace and come before the first use of
// QzArray<Owner>, hence the break in the unnamed namespace.
template <>
struct QzArrayElementTraits<Owner> {
    static void Destroy(Owner& o)
    {
        // free accepts null, so destroying a zeroed element, as Grow hands out, does no harm.
        free(o.text);
        o.text = nullptr;
        o.deleted = 0;
    }
};

namespace {

TEST(QzArray, GrowSetCountResize)
{
    QzHookCapture cap;
    QzArray<Owner> a = {};
    EXPECT_TRUE(a.Grow(3));  // new elements come zeroed
    EXPECT_EQ(3u, a.num_p);
    EXPECT_EQ(5u, a.max_p);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(nullptr, a.Get((int)i).text);
        a.Get((int)i).text = strdup("owned");
        a.Get((int)i).deleted = 1;
    }
    // SetCount destroys what it drops (ASan sees a leak otherwise).
    EXPECT_TRUE(a.SetCount(1));
    EXPECT_EQ(1u, a.num_p);
    EXPECT_STREQ("owned", a.Get(0).text);
    // Raising the count through SetCount is refused.
    EXPECT_FALSE(a.SetCount(4));
    EXPECT_EQ(1u, a.num_p);
    ASSERT_EQ(1u, cap.asserts.size());
    EXPECT_EQ("q<=num_p", cap.asserts[0].expression);
    // Resize grows through Grow and shrinks through SetCount.
    EXPECT_TRUE(a.Resize(20));
    EXPECT_EQ(20u, a.num_p);
    EXPECT_EQ(22u, a.max_p);  // 20 + 2 (capacity was 5)
    EXPECT_EQ(nullptr, a.Get(19).text);
    EXPECT_TRUE(a.Resize(0));
    EXPECT_EQ(0u, a.num_p);
    // Grow to a lower count does not destroy.
    Owner o = {nullptr, 1};
    a.Append(o);
    a.Grow(0);
    // Get(0) would assert now that the count is 0, so the slot is read directly; deleted still
    // being 1 proves that Destroy did not run.
    EXPECT_EQ(1u, a.p[0].deleted);
    EXPECT_FALSE(a.Grow(-1));
    EXPECT_EQ("qty>=0", cap.asserts.back().expression);
    a.Free();
}

TEST(QzString, AssignCutsTooLongText)
{
    QzHookCapture cap;
    struct {
        std::string in;
        // The maximum counts the terminator: 159 characters fit, while 160 are cut to 159 with one
        // assertion.
        std::string stored;
        size_t asserts;
    } cases[] = {
        {"", "", 0},
        {"short", "short", 0},
        {std::string(159, 'a'), std::string(159, 'a'), 0},
        {std::string(160, 'b'), std::string(159, 'b'), 1},
        {std::string(500, 'c'), std::string(159, 'c'), 1},
    };
    for (const auto& c : cases) {
        cap.asserts.clear();
        struct {
            QzString<160> s;
            // Sits right behind the string, so a terminator written one place too far would land
            // here.
            char guard[8];
        } box;
        memset(box.guard, '#', sizeof box.guard);
        box.s.Assign(c.in.c_str());
        EXPECT_EQ(c.stored, box.s.c_str()) << c.in.size();
        EXPECT_EQ(0, memcmp(box.guard, "########", 8)) << c.in.size();
        ASSERT_EQ(c.asserts, cap.asserts.size()) << c.in.size();
        if (c.asserts) {
            EXPECT_EQ(276u, cap.asserts[0].id);
            EXPECT_EQ("strlen(pText) < N", cap.asserts[0].expression);
            EXPECT_EQ("String too long - maximum size (including terminator character) is 160 characters",
                      cap.asserts[0].message);
        }
    }
    cap.asserts.clear();
    QzString<256> contact;
    contact.Assign(std::string(256, 'x').c_str());
    ASSERT_EQ(1u, cap.asserts.size());
    // The 256 size reports under its own id, 283 against 276 for the 160 size.
    EXPECT_EQ(283u, cap.asserts[0].id);
    EXPECT_EQ(255u, strlen(contact.c_str()));
    contact.Assign(nullptr);
    EXPECT_STREQ("", contact.c_str());
}

}  // namespace
