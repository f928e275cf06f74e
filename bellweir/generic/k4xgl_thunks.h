// The glue between the application's GL calls and the loaded libraries:
// one entry cell per known function, an entry thunk per function with an
// API slot, an unsupported stub per function, the dispatcher that loads
// the libraries when a cell is empty, and the call trampoline, which runs
// a library function on a private 2 MB stack (or, with StackSwitch, on the
// runtime's stack the call already runs on) and gives the caller back its
// stack pointer whatever the callee popped.
//
// The application calls with the C convention; the libraries export the
// standard-call convention on i386 and may need a large stack. The
// assembly halves (bellweir/windows/k4xgl_trampoline_i386.cpp and
// _x86_64.cpp) implement the entry points below on their architecture.
//
// State is process-wide and unlocked: one trampoline call at a time, on
// the device thread. A nested or concurrent call is reported and then runs
// on the current stack, leaving the outer call's saved state alone.
#ifndef K4XGL_THUNKS_H
#define K4XGL_THUNKS_H

#include <stdint.h>

#include "k4x/k4x_gl_functions.h"
#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Every function's index in the list: K4X_GL_INDEX_glClear and so on.
#define K4X_GL_INDEX_ENUM(index, name, mask, slot, words, ret, params, args) K4X_GL_INDEX_##name = index,
enum k4xGLFunctionIndex { K4X_GL_FUNCTIONS(K4X_GL_INDEX_ENUM) };
#undef K4X_GL_INDEX_ENUM

// Name, class and whether it has an API slot, by index.
extern const char* const g_k4xGLFunctionNames[K4X_GL_FUNCTION_COUNT];
extern const u8 g_k4xGLFunctionMasks[K4X_GL_FUNCTION_COUNT];
// The index of a known function's name, or -1.
int k4xGLFunctionIndex(const char* name);

// The entry cells: the library's entry point, the unsupported stub, or
// null (not loaded yet, or the symbol is missing). Pointer-sized.
extern void* g_k4xGLEntryCells[K4X_GL_FUNCTION_COUNT];

// Entry thunks (what the API table stores for a GL slot): same arguments
// and result as the GL or EGL function, C convention. Null for the
// function without a slot.
extern void* const g_k4xGLEntryThunks[K4X_GL_FUNCTION_COUNT];
// Unsupported stubs: report the function (k4xGLReportUnsupported) and
// return 0.
extern void* const g_k4xGLStubs[K4X_GL_FUNCTION_COUNT];

// Reached by a jump from an entry thunk, the cell's address in a register
// and the caller's frame untouched. Not callable from C.
void k4xGLDispatch(void);
// Calls the target in a register with the caller's arguments; returns to
// the caller with its stack pointer as it left it. Not callable from C.
void k4xGLTrampoline(void);

// Runs function(arguments...) on the trampoline's private stack (on the
// current stack with StackSwitch on) and returns its result: the integer
// or pointer result as declared; cast k4xGLStackCall to a function type
// with the function's result type for a floating-point result. Up to 13
// argument words follow the function (the trampoline's copy).
intptr_t k4xGLStackCall(const void* function, ...);

// Heap thunks (function pointers handed out by eglGetProcAddress without
// stack switching): a few bytes of code that hand their target to the
// heap-thunk variant of the dispatcher, which calls it on the current
// stack with the caller's return address and stack pointer saved and
// restored. The target goes through the process-wide cell.
#if defined(__x86_64__)
#define K4X_GL_HEAP_THUNK_SIZE 24
#else
#define K4X_GL_HEAP_THUNK_SIZE 20
#endif
extern void* g_k4xGLHeapThunkCell;
void k4xGLHeapThunkDispatch(void);
// Writes a heap thunk for target into code (K4X_GL_HEAP_THUNK_SIZE bytes
// of executable memory).
void k4xGLWriteHeapThunk_platform(void* code, const void* target);

// The trampoline's state: the saved stack pointer (0 while no call is in
// progress), return addresses, the thread information words (exception
// chain head, stack base, stack limit) and the private stack.
extern void* g_k4xGLSavedSp;
extern void* g_k4xGLSavedReturn;
extern void* g_k4xGLStackCallReturn;
extern void* g_k4xGLSavedTib[3];
#define K4X_GL_STACK_SIZE 0x200000
extern u8 g_k4xGLStack[K4X_GL_STACK_SIZE];
// Clears the saved stack pointer (GL terminate): the next call starts
// afresh even when the last one never came back (a fault inside it).
void k4xGLTrampolineReset(void);

// Called by the assembly halves.
// The empty-cell path of the dispatcher: loads when no load has filled
// the cells (the process ends with -1 when it fails) and returns what to
// call: the cell's entry point, or for a symbol reported missing its
// unsupported stub.
void* k4xGLDispatchLoad(void** cell);
// The heap-thunk variant's empty cell: loads as the dispatcher does and
// returns the cell (null: nothing to call, the call returns 0).
void* k4xGLHeapThunkTarget(void);
// A trampoline call while another is in progress.
void k4xGLReportReentry(void);

#ifdef __cplusplus
}

// Calls a known function through its entry thunk (so through the
// trampoline), as the application would.
template <typename R, typename... A>
R k4xGLCall(int index, A... args)
{
    return ((R(*)(A...))g_k4xGLEntryThunks[index])(args...);
}
#endif

#endif
