// k4xHandleAllocator<T, N>: the fixed pool behind every handle the runtime
// hands out. It lives inside its owner's globals record (zeroed with it);
// a handle is the address of its item. Allocation is round-robin from a
// rolling counter, so a freed slot is normally not handed out again at
// once; free items are all zero.
#ifndef K4XHANDLE_ALLOCATOR_H
#define K4XHANDLE_ALLOCATOR_H

#include "k4x/k4x_types.h"
#include "qzassert.h"
#include "qztrace.h"
#include "qzstdlib.h"

#include <stdint.h>

template <typename T, int N>
struct k4xHandleAllocator {
    static_assert(N > 0, "a pool has at least one slot");

    u8 inUse[N];
    T items[N];
    s32 counter;  // where the next search begins

    // A zeroed item now in use, or null when every slot is taken.
    T* Alloc()
    {
        for (int i = 0; i < N; ++i) {
            const s64 at = ((s64)counter + i) % N;
            const int idx = (int)(at < 0 ? at + N : at);
            if (inUse[idx] == 0) {
                inUse[idx] = 1;
                counter = (s32)((u32)counter + 1u);
                QzBzero(&items[idx], sizeof(T));
                QZ_BASE_TRACE(DEVICE_VERBOSE, "Allocated handle: %p idx=%d", (void*)&items[idx], idx);
                return &items[idx];
            }
        }
        QZ_BASE_TRACE(DEVICE, "ran out of handles");
        return nullptr;
    }

    // Releases an item of this pool and zeroes it; anything else asserts
    // and is left alone.
    void Free(T* p)
    {
        if (!IsValid(p)) {
            // Reported with the pool's own file name and line.
            static unsigned char ignored;
            QzAssertSite(&ignored, "K4X_INTERNAL", 0, "IsValid(p)", NULL, "k4xHandle", 82, NULL);
            return;
        }
        const int idx = IndexOf(p);
        QZ_BASE_TRACE(DEVICE_VERBOSE, "Free handle: %p idx=%d", (void*)p, idx);
        inUse[idx] = 0;
        QzBzero(&items[idx], sizeof(T));
    }

    // p is the address of an item of this pool that is in use.
    bool IsValid(const T* p) const
    {
        const uintptr_t a = (uintptr_t)p;
        const uintptr_t first = (uintptr_t)&items[0];
        if (a < first || a >= first + sizeof(items) || (a - first) % sizeof(T) != 0)
            return false;
        return inUse[(a - first) / sizeof(T)] == 1;
    }

    // The item of slot i (0..N-1), for owners that walk their pool.
    T* ItemAt(int i) { return &items[i]; }

    // Slot index of an item of this pool (for traces).
    int IndexOf(const T* p) const { return (int)(((uintptr_t)p - (uintptr_t)&items[0]) / sizeof(T)); }

    // Back to the zeroed start state; the owner has closed every item.
    void Reset() { QzBzero(this, sizeof(*this)); }
};

#endif
