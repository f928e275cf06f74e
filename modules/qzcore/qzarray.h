// QzArray<T>: a growable array over the C library heap with debug checks.
// A plain record (zero it to get an empty array); call Free() when done.
// Misuse asserts on channel CORE and never reads or writes outside the
// storage: a bad Get returns a zeroed element, a write that does not fit
// is refused, and the capacity never drops below the count.
#ifndef QZARRAY_H
#define QZARRAY_H

#include "k4x/k4x_types.h"
#include "qzassert.h"
#include "qzstdlib.h"
#include "qzstring.h"

#include <stdint.h>
#include <stdlib.h>
#include <type_traits>

// How an element that owns resources is destroyed when SetCount or Resize
// drops it. Element types that own resources specialise this.
template <typename T>
struct QzArrayElementTraits {
    static void Destroy(T&) {}
};

template <typename T>
struct QzArray {
    static_assert(std::is_trivially_copyable<T>::value, "QzArray moves its elements with realloc");

    enum : u8 {
        BLOCK_DELETE = 1,  // the storage is not owned: never reallocated or freed
        NO_GROW = 2        // the size is locked
    };

    T* p;
    u32 num_p;
    u32 max_p;
    u8 flags;

    // Extra room the growth rule adds on top of what is needed.
    u32 GrowthExtra() const { return max_p > 15 ? max_p / 8 : 2; }

    // Sets the capacity to q elements, keeping the contents. Refused (false)
    // for storage the array does not own, below the count, and when the
    // allocation fails.
    bool SetCapacity(u32 q)
    {
        if (flags & BLOCK_DELETE) {
            QZ_ASSERT_AS("CORE", 1733, false, "!block_delete", NULL,
                         "Attempting to change capacity of an array that doesn't own its data allocation.");
            return false;
        }
        if ((flags & NO_GROW) && q > max_p)
            QZ_ASSERT_AS("CORE", 1732, false, "!no_grow || q <= max_p", NULL,
                         "Attempting to expand an array that has its size locked.");
        if (q < num_p) {
            QZ_ASSERT_AS("CORE", 0, false, "q>=num_p", NULL, NULL);
            return false;
        }
        if (q == max_p)
            return true;
        if (q == 0) {
            free(p);
            p = nullptr;
            max_p = 0;
            return true;
        }
        if ((size_t)q > SIZE_MAX / sizeof(T))
            return false;
        T* grown = (T*)realloc(p, (size_t)q * sizeof(T));
        if (!grown)
            return false;
        p = grown;
        max_p = q;
        return true;
    }

    bool EnsureCapacity(u32 n)
    {
        if (n <= max_p)
            return true;
        u32 extra = GrowthExtra();
        return SetCapacity(n > UINT32_MAX - extra ? UINT32_MAX : n + extra);
    }

    // Appends a copy of x; false when it does not fit.
    bool Append(const T& x)
    {
        const uintptr_t at = (uintptr_t)&x, first = (uintptr_t)p;
        if (p && at >= first && at < first + (uintptr_t)max_p * sizeof(T)) {
            QZ_ASSERT_AS("CORE", 0, false, "!(&x>=p && &x<p+max_p)", NULL, NULL);
            // Growing may move x: append a copy taken first.
            T copy = x;
            return AppendCopy(copy);
        }
        return AppendCopy(x);
    }

    // The element at index; a zeroed element when index is out of range.
    T& Get(int index)
    {
        if (index < 0 || (u32)index >= num_p) {
            QZ_ASSERT_AS("CORE", 1731, false, "i>=0 && index<num_p", NULL,
                         "invalid index (%d) into array of size %u", index, num_p);
            static T dummy;
            QzBzero(&dummy, sizeof dummy);
            return dummy;
        }
        return p[index];
    }

    // Sets the count; shrinking keeps the dropped elements as they are,
    // growing adds zeroed elements. false when refused.
    bool Grow(int newCount)
    {
        if (newCount < 0) {
            QZ_ASSERT_AS("CORE", 0, false, "qty>=0", NULL, NULL);
            return false;
        }
        u32 n = (u32)newCount;
        if (n <= num_p) {
            num_p = n;
            return true;
        }
        if (n > max_p) {
            u32 extra = GrowthExtra();
            SetCapacity(n > UINT32_MAX - extra ? UINT32_MAX : n + extra);
        }
        if (n > max_p)
            return false;
        QzBzero(p + num_p, (size_t)(n - num_p) * sizeof(T));
        num_p = n;
        return true;
    }

    // Lowers the count to q, destroying the dropped elements.
    bool SetCount(u32 q)
    {
        if (q > num_p) {
            QZ_ASSERT_AS("CORE", 0, false, "q<=num_p", NULL, NULL);
            return false;
        }
        for (u32 i = q; i < num_p; ++i)
            QzArrayElementTraits<T>::Destroy(p[i]);
        num_p = q;
        return true;
    }

    // Shrinks (destroying the dropped elements) or grows to n.
    bool Resize(int n)
    {
        if (n >= 0 && (u32)n < num_p)
            return SetCount((u32)n);
        return Grow(n);
    }

    // Frees the storage unless it is not owned; the array is empty after.
    void Free()
    {
        if (!(flags & BLOCK_DELETE))
            free(p);
        p = nullptr;
        num_p = 0;
        max_p = 0;
    }

private:
    bool AppendCopy(const T& x)
    {
        EnsureCapacity(num_p + 1);
        if (num_p >= max_p) {
            QZ_ASSERT_AS("CORE", 0, false, "num_p < max_p", NULL, NULL);
            return false;
        }
        p[num_p] = x;
        ++num_p;
        return true;
    }
};

#endif
