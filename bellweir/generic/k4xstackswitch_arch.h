// The architecture-specific half of stack switching and fibres: thunk
// encoding, the entry stub, the context switch and the thread's stack
// bounds. One assembly source per architecture (i386, x86-64) implements
// the assembly entries; the thread-information accessors are in the
// Windows platform half.
#ifndef K4XSTACKSWITCH_ARCH_H
#define K4XSTACKSWITCH_ARCH_H

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------- thunks

#define K4X_THUNK_SIZE      24
#define K4X_THUNK_COUNT     1024
#define K4X_THUNK_AREA_SIZE (K4X_THUNK_SIZE * K4X_THUNK_COUNT)  // 0x6000

// Writes one thunk into a 24-byte slot: it jumps to the entry stub with
// the lock flag and the implementation, the caller's frame untouched.
void k4xStackSwitchWriteThunk_platform(void* slot, void* function, bool lock);
// The implementation a slot wraps; null for a free slot.
void* k4xStackSwitchThunkFunction_platform(const void* slot);
// The lock flag a slot carries.
bool k4xStackSwitchThunkLock_platform(const void* slot);

// The shared entry stub (jumped to by thunks, never called by name).
void k4xStackSwitchThunkEntry(void);

// Runs fn(args[0..5]) with the stack pointer set just below sp and returns
// its 64-bit result; *spSlot (when not null) first gets the caller's stack
// pointer, below which nothing of the caller's stack is live.
typedef u64 (*k4xStackFn6)(void*, void*, void*, void*, void*, void*);
u64 k4xStackSwitchCallOnStack_platform(void* sp, k4xStackFn6 fn, void* const* args, void** spSlot);

// The stack pointer of the caller (approximately: inside the caller's frame).
void* k4xStackSwitchCurrentSp_platform(void);

// The i386 dispatcher walks the thread's exception-registration list and
// refuses records outside the recorded stack bounds; while a call runs on
// the other stack, the list holds records on both (the application's, with
// the frame around its entry, and the runtime's), so the bounds then cover
// both stacks. The x86-64 stubs' own handlers widen the bounds only while
// an exception is dispatched.
#if defined(__i386__)
#define K4X_STACKSWITCH_BOUNDS_COVER_BOTH 1
#else
#define K4X_STACKSWITCH_BOUNDS_COVER_BOTH 0
#endif

// ---------------------------------------------------------------- fibres

// Pushes the callee-saved state, stores the stack pointer in *saveSp, loads
// loadSp and resumes what is saved there (a switched-away fibre, or the
// fresh frame of k4xFibreReset).
void k4xFibreSwitchContext_platform(void** saveSp, void* loadSp);
// Loads loadSp, calls onTarget(arg) on that stack (the old stack is no
// longer used and may be freed), then resumes what is saved there.
void k4xFibreExitContext_platform(void* loadSp, void (*onTarget)(void*), void* arg);
// The first code of a fresh fibre (stored in its first frame); calls
// k4xFibreRun, which never returns.
void k4xFibreStart_platform(void);
void k4xFibreRun(void);

// Words of a fresh frame below the start routine (the saved registers that
// the first switch pops).
#define K4X_FIBRE_SAVED_WORDS 4

// The thread information block's stack bounds: limit (lowest address),
// base (one past the highest) and the allocation base of the stack.
void k4xFibreGetThreadStack_platform(void** limit, void** base, void** allocation);
void k4xFibreSetThreadStack_platform(void* limit, void* base, void* allocation);
// The bytes the host keeps below the stack limit for dispatching a stack
// overflow (the thread's, or the running fibre's, stack guarantee).
u32 k4xFibreGetStackGuarantee_platform(void);
void k4xFibreSetStackGuarantee_platform(u32 bytes);

// What k4xFibreSetThreadStack_platform and, with an allocation, then
// k4xFibreSetStackGuarantee_platform do, written straight into the thread
// environment block: a switched API call sets the bounds twice, and the
// calls would cost more than the stores.
#if defined(_WIN32) && defined(__x86_64__)
static inline void k4xFibreSetThreadBoundsInline(void* limit, void* base, void* allocation, u32 guarantee)
{
    __asm__ volatile("movq %0, %%gs:0x10\n\tmovq %1, %%gs:0x08" : : "r"(limit), "r"(base) : "memory");
    if (allocation)
        __asm__ volatile("movq %0, %%gs:0x1478\n\tmovl %1, %%gs:0x1748"
                         :
                         : "r"(allocation), "r"(guarantee)
                         : "memory");
}
#elif defined(_WIN32) && defined(__i386__)
static inline void k4xFibreSetThreadBoundsInline(void* limit, void* base, void* allocation, u32 guarantee)
{
    __asm__ volatile("movl %0, %%fs:0x08\n\tmovl %1, %%fs:0x04" : : "r"(limit), "r"(base) : "memory");
    if (allocation)
        __asm__ volatile("movl %0, %%fs:0xE0C\n\tmovl %1, %%fs:0xF78"
                         :
                         : "r"(allocation), "r"(guarantee)
                         : "memory");
}
#else
static inline void k4xFibreSetThreadBoundsInline(void* limit, void* base, void* allocation, u32 guarantee)
{
    k4xFibreSetThreadStack_platform(limit, base, allocation);
    if (allocation)
        k4xFibreSetStackGuarantee_platform(guarantee);
}
#endif

// The thread's exception-registration list: each fibre has its own (a
// fresh one starts with the end marker, K4X_FIBRE_NO_EXCEPTION_LIST).
#define K4X_FIBRE_NO_EXCEPTION_LIST ((void*)(intptr_t)-1)
void* k4xFibreGetExceptionList_platform(void);
void k4xFibreSetExceptionList_platform(void* list);

// Host thread identity (the platform half's; the entry hook reads it
// inline from the thread environment block on every call).
u32 k4xOSCurrentThreadId_platform(void);
#if defined(_WIN32) && (defined(__x86_64__) || defined(__i386__))
static inline u32 k4xOSCurrentThreadIdInline(void)
{
    u32 id;
#if defined(__x86_64__)
    __asm__("movl %%gs:0x48, %0" : "=r"(id));
#else
    __asm__("movl %%fs:0x24, %0" : "=r"(id));
#endif
    return id;
}
#else
#define k4xOSCurrentThreadIdInline k4xOSCurrentThreadId_platform
#endif

#ifdef __cplusplus
}

// Keeps the thread's stack bounds in force across a switch to a Windows
// fiber and back (a box's, the fault fiber): switching back gives the
// thread that fiber's own stack record again, while the stack in use may
// be another (a fibre's, or the GL call's private one).
struct k4xKeepThreadStack {
    void* limit;
    void* base;
    void* allocation;
    k4xKeepThreadStack() { k4xFibreGetThreadStack_platform(&limit, &base, &allocation); }
    ~k4xKeepThreadStack() { k4xFibreSetThreadStack_platform(limit, base, allocation); }
};
#endif

#endif
