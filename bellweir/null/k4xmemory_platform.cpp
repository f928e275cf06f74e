// The memory service's host half: page ranges over mmap and mprotect (a
// guard page is plain no-access here); no debugger to break into.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "k4xmemory_platform.h"
#include "k4xnull.h"

namespace {
// Each committed range and its size (munmap needs it); guarded blocks are
// made and freed on more than one thread.
std::map<void*, size_t> g_sizes;
std::mutex g_sizesLock;

int ToProt(k4xPageAccess access)
{
    switch (access) {
    case K4X_PAGE_READONLY: return PROT_READ;
    case K4X_PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    case K4X_PAGE_READEXECUTE: return PROT_READ | PROT_EXEC;
    case K4X_PAGE_READWRITEEXECUTE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return PROT_NONE;
    }
}
}  // namespace

extern "C" {

K4X_NULL_REPLACEABLE void* k4xMemoryCommit_platform(u32 size)
{
    void* p = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return NULL;
    std::lock_guard<std::mutex> hold(g_sizesLock);
    g_sizes[p] = size;
    return p;
}

K4X_NULL_REPLACEABLE bool k4xMemoryProtect_platform(void* address, u32 size, k4xPageAccess access)
{
    return mprotect(address, size, ToProt(access)) == 0;
}

K4X_NULL_REPLACEABLE void k4xMemoryRelease_platform(void* base)
{
    std::lock_guard<std::mutex> hold(g_sizesLock);
    auto it = g_sizes.find(base);
    if (it == g_sizes.end())
        return;
    munmap(base, it->second);
    g_sizes.erase(it);
}

K4X_NULL_REPLACEABLE u32 k4xMemoryPageSize_platform(void)
{
    return (u32)sysconf(_SC_PAGESIZE);
}
K4X_NULL_REPLACEABLE bool k4xMemoryDebuggerPresent_platform(void)
{
    return false;
}
K4X_NULL_REPLACEABLE void k4xMemoryBreak_platform(void)
{}

}  // extern "C"
