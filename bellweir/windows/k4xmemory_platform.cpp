// Windows half of the memory service: VirtualAlloc, VirtualProtect and
// VirtualFree for guarded blocks, and the debugger break.
#include <windows.h>

#include "k4xmemory_platform.h"

namespace {

// Supplies whole pages for guarded blocks: a range is reserved and committed together, has its
// access changed through ToProtect, and is released by its base address. An access value with no
// case of its own becomes PAGE_NOACCESS.
DWORD ToProtect(k4xPageAccess access)
{
    switch (access) {
    case K4X_PAGE_READONLY: return PAGE_READONLY;
    case K4X_PAGE_READWRITE: return PAGE_READWRITE;
    case K4X_PAGE_READEXECUTE: return PAGE_EXECUTE_READ;
    case K4X_PAGE_READWRITEEXECUTE: return PAGE_EXECUTE_READWRITE;
    case K4X_PAGE_GUARD_READWRITE: return PAGE_GUARD | PAGE_READWRITE;
    case K4X_PAGE_NOACCESS:
    default: return PAGE_NOACCESS;
    }
}

}  // namespace

extern "C" {

void* k4xMemoryCommit_platform(u32 size)
{
    return VirtualAlloc(NULL, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
}

bool k4xMemoryProtect_platform(void* address, u32 size, k4xPageAccess access)
{
    // VirtualProtect fails without somewhere to store the previous protection, even though it is
    // not used here.
    DWORD old = 0;
    return VirtualProtect(address, size, ToProtect(access), &old) != 0;
}

void k4xMemoryRelease_platform(void* base)
{
    // MEM_RELEASE requires size 0 and the exact base that VirtualAlloc returned.
    VirtualFree(base, 0, MEM_RELEASE);
}

u32 k4xMemoryPageSize_platform(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

bool k4xMemoryDebuggerPresent_platform(void)
{
    return IsDebuggerPresent() != 0;
}

void k4xMemoryBreak_platform(void)
{
    DebugBreak();
}

}  // extern "C"
