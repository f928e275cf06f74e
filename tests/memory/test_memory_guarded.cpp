// Guarded blocks and page protection on the host: faults are caught by a
// vectored exception handler that records the address and opens the page,
// so the faulting access completes.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "k4xmemory.h"
#include "memory_fakes.h"

namespace {

// These are volatile because OnFault changes them in the middle of a plain load or store, which
// the compiler would otherwise treat as unable to alter them.
volatile uintptr_t g_faultAddress;
volatile DWORD g_faultCode;
volatile int g_faults;

// Runs on the faulting thread. EXCEPTION_CONTINUE_EXECUTION retries the faulting instruction, so a
// test simply carries on and reads the counters afterwards.
LONG CALLBACK OnFault(EXCEPTION_POINTERS* info)
{
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code == STATUS_GUARD_PAGE_VIOLATION) {
        // The system has already lifted the guard: the access is retried.
        g_faultCode = code;
        g_faultAddress = info->ExceptionRecord->ExceptionInformation[1];
        ++g_faults;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == EXCEPTION_ACCESS_VIOLATION) {
        g_faultCode = code;
        g_faultAddress = info->ExceptionRecord->ExceptionInformation[1];
        ++g_faults;
        DWORD old;
        // Unlike a guard page, this page stays closed after the exception, so it is opened before
        // the retry. Rounding down finds its start: 0x12345 becomes 0x12000.
        void* page = reinterpret_cast<void*>(g_faultAddress & ~static_cast<uintptr_t>(4095));
        VirtualProtect(page, 4096, PAGE_READWRITE, &old);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class GuardedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes::Reset();
        g_faults = 0;
        g_faultAddress = 0;
        g_faultCode = 0;
        // The 1 puts OnFault first among the vectored handlers, which run before frame-based ones
        // such as GoogleTest's own.
        handler_ = AddVectoredExceptionHandler(1, OnFault);
    }
    void TearDown() override { RemoveVectoredExceptionHandler(handler_); }
    void* handler_ = nullptr;
};

TEST_F(GuardedTest, BlockEndsRightBeforeANoAccessPage)
{
    // The sizes cover less than a page, exactly one and more than one. The block's end is what
    // gets aligned, so 5000 bytes start at offset 3192 of their first page.
    for (u32 n : {10u, 4096u, 5000u}) {
        g_faults = 0;
        volatile u8* p = static_cast<u8*>(k4xMallocOSGuarded(n, "test", true, false));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(p) + n) % 4096) << n;
        for (u32 i = 0; i < n; ++i)
            p[i] = (u8)i;
        EXPECT_EQ(0, g_faults) << n;
        p[n] = 1;  // the byte after the block
        EXPECT_EQ(1, g_faults) << n;
        EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, g_faultCode);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p + n), g_faultAddress);
        // The lower guard page is closed as well.
        uintptr_t lower = ((reinterpret_cast<uintptr_t>(p)) & ~static_cast<uintptr_t>(4095)) - 1;
        // lower is the last byte of the page in front of the block's first page. The count
        // restarts because the upper guard has already added one.
        g_faults = 0;
        (void)*reinterpret_cast<volatile u8*>(lower);
        EXPECT_EQ(1, g_faults) << n;
        k4xFreeOSGuarded(const_cast<u8*>(p));
    }
    EXPECT_TRUE(fakes::asserts.empty());
}

TEST_F(GuardedTest, StackGuardRaisesTheGuardExceptionOnce)
{
    u8* p = static_cast<u8*>(k4xMallocOSGuarded(0x8000, "Stack", true, true));
    ASSERT_NE(nullptr, p);
    // If the page under the guard were not writable, the retried store would raise an access
    // violation too and the count would be 2.
    volatile u8* guard = p - 16;
    guard[0] = 1;
    EXPECT_EQ(1, g_faults);
    EXPECT_EQ((DWORD)STATUS_GUARD_PAGE_VIOLATION, g_faultCode);
    guard[0] = 2;
    EXPECT_EQ(1, g_faults);
    k4xFreeOSGuarded(p);
}

TEST_F(GuardedTest, ProtectModes)
{
    u8* p = static_cast<u8*>(k4xMallocOSGuarded(8192, "test", true, false));
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 4096);
    // A null address or an empty range is refused by the return value alone; the assert count of
    // two further down relies on that.
    EXPECT_EQ(1, k4xMemoryProtect(nullptr, 4096, 3));
    EXPECT_EQ(1, k4xMemoryProtect(p, 0, 3));

    // Bit 0 grants reading. Writing needs bits 0 and 1 together, so modes 2 and 6 give no data
    // access at all.
    struct {
        s32 mode;
        bool read;
        bool write;
    } modes[] = {{0, false, false}, {1, true, false}, {2, false, false}, {3, true, true},
                 {4, false, false}, {5, true, false}, {6, false, false}, {7, true, true}};
    for (const auto& m : modes) {
        ASSERT_EQ(0, k4xMemoryProtect(p, 4096, m.mode));
        g_faults = 0;
        (void)*reinterpret_cast<volatile u8*>(p);
        EXPECT_EQ(m.read ? 0 : 1, g_faults) << "read, mode " << m.mode;
        // A read that faulted has left the page read-write through OnFault, so the mode is applied
        // again before the write is tried.
        ASSERT_EQ(0, k4xMemoryProtect(p, 4096, m.mode));
        g_faults = 0;
        *reinterpret_cast<volatile u8*>(p + 1) = 1;
        EXPECT_EQ(m.write ? 0 : 1, g_faults) << "write, mode " << m.mode;
    }
    // Mode 7 makes the page executable: a single "ret" runs.
    ASSERT_EQ(0, k4xMemoryProtect(p, 4096, 7));
    p[0] = 0xC3;
    FlushInstructionCache(GetCurrentProcess(), p, 1);
    g_faults = 0;
    reinterpret_cast<void (*)()>(reinterpret_cast<uintptr_t>(p))();
    EXPECT_EQ(0, g_faults);

    // Misaligned arguments raise an assert, but the call still returns 0.
    EXPECT_EQ(0, k4xMemoryProtect(p + 1, 4096, 3));
    EXPECT_EQ(0, k4xMemoryProtect(p, 100, 3));
    ASSERT_EQ(2u, fakes::asserts.size());
    EXPECT_EQ("((intptr_t)address % 4096) == 0: ", fakes::asserts[0].text);
    EXPECT_EQ("(size % 4096) == 0: ", fakes::asserts[1].text);
    k4xFreeOSGuarded(p);
}

TEST_F(GuardedTest, RegionTableNamesAddressesAndHoldsEighteen)
{
    u8* p = static_cast<u8*>(k4xMallocOSGuarded(10, "Surface", true, false));
    uintptr_t base = (reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(4095)) - 4096;
    const k4xGuardedRegion* r = k4xMemoryFindGuarded(p);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("Surface", r->name);
    EXPECT_EQ(base, reinterpret_cast<uintptr_t>(r->base));
    EXPECT_EQ(3u * 4096, r->size);
    // A lookup also matches one page to either side of the region: 4096 bytes below the base is
    // in, 4097 is out.
    EXPECT_EQ(r, k4xMemoryFindGuarded(reinterpret_cast<void*>(base - 4096)));
    EXPECT_EQ(nullptr, k4xMemoryFindGuarded(reinterpret_cast<void*>(base - 4097)));
    EXPECT_EQ(r, k4xMemoryFindGuarded(reinterpret_cast<void*>(base + r->size + 4095)));
    EXPECT_EQ(nullptr, k4xMemoryFindGuarded(reinterpret_cast<void*>(base + r->size + 4096)));

    std::vector<void*> blocks{p};
    // p already holds one entry, so 17 more fill the table.
    for (int i = 1; i < 18; ++i)
        blocks.push_back(k4xMallocOSGuarded(100, "Stack", true, false));
    EXPECT_TRUE(fakes::asserts.empty());
    void* extra = k4xMallocOSGuarded(100, "Stack", true, false);
    EXPECT_NE(nullptr, extra);  // still returned
    ASSERT_EQ(1u, fakes::asserts.size());
    EXPECT_EQ("K4X", fakes::asserts[0].channel);
    EXPECT_EQ("false: allocated too many guarded regions", fakes::asserts[0].text);
    // extra never got an entry, so freeing it reports the failed removal. Only the start of that
    // text is compared.
    k4xFreeOSGuarded(extra);
    ASSERT_EQ(2u, fakes::asserts.size());
    EXPECT_EQ(0u, fakes::asserts[1].text.find("false: failed to find region to remove "));
    for (void* b : blocks)
        k4xFreeOSGuarded(b);
    EXPECT_EQ(nullptr, k4xMemoryFindGuarded(p));
    EXPECT_EQ(2u, fakes::asserts.size());

    // p has been freed and serves only as a number here. The lookup below shows that the refused
    // region was not stored.
    k4xMemoryAddGuarded(p, 4096, nullptr);
    ASSERT_EQ(3u, fakes::asserts.size());
    EXPECT_EQ("name: attempt to allocate un-named guarded memory region", fakes::asserts[2].text);
    EXPECT_EQ(nullptr, k4xMemoryFindGuarded(p));
    EXPECT_EQ(nullptr, k4xMallocOSGuarded(0, "zero", false, false));
}

}  // namespace
