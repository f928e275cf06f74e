// The entry cells, the tables of entry thunks and unsupported stubs, the
// trampoline's state and what the assembly halves call back: the
// dispatcher's load and the re-entry report.
#include "k4xgl_thunks.h"

#include <string.h>

#include "k4xfibre.h"
#include "k4xgl_device.h"
#include "k4xgl_platform.h"
#include "k4xstackswitch_arch.h"
#include "qztrace.h"

extern "C" {

#define K4X_GL_NAME(index, name, mask, slot, words, ret, params, args) #name,
const char* const g_k4xGLFunctionNames[K4X_GL_FUNCTION_COUNT] = {K4X_GL_FUNCTIONS(K4X_GL_NAME)};
#undef K4X_GL_NAME
#define K4X_GL_MASK(index, name, mask, slot, words, ret, params, args) mask,
const u8 g_k4xGLFunctionMasks[K4X_GL_FUNCTION_COUNT] = {K4X_GL_FUNCTIONS(K4X_GL_MASK)};
#undef K4X_GL_MASK

void* g_k4xGLEntryCells[K4X_GL_FUNCTION_COUNT];

// The entry thunks are the assembly halves'; the stubs are plain C
// functions (the trampoline calls them as it calls a library function).
#define K4X_GL_DECLARE(index, name, mask, slot, words, ret, params, args) \
    void k4xGLEntry_##name(void);                                         \
    intptr_t k4xGLStub_##name(void);
K4X_GL_FUNCTIONS(K4X_GL_DECLARE)
#undef K4X_GL_DECLARE

#define K4X_GL_THUNK_1(name)                                            (void*)&k4xGLEntry_##name,
#define K4X_GL_THUNK_0(name)                                            NULL,
#define K4X_GL_THUNK(index, name, mask, slot, words, ret, params, args) K4X_GL_THUNK_##slot(name)
void* const g_k4xGLEntryThunks[K4X_GL_FUNCTION_COUNT] = {K4X_GL_FUNCTIONS(K4X_GL_THUNK)};
#undef K4X_GL_THUNK
#undef K4X_GL_THUNK_0
#undef K4X_GL_THUNK_1

#define K4X_GL_STUB(index, name, mask, slot, words, ret, params, args) \
    intptr_t k4xGLStub_##name(void)                                    \
    {                                                                  \
        k4xGLReportUnsupported(#name);                                 \
        return 0;                                                      \
    }
K4X_GL_FUNCTIONS(K4X_GL_STUB)
#undef K4X_GL_STUB

#define K4X_GL_STUB_ADDRESS(index, name, mask, slot, words, ret, params, args) (void*)&k4xGLStub_##name,
void* const g_k4xGLStubs[K4X_GL_FUNCTION_COUNT] = {K4X_GL_FUNCTIONS(K4X_GL_STUB_ADDRESS)};
#undef K4X_GL_STUB_ADDRESS

void* g_k4xGLSavedSp;
void* g_k4xGLSavedReturn;
void* g_k4xGLStackCallReturn;
void* g_k4xGLSavedTib[3];
void* g_k4xGLHeapThunkCell;
alignas(16) u8 g_k4xGLStack[K4X_GL_STACK_SIZE];
// The StackSwitch setting, read by the trampoline on every call.
extern const u8* const g_k4xGLStackSwitchFlag;
const u8* const g_k4xGLStackSwitchFlag = &g_k4xFibreGlobals.ssGlobs.stackSwitch;

int k4xGLFunctionIndex(const char* name)
{
    for (int i = 0; i < K4X_GL_FUNCTION_COUNT; ++i)
        if (strcmp(g_k4xGLFunctionNames[i], name) == 0)
            return i;
    return -1;
}

void k4xGLTrampolineReset(void)
{
    g_k4xGLSavedSp = NULL;
}

void* k4xGLDispatchLoad(void** cell)
{
    // A load that succeeded and left the cell empty has reported the
    // symbol missing: the call reports and returns 0, and loads nothing.
    if (*cell == NULL && !k4xGLLoaded() && k4xGLLoad() != 0)
        k4xGLExitProcess_platform(-1);
    if (*cell != NULL)
        return *cell;
    return g_k4xGLStubs[cell - g_k4xGLEntryCells];
}

void* k4xGLHeapThunkTarget(void)
{
    if (g_k4xGLHeapThunkCell == NULL && !k4xGLLoaded() && k4xGLLoad() != 0)
        k4xGLExitProcess_platform(-1);
    return g_k4xGLHeapThunkCell;
}

void k4xGLReportReentry(void)
{
    k4xKeepThreadStack kept;
    QzErrorShow("egl cdecl->stdcall wrapping has gone wrong - multithreaded calls to egl?");
    k4xGLDebugBreak_platform();
}

}  // extern "C"
