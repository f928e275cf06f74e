// The API table: slot contents, name hashes, flags, the GL redirection,
// thunks off and on, the reverse lookup and its linear fallback.
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "k4xapi_table.h"
#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xfibre.h"
#include "k4xgl_device.h"
#include "k4xstackswitch.h"
#include "loader_fixture.h"

extern "C" int k4xApiReservedSlot(void);

namespace loadertest {
namespace {

// Computes the expected hash independently of the table: start at 5381, then multiply by 33 and
// add each byte, wrapping at 32 bits. "a" gives 5381 * 33 + 97 = 177670. Bytes are taken as they
// are, without case folding.
u32 Djb2(const char* s)
{
    u32 h = 5381;
    for (; *s; ++s)
        h = h * 33u + (u8)*s;
    return h;
}

class ApiTableTest : public LoaderTest {
protected:
    // The current table is cleared before its record is freed, and both happen before the base
    // class ends the devices. A test may already have freed the table, as a second free does
    // nothing.
    void TearDown() override
    {
        k4xApiTableSetCurrent(nullptr);
        k4xApiTableFree(&table_);
        LoaderTest::TearDown();
    }
    k4xApiTable table_{};
};

// Distinct fake implementations that all land in one bucket of the
// reverse lookup, (address >> 4) & 0x3FF, so that it must compare exactly.
std::vector<void*> OneBucketFakes()
{
    // The step 0x4000 is 0x400 after the shift by 4, and the mask 0x3FF removes it. Slot 0 gets
    // 0x10004000, which shifts to 0x1000400 and lands in bucket 0, as do all the others. The
    // addresses are only compared and must not be called.
    std::vector<void*> fakes(K4X_API_SLOT_COUNT);
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i)
        fakes[i] = (void*)(uintptr_t)(0x10000000u + (uintptr_t)(i + 1) * 0x4000u);
    return fakes;
}

TEST_F(ApiTableTest, SlotsHoldTheirOwnFunctionsAndGLIsUnavailable)
{
    ASSERT_EQ(0, k4xApiTableBuild(&table_));
    ASSERT_EQ(K4X_API_SLOT_COUNT, table_.count);
    // k4xApiTableGetName takes no table argument and searches the current one, so the table has to
    // be made current before the loop.
    k4xApiTableSetCurrent(&table_);
    // Every slot of a k4x function holds that function: its address names
    // the slot again (so no two slots share one). EGL and GL slots hold the
    // missing-function report, the reserved ones the reserved-slot function.
    int own = 0;
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i) {
        const std::string name = table_.names[i];
        void* entry = table_.entries[i];
        if (table_.flags[i] & K4X_API_FLAG_GL) {
            ASSERT_EQ((void*)&k4xGLUnavailable, entry) << i << " " << name;
        } else if (name.rfind("k4xReserved", 0) == 0) {
            ASSERT_EQ((void*)&k4xApiReservedSlot, entry) << i << " " << name;
        } else {
            ASSERT_NE(nullptr, entry) << i << " " << name;
            // If two slots shared an implementation, the lookup could return only one of them and
            // this would fail for the other.
            ASSERT_EQ(i, k4xApiTableFindIndex(&table_, (uintptr_t)entry)) << name;
            ASSERT_STREQ(name.c_str(), k4xApiTableGetName(entry)) << i;
            ++own;
        }
    }
    // Slots 0 to 260 are the 261 EGL and GL ones, and 404 to 407 are the 4 reserved ones; the rest
    // must have gone through the last branch.
    EXPECT_EQ(K4X_API_SLOT_COUNT - 261 - 4, own);
    for (int i = 0; i <= 260; ++i)
        ASSERT_EQ((void*)&k4xGLUnavailable, table_.entries[i]) << i;
    EXPECT_EQ((void*)&k4xDeviceExit, table_.entries[328]);
    EXPECT_EQ(nullptr, k4xApiTableGetName(nullptr));
    // Djb2 is a real function address that is in no slot, so the lookup has to miss rather than
    // return a near match.
    EXPECT_EQ(nullptr, k4xApiTableGetName((const void*)&Djb2));
}

TEST_F(ApiTableTest, NamesAreInByteOrderWithHashesWithoutFolding)
{
    struct {
        int index;
        const char* name;
    } const kNames[] = {{0, "eglBindAPI"},
                        {33, "eglWaitNative"},
                        {34, "glActiveTexture"},
                        {260, "glWeightPointerOES"},
                        {261, "k4xAccelerometerGetError"},
                        {327, "k4xDeviceExecPushNext"},
                        {328, "k4xDeviceExit"},
                        {382, "k4xGLUnavailable"},
                        {403, "k4xKeyboardUpdate"},
                        {408, "k4xMalloc"},
                        {510, "k4xVideoUnRegister"}};
    for (const auto& n : kNames)
        EXPECT_STREQ(n.name, g_k4xApiNames[n.index]);
    for (int i = 1; i < K4X_API_SLOT_COUNT; ++i) {
        // The reserved names at 404 to 407 do not follow the byte order. Skipping i = 404 to 408
        // leaves out each pair that contains one of them, including 407 with 408.
        if (i < 404 || i > 408) {
            EXPECT_LT(strcmp(g_k4xApiNames[i - 1], g_k4xApiNames[i]), 0) << i;
        }
    }
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i)
        EXPECT_EQ(Djb2(g_k4xApiNames[i]), g_k4xApiHashes[i]) << g_k4xApiNames[i];
    // Case matters: the hash of the folded name differs.
    EXPECT_EQ(0x7db4ad06u, g_k4xApiHashes[328]);
    // Guards against a hash that folds case, which would give both spellings the same value.
    EXPECT_NE(Djb2("k4xdeviceexit"), g_k4xApiHashes[328]);
}

TEST_F(ApiTableTest, FlagsMarkGLSlotsTheLockFreeTimersAndResultSizes)
{
    // Collecting the names in a set makes a failure show which function gained or lost the flag,
    // where a count would not.
    std::set<std::string> noLock;
    int k4x10 = 0;
    int glWithout10 = 0;
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i) {
        u8 f = g_k4xApiFlags[i];
        EXPECT_EQ(i <= 260, (f & K4X_API_FLAG_GL) != 0) << i;
        if (f & K4X_API_FLAG_NO_LOCK)
            noLock.insert(g_k4xApiNames[i]);
        // The flag is counted where it is the exception on each side: k4x slots that have it, and
        // GL slots that lack it. Adding or changing a slot can shift these totals.
        if (i > 260 && (f & K4X_API_FLAG_10))
            ++k4x10;
        if (i <= 260 && !(f & K4X_API_FLAG_10))
            ++glWithout10;
    }
    EXPECT_EQ((std::set<std::string>{"k4xTimerGetInt", "k4xTimerGetMs", "k4xTimerGetUST"}), noLock);
    EXPECT_EQ(57, k4x10);
    EXPECT_EQ(24, glWithout10);
}

TEST_F(ApiTableTest, ResultSizeBitsFollowEachFunctionsResultType)
{
    std::vector<SlotResult> expected = ExpectedResultSizes();
    // The four reserved slots have no result type and are left out of the expected list.
    ASSERT_EQ((size_t)K4X_API_SLOT_COUNT - 4, expected.size());
    for (const SlotResult& r : expected) {
        ASSERT_STREQ(r.name, g_k4xApiNames[r.index]);
        EXPECT_EQ(r.size, g_k4xApiFlags[r.index] & K4X_API_FLAG_RESULT_SIZE) << r.index << " " << r.name;
    }
    // The sizes the rule names: two-byte results, 64-bit results, none.
    for (int i : {385, 390})
        EXPECT_EQ(2, g_k4xApiFlags[i] & K4X_API_FLAG_RESULT_SIZE) << g_k4xApiNames[i];
    // These sizes are written out by hand, so they still hold the flags to account if
    // ExpectedResultSizes and the table were wrong in the same way.
    for (int i : {338, 354, 356, 358, 487, 488, 489, 490})
        EXPECT_EQ(8, g_k4xApiFlags[i] & K4X_API_FLAG_RESULT_SIZE) << g_k4xApiNames[i];
    EXPECT_EQ(0, g_k4xApiFlags[328] & K4X_API_FLAG_RESULT_SIZE);  // k4xDeviceExit
}

TEST_F(ApiTableTest, GLPresentKeepsTheGivenImplementations)
{
    std::vector<void*> fakes = OneBucketFakes();
    // The last argument says whether GL is present. With true the given addresses stay in slots 0
    // to 260; with false, as in the second build below, those slots are redirected and the others
    // stay.
    ASSERT_EQ(0, k4xApiTableBuildFrom(&table_, fakes.data(), true));
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i)
        ASSERT_EQ(fakes[i], table_.entries[i]) << i;
    // The record is built again below, so the first build's memory is released before its pointers
    // are overwritten.
    k4xApiTableFree(&table_);

    ASSERT_EQ(0, k4xApiTableBuildFrom(&table_, fakes.data(), false));
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i)
        ASSERT_EQ(i <= 260 ? (void*)&k4xGLUnavailable : fakes[i], table_.entries[i]) << i;
}

TEST_F(ApiTableTest, WithoutThunksEntriesAreTheUnwrappedImplementations)
{
    ASSERT_FALSE(k4xStackSwitchThunksEnabled());
    std::vector<void*> fakes = OneBucketFakes();
    ASSERT_EQ(0, k4xApiTableBuildFrom(&table_, fakes.data(), true));
    // These compare pointers, not contents: without thunks both fields name one array, and names,
    // hashes and flags are the global tables rather than copies.
    EXPECT_EQ(table_.entries, table_.unwrapped);
    EXPECT_EQ(g_k4xApiNames, table_.names);
    EXPECT_EQ(g_k4xApiHashes, table_.hashes);
    EXPECT_EQ(g_k4xApiFlags, table_.flags);
    ASSERT_NE(nullptr, table_.lookup);
    // Every slot found exactly, though all share one bucket.
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i)
        ASSERT_EQ(i, k4xApiTableFindIndex(&table_, (uintptr_t)fakes[i]));
    // This address falls into the same bucket as the fakes but belongs to no slot, so matching by
    // bucket alone would wrongly find one.
    EXPECT_EQ(-1, k4xApiTableFindIndex(&table_, 0x10000000u + 0x4000u * 600));
    EXPECT_EQ(-1, k4xApiTableFindIndex(&table_, 0));
    EXPECT_EQ(-1, k4xApiTableFindIndex(nullptr, (uintptr_t)fakes[1]));
}

TEST_F(ApiTableTest, SharedImplementationHighestSlotThroughLookupLowestByScan)
{
    std::vector<void*> fakes = OneBucketFakes();
    void* shared = fakes[300];
    for (int i : {3, 100, 300, 450})
        fakes[i] = shared;
    ASSERT_EQ(0, k4xApiTableBuildFrom(&table_, fakes.data(), true));
    // The shared address sits in slots 3, 100, 300 and 450. The hashed lookup gives the highest of
    // them, while the scan below gives the lowest, so the answer for a shared function depends on
    // the path taken.
    EXPECT_EQ(450, k4xApiTableFindIndex(&table_, (uintptr_t)shared));
    k4xApiTableSetCurrent(&table_);
    EXPECT_STREQ(g_k4xApiNames[450], k4xApiTableGetName(shared));

    // A shallow copy: it borrows table_'s arrays and must not be freed itself. Clearing lookup
    // makes the search fall back to the linear scan.
    k4xApiTable noLookup = table_;
    noLookup.lookup = nullptr;
    EXPECT_EQ(3, k4xApiTableFindIndex(&noLookup, (uintptr_t)shared));
    EXPECT_EQ(42, k4xApiTableFindIndex(&noLookup, (uintptr_t)fakes[42]));
    EXPECT_EQ(-1, k4xApiTableFindIndex(&noLookup, 0x10000000u + 0x4000u * 600));
}

TEST_F(ApiTableTest, ThunksWrapEntriesAndKeepTheImplementationsForLookup)
{
    // The setting has to be in place before k4xStackSwitchInit, after which the thunks must be on.
    k4xConfigSetString("k4x", "ErrorStrings", "1", 1);
    k4xStackSwitchInit();
    ASSERT_TRUE(k4xStackSwitchThunksEnabled());
    ASSERT_EQ(0, k4xApiTableBuild(&table_));
    ASSERT_NE(table_.entries, table_.unwrapped);
    // GL is not running here: its slots hold the missing-function report.
    for (int i = 0; i < K4X_API_SLOT_COUNT; ++i) {
        ASSERT_EQ(i <= 260 ? (void*)&k4xGLUnavailable : g_k4xApiImplementations[i], table_.unwrapped[i]) << i;
        ASSERT_NE(nullptr, table_.entries[i]) << i;
        ASSERT_NE(table_.unwrapped[i], table_.entries[i]) << i;
    }
    // One thunk per implementation.
    EXPECT_EQ(table_.entries[0], table_.entries[260]);
    // Slot 382 is k4xGLUnavailable's own slot, so it holds the same implementation as the
    // redirected GL slots and has to share their thunk.
    EXPECT_EQ(table_.entries[0], table_.entries[382]);
    // The search takes the implementation's address, not the thunk's, even though the entries now
    // hold thunks.
    EXPECT_EQ(328, k4xApiTableFindIndex(&table_, (uintptr_t)&k4xDeviceExit));
    // Freed here, while stack switching is still up, rather than left to TearDown, which runs
    // after the terminate call below.
    k4xApiTableFree(&table_);
    k4xStackSwitchTerminate();
    k4xFibreResetGlobals();
}

TEST_F(ApiTableTest, FreeZeroesTheRecord)
{
    std::vector<void*> fakes = OneBucketFakes();
    ASSERT_EQ(0, k4xApiTableBuildFrom(&table_, fakes.data(), true));
    k4xApiTableSetCurrent(&table_);
    k4xApiTableFree(&table_);
    const k4xApiTable zero{};
    EXPECT_EQ(0, memcmp(&zero, &table_, sizeof zero));
    // The freed table is no longer the one names are looked up in.
    EXPECT_EQ(nullptr, k4xApiTableGetName(fakes[5]));
    k4xApiTableFree(&table_);  // freeing twice is harmless
}

}  // namespace
}  // namespace loadertest
