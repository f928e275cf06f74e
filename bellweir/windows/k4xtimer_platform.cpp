// Windows half of the timer service and the operating-system wrappers.
#include <windows.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "k4xstackswitch_deps.h"
#include "k4xtimer.h"
#include "k4xtimer_counter.h"

extern "C" {

namespace {

const k4xCounterScale& Scale()
{
    static const k4xCounterScale scale = [] {  // fixed at boot
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return k4xCounterScaleMake((u64)f.QuadPart);
    }();
    return scale;
}

u64 ReadCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (u64)counter.QuadPart;
}

#if defined(__x86_64__)
// Under Wine the counter read is a call into the host's clock (80 ns and
// more); the processor's time-stamp counter costs a fraction of it. The
// thread that reads the clock first (the device thread) keeps the last ms
// it read and how many time-stamp ticks certainly remain until the next
// ms begins; until they have passed it returns that ms again, which is
// what the counter would give. The ticks per count are measured against
// the counter over a tenth of a second and halved, so the cache gives up
// early rather than late; without an invariant time-stamp counter, or
// before the measurement, every read goes to the counter.
struct MsCache {
    u32 owner;
    bool usable;  // an invariant time-stamp counter
    u64 ms;
    u64 tscAtRead;    // ticks when ms was read (taken before the counter)
    u64 tscLeft;      // ticks that surely stay within ms
    u64 tscPerCount;  // half the measured rate, 0 while measuring
    u64 calibTsc, calibCount;
};
MsCache s_msCache;

bool InvariantTsc()
{
    int r[4];
    __cpuid(0x80000000, r[0], r[1], r[2], r[3]);
    if ((unsigned)r[0] < 0x80000007)
        return false;
    __cpuid(0x80000007, r[0], r[1], r[2], r[3]);
    return (r[3] >> 8) & 1;
}

u64 CachedRawMs(const k4xCounterScale& scale)
{
    MsCache* m = &s_msCache;
    u64 tsc = __rdtsc();
    if (m->tscPerCount && tsc - m->tscAtRead < m->tscLeft)
        return m->ms;
    u64 c = ReadCounter();
    u64 ms = k4xCounterToMs(&scale, c);
    if (!m->tscPerCount) {
        if (!m->calibCount) {
            m->calibTsc = tsc;
            m->calibCount = c;
        } else if (c - m->calibCount >= scale.frequency / 10) {
            u64 rate = tsc > m->calibTsc ? (tsc - m->calibTsc) / (c - m->calibCount) / 2 : 0;
            if (rate == 0) {
                m->usable = false;  // no faster than the counter: no help
                return ms;
            }
            m->tscPerCount = rate;
        }
    }
    m->ms = ms;
    m->tscAtRead = tsc;
    // Counts to the start of ms + 1, in ticks at the halved rate.
    m->tscLeft = ((ms + 1) * scale.perMs - c) * m->tscPerCount;
    return ms;
}
#endif

}  // namespace

u64 k4xTimerGetRawMs_platform(void)
{
    const k4xCounterScale& scale = Scale();
#if defined(__x86_64__)
    MsCache* m = &s_msCache;
    if (scale.perMs) {
        u32 self = GetCurrentThreadId();
        if (!m->owner) {
            m->usable = InvariantTsc();
            InterlockedCompareExchange((volatile LONG*)&m->owner, (LONG)self, 0);
        }
        if (m->owner == self && m->usable)
            return CachedRawMs(scale);
    }
#endif
    return k4xCounterToMs(&scale, ReadCounter());
}

s64 k4xTimerGetOSLocaltimeOffset_platform(void)
{
    TIME_ZONE_INFORMATION tz;
    DWORD mode = GetTimeZoneInformation(&tz);
    s64 minutes = -(s64)tz.Bias;
    if (mode == TIME_ZONE_ID_DAYLIGHT)
        minutes -= tz.DaylightBias;
    return minutes * 60000;
}

void* k4xOSCreateLock_platform(void)
{
    CRITICAL_SECTION* cs = static_cast<CRITICAL_SECTION*>(k4xMallocOS(sizeof(CRITICAL_SECTION), true));
    if (cs)
        InitializeCriticalSection(cs);
    return cs;
}

int k4xOSDeleteLock_platform(void* lock)
{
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
