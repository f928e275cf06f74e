// The trace and assert core's host half: the debugger output is stderr;
// no debugger is ever attached, and a break raises SIGTRAP.
#include <signal.h>
#include <stdio.h>

#include "k4xnull.h"
#include "qztrace_platform.h"

extern "C" {

K4X_NULL_REPLACEABLE void QzTraceToDebugger_platform(const char* text)
{
    fputs(text, stderr);
}

K4X_NULL_REPLACEABLE bool QzTraceIsDebuggerPresent_platform(void)
{
    return false;
}

K4X_NULL_REPLACEABLE void QzTraceBreak_platform(void)
{
    raise(SIGTRAP);
}

}  // extern "C"
