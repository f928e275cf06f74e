// The runtime's own fibres: a stack and a saved stack pointer each, used
// on the device thread when stack switching is on. The thread's own stack
// is the main fibre; the application runs on a created one.
#ifndef K4XFIBRE_H
#define K4XFIBRE_H

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif
#include "k4xstackswitch.h"
#include "k4xstackswitch_arch.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* (*k4xFibreEntry)(void* param);

typedef struct k4xFibre {
    void* savedSp;  // while the fibre is not running
    u8* stackLow;   // lowest address of its stack
    s32 stackSize;  // bytes
    k4xFibreEntry entry;
    void* param;
    void* allocation;     // the stack's allocation base, as the thread records it
    u32 guarantee;        // bytes below m_StackLow kept for the dispatcher on overflow
    void* exceptionList;  // the thread's exception list while it is not running
    u8 isMain;            // the thread's own stack: never freed, never exited
    u8 ownsStack;         // the stack was allocated here (freed with the fibre)
} k4xFibre;

#define K4X_FIBRE_POOL_SIZE 3

// Room below a created fibre's stack for the exception dispatcher: the page
// right under the stack is a guard page, whose overflow the host reports
// with this much stack left to dispatch it.
#define K4X_FIBRE_STACK_ROOM 0x10000

typedef struct k4xFibreTLS {
    k4xFibre* currentFibre;
    k4xFibre* mainFibre;
    struct {
        k4xFibre fibres[K4X_FIBRE_POOL_SIZE];
        u8 inUse[K4X_FIBRE_POOL_SIZE];
        u32 counter;  // rolling start of the search for a free entry
    } k4xFibreAllocator;
} k4xFibreTLS;

typedef struct k4xFibreGlobals {
    k4xFibreTLS fibreTLS;
    k4xStackSwitchGlobals ssGlobs;
} k4xFibreGlobals;

extern k4xFibreGlobals g_k4xFibreGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xFibreResetGlobals(void);

// FIBRE service: claims the globals (id 23) and makes the main fibre.
k4xResult k4xFibreInit(void);
void k4xFibreTerminate(void);

// A fibre that runs entry(param) on a stack of stackSize bytes (a multiple
// of 4): stackMemory when given, else a guarded block with the overflow
// room below it. Null when the pool is exhausted or the stack cannot be
// allocated.
k4xFibre* k4xFibreCreate(k4xFibreEntry entry, int stackSize, void* param, void* stackMemory);
// Runs target until something switches back.
void k4xFibreSwitch(k4xFibre* target);
// Ends the current fibre (its stack and record are freed) and continues
// target. Refused (asserted, nothing done) for the main fibre, for target
// being the current fibre, or an invalid target.
void k4xFibreExit(k4xFibre* target);
// Rewinds a fibre that is not running to a fresh start of entry(param).
void k4xFibreReset(k4xFibre* fibre, k4xFibreEntry entry, void* param);

k4xFibre* k4xFibreGetCurrent(void);
k4xFibre* k4xFibreGetMain(void);
void* k4xFibreGetStackPtr(k4xFibre* fibre);
void k4xFibreSetCurrent(k4xFibre* fibre);
void k4xFibreDeleteCurrent(void);
// Writes the fibre's stack into the thread information block.
void k4xFibreApplyStackBounds(k4xFibre* fibre);
// Bounds that cover both the main and the current fibre's stacks, while an
// exception is dispatched across a stack switch.
void k4xFibreApplyCombinedStackBounds(void);
// True when fibre is a pool entry in use.
bool k4xFibreIsValid(const k4xFibre* fibre);

#ifdef __cplusplus
}
#endif

// k4xFibreApplyStackBounds inline, and the two fibres it is applied with
// when a switched API call enters and leaves the runtime's stack.
static inline void k4xFibreApplyStackBoundsInline(const k4xFibre* fibre)
{
    if (fibre && fibre->stackLow)
        k4xFibreSetThreadBoundsInline(fibre->stackLow, fibre->stackLow + fibre->stackSize, fibre->allocation,
                                      fibre->guarantee);
}
static inline k4xFibre* k4xFibreGetMainInline(void)
{
    return g_k4xFibreGlobals.fibreTLS.mainFibre;
}
static inline k4xFibre* k4xFibreGetCurrentInline(void)
{
    k4xFibre* f = g_k4xFibreGlobals.fibreTLS.currentFibre;
    return f ? f : k4xFibreGetCurrent();
}

#endif
