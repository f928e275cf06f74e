// The handles a process holds, for the soak: Wine answers
// GetProcessHandleCount with 0, but lists every handle of the system with
// its process (NtQuerySystemInformation, SystemHandleInformation), as
// Windows does.
#ifndef SOAK_HANDLES_H
#define SOAK_HANDLES_H

#include <windows.h>

#include <stdlib.h>

// -1 when the list cannot be had.
inline long SoakHandleCount(DWORD pid)
{
    typedef LONG(WINAPI * Query)(ULONG, PVOID, ULONG, PULONG);
    struct Entry {
        ULONG pid;
        UCHAR type, flags;
        USHORT handle;
        PVOID object;
        ULONG access;
    };
    // Looked up each time: a function-local static with a guard would go
    // through the threads library, whose per-thread records an unloaded
    // application library never gives back.
    Query query = (Query)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
    if (query == NULL)
        return -1;
    for (ULONG size = 1 << 16; size <= (1u << 26); size *= 2) {
        void* buf = malloc(size);
        if (buf == NULL)
            return -1;
        ULONG got = 0;
        LONG status = query(16 /* SystemHandleInformation */, buf, size, &got);
        if (status == 0) {
            ULONG count = *(ULONG*)buf;
            const Entry* e = (const Entry*)((char*)buf + sizeof(void*));
            long mine = 0;
            for (ULONG i = 0; i < count; ++i)
                mine += e[i].pid == pid;
            free(buf);
            return mine;
        }
        free(buf);
        if (status != (LONG)0xC0000004 /* STATUS_INFO_LENGTH_MISMATCH */)
            return -1;
    }
    return -1;
}

#endif
