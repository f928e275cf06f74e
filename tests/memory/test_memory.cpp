// The memory service: configured heaps, the Base functions on region,
// stack and host heaps, bad input, the loader heap, poisoning, the debug
// table, heap metrics, the user memory manager and out-of-memory paths.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "k4xdevice_lifecycle.h"
#include "k4xmemory.h"
#include "memory_fakes.h"
#include "qzmemmanager.h"

namespace {

// An empty stack heap offers its size less this header as its largest block, and each block placed
// in it takes the header on top of its rounded size, so the expected figures below are built from
// it.
const u32 STACK_HEADER = K4X_STACK_BLOCK_HEADER;

// A test fills the fake configuration with Set, then calls Start. The order matters, because Start
// works with the settings present at that moment. Tests of the time before init call
// k4xMemoryBootstrap themselves and leave started_ false.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes::Reset();
        k4xMemorySetFailHook(nullptr);
    }
    void TearDown() override
    {
        // The hook is removed before the service is taken down, so that a test that ended early on
        // a failed assertion does not leave it installed for the next one.
        k4xMemorySetFailHook(nullptr);
        // Terminate pairs with k4xMemoryInit, so it is skipped when Start never ran. Shutdown runs
        // in either case, since some tests bootstrap without init.
        if (started_)
            k4xMemoryTerminate();
        k4xMemoryShutdown();
    }
    // Bootstrap and MEMORY init with the settings given so far.
    k4xResult Start()
    {
        // A repeated bootstrap answers 0 too, so a test may have called it before Start.
        EXPECT_EQ(0, k4xMemoryBootstrap());
        k4xResult r = k4xMemoryInit();
        // Set even when init failed, so TearDown terminates after a failed init as well.
        started_ = true;
        // The fixture calls init directly, so it also has to record the device as initialised in
        // the fake's bit mask.
        fakes::initialised |= K4X_DEVICE_INIT_MEMORY;
        return r;
    }
    // Heap 1 a stack heap of 1024 bytes, made current.
    void StartWithStackHeap()
    {
        Set("k4x:memsize1", "1024");
        Set("k4x:memflags1", "USE_STACK_ALLOCATOR");
        // A fatal gtest assertion returns from the function it stands in, which is why this helper
        // is void.
        ASSERT_EQ(0, Start());
        k4xMemorySetInt(K4X_MEMORY_HEAP, 1);
    }
    // Stores the key in lower case, so "k4x:MemNoMsgOnFail" lands under "k4x:memnomsgonfail". The
    // value keeps its case, which lets the tests try flag words in mixed case.
    static void Set(std::string key, const char* value)
    {
        // tolower is undefined for negative values other than EOF, hence the detour through
        // unsigned char.
        for (char& c : key)
            c = (char)tolower((unsigned char)c);
        fakes::config[key] = value;
    }
    // The size property belongs to the current heap, so the heap is switched for the read.
    // Afterwards heap 0 is current, not the heap that was current before the call.
    static s32 SizeOf(s32 heap)
    {
        k4xMemorySetInt(K4X_MEMORY_HEAP, heap);
        s32 size = k4xMemoryGetInt(K4X_MEMORY_SIZE);
        k4xMemorySetInt(K4X_MEMORY_HEAP, 0);
        return size;
    }
    // The fake holds one error per device, and a successful call need not clear it. Read it right
    // after the call expected to fail, or clear fakes::errors first.
    static fakes::Error LastError() { return fakes::errors[K4X_DEVICE_MEMORY]; }
    bool started_ = false;
};

TEST_F(MemoryTest, HeapSizesComeFromConfigurationWithDefaults)
{
    // A size that is not a multiple of four is rounded up: 10 is reported as 12 below, in the
    // property and in the trace alike.
    Set("k4x:memsize3", "10");
    Set("core:memsize5", "4096");  // the deprecated group still counts
    // A negative size counts as no heap: heap 6 ends like heap 1, which has no setting at all,
    // with size 0 and no address.
    Set("k4x:memsize6", "-8");
    ASSERT_EQ(0, Start());
    // Heaps 0 and 7 exist without any setting: heap 0 with 0x300000 bytes, which is the 3145728 of
    // the trace below, and heap 7 with 5120.
    struct {
        s32 heap;
        s32 size;
        bool created;
    } cases[] = {{0, 0x300000, true}, {1, 0, false}, {3, 12, true},
                 {5, 4096, true},     {6, 0, false}, {7, 5120, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.size, SizeOf(c.heap)) << c.heap;
        EXPECT_EQ(c.created, k4xMemoryHeapAddress(c.heap) != nullptr) << c.heap;
    }
    EXPECT_EQ(1,
              fakes::CountTraces(
                  "using default size (3145728) for heap0 (set MemSize in your game.vfg to override this)"));
    EXPECT_EQ(1, fakes::CountTraces("Initialised heap 3 size=12"));
    EXPECT_EQ(1, fakes::CountTraces("Loader heap size=30000"));
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_HEAP));
}

// The unnumbered setting serves heap 0, and with it present the default size and its trace must
// not appear.
TEST_F(MemoryTest, HeapZeroFallsBackToMemSize)
{
    Set("k4x:memsize", "65536");
    ASSERT_EQ(0, Start());
    EXPECT_EQ(65536, SizeOf(0));
    EXPECT_EQ(0, fakes::CountTraces("using default size"));
}

TEST_F(MemoryTest, FlagWordsAndTheirErrors)
{
    Set("k4x:memsize1", "4096");
    // Lower case, blanks around the words and the '|' separator are all accepted. Heap 4 below
    // uses a comma and mixed case instead.
    Set("k4x:memflags1", " use_stack_allocator | no_msg_on_fail ");
    Set("k4x:memsize2", "4096");
    Set("k4x:memflags2", "FAST");
    Set("k4x:memsize4", "4096");
    Set("k4x:memflags4", "Inactive,OS_DIRECT");
    Set("k4x:memsize5", "4096");
    Set("k4x:memflags5", "INACTIVE");
    ASSERT_EQ(0, Start());
    k4xMemorySetInt(K4X_MEMORY_HEAP, 1);
    // Both words took effect: the two flag bits add up to 3.
    EXPECT_EQ(3, k4xMemoryGetInt(K4X_MEMORY_FLAGS));
    EXPECT_TRUE(fakes::HasBox("Invalid flag FAST in MemFlags2 setting"));
    k4xMemorySetInt(K4X_MEMORY_HEAP, 2);
    // The unknown word is reported in a box and contributes no bit, and init as a whole still
    // succeeded.
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_FLAGS));
    EXPECT_EQ(1, fakes::CountTraces("Initialised heap 5 size=4096 (inactive)"));
    // An inactive heap has its size on record but no memory yet. Asking for its address gives null
    // and also raises an error, which the next two lines read.
    EXPECT_EQ(nullptr, k4xMemoryHeapAddress(5));
    EXPECT_EQ(K4X_MEMORY_ERR_INVALID_STATE, LastError().code);
    EXPECT_EQ("heap 5 not initialised", LastError().detail);
    // Creating the heap by hand takes the size from the configuration. A second create must fail
    // and not replace the live heap.
    EXPECT_EQ(0, k4xMemoryHeapCreate(5));
    EXPECT_NE(nullptr, k4xMemoryHeapAddress(5));
    EXPECT_EQ(1, k4xMemoryHeapCreate(5));
    EXPECT_EQ(K4X_MEMORY_ERR_INVALID_STATE, LastError().code);
    k4xMemorySetInt(K4X_MEMORY_HEAP, 5);
    // INACTIVE only decides whether init creates the heap; it does not show up in the flags
    // property.
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_FLAGS));
    // Heap numbers run from 0 to 7, so 8 is the first one out of range.
    EXPECT_EQ(1, k4xMemoryHeapCreate(8));
    EXPECT_EQ("Invalid heapID 8", LastError().detail);
}

TEST_F(MemoryTest, NoMsgOnFailMarksEveryHeap)
{
    Set("k4x:MemNoMsgOnFail", "1");
    ASSERT_EQ(0, Start());
    // Heap 0 has no flags of its own here, so the bit can only come from the global setting.
    EXPECT_EQ((s32)K4X_MEMORY_NO_MSG_ON_FAIL, k4xMemoryGetInt(K4X_MEMORY_FLAGS));
    // 0x400000 is 4 MiB against the default heap of 3 MiB, so the request must fail. The error is
    // still recorded; only the box is held back.
    EXPECT_EQ(nullptr, k4xMallocBase(0x400000));
    EXPECT_EQ(K4X_MEMORY_ERR_NO_MEM, LastError().code);
    EXPECT_TRUE(fakes::boxes.empty());
}

TEST_F(MemoryTest, StackHeapReclaimsFromTheTopOnly)
{
    StartWithStackHeap();
    const s32 size = 1024;
    ASSERT_EQ(size, k4xMemoryGetInt(K4X_MEMORY_FREE));
    // The free figure counts raw bytes, while the largest free block already has the header of the
    // next block taken off.
    EXPECT_EQ(size - (s32)STACK_HEADER, k4xMemoryGetInt(K4X_MEMORY_LFB));
    u8* a = static_cast<u8*>(k4xMallocBase(10));
    u8* b = static_cast<u8*>(k4xMallocBase(20));
    u8* c = static_cast<u8*>(k4xMallocBase(30));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % sizeof(void*));
    // The offset where a ends: its header plus 10 rounded up to the pointer size. With 8-byte
    // pointers that is (10 + 7) & ~7 = 16 bytes after the header.
    const s32 aEnd = (s32)STACK_HEADER + (s32)((10 + sizeof(void*) - 1) & ~(sizeof(void*) - 1));
    const s32 afterC = k4xMemoryGetInt(K4X_MEMORY_FREE);
    // b lies below c, so its space cannot come back yet: the block is only marked as freed and the
    // free figure stays.
    k4xFreeBase(b);
    EXPECT_EQ(afterC, k4xMemoryGetInt(K4X_MEMORY_FREE));
    // c is the top block. Freeing it takes the top down past c and then past b, which was marked
    // before, so that a alone remains.
    k4xFreeBase(c);
    EXPECT_EQ(size - aEnd, k4xMemoryGetInt(K4X_MEMORY_FREE));
    // Freeing the bottom block empties the heap; it stays usable.
    k4xFreeBase(a);
    EXPECT_EQ(size, k4xMemoryGetInt(K4X_MEMORY_FREE));
    // With the heap empty, the next block starts at the bottom again and gets the old address of
    // a.
    EXPECT_EQ(a, k4xMallocBase(10));
    EXPECT_EQ(nullptr, k4xMallocBase(2000));
    EXPECT_EQ(K4X_MEMORY_ERR_NO_MEM, LastError().code);
    EXPECT_TRUE(fakes::asserts.empty());
    // The checked destroy refuses, because a is live again. The heap must remain usable for the
    // steps that follow.
    EXPECT_EQ(1, k4xMemoryHeapDestroy(1, true));
    // A zero-size block right at the top of a full heap is still freeable.
    u8* rest = static_cast<u8*>(k4xMallocBase(k4xMemoryGetInt(K4X_MEMORY_LFB) - (s32)STACK_HEADER));
    // LFB has one header taken off already; a second one is subtracted so that exactly a header's
    // worth of space remains. That is why LFB is 0 next while a block of zero bytes still fits.
    ASSERT_NE(nullptr, rest);
    ASSERT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_LFB));
    void* empty = k4xMallocBase(0);
    ASSERT_NE(nullptr, empty);
    // The header of the empty block used up the last bytes, so its pointer equals the end address
    // of the heap. The pointer check in k4xFreeBase has to let that address through.
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_FREE));
    // The failures provoked above may have left boxes, so the list is emptied before the frees
    // that must not add one.
    fakes::boxes.clear();
    // Freed from the top down, so each free gives its space back at once.
    k4xFreeBase(empty);
    k4xFreeBase(rest);
    k4xFreeBase(a);
    EXPECT_TRUE(fakes::boxes.empty());
    EXPECT_EQ(size, k4xMemoryGetInt(K4X_MEMORY_FREE));
    EXPECT_EQ(0, k4xMemoryHeapDestroy(1, true));
}

TEST_F(MemoryTest, StackHeapReallocGrowsLastInPlaceAndMovesOthers)
{
    StartWithStackHeap();
    u8* a = static_cast<u8*>(k4xMallocBase(16));
    u8* b = static_cast<u8*>(k4xMallocBase(16));
    memset(a, 0x61, 16);
    // b is the top block, so it can grow to 200 bytes and shrink to 8 again without moving.
    EXPECT_EQ(b, k4xReallocBase(b, 200));
    EXPECT_EQ(b, k4xReallocBase(b, 8));
    // a has b above it and cannot grow. It must move to the top, with its 16 bytes copied, and its
    // old place is marked as freed.
    u8* moved = static_cast<u8*>(k4xReallocBase(a, 100));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(a, moved);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(0x61, moved[i]);
    // A realloc that fails leaves the block alone, so moved is still live and has to be freed
    // below.
    EXPECT_EQ(nullptr, k4xReallocBase(moved, 5000));
    EXPECT_EQ(K4X_MEMORY_ERR_NO_MEM, LastError().code);
    k4xFreeBase(moved);
    k4xFreeBase(b);
    // Freeing b also takes back the old place of a beneath it; if the move had not released that,
    // the heap would not be empty here.
    EXPECT_EQ(1024, k4xMemoryGetInt(K4X_MEMORY_FREE));
    EXPECT_TRUE(fakes::asserts.empty());
}

TEST_F(MemoryTest, OsDirectHeapUsesTheHost)
{
    // The size is only nominal for an OS_DIRECT heap: the blocks come from the host, the heap has
    // no region of its own, and so its address is null.
    Set("k4x:memsize2", "16");
    Set("k4x:memflags2", "OS_DIRECT");
    ASSERT_EQ(0, Start());
    EXPECT_EQ(nullptr, k4xMemoryHeapAddress(2));
    k4xMemorySetInt(K4X_MEMORY_HEAP, 2);
    u8* p = static_cast<u8*>(k4xMallocBase(100000));  // far more than its size
    ASSERT_NE(nullptr, p);
    memset(p, 1, 100000);
    p = static_cast<u8*>(k4xReallocBase(p, 200000));
    ASSERT_NE(nullptr, p);
    // The last byte of the original 100000 must have survived the move.
    EXPECT_EQ(1, p[99999]);
    k4xFreeBase(p);
    // Zero bytes still give a block of the host that is freed once.
    p = static_cast<u8*>(k4xMallocBase(0));
    ASSERT_NE(nullptr, p);
    // In C, realloc with size 0 may free the block and return null. Here the caller must get a
    // block back, or the single free below would be wrong.
    p = static_cast<u8*>(k4xReallocBase(p, 0));
    ASSERT_NE(nullptr, p);
    k4xFreeBase(p);
    // A null from the host for zero bytes must not be mistaken for a shortage, so the flag has to
    // be clear still.
    EXPECT_FALSE(k4xMemoryGetOutOfMemoryFlag());
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_FREE));
    EXPECT_TRUE(fakes::boxes.empty());
}

TEST_F(MemoryTest, DestroyChecksEmptiness)
{
    Set("k4x:memsize1", "8192");
    ASSERT_EQ(0, Start());
    k4xMemorySetInt(K4X_MEMORY_HEAP, 1);
    void* p = k4xMallocBase(100);
    ASSERT_NE(nullptr, p);
    // With true the destroy first looks for live blocks and refuses. With false, further down, it
    // drops the heap together with p.
    EXPECT_EQ(1, k4xMemoryHeapDestroy(1, true));
    EXPECT_EQ(K4X_MEMORY_ERR_INVALID_STATE, LastError().code);
    EXPECT_EQ(2, LastError().priority);
    EXPECT_EQ(0u, LastError().detail.find("Attempt to destroy non-empty heap 1 ("));
    EXPECT_EQ(1u, fakes::boxes.size());
    EXPECT_EQ(0, k4xMemoryHeapDestroy(1, false));
    // Heap 1 is still the current heap although it is gone. Allocation fails with its own message
    // and does not fall back to another heap.
    EXPECT_EQ(nullptr, k4xMallocBase(10));
    EXPECT_EQ("k4xMallocBase [10 bytes] failed because heap 1 is not created", LastError().detail);
    EXPECT_EQ(1, k4xMemoryHeapDestroy(1, false));
    EXPECT_EQ("heap 1 not initialised", LastError().detail);
    // The configured size outlives the destroy, so the heap can be made again without new
    // settings.
    EXPECT_EQ(0, k4xMemoryHeapCreate(1));
    EXPECT_EQ(0, k4xMemoryHeapDestroy(1, true));
}

TEST_F(MemoryTest, Properties)
{
    Set("k4x:memsize1", "4096");
    Set("k4x:memflags1", "NO_MSG_ON_FAIL");
    ASSERT_EQ(0, Start());
    EXPECT_EQ(1, k4xMemorySetInt(K4X_MEMORY_HEAP, 8));
    EXPECT_EQ(K4X_MEMORY_ERR_PARAM, LastError().code);
    EXPECT_EQ(2, LastError().priority);
    EXPECT_EQ("Invalid heapID 8", LastError().detail);
    // The size can be read but not set. This error has priority 1, the bad heap number above
    // priority 2.
    EXPECT_EQ(1, k4xMemorySetInt(K4X_MEMORY_SIZE, 1));
    EXPECT_EQ(1, LastError().priority);
    // 6 is not a known property; the answer is -1 together with a parameter error.
    EXPECT_EQ(-1, k4xMemoryGetInt(6));
    EXPECT_EQ(K4X_MEMORY_ERR_PARAM, LastError().code);
    ASSERT_EQ(0, k4xMemorySetInt(K4X_MEMORY_HEAP, 1));
    EXPECT_EQ(1, k4xMemoryGetInt(K4X_MEMORY_HEAP));
    EXPECT_EQ(4096, k4xMemoryGetInt(K4X_MEMORY_SIZE));
    EXPECT_EQ((s32)K4X_MEMORY_NO_MSG_ON_FAIL, k4xMemoryGetInt(K4X_MEMORY_FLAGS));
    EXPECT_EQ(4096, k4xMemoryGetInt(K4X_MEMORY_FREE));
    void* p = k4xMallocBase(1000);
    s32 used = k4xMemoryGetInt(K4X_MEMORY_USED);
    // Used includes the allocator's own overhead, so it may exceed the 1000 bytes asked for. Only
    // its sum with the free figure is exact.
    EXPECT_GE(used, 1000);
    EXPECT_EQ(4096 - used, k4xMemoryGetInt(K4X_MEMORY_FREE));
    // The largest free block cannot exceed the free total, and may be smaller because of the
    // overhead of a new block.
    EXPECT_LE(k4xMemoryGetInt(K4X_MEMORY_LFB), 4096 - used);
    k4xFreeBase(p);
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_USED));
}

TEST_F(MemoryTest, BadPointersAreRefusedAndHeapsStayUsable)
{
    Set("k4x:memsize1", "4096");
    Set("k4x:memflags1", "USE_STACK_ALLOCATOR");
    ASSERT_EQ(0, Start());
    // The baseline is measured and not taken from the configured size, so the final comparisons
    // hold whatever the heap needs for itself.
    const s32 free0 = k4xMemoryGetInt(K4X_MEMORY_FREE);
    u8 local[64];
    char* a = static_cast<char*>(k4xMallocBase(100));
    char* b = static_cast<char*>(k4xMallocBase(100));
    ASSERT_TRUE(a && b);
    struct {
        const char* name;
        void* p;
    } frees[] = {{"foreign", local}, {"inside a block", a + 8}, {"double", b}};
    // The table already holds the address of b, so this is the first, valid free and the "double"
    // entry in the loop is the second one.
    k4xFreeBase(b);
    for (const auto& f : frees) {
        // Emptied in each round, so that the single box counted below belongs to this pointer.
        fakes::boxes.clear();
        k4xFreeBase(f.p);
        ASSERT_EQ(1u, fakes::boxes.size()) << f.name;
        EXPECT_EQ(0u, fakes::boxes[0].find("Invalid pointer ")) << f.name;
        EXPECT_NE(std::string::npos, fakes::boxes[0].find(" passed to k4xFreeBase")) << f.name;
    }
    for (void* p : {static_cast<void*>(local), static_cast<void*>(b), static_cast<void*>(a + 8)}) {
        fakes::boxes.clear();
        // The same three pointers go through realloc. It must refuse them before copying or
        // allocating anything, and name itself in the box.
        EXPECT_EQ(nullptr, k4xReallocBase(p, 10));
        EXPECT_EQ(K4X_MEMORY_ERR_INVALID_PTR, LastError().code);
        EXPECT_EQ("", LastError().detail);
        ASSERT_EQ(1u, fakes::boxes.size());
        EXPECT_NE(std::string::npos, fakes::boxes[0].find(" passed to k4xReallocBase"));
    }
    fakes::boxes.clear();
    // One byte more than the whole heap has free can never fit. The error detail and the box both
    // name the heap, and the box tells which setting to raise and its current value.
    EXPECT_EQ(nullptr, k4xMallocBase(free0 + 1));
    EXPECT_EQ(K4X_MEMORY_ERR_NO_MEM, LastError().code);
    EXPECT_EQ(0u,
              LastError().detail.find("heap 0 failed to allocate " + std::to_string(free0 + 1) + " bytes ("));
    ASSERT_EQ(1u, fakes::boxes.size());
    EXPECT_EQ(0u, fakes::boxes[0].find("Heap 0 out of memory. Allocating "));
    EXPECT_NE(std::string::npos,
              fakes::boxes[0].find("\nIncrease vfg setting [k4x] MemSize (current value is 3145728)."));
    // Sizes are signed. A negative one must give null and not be taken for a huge or tiny unsigned
    // size.
    EXPECT_EQ(nullptr, k4xMallocBase(-5));
    // Still usable, nothing lost.
    k4xFreeBase(a);
    // None of the refused calls may have changed the heap, so freeing a brings back the baseline.
    EXPECT_EQ(free0, k4xMemoryGetInt(K4X_MEMORY_FREE));
    std::vector<void*> blocks;
    // Sizes 1000 to 1099 add up to 104950 bytes, which is well within the 3 MiB heap, so no block
    // may be null.
    for (int i = 0; i < 100; ++i)
        blocks.push_back(k4xMallocBase(1000 + i));
    for (void* p : blocks) {
        ASSERT_NE(nullptr, p);
        k4xFreeBase(p);
    }
    EXPECT_EQ(free0, k4xMemoryGetInt(K4X_MEMORY_FREE));

    // The stack heap: a reclaimed block freed again is refused too.
    k4xMemorySetInt(K4X_MEMORY_HEAP, 1);
    void* s1 = k4xMallocBase(10);
    void* s2 = k4xMallocBase(10);
    // s2 is the top block, so this free takes its header back into free space. The second free
    // must be recognised without relying on that header.
    k4xFreeBase(s2);
    fakes::boxes.clear();
    k4xFreeBase(s2);
    EXPECT_EQ(1u, fakes::boxes.size());
    void* s3 = k4xMallocBase(10);
    // The new block gets the address that was refused a moment ago. It must be valid again now, or
    // the free below would raise a box.
    EXPECT_EQ(s2, s3);
    k4xFreeBase(s3);
    k4xFreeBase(s1);
    EXPECT_EQ(4096, k4xMemoryGetInt(K4X_MEMORY_FREE));
    EXPECT_TRUE(fakes::asserts.empty());
}

TEST_F(MemoryTest, LoaderHeapGrowsAndHandsForeignBlocksToTheHost)
{
    // The loader heap needs only the bootstrap; k4xMemoryInit is not called in this test.
    ASSERT_EQ(0, k4xMemoryBootstrap());
    EXPECT_EQ(0, k4xMemoryBootstrap());  // once only
    u8* first = static_cast<u8*>(k4xMallocLoader(100));
    ASSERT_NE(nullptr, first);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(0, first[i]);
    void* host = k4xMallocOS(64, true);
    // A pointer from outside the loader heap is not an error here. It is traced and passed on to
    // the host, so the caller need not know where a block came from.
    k4xFreeLoader(host);
    EXPECT_EQ(1, fakes::CountTraces("k4xFreeLoader non loader block at "));
    std::vector<void*> blocks;
    // 50 blocks of 1000 bytes are 50000 in total, more than the first 30000 bytes, so the heap has
    // to be extended at least once.
    for (int i = 0; i < 50; ++i) {
        u8* p = static_cast<u8*>(k4xMallocLoader(1000));
        ASSERT_NE(nullptr, p);
        // Dirties the memory, so that the zeros checked in the block called again must come from
        // clearing at allocation and not from untouched pages.
        memset(p, 0xFF, 1000);
        blocks.push_back(p);
    }
    EXPECT_GE(fakes::CountTraces("Warning: Using OS memory to extend loader heap"), 1);
    // Repeated now that the heap has an extension as well: the ownership test must still tell a
    // host block from one in the added memory.
    host = k4xMallocOS(64, true);
    k4xFreeLoader(host);
    EXPECT_EQ(2, fakes::CountTraces("k4xFreeLoader non loader block at "));
    for (void* p : blocks)
        k4xFreeLoader(p);
    u8* again = static_cast<u8*>(k4xMallocLoader(1000));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, again[i]);
    k4xFreeLoader(again);
    k4xFreeLoader(first);
    k4xFreeLoader(nullptr);
    // Neither the loader's own blocks nor the null pointer were taken for foreign ones, so the
    // count has not moved.
    EXPECT_EQ(2, fakes::CountTraces("k4xFreeLoader non loader block at "));
    EXPECT_TRUE(fakes::boxes.empty());
    EXPECT_TRUE(fakes::asserts.empty());
}

TEST_F(MemoryTest, LoaderHeapBeforeBootstrapAsserts)
{
    EXPECT_EQ(nullptr, k4xMallocLoader(10));
    ASSERT_EQ(1u, fakes::asserts.size());
    EXPECT_EQ("K4X", fakes::asserts[0].channel);
    // The text is the failed expression as source text, followed by the message. Renaming the
    // global therefore changes what is expected here.
    EXPECT_EQ(
        "((k4xMemoryGlobals*)&g_k4xMemoryGlobals)->g_LoaderHeap: k4xMallocLoader called before "
        "k4xMemoryBootstrap",
        fakes::asserts[0].text);
    // Without a loader heap the pointer must not be read at all; address 16 would crash on access.
    k4xFreeLoader(reinterpret_cast<void*>(16));  // nothing happens
}

TEST_F(MemoryTest, PoisonFillsAllocatedFreedAndFreshMemory)
{
    fakes::emulatorConfig = {{"MemoryPoison", 1},
                             {"MemoryPoisonAlloc", 0x1AB},
                             {"MemoryPoisonFree", 0xCD},
                             {"MemoryPoisonInit", 0xEF}};
    Set("k4x:memsize5", "8192");
    Set("k4x:memflags5", "INACTIVE");
    ASSERT_EQ(0, Start());
    u8* p = static_cast<u8*>(k4xMallocBase(200));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(0xAB, p[i]) << i;
    // The heap keeps its region after the free, so the bytes of the block may still be looked at.
    k4xFreeBase(p);
    for (int i = 16; i < 200; ++i)  // the first words hold the free links
        ASSERT_EQ(0xCD, p[i]) << i;

    fakes::emulatorConfig["MemoryPoisonAlloc"] = 0x11;
    ASSERT_NE(nullptr, fakes::emulatorHandlers["MemoryPoisonAlloc"]);
    // The new value takes effect when the handler for that setting runs, so changing the
    // configuration map alone is not enough.
    fakes::emulatorHandlers["MemoryPoisonAlloc"]("MemoryPoisonAlloc");
    p = static_cast<u8*>(k4xMallocBase(50));
    EXPECT_EQ(0x11, p[49]);
    k4xFreeBase(p);

    // Heap 5 is created while poisoning is still on, so its region is filled with the init value.
    // Poisoning is turned off before the allocation, which would otherwise overwrite that value
    // with the alloc one.
    ASSERT_EQ(0, k4xMemoryHeapCreate(5));
    fakes::emulatorConfig["MemoryPoison"] = 0;
    fakes::emulatorHandlers["MemoryPoison"]("MemoryPoison");
    k4xMemorySetInt(K4X_MEMORY_HEAP, 5);
    u8* fresh = static_cast<u8*>(k4xMallocBase(1000));
    ASSERT_NE(nullptr, fresh);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0xEF, fresh[i]) << i;
    k4xFreeBase(fresh);
    EXPECT_EQ(0xEF, fresh[100]);  // poisoning off: the free leaves it
}

TEST_F(MemoryTest, HeapsMadeAtInitGetTheInitPoison)
{
    fakes::emulatorConfig = {{"MemoryPoison", 1},
                             {"MemoryPoisonAlloc", 0xAB},
                             {"MemoryPoisonFree", 0xCD},
                             {"MemoryPoisonInit", 0xEF}};
    // Heap 3 is a stack heap and heap 0 a region heap, so the loop below covers the init fill of
    // both kinds.
    Set("k4x:memsize3", "4096");
    Set("k4x:memflags3", "USE_STACK_ALLOCATOR");
    ASSERT_EQ(0, Start());
    // Poisoning off again: what a fresh block holds is what init left.
    fakes::emulatorConfig["MemoryPoison"] = 0;
    fakes::emulatorHandlers["MemoryPoison"]("MemoryPoison");
    for (s32 heap : {0, 3}) {
        k4xMemorySetInt(K4X_MEMORY_HEAP, heap);
        u8* p = static_cast<u8*>(k4xMallocBase(512));
        ASSERT_NE(nullptr, p) << heap;
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(0xEF, p[i]) << "heap " << heap << " byte " << i;
        k4xFreeBase(p);
    }
    k4xMemorySetInt(K4X_MEMORY_HEAP, 0);
}

TEST_F(MemoryTest, ABlockOfADestroyedHeapIsRefused)
{
    // Poisoning on and an OS_DIRECT heap: a stale table entry would poison
    // the released pages, or hand the pointer to the C library's free.
    fakes::emulatorConfig = {{"MemoryPoison", 1},
                             {"MemoryPoisonAlloc", 0xAB},
                             {"MemoryPoisonFree", 0xCD},
                             {"MemoryPoisonInit", 0xEF}};
    Set("k4x:memsize2", "8192");
    Set("k4x:memsize1", "8192");
    Set("k4x:memflags1", "USE_STACK_ALLOCATOR");
    Set("k4x:memflags6", "OS_DIRECT");
    ASSERT_EQ(0, Start());
    // One region heap and one stack heap, since each kind has to forget its blocks on destroy.
    for (s32 heap : {2, 1}) {
        SCOPED_TRACE(heap);
        k4xMemorySetInt(K4X_MEMORY_HEAP, heap);
        void* a = k4xMallocBase(100);
        void* b = k4xMallocBase(200);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        // Destroyed without the emptiness check while a and b are live. Their table entries must
        // go with the heap, or the two pointers would still look valid.
        ASSERT_EQ(0, k4xMemoryHeapDestroy(heap, false));
        fakes::boxes.clear();
        // Cleared so that the code read below can only come from this free and not from an earlier
        // call.
        fakes::errors.clear();
        k4xFreeBase(a);
        EXPECT_EQ(K4X_MEMORY_ERR_INVALID_PTR, LastError().code);
        EXPECT_EQ(2, LastError().priority);
        ASSERT_EQ(1u, fakes::boxes.size());
        EXPECT_EQ(0u, fakes::boxes[0].find("Invalid pointer ")) << fakes::boxes[0];
        fakes::errors.clear();
        EXPECT_EQ(nullptr, k4xReallocBase(b, 300));
        EXPECT_EQ(K4X_MEMORY_ERR_INVALID_PTR, LastError().code);
        // Made again, the heap serves from empty.
        ASSERT_EQ(0, k4xMemoryHeapCreate(heap));
        // The full size is free although a and b were never released. The heap is still the
        // current one, so the figure is its own.
        EXPECT_EQ(8192, k4xMemoryGetInt(K4X_MEMORY_FREE));
    }
    k4xMemorySetInt(K4X_MEMORY_HEAP, 0);
}

TEST_F(MemoryTest, AStackHeaderChainedToItselfIsReportedOnce)
{
    StartWithStackHeap();
    u8* a = static_cast<u8*>(k4xMallocBase(16));
    u8* b = static_cast<u8*>(k4xMallocBase(16));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // The application overwrites a's header: its previous block is itself.
    k4xStackBlockHeader* header = reinterpret_cast<k4xStackBlockHeader*>(a) - 1;
    // Following the chain from here would lead back to the same header for ever, so the walk must
    // notice it and stop.
    header->prev = header;
    // a is below b, so this free only marks it and does not follow the chain yet.
    k4xFreeBase(a);
    k4xFreeBase(b);  // reclaims b, then meets the corrupt header
    ASSERT_EQ(1u, fakes::asserts.size());
    EXPECT_EQ("K4X", fakes::asserts[0].channel);
    EXPECT_EQ("m_HeapPtr != (uint8*)m_PrevBlockPtr: ", fakes::asserts[0].text);
    // The corrupt block stays: the heap still serves above it.
    const s32 aEnd = (s32)STACK_HEADER + 16;
    // b came back and a did not: what is missing is the header of a and its 16 bytes, already a
    // multiple of the pointer size.
    EXPECT_EQ(1024 - aEnd, k4xMemoryGetInt(K4X_MEMORY_FREE));
    EXPECT_NE(nullptr, k4xMallocBase(16));
    k4xMemorySetInt(K4X_MEMORY_HEAP, 0);
}

TEST_F(MemoryTest, DebugTableOverflowWarnsOnceAndFreesStillWork)
{
    // With 0 a full table is reported by a trace. The next test leaves the setting out and gets an
    // assert.
    Set("k4x:MaxAllocationWarning", "0");
    ASSERT_EQ(0, Start());
    fakes::metricsEnabled = true;
    std::vector<void*> blocks;
    // The table holds 20000 entries, so the last two blocks go untracked. The heap must serve them
    // all the same.
    for (int i = 0; i < 20002; ++i) {
        void* p = k4xMallocBase(4);
        ASSERT_NE(nullptr, p) << i;
        blocks.push_back(p);
    }
    EXPECT_EQ(1, fakes::CountTraces("Memory debug manager max number of blocks reached. "
                                    "Memory metrics & posioning may not function correctly"));
    EXPECT_TRUE(fakes::asserts.empty());
    // The metric counts all allocations, the two untracked ones included: 80008 bytes.
    EXPECT_EQ(20002 * 4, fakes::metrics["Quorvex System/Memory/Heap 0 allocated"]);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        k4xFreeBase(*it);
    // The two untracked blocks were freed without changing the metric.
    EXPECT_EQ(8, fakes::metrics["Quorvex System/Memory/Heap 0 allocated"]);
    EXPECT_TRUE(fakes::boxes.empty());
    // The heap itself got everything back; only the metric is off by the two blocks of four bytes.
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_USED));
}

TEST_F(MemoryTest, DebugTableOverflowAssertsByDefault)
{
    ASSERT_EQ(0, Start());
    std::vector<void*> blocks;
    // One block more than the table holds, so the assert fires exactly once.
    for (int i = 0; i < 20001; ++i)
        blocks.push_back(k4xMallocBase(1));
    ASSERT_EQ(1u, fakes::asserts.size());
    EXPECT_EQ("K4X", fakes::asserts[0].channel);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        k4xFreeBase(*it);
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_USED));
}

TEST_F(MemoryTest, HeapMetricsFollowTrackedBlocks)
{
    Set("k4x:memsize1", "4096");
    Set("k4x:memflags1", "use_stack_allocator|no_msg_on_fail");
    fakes::metricsEnabled = true;
    ASSERT_EQ(0, Start());
    void* p = k4xMallocBase(100);
    // The metric counts the bytes asked for, without headers or rounding, and a realloc replaces
    // the old size with the new one.
    EXPECT_EQ(100, fakes::metrics["Quorvex System/Memory/Heap 0 allocated"]);
    p = k4xReallocBase(p, 300);
    EXPECT_EQ(300, fakes::metrics["Quorvex System/Memory/Heap 0 allocated"]);
    EXPECT_EQ(0x300000, fakes::metrics["Quorvex System/Memory/Heap 0 size"]);
    EXPECT_EQ(k4xMemoryGetInt(K4X_MEMORY_FREE), fakes::metrics["Quorvex System/Memory/Heap 0 free"]);
    // The names come in a fixed order and not in that of the setting, which lists the stack flag
    // first.
    EXPECT_EQ("K4X_MEMORY_NO_MSG_ON_FAIL|K4X_MEMORY_USE_STACK_ALLOCATOR",
              fakes::metricStrings["Quorvex System/Memory/Heap 1 flags"]);
    EXPECT_EQ("", fakes::metricStrings["Quorvex System/Memory/Heap 0 flags"]);
    EXPECT_EQ(1u, fakes::metrics.count("Quorvex System/Memory/Heap 0 LFB (largest free block)"));
    k4xFreeBase(p);
    EXPECT_EQ(0, fakes::metrics["Quorvex System/Memory/Heap 0 allocated"]);
    // Checked with count, because operator[] on the map would create the entry and hide that it
    // was missing.
    ASSERT_EQ(1u, fakes::metrics.count("Quorvex System/Memory/Heap 1 allocated"));
    EXPECT_EQ(0, k4xMemoryHeapDestroy(1, true));
    EXPECT_EQ(0u, fakes::metrics.count("Quorvex System/Memory/Heap 1 allocated"));
}

TEST_F(MemoryTest, TrackedPointersAreKeptAtFullWidth)
{
    // The two addresses differ only above bit 31, which a 32-bit pointer cannot hold.
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "pointers are 32-bit here";
    ASSERT_EQ(0, Start());
    fakes::metricsEnabled = true;
    // Two blocks whose addresses share their low 32 bits (never touched:
    // poisoning is off).
    const u64 low = 0x12345000u;
    // These are 0x312345000 and 0x512345000. A table that kept 32 bits would see 0x12345000 twice.
    void* p1 = reinterpret_cast<void*>(static_cast<uintptr_t>(u64(3) << 32 | low));
    void* p2 = reinterpret_cast<void*>(static_cast<uintptr_t>(u64(5) << 32 | low));
    k4xMemoryTrackAlloc(p1, 100, 0);
    k4xMemoryTrackAlloc(p2, 200, 0);
    const char* allocated = "Quorvex System/Memory/Heap 0 allocated";
    EXPECT_EQ(300, fakes::metrics[allocated]);
    // Must remove the entry of 200 bytes and leave 100. Had the entries been mixed up, 200 would
    // remain or p1 would count as freed.
    k4xMemoryTrackFree(p2);
    EXPECT_EQ(100, fakes::metrics[allocated]);
    EXPECT_EQ(1, k4xMemoryTrackIsLive(p1));
    EXPECT_EQ(0, k4xMemoryTrackIsLive(p2));
    k4xMemoryTrackFree(p1);
    EXPECT_EQ(0, fakes::metrics[allocated]);
}

// Random takes, moves and drops of table entries against a model of the
// live blocks, on addresses packed as densely as blocks lie and many of
// them exactly a multiple of 512 KiB apart (the table's lookup then has to
// probe past and close up behind each other's cells); the table also runs
// full. Nothing is dereferenced: poisoning is off.
TEST_F(MemoryTest, DebugTableAnswersLikeAModelOfTheLiveBlocks)
{
    ASSERT_EQ(0, Start());
    fakes::metricsEnabled = true;
    const char* allocated = "Quorvex System/Memory/Heap 0 allocated";
    std::mt19937 rng(41);
    const uintptr_t base = uintptr_t(0x40000000u);
    // Windows are 0x80000 bytes apart and slots 16, so equal slots in different windows differ by
    // a multiple of 512 KiB. Window 2, slot 3 gives 0x40100030.
    auto address = [&](u32 window, u32 slot) {
        return reinterpret_cast<void*>(base + (uintptr_t)window * 0x80000u + (uintptr_t)slot * 16u);
    };
    // The model: each address the table should know, with its size. The total beside it must match
    // the metric.
    std::map<void*, s32> live;
    s64 total = 0;
    for (int step = 0; step < 120000; ++step) {
        // Few windows and slots, so that the same cells are fought over.
        void* p = address(rng() % 24, rng() % 64);
        auto it = live.find(p);
        u32 op = rng() % 8;
        // Of eight equally likely values four take a block, two drop one, one moves one and one
        // only looks it up.
        if (op < 4) {
            // A heap never hands out an address that is still live, so the table is not asked to
            // take one twice.
            if (it != live.end())
                continue;
            s32 size = (s32)(rng() % 600);
            k4xMemoryTrackAlloc(p, size, 0);
            live[p] = size;
            total += size;
        } else if (op < 6) {
            bool was = it != live.end();
            // The answer is 1 for a known block and 0 for an unknown one. Dropping unknown
            // addresses on purpose checks that a closed-up cell leaves no false match.
            ASSERT_EQ(was ? 1 : 0, k4xMemoryTrackFreeFound(p)) << step;
            if (was) {
                total -= it->second;
                live.erase(it);
            }
        } else if (op < 7) {
            void* q = address(rng() % 24, rng() % 64);
            // Moving needs a live block and a free target. q equal to p is allowed, as a realloc
            // in place does just that.
            if (it == live.end() || (q != p && live.count(q)))
                continue;
            s32 size = (s32)(rng() % 600);
            k4xMemoryTrackRealloc(p, q, size);
            // The old size is read before the erase, which invalidates the iterator; erasing
            // before the insert also keeps q equal to p right.
            total += size - it->second;
            live.erase(it);
            live[q] = size;
        } else {
            ASSERT_EQ(it != live.end() ? 1 : 0, k4xMemoryTrackIsLive(p)) << step;
        }
        if (step % 1000 == 0) {
            // Looking up all live blocks now and then finds an entry that was lost while a
            // neighbouring cell was closed up, even if no random step asks for it.
            ASSERT_EQ(total, fakes::metrics[allocated]) << step;
            for (const auto& l : live)
                ASSERT_EQ(1, k4xMemoryTrackIsLive(l.first)) << step;
        }
    }
    for (const auto& l : live)
        ASSERT_EQ(1, k4xMemoryTrackFreeFound(l.first));
    EXPECT_EQ(0, fakes::metrics[allocated]);
    EXPECT_TRUE(fakes::asserts.empty());
    // Full: 20000 entries, then the next block goes untracked (assert by
    // default) and the table no longer vouches for unknown pointers. The
    // blocks lie side by side, as a heap's do (20000 blocks sharing cells
    // would make each step probe the whole run).
    for (u32 i = 0; i < 20000; ++i)
        k4xMemoryTrackAlloc(address(0, i), 8, 0);
    EXPECT_EQ(1, k4xMemoryTrackIsLive(address(0, 19999)));
    // The table is full but has not turned a block away yet, so an unknown address is still a
    // definite 0.
    EXPECT_EQ(0, k4xMemoryTrackIsLive(address(30, 0)));
    // Window 30 starts 0xF00000 above the base, while the 20000 slots reach only 0x4E200, so this
    // is a new address, the one that no longer fits.
    k4xMemoryTrackAlloc(address(30, 0), 8, 0);
    EXPECT_EQ(1u, fakes::asserts.size());
    // -1 means that the table cannot tell: the address may be a block it had no room for.
    EXPECT_EQ(-1, k4xMemoryTrackIsLive(address(30, 0)));
    for (u32 i = 0; i < 20000; ++i)
        ASSERT_EQ(1, k4xMemoryTrackFreeFound(address(0, i))) << i;
    // The metric was 0 before the table was filled, so the 8 bytes left are those of the untracked
    // block.
    EXPECT_EQ(8, fakes::metrics[allocated]);
}

void* CountingMalloc(s32 size);
void* CountingRealloc(void* p, s32 size);
void CountingFree(void* p);
// One counter for all three functions. The test resets it and then compares the sum.
int g_calls;
// Passes on to the Base function. Calling k4xMalloc here would come straight back through the
// installed manager and never end.
void* CountingMalloc(s32 size)
{
    ++g_calls;
    return k4xMallocBase(size);
}
void* CountingRealloc(void* p, s32 size)
{
    ++g_calls;
    return k4xReallocBase(p, size);
}
void CountingFree(void* p)
{
    ++g_calls;
    k4xFreeBase(p);
}

TEST_F(MemoryTest, UserMemoryManager)
{
    ASSERT_EQ(0, k4xMemoryBootstrap());
    // The bootstrap does not make k4xMalloc available; until init it answers null with an error.
    EXPECT_EQ(nullptr, k4xMalloc(10));
    EXPECT_EQ(K4X_MEMORY_ERR_UNAVAIL, LastError().code);
    EXPECT_EQ(1, LastError().priority);
    ASSERT_EQ(0, Start());

    k4xMemoryUserMemMgr m;
    ASSERT_EQ(0, k4xMemoryGetUserMemMgr(&m));
    EXPECT_EQ(3, fakes::thunksMade);  // the default is the Base functions' thunks
    EXPECT_EQ(reinterpret_cast<void*>(k4xMallocBase), reinterpret_cast<void*>(m.malloc));
    void* p = k4xMalloc(10);
    ASSERT_NE(nullptr, p);
    p = k4xRealloc(p, 20);
    ASSERT_NE(nullptr, p);
    k4xFree(p);
    k4xFree(nullptr);
    // Malloc, realloc and the first free make three calls. Freeing null returns before the manager
    // is called, so it does not count.
    EXPECT_EQ(3, fakes::gameStackCalls);
    EXPECT_EQ(0, k4xMemoryGetInt(K4X_MEMORY_USED));

    k4xMemoryUserMemMgr counting = {CountingMalloc, CountingRealloc, CountingFree};
    ASSERT_EQ(0, k4xMemorySetUserMemMgr(&counting));
    g_calls = 0;
    p = k4xMalloc(10);
    p = k4xRealloc(p, 30);
    k4xFree(p);
    k4xFree(nullptr);
    // The same holds for a manager of the application: its free function is not bothered with
    // null.
    EXPECT_EQ(3, g_calls);

    // All three functions are required, so a manager with one of them missing is refused as a
    // whole.
    k4xMemoryUserMemMgr partial = {CountingMalloc, nullptr, CountingFree};
    EXPECT_EQ(1, k4xMemorySetUserMemMgr(&partial));
    EXPECT_EQ(K4X_MEMORY_ERR_PARAM, LastError().code);
    EXPECT_EQ("NULL ptr argument", LastError().detail);
    EXPECT_EQ(1, k4xMemoryGetUserMemMgr(nullptr));
    EXPECT_EQ("NULL ptr argument", LastError().detail);
    // Null is a valid argument here, unlike in the getter: it brings back the default functions,
    // which must equal those read at the start.
    ASSERT_EQ(0, k4xMemorySetUserMemMgr(nullptr));
    k4xMemoryUserMemMgr back;
    k4xMemoryGetUserMemMgr(&back);
    EXPECT_EQ(m.malloc, back.malloc);
    EXPECT_EQ(m.realloc, back.realloc);
    EXPECT_EQ(m.free, back.free);
}

// Fault injection: sizes listed fail, or every size when failAll.
std::vector<u32> g_failSizes;
bool g_failAll;
// Returns true to make the host request fail. Sizes are compared exactly, so a listed size has to
// include whatever the service adds to the caller's size.
bool FailHook(u32 size)
{
    if (g_failAll)
        return true;
    for (u32 s : g_failSizes)
        if (s == size)
            return true;
    return false;
}

TEST_F(MemoryTest, HostAllocationFailuresReportAndSetTheFlag)
{
    // The bootstrap needs host memory for the loader heap, so it has to run before the hook makes
    // requests fail.
    ASSERT_EQ(0, k4xMemoryBootstrap());
    k4xMemoryClearOutOfMemoryFlag();
    g_failAll = true;
    k4xMemorySetFailHook(FailHook);
    struct {
        const char* name;
        bool box;
        // The lambdas capture nothing and so convert to plain function pointers. The bool they
        // receive is the box column of the same row.
        void* (*call)(bool);
        const char* text;
    } cases[] = {
        {"malloc quiet", false, [](bool m) { return k4xMallocOS(100, m); },
         "Out of memory in k4xMallocOS allocating 100 bytes"},
        {"malloc box", true, [](bool m) { return k4xMallocOS(100, m); },
         "Out of memory in k4xMallocOS allocating 100 bytes"},
        {"realloc box", true, [](bool m) { return k4xReallocOS(nullptr, 200, m); },
         "Out of memory in k4xReallocOS allocating 200 bytes"},
        {"guarded quiet", false, [](bool m) { return k4xMallocOSGuarded(300, "test", m, false); },
         "Out of memory in k4xMallocOSGuarded allocating 300 bytes"},
        {"guarded box", true, [](bool m) { return k4xMallocOSGuarded(300, "test", m, false); },
         "Out of memory in k4xMallocOSGuarded allocating 300 bytes"},
    };
    for (const auto& c : cases) {
        fakes::traces.clear();
        fakes::boxes.clear();
        // The flag is reset for each row, so that it shows this call's failure and not the one
        // before.
        k4xMemoryClearOutOfMemoryFlag();
        EXPECT_EQ(nullptr, c.call(c.box)) << c.name;
        EXPECT_TRUE(k4xMemoryGetOutOfMemoryFlag()) << c.name;
        if (c.box) {
            EXPECT_TRUE(fakes::HasBox(c.text)) << c.name;
        } else {
            // Without a box the same text goes to the MEMORY trace channel, so a quiet failure
            // still leaves a message.
            ASSERT_EQ(1, fakes::CountTraces(c.text)) << c.name;
            EXPECT_EQ("MEMORY", fakes::traces.back().channel);
            EXPECT_TRUE(fakes::boxes.empty()) << c.name;
        }
    }

    // The loader heap cannot grow: its own box, and it stays usable.
    g_failAll = false;
    // 31000 bytes do not fit in the 30000 of the loader heap, so it asks the host for an extension
    // of 0x8000 (32768) bytes plus 8 and the host block's header. Just that request is made to
    // fail.
    g_failSizes = {0x8000 + 8 + (u32)sizeof(QzMemHostBlock)};
    fakes::boxes.clear();
    EXPECT_EQ(nullptr, k4xMallocLoader(31000));
    EXPECT_TRUE(
        fakes::HasBox("Internal out of memory in k4x loader heap [alloc size = 31000] [total=30000]"));
    // 100 bytes fit in the memory the heap already has, so no extension is needed.
    EXPECT_NE(nullptr, k4xMallocLoader(100));
}

TEST_F(MemoryTest, HeapCreationAndInitFailuresOnHostShortage)
{
    Set("k4x:memsize4", "4096");
    Set("k4x:memflags4", "INACTIVE");
    ASSERT_EQ(0, Start());
    g_failAll = true;
    k4xMemorySetFailHook(FailHook);
    EXPECT_EQ(1, k4xMemoryHeapCreate(4));
    EXPECT_EQ(K4X_MEMORY_ERR_NO_MEM, LastError().code);
    // 12345678 is the free-memory figure supplied by the fake. The same text must reach the error
    // and the box.
    EXPECT_EQ("Out of system memory creating game heap 4 [4096 bytes] (12345678 bytes free)",
              LastError().detail);
    EXPECT_TRUE(
        fakes::HasBox("Out of system memory creating game heap 4 [4096 bytes] (12345678 bytes free)"));
    k4xMemorySetFailHook(nullptr);
    // The failed attempt must leave heap 4 in a state from which it can be created once the host
    // has memory again.
    EXPECT_EQ(0, k4xMemoryHeapCreate(4));
    k4xMemoryTerminate();

    // The host check at the end of init.
    g_failAll = false;
    g_failSizes = {70000};
    k4xMemorySetFailHook(FailHook);
    EXPECT_EQ(1, k4xMemoryInit());
    k4xMemorySetFailHook(nullptr);
    // A heap that cannot be created fails the init.
    g_failSizes = {5120 + (u32)sizeof(QzMemManagerDL) + 8};
    k4xMemorySetFailHook(FailHook);
    // 5120 is the size heap 7 gets without a setting, so the request made to fail is the one for
    // that heap's region.
    EXPECT_EQ(1, k4xMemoryInit());
    k4xMemorySetFailHook(nullptr);
    // A failed init leaves no heap behind: the guarded regions are free again.
    for (const k4xGuardedRegion& r : g_k4xMemoryGlobals.guarded)
        EXPECT_EQ(nullptr, r.base);
    // A normal init must work after the two failed ones, without a new bootstrap. It also leaves
    // the service up for the terminate in TearDown.
    ASSERT_EQ(0, k4xMemoryInit());
}

}  // namespace

namespace {

// Random k4xMallocBase / k4xReallocBase / k4xFreeBase on one heap against
// a model of the live blocks: contents kept, no overlap, aligned, the
// heap's figures and the tracked total consistent, everything back at the
// end.
struct HeapSoakCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Written to the configuration as it is, and also searched by the test for the kind of heap.
    const char* flags;
    s32 size;
    // Exclusive upper bound of the large requests.
    u32 maxBlock;
    unsigned seed;
};

class HeapSoak : public ::testing::TestWithParam<HeapSoakCase> {
protected:
    void TearDown() override
    {
        k4xMemoryTerminate();
        k4xMemoryShutdown();
    }
};

TEST_P(HeapSoak, ModelHolds)
{
    const HeapSoakCase& c = GetParam();
    fakes::Reset();
    fakes::traceAll = false;
    fakes::metricsEnabled = true;
    fakes::config["k4x:memsize1"] = std::to_string(c.size);
    fakes::config["k4x:memflags1"] = c.flags;
    ASSERT_EQ(0, k4xMemoryBootstrap());
    ASSERT_EQ(0, k4xMemoryInit());
    ASSERT_EQ(0, k4xMemorySetInt(K4X_MEMORY_HEAP, 1));
    // A host heap has no space of its own, so the used and free figures are not checked for it.
    const bool osDirect = strstr(c.flags, "OS_DIRECT") != nullptr;
    // Stack heaps align to the pointer size, the other kinds to 8 bytes.
    const uintptr_t align = strstr(c.flags, "STACK") != nullptr ? sizeof(void*) : 8;

    // n is the size asked for and tag selects the pattern the block is filled with.
    struct Live {
        s32 n;
        u8 tag;
    };
    std::map<u8*, Live> live;
    std::mt19937 rng(c.seed);
    // Byte i is the low byte of i * 13, xored with the tag: with tag 5, byte 2 is 26 ^ 5 = 31.
    // Shifted or foreign contents therefore show up.
    auto fill = [](u8* p, const Live& l) {
        for (s32 i = 0; i < l.n; ++i)
            p[i] = (u8)(l.tag ^ (i * 13));
    };
    // upTo may be less than the block, for the part that survives a shrink or the old part of a
    // grown block.
    auto intact = [](const u8* p, const Live& l, s32 upTo) {
        for (s32 i = 0; i < upTo; ++i)
            if (p[i] != (u8)(l.tag ^ (i * 13)))
                return false;
        return true;
    };
    auto placeOk = [&](u8* p, s32 n) {
        if (reinterpret_cast<uintptr_t>(p) % align != 0)
            return false;
        // The live blocks do not overlap, so looking at the two neighbours is enough. next is the
        // first one that starts above p.
        auto next = live.upper_bound(p);
        if (next != live.end() && next->first < p + n)
            return false;
        if (next != live.begin()) {
            auto prev = std::prev(next);
            // A block of 50 bytes at 100 collides with p = 140, as 150 > 140, but not with p =
            // 150: blocks may touch.
            if (prev->first + prev->second.n > p)
                return false;
        }
        return true;
    };
    const char* allocated = "Quorvex System/Memory/Heap 1 allocated";
    for (int step = 0; step < 6000; ++step) {
        u32 op = rng() % 10;
        // A quarter of the sizes are drawn up to maxBlock, the rest stay below 96, so small blocks
        // split up the space that large ones need. Zero occurs as well.
        s32 n = (s32)(rng() % 4 == 0 ? rng() % c.maxBlock : rng() % 96);
        fakes::boxes.clear();
        // Five in ten steps allocate, two reallocate and three free. The surplus of allocations
        // fills the heap, so running out is part of the test.
        if (op < 5 || live.empty()) {
            u8* p = static_cast<u8*>(k4xMallocBase(n));
            // Null is accepted here if the error is a shortage and nothing else.
            if (p == nullptr) {
                ASSERT_EQ(K4X_MEMORY_ERR_NO_MEM, fakes::errors[K4X_DEVICE_MEMORY].code) << step;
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
            ASSERT_TRUE(intact(p, l, l.n)) << step;
            // Taken out of the model before the call, so that placeOk does not compare the new
            // place with the block's own old one.
            live.erase(it);
            if (op < 7) {
                u8* q = static_cast<u8*>(k4xReallocBase(p, n));
                if (q == nullptr) {
                    ASSERT_EQ(K4X_MEMORY_ERR_NO_MEM, fakes::errors[K4X_DEVICE_MEMORY].code) << step;
                    // A failed realloc keeps the old block, which goes back into the model and has
                    // its contents checked later.
                    live[p] = l;
                    continue;
                }
                ASSERT_TRUE(placeOk(q, n)) << step;
                // Checked while l still holds the old size: shrinking from 300 to 80 compares 80
                // bytes, growing from 80 to 300 also 80.
                ASSERT_TRUE(intact(q, l, n < l.n ? n : l.n)) << step;
                l.n = n;
                fill(q, l);
                live[q] = l;
            } else {
                k4xFreeBase(p);
            }
        }
        ASSERT_TRUE(fakes::asserts.empty()) << step;
        if (step % 97 == 0) {
            s64 total = 0;
            for (const auto& e : live)
                total += e.second.n;
            // Compares the sum of the sizes asked for, since the metric knows nothing of headers
            // and rounding.
            ASSERT_EQ(total, fakes::metrics[allocated]) << step;
            if (!osDirect) {
                ASSERT_EQ(c.size, k4xMemoryGetInt(K4X_MEMORY_USED) + k4xMemoryGetInt(K4X_MEMORY_FREE));
                ASSERT_LE(k4xMemoryGetInt(K4X_MEMORY_LFB), k4xMemoryGetInt(K4X_MEMORY_FREE));
            }
        }
    }
    // Freed from the highest address down, with one last look at the contents before each free.
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        ASSERT_TRUE(intact(it->first, it->second, it->second.n));
        k4xFreeBase(it->first);
    }
    EXPECT_EQ(0, fakes::metrics[allocated]);
    // In a heap of limited size the last step may have run out and left its box; a host heap has
    // no reason to show one.
    EXPECT_TRUE(fakes::boxes.empty() || !osDirect);
    if (!osDirect) {
        EXPECT_EQ(c.size, k4xMemoryGetInt(K4X_MEMORY_FREE));
        EXPECT_EQ(0, k4xMemoryHeapDestroy(1, true));
    }
}

// Region and stack heaps run once with 64 KiB and once with 8 KiB, where shortages are frequent.
// The 16 bytes of the host case set no limit on its blocks.
INSTANTIATE_TEST_SUITE_P(
    Heaps, HeapSoak,
    ::testing::Values(HeapSoakCase{"region", "", 64 * 1024, 8192, 21},
                      HeapSoakCase{"region_tight", "NO_MSG_ON_FAIL", 8192, 2048, 22},
                      HeapSoakCase{"stack", "USE_STACK_ALLOCATOR", 64 * 1024, 4096, 23},
                      HeapSoakCase{"stack_tight", "USE_STACK_ALLOCATOR|NO_MSG_ON_FAIL", 8192, 1024, 24},
                      HeapSoakCase{"host", "OS_DIRECT", 16, 8192, 25}),
    [](const ::testing::TestParamInfo<HeapSoakCase>& info) { return std::string(info.param.name); });

}  // namespace
