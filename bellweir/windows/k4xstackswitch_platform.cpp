// Windows half of stack switching and fibres: the thread information
// block's stack bounds, the thread id, and the exception handlers of the
// switching frames.
#include <windows.h>

#include "k4xfibre.h"
#include "k4xstackswitch.h"
#include "k4xstackswitch_arch.h"

namespace {

// Offsets of DeallocationStack and GuaranteedStackBytes in the thread
// environment block.
#if defined(__x86_64__)
const size_t kDeallocationStackOffset = 0x1478;
const size_t kGuaranteedStackBytesOffset = 0x1748;
#else
const size_t kDeallocationStackOffset = 0xE0C;
const size_t kGuaranteedStackBytesOffset = 0xF78;
#endif

// The thread's TEB (read directly: the header's intrinsic trips the
// compiler's bounds check).
NT_TIB* currentTib()
{
    void* teb;
#if defined(__x86_64__)
    asm volatile("movq %%gs:0x30, %0" : "=r"(teb));
#else
    asm volatile("movl %%fs:0x18, %0" : "=r"(teb));
#endif
    return static_cast<NT_TIB*>(teb);
}

}  // namespace

extern "C" {

void k4xFibreGetThreadStack_platform(void** limit, void** base, void** allocation)
{
    NT_TIB* tib = currentTib();
    *limit = tib->StackLimit;
    *base = tib->StackBase;
    *allocation = *reinterpret_cast<void**>(reinterpret_cast<char*>(tib) + kDeallocationStackOffset);
}

void k4xFibreSetThreadStack_platform(void* limit, void* base, void* allocation)
{
    NT_TIB* tib = currentTib();
    tib->StackLimit = limit;
    tib->StackBase = base;
    if (allocation)
        *reinterpret_cast<void**>(reinterpret_cast<char*>(tib) + kDeallocationStackOffset) = allocation;
}

u32 k4xFibreGetStackGuarantee_platform(void)
{
    return *reinterpret_cast<u32*>(reinterpret_cast<char*>(currentTib()) + kGuaranteedStackBytesOffset);
}

void k4xFibreSetStackGuarantee_platform(u32 bytes)
{
    *reinterpret_cast<u32*>(reinterpret_cast<char*>(currentTib()) + kGuaranteedStackBytesOffset) = bytes;
}

void* k4xFibreGetExceptionList_platform(void)
{
    return currentTib()->ExceptionList;
}

void k4xFibreSetExceptionList_platform(void* list)
{
    currentTib()->ExceptionList = static_cast<EXCEPTION_REGISTRATION_RECORD*>(list);
}

u32 k4xOSCurrentThreadId_platform(void)
{
    // GetCurrentThreadId without the call: the id in the TEB's client id.
    u32 id;
#if defined(__x86_64__)
    asm volatile("movl %%gs:0x48, %0" : "=r"(id));
#else
    asm volatile("movl %%fs:0x24, %0" : "=r"(id));
#endif
    return id;
}

#if defined(__x86_64__)

// The entry stub's frame is being unwound: the call it made is over.
EXCEPTION_DISPOSITION k4xStackSwitchEntryHandler_platform(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                          void*)
{
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        char* f = static_cast<char*>(frame);
        void* function = *reinterpret_cast<void**>(f + 224);
        bool lock = *reinterpret_cast<u64*>(f + 232) != 0;
        k4xEntryApiLeave(lock, function);
    }
    return ExceptionContinueSearch;
}

// The fast switched call of the x86-64 entry stub: one frame for the
// entry and the switch (previous game stack at 96, implementation at 104,
// lock flag at 112), undone in the order the two frames of the full stub
// undo them.
EXCEPTION_DISPOSITION k4xStackSwitchThunkHandler_platform(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                          void*)
{
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        char* f = static_cast<char*>(frame);
        k4xStackSwitchSetGameStack(*reinterpret_cast<void**>(f + 96));
        k4xStackSwitchLeaveLoader();
        k4xEntryApiLeave(*reinterpret_cast<u64*>(f + 112) != 0, *reinterpret_cast<void**>(f + 104));
    } else {
        k4xFibreApplyCombinedStackBounds();
    }
    return ExceptionContinueSearch;
}

// Where the switched call keeps the previous game stack, from its frame
// (x86-64: the frame's stack pointer; i386: its registration record).
const ptrdiff_t kLoaderPreviousGameStack = 96;
#else
const ptrdiff_t kLoaderPreviousGameStack = -32;
#endif

// The switched call on the runtime's stack. While a handler is searched
// for, the search goes on up the application's stack, so the bounds must
// cover both stacks; when the frame is unwound, the switch is undone.
EXCEPTION_DISPOSITION k4xStackSwitchLoaderHandler_platform(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                           void*)
{
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        char* f = static_cast<char*>(frame);
        k4xStackSwitchSetGameStack(*reinterpret_cast<void**>(f + kLoaderPreviousGameStack));
        k4xStackSwitchLeaveLoader();
    } else {
        k4xFibreApplyCombinedStackBounds();
    }
    return ExceptionContinueSearch;
}

// A call on the application's stack from the runtime's: the search goes
// on up the runtime's stack. The caller undoes the switch when unwound.
EXCEPTION_DISPOSITION k4xStackSwitchGameHandler_platform(EXCEPTION_RECORD* record, void*, CONTEXT*, void*)
{
    if (!(record->ExceptionFlags & EXCEPTION_UNWINDING))
        k4xFibreApplyCombinedStackBounds();
    return ExceptionContinueSearch;
}

}  // extern "C"
