// x86-64 (Windows x64 ABI) half of the GL glue: the entry thunks, the
// dispatcher, the call trampoline, k4xGLStackCall and the heap-thunk
// variant. The i386 half is k4xgl_trampoline_i386.cpp; both implement
// k4xgl_thunks.h.
//
// Entry thunk:   48 8D 05 <rel:4>  lea rax, [cell]
//                E9 <rel:4>        jmp k4xGLDispatch
// Heap thunk:    49 BB <target:8>  mov r11, target
//                FF 25 00 00 00 00 jmp [rip]
//                <k4xGLHeapThunkDispatch:8>
//
// The caller's argument registers (rcx, rdx, r8, r9, xmm0-3) pass through
// untouched, also across the dispatcher's load; its home area and 9 stack
// arguments (13 words, as on i386) are copied into the callee's frame, 16
// bytes aligned. The caller gets its stack pointer back whatever the
// callee did to it. Without stack switching the call runs on the private
// stack, below a machine frame that leads the unwinder back to the caller,
// with the thread's stack base and limit (gs:8, gs:0x10) set to it and a
// registration list (gs:0) of its own.
#if defined(__x86_64__)

#include <string.h>

#include "k4xgl_thunks.h"

// The assembly text is laid out by hand.
/* clang-format off */
#define K4X_GL_STR2(x) #x
#define K4X_GL_STR(x) K4X_GL_STR2(x)

extern "C" void k4xGLWriteHeapThunk_platform(void* code, const void* target)
{
    unsigned char* p = static_cast<unsigned char*>(code);
    void* variant = reinterpret_cast<void*>(&k4xGLHeapThunkDispatch);
    p[0] = 0x49;
    p[1] = 0xBB;
    memcpy(p + 2, &target, 8);
    p[10] = 0xFF;
    p[11] = 0x25;
    memset(p + 12, 0, 4);
    memcpy(p + 16, &variant, 8);
}

// One entry thunk per function with an API slot.
#define K4X_GL_ENTRY_1(index, name)                                        \
    ".globl k4xGLEntry_" #name "\n"                                        \
    ".def k4xGLEntry_" #name "; .scl 2; .type 32; .endef\n"                \
    ".p2align 4\n"                                                         \
    "k4xGLEntry_" #name ":\n"                                              \
    "    leaq g_k4xGLEntryCells+8*" #index "(%rip), %rax\n"                \
    "    jmp k4xGLDispatch\n"
#define K4X_GL_ENTRY_0(index, name)
#define K4X_GL_ENTRY(index, name, mask, slot, words, ret, params, args) \
    K4X_GL_ENTRY_##slot(index, name)
asm(".text\n" K4X_GL_FUNCTIONS(K4X_GL_ENTRY));

// The calling frame shared by the trampoline, k4xGLStackCall and the
// heap-thunk variant: rbx pushed, then 224 bytes:
//   0 home area and 9 stack arguments of the call made here (13 words)
//   104 rcx  112 rdx  120 r8  128 r9  136 r10  144 r11
//   160 xmm0  176 xmm1  192 xmm2  208 xmm3
// so the caller's return address is at 232(%rsp), its home area at 240.
//
//   GL_COPY13: the 13 words at r10 into the frame.
//   GL_SAVE_ARGS / GL_LOAD_ARGS: the argument registers, r10 and r11
//     around a call of C code.
//   GL_CALL private, reentry: the call of r11 with the argument
//     registers as they are and the 13 words at r10. With no call in
//     progress the saved return address and stack pointer are set, and
//     without stack switching (when private is 1) the call goes onto the
//     private stack. A call while another is in progress is reported when
//     reentry is 1 and runs on the current stack.
asm(R"(
    .macro GL_COPY13
    movq 0(%r10), %rax
    movq %rax, 0(%rsp)
    movq 8(%r10), %rax
    movq %rax, 8(%rsp)
    movq 16(%r10), %rax
    movq %rax, 16(%rsp)
    movq 24(%r10), %rax
    movq %rax, 24(%rsp)
    movq 32(%r10), %rax
    movq %rax, 32(%rsp)
    movq 40(%r10), %rax
    movq %rax, 40(%rsp)
    movq 48(%r10), %rax
    movq %rax, 48(%rsp)
    movq 56(%r10), %rax
    movq %rax, 56(%rsp)
    movq 64(%r10), %rax
    movq %rax, 64(%rsp)
    movq 72(%r10), %rax
    movq %rax, 72(%rsp)
    movq 80(%r10), %rax
    movq %rax, 80(%rsp)
    movq 88(%r10), %rax
    movq %rax, 88(%rsp)
    movq 96(%r10), %rax
    movq %rax, 96(%rsp)
    .endm

    .macro GL_SAVE_ARGS
    movq %rcx, 104(%rsp)
    movq %rdx, 112(%rsp)
    movq %r8, 120(%rsp)
    movq %r9, 128(%rsp)
    movq %r10, 136(%rsp)
    movq %r11, 144(%rsp)
    movdqu %xmm0, 160(%rsp)
    movdqu %xmm1, 176(%rsp)
    movdqu %xmm2, 192(%rsp)
    movdqu %xmm3, 208(%rsp)
    .endm

    .macro GL_LOAD_ARGS
    movq 104(%rsp), %rcx
    movq 112(%rsp), %rdx
    movq 120(%rsp), %r8
    movq 128(%rsp), %r9
    movq 136(%rsp), %r10
    movq 144(%rsp), %r11
    movdqu 160(%rsp), %xmm0
    movdqu 176(%rsp), %xmm1
    movdqu 192(%rsp), %xmm2
    movdqu 208(%rsp), %xmm3
    .endm

    .macro GL_CALL private, reentry
    cmpq $0, g_k4xGLSavedSp(%rip)
    jne 3f
    movq 232(%rsp), %rax
    movq %rax, g_k4xGLSavedReturn(%rip)
    leaq 240(%rsp), %rax
    movq %rax, g_k4xGLSavedSp(%rip)
    .if \private
    movq g_k4xGLStackSwitchFlag(%rip), %rax
    cmpb $0, (%rax)
    jne 1f
    call k4xGLCallOnPrivateStack_platform
    jmp 2f
1:
    .endif
    GL_COPY13
    call *%r11
    movq %rbx, %rsp
2:
    movq $0, g_k4xGLSavedSp(%rip)
    jmp 4f
3:
    .if \reentry
    GL_SAVE_ARGS
    call k4xGLReportReentry
    GL_LOAD_ARGS
    .endif
    GL_COPY13
    call *%r11
    movq %rbx, %rsp
4:
    .endm
)");

// Dispatcher. In: rax the entry cell. An empty cell goes to the load,
// which keeps the argument registers.
asm(R"(
    .text
    .globl k4xGLDispatch
    .def k4xGLDispatch; .scl 2; .type 32; .endef
    .p2align 4
k4xGLDispatch:
    movq (%rax), %r11
    testq %r11, %r11
    jz k4xGLDispatchLoad_platform
    jmp k4xGLTrampoline

    .def k4xGLDispatchLoad_platform; .scl 3; .type 32; .endef
    .p2align 4
    .seh_proc k4xGLDispatchLoad_platform
k4xGLDispatchLoad_platform:
    pushq %rbx
    .seh_pushreg %rbx
    subq $224, %rsp
    .seh_stackalloc 224
    .seh_endprologue
    GL_SAVE_ARGS
    movq %rax, %rcx
    call k4xGLDispatchLoad
    movq %rax, 144(%rsp)
    GL_LOAD_ARGS
    addq $224, %rsp
    popq %rbx
    jmp k4xGLTrampoline
    .seh_endproc
)");

// Trampoline. In: r11 the target, the caller's arguments as it made them.
asm(R"(
    .text
    .globl k4xGLTrampoline
    .def k4xGLTrampoline; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xGLTrampoline
k4xGLTrampoline:
    pushq %rbx
    .seh_pushreg %rbx
    subq $224, %rsp
    .seh_stackalloc 224
    .seh_endprologue
    movq %rsp, %rbx
    leaq 240(%rsp), %r10
    GL_CALL 1, 1
    addq $224, %rsp
    popq %rbx
    ret
    .seh_endproc
)");

// k4xGLStackCall(function, arguments...): the function comes off the
// argument list; the rest move up one place (registers and stack) and go
// through the trampoline's call.
asm(R"(
    .text
    .globl k4xGLStackCall
    .def k4xGLStackCall; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xGLStackCall
k4xGLStackCall:
    pushq %rbx
    .seh_pushreg %rbx
    subq $224, %rsp
    .seh_stackalloc 224
    .seh_endprologue
    movq %rsp, %rbx
    cmpq $0, g_k4xGLSavedSp(%rip)
    jne 5f
    movq 232(%rsp), %rax
    movq %rax, g_k4xGLStackCallReturn(%rip)
5:
    movq %rcx, %r11
    movq %rdx, %rcx
    movq %r8, %rdx
    movq %r9, %r8
    movq 272(%rsp), %r9
    movdqa %xmm1, %xmm0
    movdqa %xmm2, %xmm1
    movdqa %xmm3, %xmm2
    movq 272(%rsp), %xmm3
    leaq 248(%rsp), %r10
    GL_CALL 1, 1
    addq $224, %rsp
    popq %rbx
    ret
    .seh_endproc
)");

// The call on the private stack. In: r11 the target, r10 the 13 words,
// the argument registers. Frame: the machine frame (return into the
// trampoline, its stack pointer), rbx, 104 bytes for the call's 13 words.
asm(R"(
    .text
    .def k4xGLCallOnPrivateStack_platform; .scl 3; .type 32; .endef
    .p2align 4
    .seh_proc k4xGLCallOnPrivateStack_platform
k4xGLCallOnPrivateStack_platform:
    movq %rsp, %rax
    leaq g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"(-8(%rip), %rsp
    pushq $0
    pushq %rax
    addq $8, (%rsp)
    pushq $0
    pushq $0
    pushq (%rax)
    .seh_pushframe
    pushq %rbx
    .seh_pushreg %rbx
    subq $104, %rsp
    .seh_stackalloc 104
    .seh_handler k4xGLTrampolineHandler_platform, @except, @unwind
    .seh_endprologue
    movq %gs:0, %rbx
    movq %rbx, g_k4xGLSavedTib(%rip)
    movq %gs:8, %rbx
    movq %rbx, g_k4xGLSavedTib+8(%rip)
    movq %gs:16, %rbx
    movq %rbx, g_k4xGLSavedTib+16(%rip)
    # The call starts a registration list of its own, as a fibre does.
    # Under Wine the dispatcher also calls the handlers listed there, each
    # once its walk reaches a stack position above it: the caller's lie
    # below the private stack (as a rule), so the outermost of them, which
    # ends the thread, would run before any handler of the frames between.
    movq $-1, %gs:0
    leaq g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"((%rip), %rbx
    movq %rbx, %gs:8
    leaq g_k4xGLStack(%rip), %rbx
    movq %rbx, %gs:16
    GL_COPY13
    call *%r11
    leaq g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"(-160(%rip), %rsp
    movq g_k4xGLSavedTib(%rip), %r10
    movq %r10, %gs:0
    movq g_k4xGLSavedTib+8(%rip), %r10
    movq %r10, %gs:8
    movq g_k4xGLSavedTib+16(%rip), %r10
    movq %r10, %gs:16
    addq $104, %rsp
    popq %rbx
    # Back to the trampoline's stack, where the return address still is: a
    # real return keeps the processor's return predictions in step.
    movq 24(%rsp), %rsp
    subq $8, %rsp
    ret
    .seh_endproc
)");

// Heap-thunk variant. In: r11 the target (the heap thunk's), which goes
// into the process-wide cell. Always on the current stack, no re-entry
// report; an empty cell loads as the dispatcher does (nothing to call: 0).
asm(R"(
    .text
    .globl k4xGLHeapThunkDispatch
    .def k4xGLHeapThunkDispatch; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xGLHeapThunkDispatch
k4xGLHeapThunkDispatch:
    pushq %rbx
    .seh_pushreg %rbx
    subq $224, %rsp
    .seh_stackalloc 224
    .seh_endprologue
    movq %rsp, %rbx
    movq %r11, g_k4xGLHeapThunkCell(%rip)
    testq %r11, %r11
    jnz 5f
    GL_SAVE_ARGS
    call k4xGLHeapThunkTarget
    movq %rax, 144(%rsp)
    GL_LOAD_ARGS
    testq %r11, %r11
    jnz 5f
    xorl %eax, %eax
    jmp 6f
5:
    leaq 240(%rsp), %r10
    GL_CALL 0, 0
6:
    addq $224, %rsp
    popq %rbx
    ret
    .seh_endproc
)");

/* clang-format on */

#endif
