// API entry thunks, the entry hook and stack switching.
#include "k4xstackswitch.h"

#include <exception>
#include <stdio.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xfibre.h"
#include "k4xstackswitch_arch.h"
#include "k4xstackswitch_deps.h"
#include "k4xtimer.h"
#include "qztrace.h"

namespace {

k4xStackSwitchGlobals* ss()
{
    return &g_k4xFibreGlobals.ssGlobs;
}

// The global API lock is taken only while an API-thread count is above
// zero (nothing raises it): the test is made here, so that a call without
// the lock makes no call.
inline bool apiLockHeld()
{
    return ss()->apiLock != NULL && g_k4xDeviceGlobals.apiThreadCount != 0;
}

// The marked stack of the calling thread (sound output, recording).
thread_local void* t_markedStack = nullptr;

void debugBreakIfAttached()
{
    if (k4xDebugIsDebuggerPresent()) {
#if defined(__i386__) || defined(__x86_64__)
        asm volatile("int3");
#endif
    }
}

// Functions that other threads may call without the warning.
bool isThreadSafeApi(const char* name)
{
    return name && (strcmp(name, "k4xSoundChannelGetInt") == 0 || strcmp(name, "k4xSoundGetInt") == 0 ||
                    strcmp(name, "k4xTimerGetMs") == 0);
}

// One line of the API trace: two blanks per level (at most 10), the arrow,
// the depth and the name (or the address).
void traceEnterLeave(const char* arrow, const char* name, const void* function)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (g->traceEnterLeave) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "TraceEnterLeave re-entry");
        return;
    }
    g->traceEnterLeave = 1;
    char line[128];
    int levels = g->callDepth < 0 ? 0 : (g->callDepth > 10 ? 10 : g->callDepth);
    int n = 0;
    for (int i = 0; i < levels; ++i) {
        line[n++] = ' ';
        line[n++] = ' ';
    }
    if (name)
        snprintf(line + n, sizeof line - n, "[%s] %-3d (%s)\n", arrow, (int)g->callDepth, name);
    else
        snprintf(line + n, sizeof line - n, "[%s] %-3d (%08llx)\n", arrow, (int)g->callDepth,
                 (unsigned long long)(uintptr_t)function);
    QzTraceLine(line);
    g->traceEnterLeave = 0;
}

void countApiCall(const char* name)
{
    char metric[160];
    snprintf(metric, sizeof metric, "Quorvex System/API calls (last frame)/%s", name);
    k4xMetricsAddInt(metric, 1);
    k4xMetricsSetFrameReset(metric, true);
    // The totals are never reset: created with 1 (SetInt makes a metric
    // without frame reset; AddInt would make one that is zeroed each frame).
    snprintf(metric, sizeof metric, "Quorvex System/API calls (totals)/%s", name);
    if (k4xMetricsFind(metric) == nullptr)
        k4xMetricsSetInt(metric, 1);
    else
        k4xMetricsAddInt(metric, 1);
}

// A call from a thread other than the device thread: warned about once
// per run (the clock and the sound properties apart).
__attribute__((noinline)) void apiEnterOffThread(void* function, u32 self)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (g->mainThreadId && !g->offThreadWarned) {
        const char* name = k4xApiTableGetName(function);
        if (!isThreadSafeApi(name)) {
            g->offThreadWarned = 1;
            QZ_TRACE(DEFAULT, ("%p %p", (void*)(uintptr_t)g->mainThreadId, (void*)(uintptr_t)self));
            QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                         "K4X API function (%s) was called from outside the main thread.\n"
                         "This can happen if a sound channel callback uses the K4X API\n"
                         "Sound channel callbacks should not use the K4X API as the K4X "
                         "API is not threadsafe",
                         name ? name : "");
        }
    }
}

// The metrics count and the API trace of a call on the device thread.
__attribute__((noinline)) void apiEnterNoted(void* function, bool metrics)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (metrics) {
        const char* name = k4xApiTableGetName(function);
        if (name)
            countApiCall(name);
    }
    if (g->apiTrace) {
        traceEnterLeave("->", k4xApiTableGetName(function), function);
        g->callDepth++;
        QZ_ASSERT_AS("K4X", 0, g->callDepth >= 0, "g->g_CallDepth >= 0", NULL, NULL);
    }
}

// The entry hook for the calling thread self: what every call does kept
// small enough to be inlined into the thunks' entry, the rest out of line.
inline void apiEnter(bool lock, void* function, u32 self)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (self != g->mainThreadId) {
        apiEnterOffThread(function, self);
        return;
    }
    if (lock && apiLockHeld())
        k4xDeviceLockGlobalMutex();
    g->currentApiFunction = function;
    const bool metrics = k4xMetricsIsEnabled();
    if (metrics || g->apiTrace)
        apiEnterNoted(function, metrics);
}

// Only the device thread switches: a marked sound thread, or any other
// thread, runs its calls on its own stack at any depth.
inline int modeFor(u32 self)
{
    u32 mainThread = g_k4xDeviceGlobals.mainThreadId;
    if (mainThread) {
        if (self != mainThread)
            return 2;
    } else if (t_markedStack) {
        return 2;
    }
    return ss()->stackSwitch ? 0 : 1;
}

// The bounds while a call runs on the other stack (see
// K4X_STACKSWITCH_BOUNDS_COVER_BOTH): the stack in use, or both.
inline void applySwitchedBounds(const k4xFibre* inUse)
{
    if (K4X_STACKSWITCH_BOUNDS_COVER_BOTH)
        k4xFibreApplyCombinedStackBounds();
    else
        k4xFibreApplyStackBoundsInline(inUse);
}


}  // namespace

extern "C" {

void k4xStackSwitchInit(void)
{
    // The globals are shared with the fibres, whose service may start later.
    k4xInitGlobals(K4X_GLOBALS_FIBRE, &g_k4xFibreGlobals, sizeof g_k4xFibreGlobals);
    k4xStackSwitchGlobals* s = ss();
    s->stackSwitch = (u8)(k4xConfigGetK4XIntDefault("StackSwitch", 0) != 0);
    s->errorStrings = (u8)(k4xConfigGetK4XBool("ErrorStrings", true) != 0);
    if (!s->thunkArea) {
        void* area = k4xMallocOSGuarded(K4X_THUNK_AREA_SIZE, "Dynamic Funcs", true, false);
        if (area) {
            k4xMemoryProtect(area, K4X_THUNK_AREA_SIZE, 7);
            k4xStackSwitchSetThunkArea(area);
        }
    } else {
        k4xStackSwitchSetThunkArea(s->thunkArea);
    }
    g_k4xDeviceGlobals.mainThreadId = k4xOSCurrentThreadIdInline();
    if (!s->apiLock)
        s->apiLock = k4xOSCreateLock_platform();
    s->threadLocalGlobals.loaderStack = NULL;
    QZ_TRACE(FIBRE, ("Stack switching %s", s->stackSwitch ? "enabled" : "disabled"));
    QZ_TRACE(FIBRE, ("Thunks %s", k4xStackSwitchThunksEnabled() ? "enabled" : "disabled"));
}

void k4xStackSwitchTerminate(void)
{
    k4xStackSwitchGlobals* s = ss();
    if (s->thunkArea) {
        k4xFreeOSGuarded(s->thunkArea);
        s->thunkArea = NULL;
    }
    if (s->apiLock) {
        k4xOSDeleteLock_platform(s->apiLock);
        s->apiLock = NULL;
    }
}

bool k4xStackSwitchIsEnabled(void)
{
    return ss()->stackSwitch != 0;
}

bool k4xStackSwitchThunksEnabled(void)
{
    return ss()->errorStrings != 0 || ss()->stackSwitch != 0;
}

void k4xStackSwitchSetThunkArea(void* area)
{
    ss()->thunkArea = static_cast<u8*>(area);
    if (area)
        memset(area, 0, K4X_THUNK_AREA_SIZE);
}

void* k4xStackSwitchMakeThunk(void* function, int argWords, bool flag10, bool noLock)
{
    (void)argWords;
    (void)flag10;
    if (!function)
        return NULL;
    if (!k4xStackSwitchThunksEnabled())
        return function;
    u8* area = ss()->thunkArea;
    QZ_ASSERT_AS("K4X", 0, area, "cb", NULL, "dynamic callback space not allocated");
    if (!area)
        return function;  // no thunk can be made: the plain function still works
    for (int i = 0; i < K4X_THUNK_COUNT; ++i) {
        u8* slot = area + i * K4X_THUNK_SIZE;
        void* wrapped = k4xStackSwitchThunkFunction_platform(slot);
        if (wrapped == function)
            return slot;
        if (!wrapped) {
            k4xStackSwitchWriteThunk_platform(slot, function, !noLock);
            QZ_TRACE(LOADER_VERBOSE,
                     ("Allocated function %p for callback %p [nolock=%d]", slot, function, (int)noLock));
            return slot;
        }
    }
    QzErrorShow("Out of dynamic callback space!");
    debugBreakIfAttached();
    return NULL;
}

void k4xStackSwitchMarkThreadStack(void* stackPosition)
{
    t_markedStack = stackPosition;
}

int k4xStackSwitchGetMode(void)
{
    return modeFor(k4xOSCurrentThreadIdInline());
}

void* k4xStackSwitchGetLoaderStack(void)
{
    void* sp = ss()->threadLocalGlobals.loaderStack;
    QZ_ASSERT_AS("K4X", 0, sp, "g->g_LoaderStack", NULL, "loader stack not set for this thread");
    return sp;
}

void* k4xStackSwitchLoaderStackIfSet(void)
{
    // Before the application's fibre runs (its first entry call) there is
    // no runtime stack to switch to, and a call made while already on it
    // must not go back up to its recorded top: such calls run where they are.
    k4xStackSwitchThreadGlobals* g = &ss()->threadLocalGlobals;
    return g->inLoaderStack ? NULL : g->loaderStack;
}

void k4xStackSwitchSetLoaderStack(void* sp)
{
    ss()->threadLocalGlobals.loaderStack = sp;
}

void* k4xStackSwitchGetGameStack(void)
{
    return ss()->gameStack;
}

void k4xStackSwitchSetGameStack(void* sp)
{
    ss()->gameStack = sp;
}

void k4xStackSwitchEnterLoader(void)
{
    k4xStackSwitchThreadGlobals* g = &ss()->threadLocalGlobals;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, !g->inLoaderStack, "!g->g_InLoaderStack", NULL, NULL);
    g->inLoaderStack = 1;
    applySwitchedBounds(k4xFibreGetMainInline());
}

void k4xStackSwitchLeaveLoader(void)
{
    k4xStackSwitchThreadGlobals* g = &ss()->threadLocalGlobals;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, g->inLoaderStack, "g->g_InLoaderStack", NULL, NULL);
    g->inLoaderStack = 0;
    k4xFibreApplyStackBoundsInline(k4xFibreGetCurrentInline());
}

void k4xStackSwitchEnterGame(void)
{
    k4xStackSwitchGlobals* s = ss();
    k4xStackSwitchThreadGlobals* g = &s->threadLocalGlobals;
    if (!g->inLoaderStack) {
        QzErrorShow("stack switch error");
        debugBreakIfAttached();
    }
    QZ_ASSERT_AS("K4X", 0, s->gameStack, "g->g_GameStack", NULL, NULL);
    g->inLoaderStack = 0;
    applySwitchedBounds(k4xFibreGetCurrent());
}

void k4xStackSwitchLeaveGame(void)
{
    k4xStackSwitchThreadGlobals* g = &ss()->threadLocalGlobals;
    QZ_ASSERT_AS("K4X_INTERNAL", 0, !g->inLoaderStack, "!g->g_InLoaderStack", NULL, NULL);
    g->inLoaderStack = 1;
    applySwitchedBounds(k4xFibreGetMain());
}

}  // extern "C"

namespace {

// Undoes a call onto the application's stack, also when an exception
// unwinds through it.
struct GameStackCall {
    void* savedFunction;
    void* savedLoaderStack = nullptr;
    bool switched = false;

    GameStackCall()
    {
        k4xEntryCallbackEnter();
        savedFunction = g_k4xDeviceGlobals.currentApiFunction;
    }
    ~GameStackCall()
    {
        if (switched) {
            ss()->threadLocalGlobals.loaderStack = savedLoaderStack;
            k4xStackSwitchLeaveGame();
        }
        // The callback's own API calls leave the current function cleared.
        g_k4xDeviceGlobals.currentApiFunction = savedFunction;
        k4xEntryCallbackLeave();
    }
};

// A call on the application's stack. An exception of the callback is
// caught there and thrown again on the runtime's stack: the unwinder
// refuses to unwind from the application's stack to a handler on a
// runtime stack at a lower address.
struct GameCall {
    k4xStackFn6 fn;
    void* args[6];
    u64 result;
    std::exception_ptr exception;
};

u64 runGameCall(void* context, void*, void*, void*, void*, void*)
{
    GameCall* call = static_cast<GameCall*>(context);
    try {
        call->result = call->fn(call->args[0], call->args[1], call->args[2], call->args[3], call->args[4],
                                call->args[5]);
    } catch (...) {
        call->exception = std::current_exception();
    }
    return 0;
}

}  // namespace

extern "C" {

u64 k4xStackSwitchCallOnGameStack(void* func, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6)
{
    k4xStackFn6 fn = reinterpret_cast<k4xStackFn6>(func);
    k4xStackSwitchGlobals* s = ss();
    GameCall game = {fn, {a1, a2, a3, a4, a5, a6}, 0, nullptr};
    {
        GameStackCall call;
        // No application stack yet (start-up yields): call where we are.
        if (!(s->stackSwitch && s->gameStack && k4xStackSwitchGetMode() == 0))
            return fn(a1, a2, a3, a4, a5, a6);
        k4xStackSwitchEnterGame();
        call.savedLoaderStack = s->threadLocalGlobals.loaderStack;
        call.switched = true;
        void* args[6] = {&game, nullptr, nullptr, nullptr, nullptr, nullptr};
        // API calls the callback makes continue below this frame.
        k4xStackSwitchCallOnStack_platform(s->gameStack, &runGameCall, args,
                                           &s->threadLocalGlobals.loaderStack);
    }
    // Back on the runtime's stack, with its bounds: the callback's exception
    // goes on from here.
    if (game.exception)
        std::rethrow_exception(game.exception);
    return game.result;
}

void k4xEntryApiEnter(bool lock, void* function)
{
    apiEnter(lock, function, k4xOSCurrentThreadIdInline());
}

int k4xStackSwitchThunkEnter(bool lock, void* function)
{
    u32 self = k4xOSCurrentThreadIdInline();
    apiEnter(lock, function, self);
    return modeFor(self);
}

void* k4xStackSwitchThunkEnterForStack(bool lock, void* function)
{
    u32 self = k4xOSCurrentThreadIdInline();
    apiEnter(lock, function, self);
    return modeFor(self) == 0 ? k4xStackSwitchLoaderStackIfSet() : NULL;
}

void* k4xStackSwitchLoaderEnter(void* gameStack)
{
    k4xStackSwitchEnterLoader();
    void* previous = ss()->gameStack;
    ss()->gameStack = gameStack;
    return previous;
}

void k4xStackSwitchLoaderLeave(void* previousGameStack)
{
    ss()->gameStack = previousGameStack;
    k4xStackSwitchLeaveLoader();
}

void k4xEntryApiLeave(bool lock, void* function)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (k4xOSCurrentThreadIdInline() != g->mainThreadId)
        return;
    if (g->apiTrace) {
        g->callDepth--;
        // The call's own function: a nested API call has cleared the current one.
        traceEnterLeave("<-", k4xApiTableGetName(function), function);
    }
    if (lock && apiLockHeld())
        k4xDeviceUnlockGlobalMutex(false);
    g->currentApiFunction = NULL;
}

void k4xEntryCallbackEnter(void)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (g->apiTrace) {
        traceEnterLeave("->", "CALLBACK", NULL);
        g->callDepth++;
    }
    k4xDeviceUnlockGlobalMutex(false);
}

void k4xEntryCallbackLeave(void)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    k4xDeviceLockGlobalMutex();
    if (g->apiTrace) {
        g->callDepth--;
        traceEnterLeave("<-", "CALLBACK", NULL);
    }
}

void k4xDeviceLockGlobalMutex(void)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    void* lock = ss()->apiLock;
    if (!lock || g->apiThreadCount == 0)
        return;
    k4xOSLock_platform(lock);
    if (g->apiThreadCount == 0) {
        k4xOSUnlock_platform(lock);
        return;
    }
    if (g->lockTrace)
        QzTracePrintf("locked global mutex [self=%p] [threacount=%d]\n",
                      (void*)(uintptr_t)k4xOSCurrentThreadIdInline(), (int)g->apiThreadCount);
}

void k4xDeviceUnlockGlobalMutex(bool force)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    void* lock = ss()->apiLock;
    if (!lock || !(force || g->apiThreadCount != 0))
        return;
    if (g->lockTrace)
        QzTracePrintf("unlocking global mutex [self=%p] [threacount=%d]\n",
                      (void*)(uintptr_t)k4xOSCurrentThreadIdInline(), (int)g->apiThreadCount);
    k4xOSUnlock_platform(lock);
}

}  // extern "C"
