// i386 half of stack switching and fibres: the 24-byte thunk, the entry
// stub, the call onto another stack and the fibre context switch. The
// x86-64 half is k4xstackswitch_platform_x86_64.cpp; both implement
// k4xstackswitch_arch.h.
//
// Thunk (24 bytes):   B9 <lock:4>       mov ecx, lock flag
//                     8D 05 <fn:4>      lea eax, [function]
//                     E9 <rel:4>        jmp k4xStackSwitchThunkEntry
//                     8 zero bytes
#if defined(__i386__)

#include <string.h>

#include "k4xstackswitch_arch.h"

extern "C" {

void k4xStackSwitchWriteThunk_platform(void* slot, void* function, bool lock)
{
    unsigned char* p = static_cast<unsigned char*>(slot);
    u32 flag = lock ? 1u : 0u;
    u32 fn = static_cast<u32>(reinterpret_cast<uintptr_t>(function));
    u32 rel = static_cast<u32>(reinterpret_cast<uintptr_t>(&k4xStackSwitchThunkEntry) -
                               (reinterpret_cast<uintptr_t>(slot) + 16));
    p[0] = 0xB9;
    memcpy(p + 1, &flag, 4);
    p[5] = 0x8D;
    p[6] = 0x05;
    memcpy(p + 7, &fn, 4);
    p[11] = 0xE9;
    memcpy(p + 12, &rel, 4);
    memset(p + 16, 0, 8);
}

void* k4xStackSwitchThunkFunction_platform(const void* slot)
{
    u32 fn;
    memcpy(&fn, static_cast<const unsigned char*>(slot) + 7, 4);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(fn));
}

bool k4xStackSwitchThunkLock_platform(const void* slot)
{
    u32 flag;
    memcpy(&flag, static_cast<const unsigned char*>(slot) + 1, 4);
    return flag != 0;
}

}  // extern "C"

// The shared entry stub. In: ecx lock flag, eax implementation, the
// caller's return address and arguments untouched. The frame pointer keeps
// the application's frame, so the unwinder follows it across the switch.
// The dispatcher takes no registration record outside the thread's bounds:
// the switched call puts one of its own first in the list, whose handler
// widens them to both stacks while a handler is searched for (the
// application's records lie on its stack) and undoes the switch when the
// call is unwound; a call back onto the application's stack does the same.
// A value left on the x87 stack (a float result) is kept across the hooks.
asm(R"(
    .text
    .globl _k4xStackSwitchThunkEntry
    .def _k4xStackSwitchThunkEntry; .scl 2; .type 32; .endef
    .p2align 4
_k4xStackSwitchThunkEntry:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    pushl %ebx
    .cfi_offset %ebx, -12
    pushl %esi
    .cfi_offset %esi, -16
    pushl %edi
    .cfi_offset %edi, -20
    movl %eax, %esi
    movl %ecx, %edi
    andl $-16, %esp
    subl $16, %esp
    movl %edi, 0(%esp)
    movl %esi, 4(%esp)
    call _k4xStackSwitchThunkEnter
    testl %eax, %eax
    jnz 1f
    call _k4xStackSwitchLoaderStackIfSet
    testl %eax, %eax
    jz 1f
    # The runtime's stack. Frame: 0 arguments (12 words), 48 previous game
    # stack, 52 eax, 56 edx, 60 x87 flag, 64 x87 value, 80 the registration
    # record of k4xStackSwitchLoaderHandler_platform.
    movl %eax, %esp
    andl $-16, %esp
    subl $96, %esp
    call _k4xStackSwitchEnterLoader
    call _k4xStackSwitchGetGameStack
    movl %eax, 48(%esp)
    movl %fs:0, %eax
    movl %eax, 80(%esp)
    movl $_k4xStackSwitchLoaderHandler_platform, 84(%esp)
    leal 80(%esp), %eax
    movl %eax, %fs:0
    leal -12(%ebp), %eax
    movl %eax, 0(%esp)
    call _k4xStackSwitchSetGameStack
    xorl %ecx, %ecx
3:
    movl 8(%ebp,%ecx,4), %eax
    movl %eax, (%esp,%ecx,4)
    incl %ecx
    cmpl $12, %ecx
    jne 3b
    call *%esi
    movl %eax, 52(%esp)
    movl %edx, 56(%esp)
    fnstsw %ax
    andl $0x3800, %eax
    movl %eax, 60(%esp)
    jz 4f
    fstpt 64(%esp)
4:
    movl 80(%esp), %eax
    movl %eax, %fs:0
    movl 48(%esp), %eax
    movl %eax, 0(%esp)
    call _k4xStackSwitchSetGameStack
    call _k4xStackSwitchLeaveLoader
    cmpl $0, 60(%esp)
    je 5f
    fldt 64(%esp)
5:
    movl 52(%esp), %eax
    movl 56(%esp), %edx
    jmp 2f
1:
    leal -12(%ebp), %esp
    andl $-16, %esp
    subl $48, %esp
    xorl %ecx, %ecx
6:
    movl 8(%ebp,%ecx,4), %eax
    movl %eax, (%esp,%ecx,4)
    incl %ecx
    cmpl $12, %ecx
    jne 6b
    call *%esi
2:
    # Back on the application's stack. Frame: 0 lock, 4 implementation,
    # 8 eax, 12 edx, 16 x87 flag, 20 x87 value.
    leal -12(%ebp), %esp
    andl $-16, %esp
    subl $48, %esp
    movl %eax, 8(%esp)
    movl %edx, 12(%esp)
    fnstsw %ax
    andl $0x3800, %eax
    movl %eax, 16(%esp)
    jz 7f
    fstpt 20(%esp)
7:
    movl %edi, 0(%esp)
    movl %esi, 4(%esp)
    call _k4xEntryApiLeave
    cmpl $0, 16(%esp)
    je 8f
    fldt 20(%esp)
8:
    movl 8(%esp), %eax
    movl 12(%esp), %edx
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc
)");

// k4xStackSwitchCallOnStack_platform(sp, fn, args, spSlot). Frame on the
// new stack: 0 arguments (6 words), 32 the registration record of
// k4xStackSwitchGameHandler_platform.
asm(R"(
    .text
    .globl _k4xStackSwitchCallOnStack_platform
    .def _k4xStackSwitchCallOnStack_platform; .scl 2; .type 32; .endef
    .p2align 4
_k4xStackSwitchCallOnStack_platform:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    pushl %ebx
    .cfi_offset %ebx, -12
    movl 20(%ebp), %eax
    testl %eax, %eax
    jz 1f
    movl %esp, (%eax)
1:
    movl 12(%ebp), %ebx
    movl 16(%ebp), %ecx
    movl 8(%ebp), %esp
    andl $-16, %esp
    subl $48, %esp
    movl %fs:0, %eax
    movl %eax, 32(%esp)
    movl $_k4xStackSwitchGameHandler_platform, 36(%esp)
    leal 32(%esp), %eax
    movl %eax, %fs:0
    movl 0(%ecx), %eax
    movl %eax, 0(%esp)
    movl 4(%ecx), %eax
    movl %eax, 4(%esp)
    movl 8(%ecx), %eax
    movl %eax, 8(%esp)
    movl 12(%ecx), %eax
    movl %eax, 12(%esp)
    movl 16(%ecx), %eax
    movl %eax, 16(%esp)
    movl 20(%ecx), %eax
    movl %eax, 20(%esp)
    call *%ebx
    movl 32(%esp), %ecx
    movl %ecx, %fs:0
    leal -4(%ebp), %esp
    popl %ebx
    popl %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc

    .globl _k4xStackSwitchCurrentSp_platform
    .def _k4xStackSwitchCurrentSp_platform; .scl 2; .type 32; .endef
    .p2align 4
_k4xStackSwitchCurrentSp_platform:
    leal 4(%esp), %eax
    ret
)");

// Fibre context switch: the four callee-saved registers on the stack below
// the return address; a fresh frame holds four zero words and the start
// routine.
asm(R"(
    .text
    .globl _k4xFibreSwitchContext_platform
    .def _k4xFibreSwitchContext_platform; .scl 2; .type 32; .endef
    .p2align 4
_k4xFibreSwitchContext_platform:
    movl 4(%esp), %eax
    movl 8(%esp), %edx
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, (%eax)
    movl %edx, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _k4xFibreExitContext_platform
    .def _k4xFibreExitContext_platform; .scl 2; .type 32; .endef
    .p2align 4
_k4xFibreExitContext_platform:
    movl 4(%esp), %eax
    movl 8(%esp), %ecx
    movl 12(%esp), %edx
    movl %eax, %esp
    movl %esp, %ebx
    andl $-16, %esp
    subl $16, %esp
    movl %edx, 0(%esp)
    call *%ecx
    movl %ebx, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _k4xFibreStart_platform
    .def _k4xFibreStart_platform; .scl 2; .type 32; .endef
    .p2align 4
_k4xFibreStart_platform:
    andl $-16, %esp
    call _k4xFibreRun
    ud2
)");

#endif
