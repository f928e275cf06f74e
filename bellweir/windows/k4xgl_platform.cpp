// Windows half of the GL device: the debugger break, the end of the
// process when the GL libraries are missing at a GL call, and the
// exception handler of the trampoline's call on the private stack.
#include <windows.h>

#include "k4xdevice.h"
#include "k4xgl_platform.h"
#include "k4xgl_thunks.h"
#include "k4xstackswitch_arch.h"
#include "k4xsurface_window.h"
#include "qztrace.h"

extern "C" {

void k4xGLDebugBreak_platform(void)
{
    if (IsDebuggerPresent())
        DebugBreak();
}

void k4xGLExitProcess_platform(int code)
{
    QZ_TRACE(GL, ("GL libraries could not be loaded: exiting with %d", code));
    // Left alive, they crash the process on its way out now and then.
    k4xDirectDrawRelease();
    k4xSurfaceDestroyWindow();
    k4xDeviceExitLoader(code);
}

// The trampoline's call on the private stack: the handler of its frame
// (x86-64) or of the registration record at the top of the private stack
// (i386). While a handler is searched for, the search goes on up the
// caller's stack, so the thread's bounds must cover both stacks; when the
// call is unwound it is abandoned: the caller's bounds and registration
// list come back and no call is in progress any more.
EXCEPTION_DISPOSITION k4xGLTrampolineHandler_platform(EXCEPTION_RECORD* record, void*, CONTEXT*, void*)
{
    char* bottom = reinterpret_cast<char*>(g_k4xGLStack);
    char* top = bottom + K4X_GL_STACK_SIZE;
    char* savedBase = static_cast<char*>(g_k4xGLSavedTib[1]);
    char* savedLimit = static_cast<char*>(g_k4xGLSavedTib[2]);
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        k4xFibreSetExceptionList_platform(g_k4xGLSavedTib[0]);
        k4xFibreSetThreadStack_platform(savedLimit, savedBase, NULL);
        g_k4xGLSavedSp = NULL;
    } else {
        k4xFibreSetThreadStack_platform(savedLimit < bottom ? savedLimit : bottom,
                                        savedBase > top ? savedBase : top, NULL);
    }
    return ExceptionContinueSearch;
}

}  // extern "C"
