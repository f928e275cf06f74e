// i386 half of the GL glue: the entry thunks, the dispatcher, the call
// trampoline, k4xGLStackCall and the heap-thunk variant. The x86-64 half
// is k4xgl_trampoline_x86_64.cpp; both implement k4xgl_thunks.h.
//
// Entry thunk:   B8 <cell:4>      mov eax, cell
//                E9 <rel:4>       jmp k4xGLDispatch
// Heap thunk:    C7 05 <k4xGLHeapThunkCell:4> <target:4>
//                E9 <rel:4>       jmp k4xGLHeapThunkDispatch
//                5 bytes int3
//
// The library functions use the standard-call convention (they pop their
// arguments), the application the C one: the trampoline keeps the
// caller's stack pointer in a cell and puts it back, whatever the callee
// popped. Without stack switching the call runs on the private stack with
// 13 argument words copied, the thread's stack base and limit set to it
// and, above the call, a registration record whose handler
// (k4xGLTrampolineHandler_platform) lets an exception's search go on up
// the caller's stack and puts the caller's state back when unwound.
#if defined(__i386__)

#include <string.h>

#include "k4xgl_thunks.h"

// The assembly text is laid out by hand.
/* clang-format off */
#define K4X_GL_STR2(x) #x
#define K4X_GL_STR(x) K4X_GL_STR2(x)

extern "C" void k4xGLWriteHeapThunk_platform(void* code, const void* target)
{
    unsigned char* p = static_cast<unsigned char*>(code);
    u32 cell = static_cast<u32>(reinterpret_cast<uintptr_t>(&g_k4xGLHeapThunkCell));
    u32 fn = static_cast<u32>(reinterpret_cast<uintptr_t>(target));
    u32 rel = static_cast<u32>(reinterpret_cast<uintptr_t>(&k4xGLHeapThunkDispatch) -
                               (reinterpret_cast<uintptr_t>(code) + 15));
    p[0] = 0xC7;
    p[1] = 0x05;
    memcpy(p + 2, &cell, 4);
    memcpy(p + 6, &fn, 4);
    p[10] = 0xE9;
    memcpy(p + 11, &rel, 4);
    memset(p + 15, 0xCC, K4X_GL_HEAP_THUNK_SIZE - 15);
}

// One entry thunk per function with an API slot.
#define K4X_GL_ENTRY_1(index, name)                                        \
    ".globl _k4xGLEntry_" #name "\n"                                       \
    ".def _k4xGLEntry_" #name "; .scl 2; .type 32; .endef\n"               \
    ".p2align 4\n"                                                         \
    "_k4xGLEntry_" #name ":\n"                                             \
    "    movl $_g_k4xGLEntryCells+4*" #index ", %eax\n"                    \
    "    jmp _k4xGLDispatch\n"
#define K4X_GL_ENTRY_0(index, name)
#define K4X_GL_ENTRY(index, name, mask, slot, words, ret, params, args) \
    K4X_GL_ENTRY_##slot(index, name)
asm(".text\n" K4X_GL_FUNCTIONS(K4X_GL_ENTRY));

// The macros below are the shared pieces.
//   GL_COPY13 base, first: pushes 13 words from first(base) upwards, so
//     that the word at first(base) ends lowest.
//   GL_NESTED first: a call while another is in progress, on the current
//     stack in a frame of its own (the outer call's cells stay as they
//     are); the arguments start at first(%esp) on entry; target in ecx.
asm(R"(
    .macro GL_COPY13 base, first
    pushl \first+48(\base)
    pushl \first+44(\base)
    pushl \first+40(\base)
    pushl \first+36(\base)
    pushl \first+32(\base)
    pushl \first+28(\base)
    pushl \first+24(\base)
    pushl \first+20(\base)
    pushl \first+16(\base)
    pushl \first+12(\base)
    pushl \first+8(\base)
    pushl \first+4(\base)
    pushl \first(\base)
    .endm

    .macro GL_NESTED first
    pushl %ebp
    movl %esp, %ebp
    GL_COPY13 %ebp, \first+4
    call *%ecx
    movl %ebp, %esp
    popl %ebp
    ret
    .endm
)");

// Dispatcher. In: eax the entry cell, the caller's frame untouched.
asm(R"(
    .text
    .globl _k4xGLDispatch
    .def _k4xGLDispatch; .scl 2; .type 32; .endef
    .p2align 4
_k4xGLDispatch:
    movl (%eax), %ecx
    testl %ecx, %ecx
    jz 1f
    jmp _k4xGLTrampoline
1:
    pushl %eax
    call _k4xGLDispatchLoad
    addl $4, %esp
    movl %eax, %ecx
    jmp _k4xGLTrampoline
)");

// Trampoline. In: ecx the target, the caller's return address and
// arguments on the stack.
asm(R"(
    .text
    .globl _k4xGLTrampoline
    .def _k4xGLTrampoline; .scl 2; .type 32; .endef
    .p2align 4
_k4xGLTrampoline:
    cmpl $0, _g_k4xGLSavedSp
    jne 3f
    movl _g_k4xGLStackSwitchFlag, %eax
    cmpb $0, (%eax)
    jne 2f
    # The private stack.
    popl _g_k4xGLSavedReturn
    movl %esp, _g_k4xGLSavedSp
    movl %fs:0, %eax
    movl %eax, _g_k4xGLSavedTib
    movl %fs:4, %eax
    movl %eax, _g_k4xGLSavedTib+4
    movl %fs:8, %eax
    movl %eax, _g_k4xGLSavedTib+8
    movl $_g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"(, %fs:4
    movl $_g_k4xGLStack, %fs:8
    # The dispatcher takes no registration record outside the thread's
    # bounds: one of the call's own in the 8 bytes above where it starts,
    # first in the list, widens them to the caller's stack for the search.
    movl _g_k4xGLSavedTib, %eax
    movl %eax, _g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"(-8
    movl $_k4xGLTrampolineHandler_platform, _g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"(-4
    movl $_g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"(-8, %fs:0
    movl %esp, %edx
    movl $_g_k4xGLStack+)" K4X_GL_STR(K4X_GL_STACK_SIZE) R"(-8, %esp
    GL_COPY13 %edx, 0
    call *%ecx
    movl _g_k4xGLSavedSp, %esp
    movl _g_k4xGLSavedTib, %ecx
    movl %ecx, %fs:0
    movl _g_k4xGLSavedTib+4, %ecx
    movl %ecx, %fs:4
    movl _g_k4xGLSavedTib+8, %ecx
    movl %ecx, %fs:8
    movl $0, _g_k4xGLSavedSp
    jmp *_g_k4xGLSavedReturn
2:
    # Stack switching: the call already runs on the runtime's stack.
    popl _g_k4xGLSavedReturn
    movl %esp, _g_k4xGLSavedSp
    call *%ecx
    movl _g_k4xGLSavedSp, %esp
    movl $0, _g_k4xGLSavedSp
    jmp *_g_k4xGLSavedReturn
3:
    pushl %ecx
    call _k4xGLReportReentry
    popl %ecx
    GL_NESTED 4
)");

// k4xGLStackCall(function, arguments...): the return address in its own
// cell, the function taken off the stack; with stack switching it is
// called where it is, else through the trampoline. The function's slot is
// given back before returning, as the caller removes it.
asm(R"(
    .text
    .globl _k4xGLStackCall
    .def _k4xGLStackCall; .scl 2; .type 32; .endef
    .p2align 4
_k4xGLStackCall:
    cmpl $0, _g_k4xGLSavedSp
    jne 3f
    popl _g_k4xGLStackCallReturn
    popl %ecx
    movl _g_k4xGLStackSwitchFlag, %eax
    cmpb $0, (%eax)
    jne 1f
    call _k4xGLTrampoline
    jmp 2f
1:
    movl %esp, _g_k4xGLSavedSp
    call *%ecx
    movl _g_k4xGLSavedSp, %esp
    movl $0, _g_k4xGLSavedSp
2:
    subl $4, %esp
    jmp *_g_k4xGLStackCallReturn
3:
    movl 4(%esp), %ecx
    pushl %ecx
    call _k4xGLReportReentry
    popl %ecx
    GL_NESTED 8
)");

// Heap-thunk variant. In: the target in k4xGLHeapThunkCell, the caller's
// frame untouched. Always on the current stack, no re-entry report; an
// empty cell loads as the dispatcher does (nothing to call: 0).
asm(R"(
    .text
    .globl _k4xGLHeapThunkDispatch
    .def _k4xGLHeapThunkDispatch; .scl 2; .type 32; .endef
    .p2align 4
_k4xGLHeapThunkDispatch:
    movl _g_k4xGLHeapThunkCell, %ecx
    testl %ecx, %ecx
    jz 3f
1:
    cmpl $0, _g_k4xGLSavedSp
    jne 2f
    popl _g_k4xGLSavedReturn
    movl %esp, _g_k4xGLSavedSp
    call *%ecx
    movl _g_k4xGLSavedSp, %esp
    movl $0, _g_k4xGLSavedSp
    jmp *_g_k4xGLSavedReturn
2:
    GL_NESTED 4
3:
    call _k4xGLHeapThunkTarget
    movl %eax, %ecx
    testl %ecx, %ecx
    jnz 1b
    ret
)");

/* clang-format on */

#endif
