// The memory service's host half for the native test build: the same
// page operations over mmap and mprotect (a guard page is plain no-access
// there).
#include <sys/mman.h>
#include <unistd.h>

#include <map>

#include "k4xmemory_platform.h"

namespace {
std::map<void*, size_t> g_sizes;

int ToProt(k4xPageAccess access)
{
    switch (access) {
    case K4X_PAGE_READONLY:         return PROT_READ;
    case K4X_PAGE_READWRITE:        return PROT_READ | PROT_WRITE;
    case K4X_PAGE_READEXECUTE:      return PROT_READ | PROT_EXEC;
    case K4X_PAGE_READWRITEEXECUTE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:                        return PROT_NONE;
    }
}
}  // namespace

extern "C" {

void* k4xMemoryCommit_platform(u32 size)
{
    void* p = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return NULL;
    g_sizes[p] = size;
    return p;
}

bool k4xMemoryProtect_platform(void* address, u32 size, k4xPageAccess access)
{
    return mprotect(address, size, ToProt(access)) == 0;
}

void k4xMemoryRelease_platform(void* base)
{
    auto it = g_sizes.find(base);
    if (it == g_sizes.end())
        return;
    munmap(base, it->second);
    g_sizes.erase(it);
}

u32 k4xMemoryPageSize_platform(void) { return (u32)sysconf(_SC_PAGESIZE); }
bool k4xMemoryDebuggerPresent_platform(void) { return false; }
void k4xMemoryBreak_platform(void) {}

}  // extern "C"
