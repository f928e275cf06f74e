// The runtime's own fibres.
#include "k4xfibre.h"

#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xstackswitch_arch.h"
#include "k4xstackswitch_deps.h"
#include "qztrace.h"

// Runs several stacks on one thread by keeping a record for each and switching between them.
// Records come from a small fixed pool; the thread's own stack becomes the main fibre the first
// time the current fibre is asked for. A switch updates the current fibre, the thread's stack
// bounds and its exception list before the stack pointer changes, so these always have to move
// together. A created fibre that returns from its entry function exits to the main fibre, and its
// stack is freed only once execution has left it.
k4xFibreGlobals g_k4xFibreGlobals;

void k4xFibreResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_FIBRE, &g_k4xFibreGlobals, sizeof g_k4xFibreGlobals);
}

namespace {

// One record for the whole process, not one per thread, so the fibre calls have to stay on a
// single thread.
k4xFibreTLS* tls()
{
    return &g_k4xFibreGlobals.fibreTLS;
}

k4xFibre* allocEntry()
{
    k4xFibreTLS* t = tls();
    for (int i = 0; i < K4X_FIBRE_POOL_SIZE; ++i) {
        // The search starts after the entry handed out last and wraps round: with 3 entries and
        // counter 2 it tries 2, 0, 1. A record just freed is therefore not the first to be reused,
        // and the stored counter may reach 3 because it is reduced here.
        u32 idx = (t->k4xFibreAllocator.counter + i) % K4X_FIBRE_POOL_SIZE;
        if (!t->k4xFibreAllocator.inUse[idx]) {
            t->k4xFibreAllocator.inUse[idx] = 1;
            t->k4xFibreAllocator.counter = idx + 1;
            k4xFibre* f = &t->k4xFibreAllocator.fibres[idx];
            memset(f, 0, sizeof *f);
            QZ_TRACE(DEVICE_VERBOSE, ("Allocated handle: %p idx=%d", f, (int)idx));
            return f;
        }
    }
    QZ_TRACE(DEVICE, ("ran out of handles"));
    return NULL;
}

// Gives -1 for NULL and for pointers outside the pool. A pointer into the middle of a record still
// gets an index, which is why k4xFibreIsValid also compares the address.
int indexOf(const k4xFibre* f)
{
    const k4xFibre* first = tls()->k4xFibreAllocator.fibres;
    if (f < first || f >= first + K4X_FIBRE_POOL_SIZE)
        return -1;
    return (int)(f - first);
}

void freeEntry(k4xFibre* f)
{
    int idx = indexOf(f);
    if (idx < 0)
        return;
    QZ_TRACE(DEVICE_VERBOSE, ("Free handle: %p idx=%d", f, idx));
    memset(f, 0, sizeof *f);
    tls()->k4xFibreAllocator.inUse[idx] = 0;
}

void freeStack(k4xFibre* f)
{
    // Memory supplied by the caller of k4xFibreCreate, and the thread's own stack, are only
    // forgotten here, not freed.
    if (f->ownsStack && f->allocation)
        k4xFreeOSGuarded(f->allocation);
    f->stackLow = NULL;
    f->allocation = NULL;
}

// Runs on the target's stack once the exiting fibre's stack is no longer used.
struct ExitTarget {
    k4xFibre* target;
};

void finishExit(void* arg)
{
    // The argument lies on the exiting fibre's stack, so the target is read out before the next
    // call frees that stack.
    k4xFibre* target = static_cast<ExitTarget*>(arg)->target;
    // Has to come before k4xFibreSetCurrent, as it deletes whichever fibre is current; in the
    // other order it would free the target.
    k4xFibreDeleteCurrent();
    k4xFibreSetExceptionList_platform(target->exceptionList);
    k4xFibreSetCurrent(target);
}

}  // namespace

extern "C" {

bool k4xFibreIsValid(const k4xFibre* fibre)
{
    int idx = indexOf(fibre);
    return idx >= 0 && tls()->k4xFibreAllocator.inUse[idx] && fibre == &tls()->k4xFibreAllocator.fibres[idx];
}

k4xResult k4xFibreInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_FIBRE, &g_k4xFibreGlobals, sizeof g_k4xFibreGlobals);
    // Called for its side effect: the first call makes the main fibre.
    k4xFibreGetCurrent();
    return 0;
}

void k4xFibreTerminate(void)
{
    QZ_TRACE(FIBRE, ("Terminate"));
    k4xFibreTLS* t = tls();
    for (int i = 0; i < K4X_FIBRE_POOL_SIZE; ++i) {
        k4xFibre* f = &t->k4xFibreAllocator.fibres[i];
        // The current fibre is skipped because this code may be running on its stack, and the main
        // fibre because its stack belongs to the thread.
        if (t->k4xFibreAllocator.inUse[i] && f != t->currentFibre && !f->isMain)
            freeStack(f);
    }
    memset(t, 0, sizeof *t);
    k4xTerminateGlobals(K4X_GLOBALS_FIBRE);
}

// Whatever stack is in use while no fibre is current is taken for the main one. Between
// k4xFibreDeleteCurrent and k4xFibreSetCurrent this must therefore not be called, or it would
// register a second main fibre.
k4xFibre* k4xFibreGetCurrent(void)
{
    k4xFibreTLS* t = tls();
    if (t->currentFibre)
        return t->currentFibre;
    k4xFibre* f = allocEntry();
    if (!f)
        return NULL;
    void *limit, *base, *allocation;
    k4xFibreGetThreadStack_platform(&limit, &base, &allocation);
    f->stackLow = static_cast<u8*>(limit);
    // Stacks grow downwards, so the limit is the low end: limit 0x100000 and base 0x200000 give
    // 0x100000 bytes.
    f->stackSize = (s32)(static_cast<u8*>(base) - static_cast<u8*>(limit));
    f->allocation = allocation;
    f->guarantee = k4xFibreGetStackGuarantee_platform();
    f->isMain = 1;
    t->currentFibre = f;
    t->mainFibre = f;
    QZ_TRACE(FIBRE_VERBOSE, ("Main fibre for this thread: %p", f));
    return f;
}

k4xFibre* k4xFibreGetMain(void)
{
    return tls()->mainFibre;
}

// Reads the record without a check; k4xFibreSwitch and k4xFibreExit validate the target before
// they call it.
void* k4xFibreGetStackPtr(k4xFibre* fibre)
{
    QZ_TRACE(FIBRE_VERBOSE,
             ("k4xFibreGetStackPtr: %p [sp=%p current=%p]", fibre, fibre->savedSp, tls()->currentFibre));
    return fibre->savedSp;
}

void k4xFibreApplyStackBounds(k4xFibre* fibre)
{
    k4xFibreApplyStackBoundsInline(fibre);
}

void k4xFibreApplyCombinedStackBounds(void)
{
    k4xFibre* a = tls()->mainFibre;
    k4xFibre* b = tls()->currentFibre;
    if (!a || !b)
        return;
    // The lowest low end and the highest high end, so the range also takes in whatever lies
    // between the two stacks: 0x1000-0x2000 and 0x8000-0x9000 give 0x1000-0x9000.
    u8* low = a->stackLow < b->stackLow ? a->stackLow : b->stackLow;
    u8* highA = a->stackLow + a->stackSize;
    u8* highB = b->stackLow + b->stackSize;
    k4xFibreSetThreadStack_platform(low, highA > highB ? highA : highB, NULL);
}

// Changes only the bookkeeping and the thread's bounds; the stack pointer is moved by the platform
// switch that goes with it.
void k4xFibreSetCurrent(k4xFibre* fibre)
{
    QZ_TRACE(FIBRE_VERBOSE, ("k4xFibreSetCurrent: %p [sp=%p current=%p]", fibre,
                             fibre ? fibre->savedSp : NULL, tls()->currentFibre));
    tls()->currentFibre = fibre;
    k4xFibreApplyStackBounds(fibre);
}

void k4xFibreReset(k4xFibre* fibre, k4xFibreEntry entry, void* param)
{
    // The current fibre is running on the stack that would be overwritten below.
    if (fibre == tls()->currentFibre) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "fibre != current", NULL,
                     "You can't reset the current fibre!!");
        return;
    }
    QZ_ASSERT_AS("K4X_INTERNAL", 0, !(fibre->stackSize & 3), "!(fibre->m_StackSize & 3)", NULL,
                 "stacksize = %x", (unsigned)fibre->stackSize);
    uintptr_t top = reinterpret_cast<uintptr_t>(fibre->stackLow) + (uintptr_t)fibre->stackSize;
    // Leaves 48 bytes at the top and rounds down to 8, since the size need only be a multiple of
    // 4: a top of 0x11004 gives 0x10FD4, then 0x10FD0. The saved words and the start address have
    // to fit in that space.
    void** sp = reinterpret_cast<void**>((top - 48) & ~static_cast<uintptr_t>(7));
    for (int i = 0; i < K4X_FIBRE_SAVED_WORDS; ++i)
        sp[i] = NULL;
    // Builds the frame of a fibre that has been switched away from: zeros for the saved words,
    // then the address where it continues. The first switch to it can then work like any other.
    sp[K4X_FIBRE_SAVED_WORDS] = reinterpret_cast<void*>(&k4xFibreStart_platform);
    fibre->savedSp = sp;
    fibre->exceptionList = K4X_FIBRE_NO_EXCEPTION_LIST;
    fibre->entry = entry;
    fibre->param = param;
}

k4xFibre* k4xFibreCreate(k4xFibreEntry entry, int stackSize, void* param, void* stackMemory)
{
    k4xFibre* f = allocEntry();
    if (!f) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "fibre", NULL, "error allocating fibre");
        return NULL;
    }
    // Makes sure a fibre exists to switch away from. If the main fibre has yet to be made it takes
    // a pool entry as well, so a full pool fails here.
    if (!k4xFibreGetCurrent()) {
        freeEntry(f);
        return NULL;
    }
    QZ_ASSERT_AS("K4X_INTERNAL", 0, !(stackSize & 3), "!(stackSize & 3)", NULL, "stacksize = %x",
                 (unsigned)stackSize);
    u8* stack = static_cast<u8*>(stackMemory);
    u8* allocation = stack;
    u32 room = 0;
    if (!stack) {
        // [room for the dispatcher][guard page][stack]: an overflow trips
        // the guard page and is dispatched on the room below it.
        room = K4X_FIBRE_STACK_ROOM;
        // Rejects zero and negative sizes and keeps the sum within 0x7fffffff, so the largest
        // stack is 0x7ffeffff bytes.
        allocation = stackSize > 0 && (u32)stackSize <= 0x7fffffffu - room
                         ? static_cast<u8*>(k4xMallocOSGuarded((u32)stackSize + room, "Stack", false, true))
                         : NULL;
        // For a stack of 0x8000 bytes the block is 0x18000 long: the guard page is at offset
        // 0xF000 and the stack starts at 0x10000. If the page cannot be guarded, both the block
        // and the record are given back.
        if (!allocation || k4xMemoryGuardPage(allocation + room - 4096) != 0) {
            if (allocation)
                k4xFreeOSGuarded(allocation);
            freeEntry(f);
            return NULL;
        }
        stack = allocation + room;
        f->ownsStack = 1;
    }
    f->stackLow = stack;
    f->stackSize = stackSize;
    f->allocation = allocation;
    // Zero for a stack supplied by the caller, which gets neither a guard page nor room below it.
    f->guarantee = room;
    memset(stack, 0, (size_t)stackSize);
    k4xFibreReset(f, entry, param);
    QZ_TRACE(FIBRE, ("k4xFibreCreate: %p fn=%p param=%p [sp=%p current=%p ss=%d]", f, (void*)entry, param,
                     f->savedSp, tls()->currentFibre, stackSize));
    return f;
}

void k4xFibreSwitch(k4xFibre* target)
{
    k4xFibre* current = tls()->currentFibre;
    // Without a current fibre there would be nowhere to save the stack pointer, and switching to
    // the running fibre would load its outdated saved one.
    if (!k4xFibreIsValid(target) || !current || target == current) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "k4xFibreSwitch failed");
        return;
    }
    QZ_TRACE(FIBRE_VERBOSE, ("k4xFibreSwitch() %p from %p", target, current));
    QZ_TRACE(FIBRE_VERBOSE, ("saving current SP: %p", k4xStackSwitchCurrentSp_platform()));
    void* sp = k4xFibreGetStackPtr(target);
    // The list belongs to the fibre being left, so it is stored before the target's replaces it in
    // the thread.
    current->exceptionList = k4xFibreGetExceptionList_platform();
    k4xFibreSetExceptionList_platform(target->exceptionList);
    k4xFibreSetCurrent(target);
    // Returns only when another fibre switches back. That switch has by then restored this fibre's
    // exception list, bounds and current pointer, so nothing is left to do here.
    k4xFibreSwitchContext_platform(&current->savedSp, sp);
}

// Frees the fibre's own stack, so it must run on another one; finishExit calls it from the
// target's.
void k4xFibreDeleteCurrent(void)
{
    k4xFibre* f = tls()->currentFibre;
    QZ_TRACE(FIBRE_VERBOSE, ("k4xFibreDeleteCurrent: %p [sp=%p current=%p]", f, f ? f->savedSp : NULL, f));
    if (!f)
        return;
    freeStack(f);
    QZ_TRACE(FIBRE_VERBOSE, ("k4xFibreDeleteCurrent 2"));
    QZ_ASSERT_AS("K4X_INTERNAL", 0, k4xFibreIsValid(f), "IsValid(p)", NULL, NULL);
    freeEntry(f);
    tls()->currentFibre = NULL;
    QZ_TRACE(FIBRE_VERBOSE, ("k4xFibreDeleteCurrent 3"));
}

void k4xFibreExit(k4xFibre* target)
{
    k4xFibre* current = tls()->currentFibre;
    QZ_TRACE(FIBRE, ("k4xFibreExit() to %p from %p", target, current));
    bool valid = k4xFibreIsValid(target);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, valid,
                 "(&((k4xFibreGlobals*)&g_k4xFibreGlobals)->g_FibreTLS)->g_k4xFibreAllocator."
                 "IsValid(fibre)",
                 NULL, NULL);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, target != current, "fibre != current", NULL,
                 "You can't exit and then switch to yourself");
    // No current fibre counts as main too, as there is then nothing to delete.
    bool fromMain = !current || current->isMain;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, !fromMain, "current->m_StackSize != -1", NULL,
                 "You can't exit the fibre from the main thread");
    // Exiting would free the stack in use or resume an invalid record.
    if (!valid || target == current || fromMain)
        return;
    ExitTarget arg = {target};
    void* sp = k4xFibreGetStackPtr(target);
    // Does not come back: finishExit deletes this fibre on the target's stack, and the target
    // continues where it was switched away from.
    k4xFibreExitContext_platform(sp, &finishExit, &arg);
}

// The first code of every created fibre, on its own stack.
void k4xFibreRun(void)
{
    // k4xFibreSwitch makes the target current before it changes stacks, so this is the fibre that
    // has just started.
    k4xFibre* self = tls()->currentFibre;
    void* rtn = self->entry(self->param);
    QZ_TRACE(FIBRE, ("calling k4xFibreExit() (rtn=%p)", rtn));
    // Goes to the main fibre whichever fibre switched here, and the entry's result is only traced.
    // The entry function's return thus ends the fibre for good.
    k4xFibreExit(tls()->mainFibre);
}

}  // extern "C"
