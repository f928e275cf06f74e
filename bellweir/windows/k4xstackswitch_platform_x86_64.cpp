// x86-64 (Windows x64 ABI) half of stack switching and fibres: the thunk
// encoding, the entry stub, the call onto another stack and the fibre
// context switch. The i386 half is k4xstackswitch_platform_i386.cpp; both
// implement k4xstackswitch_arch.h.
//
// Thunk (24 bytes):   49 BB <function:8>   mov r11, function
//                     FF 25 00 00 00 00    jmp [rip]
//                     <stub address:8>     lock or no-lock entry
// The lock flag is carried by which of the two entries the thunk jumps to;
// each loads it into r10d. A call that the entry hook only has to name
// then takes a short path (a direct call, or straight onto the runtime's
// stack); any other goes on to the shared stub, which calls the hook.
//
// Stack changes are described to the unwinder with a machine frame, so
// exceptions raised on the runtime's stack unwind back onto the
// application's; the frames' handlers keep the thread's stack bounds and
// the switch state right while they do. (An unwind from a frame above its
// target's address is refused, which a callback's exception caught on a
// lower runtime stack would need: k4xStackSwitchCallOnGameStack carries
// those across itself.)
#if defined(__x86_64__)

#include <stddef.h>
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xfibre.h"
#include "k4xmetrics.h"
#include "k4xstackswitch_arch.h"

// Where the entry stubs' fast paths find the state the entry hook tests.
#define K4X_DG_CURRENT_FUNCTION 3712
#define K4X_DG_API_TRACE        3732
#define K4X_DG_API_THREADS      3860
#define K4X_DG_MAIN_THREAD      3920
#define K4X_FG_CURRENT_FIBRE    0
#define K4X_FG_MAIN_FIBRE       8
#define K4X_FG_STACK_SWITCH     248
#define K4X_FG_GAME_STACK       256
#define K4X_FG_IN_LOADER_STACK  264
#define K4X_FG_LOADER_STACK     272
#define K4X_FG_API_LOCK         280
#define K4X_FIBRE_STACK_LOW     8
#define K4X_FIBRE_STACK_SIZE    16
#define K4X_FIBRE_ALLOCATION    40
#define K4X_FIBRE_GUARANTEE     48
static_assert(offsetof(k4xDeviceGlobals, currentApiFunction) == K4X_DG_CURRENT_FUNCTION, "layout");
static_assert(offsetof(k4xDeviceGlobals, apiTrace) == K4X_DG_API_TRACE, "layout");
static_assert(offsetof(k4xDeviceGlobals, apiThreadCount) == K4X_DG_API_THREADS, "layout");
static_assert(offsetof(k4xDeviceGlobals, mainThreadId) == K4X_DG_MAIN_THREAD, "layout");
static_assert(offsetof(k4xFibreGlobals, fibreTLS.currentFibre) == K4X_FG_CURRENT_FIBRE, "layout");
static_assert(offsetof(k4xFibreGlobals, fibreTLS.mainFibre) == K4X_FG_MAIN_FIBRE, "layout");
static_assert(offsetof(k4xFibreGlobals, ssGlobs.stackSwitch) == K4X_FG_STACK_SWITCH, "layout");
static_assert(offsetof(k4xFibreGlobals, ssGlobs.gameStack) == K4X_FG_GAME_STACK, "layout");
static_assert(offsetof(k4xFibreGlobals, ssGlobs.threadLocalGlobals.inLoaderStack) == K4X_FG_IN_LOADER_STACK,
              "layout");
static_assert(offsetof(k4xFibreGlobals, ssGlobs.threadLocalGlobals.loaderStack) == K4X_FG_LOADER_STACK,
              "layout");
static_assert(offsetof(k4xFibreGlobals, ssGlobs.apiLock) == K4X_FG_API_LOCK, "layout");
static_assert(offsetof(k4xFibre, stackLow) == K4X_FIBRE_STACK_LOW, "layout");
static_assert(offsetof(k4xFibre, stackSize) == K4X_FIBRE_STACK_SIZE && sizeof(s32) == 4, "layout");
static_assert(offsetof(k4xFibre, allocation) == K4X_FIBRE_ALLOCATION, "layout");
static_assert(offsetof(k4xFibre, guarantee) == K4X_FIBRE_GUARANTEE && sizeof(u32) == 4, "layout");
static_assert(sizeof(g_k4xDeviceGlobals.apiTrace) == 1 && sizeof(g_k4xMetricsEnabled) == 1 &&
                  sizeof(g_k4xDeviceGlobals.apiThreadCount) == 4 &&
                  sizeof(g_k4xDeviceGlobals.mainThreadId) == 4 &&
                  sizeof(g_k4xFibreGlobals.ssGlobs.stackSwitch) == 1 &&
                  sizeof(g_k4xFibreGlobals.ssGlobs.threadLocalGlobals.inLoaderStack) == 1,
              "the widths the stubs read");
#define K4X_STR2(x)       #x
#define K4X_STR(x)        K4X_STR2(x)
#define DG(field)         K4X_STR(K4X_DG_##field) "+g_k4xDeviceGlobals(%rip)"
#define FG(field)         K4X_STR(K4X_FG_##field) "+g_k4xFibreGlobals(%rip)"
#define FIBRE(field, reg) K4X_STR(K4X_FIBRE_##field) "(" reg ")"

extern "C" {

void k4xStackSwitchThunkEntryLock(void);
void k4xStackSwitchThunkEntryNoLock(void);

void k4xStackSwitchWriteThunk_platform(void* slot, void* function, bool lock)
{
    unsigned char* p = static_cast<unsigned char*>(slot);
    void* entry = lock ? reinterpret_cast<void*>(&k4xStackSwitchThunkEntryLock)
                       : reinterpret_cast<void*>(&k4xStackSwitchThunkEntryNoLock);
    p[0] = 0x49;
    p[1] = 0xBB;
    memcpy(p + 2, &function, 8);
    p[10] = 0xFF;
    p[11] = 0x25;
    memset(p + 12, 0, 4);
    memcpy(p + 16, &entry, 8);
}

void* k4xStackSwitchThunkFunction_platform(const void* slot)
{
    void* function;
    memcpy(&function, static_cast<const unsigned char*>(slot) + 2, 8);
    return function;
}

bool k4xStackSwitchThunkLock_platform(const void* slot)
{
    void* entry;
    memcpy(&entry, static_cast<const unsigned char*>(slot) + 16, 8);
    return entry == reinterpret_cast<void*>(&k4xStackSwitchThunkEntryLock);
}

}  // extern "C"

// The shared entry stub. In: r10d lock flag, r11 implementation, the
// application's arguments untouched (rcx, rdx, r8, r9, xmm0-3, stack
// arguments 5 to 12 above the home area). Frame (240 bytes above rsp):
//   0   home area of the calls made here
//   32  stack arguments 5-12 for a direct call
//   96  rcx rdx r8 r9          128 xmm0-3
//   192 rax result             208 xmm0 result
//   224 implementation         232 lock flag
asm(R"(
# The application's stack arguments 5-12, from base + at, to the home
# area's end at 32(%rsp) of the frame that makes the call (uses rax).
    .macro K4X_COPY_STACK_ARGS base, at
    .irp i, 0, 8, 16, 24, 32, 40, 48, 56
    movq \at+\i(\base), %rax
    movq %rax, 32+\i(%rsp)
    .endr
    .endm

# After a short path's call: on the device thread, with no trace to write
# and no API lock to give back (the lock flag at slot(%rsp)), the name is
# cleared here and the code goes on; an other thread goes to 2f, and a
# call that has those steps to make to 3f, the full k4xEntryApiLeave.
    .macro K4X_LEAVE_FAST slot
    movl %gs:0x48, %ecx
    cmpl %ecx, )" DG(MAIN_THREAD) R"(
    jne 2f
    cmpb $0, )" DG(API_TRACE) R"(
    jne 3f
    cmpl $0, \slot(%rsp)
    je 1f
    cmpq $0, )" FG(API_LOCK) R"(
    je 1f
    cmpl $0, )" DG(API_THREADS) R"(
    jne 3f
1:
    movq $0, )" DG(CURRENT_FUNCTION) R"(
    .endm

    .text
    .globl k4xStackSwitchThunkEntryLock
    .def k4xStackSwitchThunkEntryLock; .scl 2; .type 32; .endef
    .p2align 4
k4xStackSwitchThunkEntryLock:
    movl $1, %r10d
    jmp 0f

    .globl k4xStackSwitchThunkEntryNoLock
    .def k4xStackSwitchThunkEntryNoLock; .scl 2; .type 32; .endef
    .p2align 4
k4xStackSwitchThunkEntryNoLock:
    xorl %r10d, %r10d
0:                                  # the entry hook's tests, on the caller's frame
    movl %gs:0x48, %eax
    cmpl %eax, )" DG(MAIN_THREAD) R"(
    jne k4xStackSwitchThunkEntry    # another thread
    testl %r10d, %r10d
    jz 1f
    cmpq $0, )" FG(API_LOCK) R"(
    je 1f
    cmpl $0, )" DG(API_THREADS) R"(
    jne k4xStackSwitchThunkEntry    # the API lock to take
1:
    cmpb $0, g_k4xMetricsEnabled(%rip)
    jne k4xStackSwitchThunkEntry    # the call to count
    cmpb $0, )" DG(API_TRACE) R"(
    jne k4xStackSwitchThunkEntry    # the call to trace
    movq %r11, )" DG(CURRENT_FUNCTION) R"(
    cmpb $0, )" FG(STACK_SWITCH) R"(
    je k4xStackSwitchThunkDirect
    cmpb $0, )" FG(IN_LOADER_STACK) R"(
    jne k4xStackSwitchThunkDirect
    movq )" FG(LOADER_STACK) R"(, %rax
    testq %rax, %rax
    jnz k4xStackSwitchThunkSwitched
    jmp k4xStackSwitchThunkDirect

    .globl k4xStackSwitchThunkEntry
    .def k4xStackSwitchThunkEntry; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xStackSwitchThunkEntry
k4xStackSwitchThunkEntry:
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rdi
    .seh_pushreg %rdi
    subq $240, %rsp
    .seh_stackalloc 240
    .seh_handler k4xStackSwitchEntryHandler_platform, @unwind
    .seh_endprologue
    movq %r11, %rbx
    movl %r10d, %esi
    movq %r11, 224(%rsp)
    movq %r10, 232(%rsp)
    leaq 264(%rsp), %rdi            # the application's stack pointer
    movq %rcx, 96(%rsp)
    movq %rdx, 104(%rsp)
    movq %r8, 112(%rsp)
    movq %r9, 120(%rsp)
    movdqu %xmm0, 128(%rsp)
    movdqu %xmm1, 144(%rsp)
    movdqu %xmm2, 160(%rsp)
    movdqu %xmm3, 176(%rsp)
    movl %esi, %ecx
    movq %rbx, %rdx
    call k4xStackSwitchThunkEnterForStack
    testq %rax, %rax
    jz 1f
    movq %rax, %rcx                 # the runtime's stack
    movq %rdi, %rdx                 # the application's stack pointer
    movq %rbx, %r8                  # implementation
    leaq 96(%rsp), %r9              # saved argument registers
    call k4xStackSwitchRunOnLoader_platform
    jmp 2f
1:
    K4X_COPY_STACK_ARGS %rdi, 40
    movq 96(%rsp), %rcx
    movq 104(%rsp), %rdx
    movq 112(%rsp), %r8
    movq 120(%rsp), %r9
    movdqu 128(%rsp), %xmm0
    movdqu 144(%rsp), %xmm1
    movdqu 160(%rsp), %xmm2
    movdqu 176(%rsp), %xmm3
    call *%rbx
2:
    movq %rax, 192(%rsp)
    movdqu %xmm0, 208(%rsp)
    movl %esi, %ecx
    movq %rbx, %rdx
    call k4xEntryApiLeave
    movq 192(%rsp), %rax
    movdqu 208(%rsp), %xmm0
    addq $240, %rsp
    popq %rdi
    popq %rsi
    popq %rbx
    ret
    .seh_endproc
)");

// The fast paths, for a call on the device thread that the entry hook
// only names (no lock to take, no metrics, no trace); the name is set.
// The direct call's frame is the full stub's (its handler reads the same
// slots); the leave steps are tested again after the call, which may have
// turned tracing on or started an API thread.
// In: r10d lock flag, r11 implementation; k4xStackSwitchThunkSwitched
// also rax, the runtime's stack.
asm(R"(
    .text
    .def k4xStackSwitchThunkDirect; .scl 3; .type 32; .endef
    .p2align 4
    .seh_proc k4xStackSwitchThunkDirect
k4xStackSwitchThunkDirect:
    subq $248, %rsp
    .seh_stackalloc 248
    .seh_handler k4xStackSwitchEntryHandler_platform, @unwind
    .seh_endprologue
    movq %r11, 224(%rsp)
    movq %r10, 232(%rsp)
    K4X_COPY_STACK_ARGS %rsp, 288
    call *%r11
    K4X_LEAVE_FAST 232
2:
    addq $248, %rsp
    ret
3:
    movq %rax, 192(%rsp)
    movdqu %xmm0, 208(%rsp)
    movl 232(%rsp), %ecx
    movq 224(%rsp), %rdx
    call k4xEntryApiLeave
    movq 192(%rsp), %rax
    movdqu 208(%rsp), %xmm0
    jmp 2b
    .seh_endproc
)");

// The fast switched call: straight onto the runtime's stack, below a
// machine frame that leads the unwinder back to the application's caller;
// its handler undoes both the switch and the entry. The argument
// registers stay live: the switch's steps (k4xStackSwitchLoaderEnter, the
// bounds of the runtime's stack) are made here, and the steps back too
// unless the running fibre is not yet recorded. The game stack recorded
// for callbacks is the application's stack pointer at the thunk.
// Frame (128 bytes above rsp): 0 home, 32 stack arguments 5-12, 96
// previous game stack, 104 implementation, 112 lock flag.
asm(R"(
    .text
    .def k4xStackSwitchThunkSwitched; .scl 3; .type 32; .endef
    .p2align 4
    .seh_proc k4xStackSwitchThunkSwitched
k4xStackSwitchThunkSwitched:
    xchgq %rax, %rsp                # rax: the application's stack pointer
    andq $-16, %rsp
    subq $8, %rsp
    pushq $0                        # ss
    pushq %rax
    addq $8, (%rsp)                 # rsp after the return
    pushq $0                        # eflags
    pushq $0                        # cs
    pushq (%rax)                    # rip: the application's return address
    .seh_pushframe
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rsi
    .seh_pushreg %rsi
    subq $128, %rsp
    .seh_stackalloc 128
    .seh_handler k4xStackSwitchThunkHandler_platform, @except, @unwind
    .seh_endprologue
    movq %rax, %rsi
    movq %r11, %rbx
    movq %r11, 104(%rsp)
    movq %r10, 112(%rsp)
    movb $1, )" FG(IN_LOADER_STACK) R"(
    movq )" FG(MAIN_FIBRE) R"(, %rax
    call k4xStackSwitchApplyBounds
    movq )" FG(GAME_STACK) R"(, %rax
    movq %rax, 96(%rsp)
    movq %rsi, )" FG(GAME_STACK) R"(
    K4X_COPY_STACK_ARGS %rsi, 40
    call *%rbx
    cmpb $0, )" FG(IN_LOADER_STACK) R"(
    je 4f                           # the slow steps assert it
    movq )" FG(CURRENT_FIBRE) R"(, %r10
    testq %r10, %r10
    jz 4f
    movq 96(%rsp), %r11
    movq %r11, )" FG(GAME_STACK) R"(
    movb $0, )" FG(IN_LOADER_STACK) R"(
    movq %rax, %rcx
    movq %r10, %rax
    call k4xStackSwitchApplyBounds
    movq %rcx, %rax
5:
    K4X_LEAVE_FAST 112
2:
    addq $128, %rsp
    popq %rsi
    popq %rbx
    movq 24(%rsp), %r11             # back to the return address on the
    leaq -8(%r11), %rsp             # application's stack, and a real
    ret                             # return, which the processor foresees
3:
    movq %rax, 32(%rsp)
    movdqu %xmm0, 48(%rsp)
    movl 112(%rsp), %ecx
    movq %rbx, %rdx
    call k4xEntryApiLeave
    movq 32(%rsp), %rax
    movdqu 48(%rsp), %xmm0
    jmp 2b
4:
    movq %rax, 32(%rsp)
    movdqu %xmm0, 48(%rsp)
    movq 96(%rsp), %rcx
    call k4xStackSwitchLoaderLeave
    movq 32(%rsp), %rax
    movdqu 48(%rsp), %xmm0
    jmp 5b
    .seh_endproc

# The thread's stack bounds from the fibre in rax (when it has a stack),
# as k4xFibreApplyStackBoundsInline sets them; uses only r10 and r11.
    .def k4xStackSwitchApplyBounds; .scl 3; .type 32; .endef
    .p2align 4
k4xStackSwitchApplyBounds:
    testq %rax, %rax
    jz 1f
    movq )" FIBRE(STACK_LOW, "%rax") R"(, %r10
    testq %r10, %r10
    jz 1f
    movslq )" FIBRE(STACK_SIZE, "%rax") R"(, %r11
    addq %r10, %r11
    movq %r10, %gs:0x10
    movq %r11, %gs:0x08
    movq )" FIBRE(ALLOCATION, "%rax") R"(, %r10
    testq %r10, %r10
    jz 1f
    movq %r10, %gs:0x1478
    movl )" FIBRE(GUARANTEE, "%rax") R"(, %r10d
    movl %r10d, %gs:0x1748
1:
    ret
)");

// The switched call: on the runtime's stack, below a machine frame that
// leads the unwinder back to the entry stub on the application's stack.
// In: rcx runtime stack, rdx application stack pointer (its stack
// arguments at +40), r8 implementation, r9 saved argument registers.
// The game stack recorded for callbacks is the entry's own stack pointer:
// the entry stub's frame lies above it. Frame (160 bytes above rsp):
// 0 home, 32 stack arguments 5-12, 96 previous game stack, 104 application
// stack pointer, 112 rax result, 128 xmm0 result.
asm(R"(
    .text
    .globl k4xStackSwitchRunOnLoader_platform
    .def k4xStackSwitchRunOnLoader_platform; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xStackSwitchRunOnLoader_platform
k4xStackSwitchRunOnLoader_platform:
    movq %rsp, %rax
    movq %rcx, %rsp
    andq $-16, %rsp
    subq $8, %rsp
    pushq $0                        # ss
    leaq 8(%rax), %r10
    pushq %r10                      # rsp after the return
    pushq $0                        # eflags
    pushq $0                        # cs
    pushq (%rax)                    # rip: the return into the entry stub
    .seh_pushframe
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rdi
    .seh_pushreg %rdi
    pushq %r12
    .seh_pushreg %r12
    subq $160, %rsp
    .seh_stackalloc 160
    .seh_handler k4xStackSwitchLoaderHandler_platform, @except, @unwind
    .seh_endprologue
    movq %rax, %r12                 # below it the application's stack is free
    movq %rdx, %rsi
    movq %r8, %rbx
    movq %r9, %rdi
    movq %rsi, 104(%rsp)
    movq %r12, %rcx
    call k4xStackSwitchLoaderEnter
    movq %rax, 96(%rsp)
    K4X_COPY_STACK_ARGS %rsi, 40
    movq 0(%rdi), %rcx
    movq 8(%rdi), %rdx
    movq 16(%rdi), %r8
    movq 24(%rdi), %r9
    movdqu 32(%rdi), %xmm0
    movdqu 48(%rdi), %xmm1
    movdqu 64(%rdi), %xmm2
    movdqu 80(%rdi), %xmm3
    call *%rbx
    movq %rax, 112(%rsp)
    movdqu %xmm0, 128(%rsp)
    movq 96(%rsp), %rcx
    call k4xStackSwitchLoaderLeave
    movq 112(%rsp), %rax
    movdqu 128(%rsp), %xmm0
    addq $160, %rsp
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbx
    movq 24(%rsp), %r11             # back to the return address on the
    leaq -8(%r11), %rsp             # application's stack, and a real
    ret                             # return, which the processor foresees
    .seh_endproc
)");

// k4xStackSwitchCallOnStack_platform(sp, fn, args, spSlot): fn(args[0..5])
// on the stack below sp, under a machine frame back to the caller; *spSlot
// (when given) gets the caller's stack pointer, below which nothing of the
// caller is live. Frame (72 bytes above rsp): 0 home, 32 arguments 5, 6.
asm(R"(
    .text
    .globl k4xStackSwitchCallOnStack_platform
    .def k4xStackSwitchCallOnStack_platform; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xStackSwitchCallOnStack_platform
k4xStackSwitchCallOnStack_platform:
    movq %rsp, %rax
    testq %r9, %r9
    jz 1f
    movq %rsp, (%r9)
1:
    movq %rcx, %rsp
    andq $-16, %rsp
    subq $8, %rsp
    pushq $0
    leaq 8(%rax), %r10
    pushq %r10
    pushq $0
    pushq $0
    pushq (%rax)
    .seh_pushframe
    pushq %rbx
    .seh_pushreg %rbx
    subq $72, %rsp
    .seh_stackalloc 72
    .seh_handler k4xStackSwitchGameHandler_platform, @except
    .seh_endprologue
    movq %rdx, %rbx
    movq 32(%r8), %rax
    movq %rax, 32(%rsp)
    movq 40(%r8), %rax
    movq %rax, 40(%rsp)
    movq 0(%r8), %rcx
    movq 8(%r8), %rdx
    movq 24(%r8), %r9
    movq 16(%r8), %r8
    call *%rbx
    addq $72, %rsp
    popq %rbx
    movq 24(%rsp), %r11
    leaq -8(%r11), %rsp
    ret
    .seh_endproc

    .globl k4xStackSwitchCurrentSp_platform
    .def k4xStackSwitchCurrentSp_platform; .scl 2; .type 32; .endef
    .p2align 4
k4xStackSwitchCurrentSp_platform:
    leaq 8(%rsp), %rax
    ret
)");

// Fibre context switch. Saved on the stack, from the saved stack pointer
// up: rbx rbp rsi rdi, then the address of the resume tail, r12-r15,
// mxcsr and the x87 control word, xmm6-15, the return address. A fresh
// frame (k4xFibreReset) holds four zero words and the start routine, so
// the first switch pops the same four words and "returns" into it.
asm(R"(
    .text
    .globl k4xFibreSwitchContext_platform
    .def k4xFibreSwitchContext_platform; .scl 2; .type 32; .endef
    .p2align 4
k4xFibreSwitchContext_platform:
    subq $168, %rsp
    movdqu %xmm6, 0(%rsp)
    movdqu %xmm7, 16(%rsp)
    movdqu %xmm8, 32(%rsp)
    movdqu %xmm9, 48(%rsp)
    movdqu %xmm10, 64(%rsp)
    movdqu %xmm11, 80(%rsp)
    movdqu %xmm12, 96(%rsp)
    movdqu %xmm13, 112(%rsp)
    movdqu %xmm14, 128(%rsp)
    movdqu %xmm15, 144(%rsp)
    stmxcsr 160(%rsp)
    fnstcw 164(%rsp)
    pushq %r15
    pushq %r14
    pushq %r13
    pushq %r12
    leaq k4xFibreResumeTail(%rip), %rax
    pushq %rax
    pushq %rdi
    pushq %rsi
    pushq %rbp
    pushq %rbx
    movq %rsp, (%rcx)
    movq %rdx, %rsp
    popq %rbx
    popq %rbp
    popq %rsi
    popq %rdi
    ret

    .p2align 4
k4xFibreResumeTail:
    popq %r12
    popq %r13
    popq %r14
    popq %r15
    movdqu 0(%rsp), %xmm6
    movdqu 16(%rsp), %xmm7
    movdqu 32(%rsp), %xmm8
    movdqu 48(%rsp), %xmm9
    movdqu 64(%rsp), %xmm10
    movdqu 80(%rsp), %xmm11
    movdqu 96(%rsp), %xmm12
    movdqu 112(%rsp), %xmm13
    movdqu 128(%rsp), %xmm14
    movdqu 144(%rsp), %xmm15
    ldmxcsr 160(%rsp)
    fldcw 164(%rsp)
    addq $168, %rsp
    ret

    .globl k4xFibreExitContext_platform
    .def k4xFibreExitContext_platform; .scl 2; .type 32; .endef
    .p2align 4
k4xFibreExitContext_platform:
    movq %rcx, %rsp
    movq %rsp, %rbx
    andq $-16, %rsp
    subq $32, %rsp
    movq %r8, %rcx
    call *%rdx
    movq %rbx, %rsp
    popq %rbx
    popq %rbp
    popq %rsi
    popq %rdi
    ret

    .globl k4xFibreStart_platform
    .def k4xFibreStart_platform; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc k4xFibreStart_platform
k4xFibreStart_platform:
    pushq %rbp
    .seh_pushreg %rbp
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    .seh_endprologue
    andq $-16, %rsp
    subq $32, %rsp
    call k4xFibreRun
    ud2
    .seh_endproc
)");

#endif
