// The dead-surface ring on real guarded memory: a write into the guard
// bytes is reported by the next Show, the buffer of the last frame is then
// inaccessible, and a write past the guard bytes faults at once. Faults are
// caught by a vectored handler that records the address and opens the
// page, so the faulting access completes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "k4xsurface.h"
#include "surface_fakes.h"

namespace {

volatile uintptr_t g_faultAddress;
volatile int g_faults;

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    g_faultAddress = info->ExceptionRecord->ExceptionInformation[1];
    ++g_faults;
    DWORD old;
    VirtualProtect((void*)(g_faultAddress & ~(uintptr_t)4095), 4096, PAGE_READWRITE, &old);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void Poke(volatile u8* p, u8 v)
{
    *p = v;
}

TEST(SurfaceRing, GuardBytesAndStalePointersOnGuardedMemory)
{
    FakeReset();
    void* handler = AddVectoredExceptionHandler(1, OnFault);
    g_fake.config["SurfaceWidth"] = 176;
    g_fake.config["SurfaceHeight"] = 208;
    g_fake.config["SurfaceUseMultiBuffers"] = 1;
    g_fake.config["SurfaceUnalign"] = 1;
    ASSERT_EQ(0, k4xSurfaceInit());
    ASSERT_EQ(0, k4xSurfaceApplySettings());
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_NORMAL));
    const u32 size = k4xSurfaceGetBufSize(&g_k4xSurfaceGlobals.userSurface);

    u8* first = (u8*)k4xSurfacePtr();
    EXPECT_EQ(2u, (uintptr_t)first & 3);  // SurfaceUnalign: 2 bytes off
    memset(first, 0x11, size);
    Poke(first + size, 0x00);  // a guard byte: no fault, but reported
    EXPECT_EQ(0, g_faults);
    ASSERT_EQ(0, k4xSurfaceShow());
    ASSERT_EQ(1u, g_fake.asserts.size());
    EXPECT_NE(std::string::npos, g_fake.asserts[0].find("Guard byte contents = 0x00, should be 0xcc"));

    // The last frame's buffer is closed.
    Poke(first + 100, 0x22);
    EXPECT_EQ(1, g_faults);
    EXPECT_EQ((uintptr_t)(first + 100), g_faultAddress);

    // The new buffer carries the frame; one byte past its guard bytes is
    // the guard page.
    u8* second = (u8*)k4xSurfacePtr();
    ASSERT_NE(first, second);
    EXPECT_EQ(0x11, second[size - 1]);
    Poke(second + size + 2, 0x33);
    EXPECT_EQ(2, g_faults);
    EXPECT_EQ((uintptr_t)(second + size + 2), g_faultAddress);
    EXPECT_EQ(1u, g_fake.asserts.size());  // no protection misuse reported

    k4xSurfaceTerminate();
    RemoveVectoredExceptionHandler(handler);
    FakeEnd();
}

}  // namespace
