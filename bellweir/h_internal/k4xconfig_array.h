// The configuration store's growable array (also the checker's hash list).
// Misuse is an assertion on channel CORE; the operation is then refused
// instead of reading or writing outside the storage.
#ifndef K4XCONFIG_ARRAY_H
#define K4XCONFIG_ARRAY_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "k4x/k4x_types.h"
#include "k4xconfig_deps.h"

template <typename T>
struct k4xConfigArray {
    T* p;
    u32 num_p;
    u32 max_p;
    bool block_delete;

    // Capacity q (0 frees the storage). Below the count, or on storage the
    // array does not own, it is refused.
    bool SetCapacity(u32 q)
    {
        QZ_ASSERT_AS_RET(false, "CORE", 0, q >= num_p, "q>=num_p", NULL, (const char*)0);
        QZ_ASSERT_AS_RET(false, "CORE", 0, !block_delete, "!block_delete", NULL, (const char*)0);
        if (q == max_p)
            return true;
        if (q == 0) {
            free(p);
            p = 0;
            max_p = 0;
            return true;
        }
        // A capacity whose bytes do not fit the address space (32-bit
        // hosts) is refused, not wrapped.
        if ((size_t)q > (size_t)PTRDIFF_MAX / sizeof(T))
            return false;
        T* n = (T*)realloc(p, (size_t)q * sizeof(T));
        if (!n)
            return false;
        p = n;
        max_p = q;
        return true;
    }

    // Appends a copy of x. An element of the array itself is asserted and
    // copied first, so growing the storage cannot leave it dangling.
    bool Append(const T& x)
    {
        const T copy = x;
        if (p && &x >= p && &x < p + max_p)
            QZ_ASSERT_AS("CORE", 0, false, "!(&x>=p && &x<p+max_p)", NULL, (const char*)0);
        if (num_p == max_p) {
            u32 grown = num_p + 1 + (max_p > 15 ? max_p / 8 : 2);
            if (!SetCapacity(grown))
                return false;
        }
        QZ_ASSERT_AS_RET(false, "CORE", 0, num_p < max_p, "num_p < max_p", NULL, (const char*)0);
        p[num_p++] = copy;
        return true;
    }

    // Count q, at most the current count.
    bool SetCount(u32 q)
    {
        QZ_ASSERT_AS_RET(false, "CORE", 0, q <= num_p, "q<=num_p", NULL, (const char*)0);
        num_p = q;
        return true;
    }

    // Element i; out of range gives a zeroed element of its own.
    T& operator[](u32 i)
    {
        static T s_outside;
        if (i >= num_p) {
            QZ_ASSERT_AS("CORE", 0, false, "i>=0 && index<num_p", NULL, (const char*)0);
            memset((void*)&s_outside, 0, sizeof s_outside);
            return s_outside;
        }
        return p[i];
    }

    u32 size() const { return num_p; }

    void Free()
    {
        if (!block_delete)
            free(p);
        p = 0;
        num_p = 0;
        max_p = 0;
    }
};

#endif
