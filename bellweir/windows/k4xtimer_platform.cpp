// Windows half of the timer service and the operating-system wrappers.
#include <windows.h>

#include "k4xstackswitch_deps.h"
#include "k4xtimer.h"

extern "C" {

// Wraps the Windows clock, time zone, critical section and thread-local storage calls for the
// timer service. The functions are independent, except that a lock must come from
// k4xOSCreateLock_platform before it is entered, left or deleted.
u64 k4xTimerGetRawMs_platform(void)
{
    static LARGE_INTEGER frequency;  // fixed at boot
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // At 10,000,000 counts per second, 25,000,000 counts give 2 * 1000 + 5,000,000 * 1000 /
    // 10,000,000 = 2500 ms.
    u64 c = (u64)counter.QuadPart;
    u64 f = (u64)frequency.QuadPart;
    // counter * 1000 / frequency without the overflow of the product
    return (c / f) * 1000 + (c % f) * 1000 / f;
}

s64 k4xTimerGetOSLocaltimeOffset_platform(void)
{
    TIME_ZONE_INFORMATION tz;
    DWORD mode = GetTimeZoneInformation(&tz);
    // Windows defines Bias as UTC minus local time, so the sign is turned. Bias -60 with an active
    // DaylightBias of -60 gives 120 minutes, or 7,200,000 ms.
    s64 minutes = -(s64)tz.Bias;
    if (mode == TIME_ZONE_ID_DAYLIGHT)
        minutes -= tz.DaylightBias;
    return minutes * 60000;
}

void* k4xOSCreateLock_platform(void)
{
    CRITICAL_SECTION* cs = static_cast<CRITICAL_SECTION*>(k4xMallocOS(sizeof(CRITICAL_SECTION), true));
    // A failed allocation is returned as null.
    if (cs)
        InitializeCriticalSection(cs);
    return cs;
}

int k4xOSDeleteLock_platform(void* lock)
{
    // Null is accepted here, but not by the lock and unlock calls below.
    if (lock) {
        DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
        k4xFreeOS(lock);
    }
    return 0;
}

int k4xOSLock_platform(void* lock)
{
    EnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
    return 0;
}

int k4xOSUnlock_platform(void* lock)
{
    LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
    return 0;
}

bool k4xOSThreadIdEqual_platform(u32 a, u32 b)
{
    return a == b;
}

void k4xOSTlsFree_platform(u32 index)
{
    TlsFree(index);
}

void k4xOSTlsSet_platform(u32 index, void* value)
{
    TlsSetValue(index, value);
}

void* k4xOSTlsGet_platform(u32 index)
{
    return TlsGetValue(index);
}

}  // extern "C"
