// What the FILE service uses of services whose headers have not landed
// yet, declared as their owners specify them. Each block gives way to the
// owner's header as soon as it exists.
#ifndef K4XFILE_DEPS_H
#define K4XFILE_DEPS_H

#include "k4x/k4x_types.h"

#include <string.h>

#if __has_include("qzpath.h")
#include "qzpath.h"
#define K4X_FILE_HAVE_QZPATH 1
#else
extern "C" {
char* QzPathNormalise(char* path);
char* QzPathJoin(char* buf, const char* part, int size);
char* QzPathGetDirname(const char* filename, char* dirname);
}
#endif

#if __has_include("k4xhandle_allocator.h")
#include "k4xhandle_allocator.h"
#else
// The fixed-size handle pool: in-use bytes, zeroed items, a rolling counter.
template <typename T, int N>
struct k4xHandleAllocator {
    u8 m_InUse[N];
    T m_Items[N];
    s32 m_Counter;

    T* Alloc()
    {
        for (int i = 0; i < N; ++i) {
            int idx = (int)(((u32)m_Counter + (u32)i) % (u32)N);
            if (!m_InUse[idx]) {
                m_InUse[idx] = 1;
                ++m_Counter;
                memset(&m_Items[idx], 0, sizeof(T));
                return &m_Items[idx];
            }
        }
        return nullptr;
    }
    bool IsValid(const T* p) const
    {
        const char* b = (const char*)m_Items;
        const char* c = (const char*)p;
        if (c < b || c >= b + sizeof m_Items || (size_t)(c - b) % sizeof(T) != 0)
            return false;
        return m_InUse[(c - b) / sizeof(T)] != 0;
    }
    void Free(T* p)
    {
        if (!IsValid(p))
            return;
        m_InUse[p - m_Items] = 0;
        memset(p, 0, sizeof(T));
    }
    T* ItemAt(int i) { return &m_Items[i]; }
};
#endif

extern "C" {
#if __has_include("k4xmemory.h")
#else
void* k4xMallocOS(u32 size, bool msgOnFail);
void k4xFreeOS(void* p);
#endif
#if __has_include("k4xcallback.h")
#else
int k4xCallbacksUnRegisterAll(s32 deviceID, void* instance);
#endif
}

#endif
