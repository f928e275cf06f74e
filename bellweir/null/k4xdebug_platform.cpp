// The debug service's host half: the debugger output and the debugger are
// the trace core's (stderr, none attached); with no dialog to show, the
// box's text goes to stderr and the answer is continue.
#include <stdio.h>

#include "k4xdebug.h"
#include "k4xnull.h"
#include "qztrace_platform.h"

extern "C" {

K4X_NULL_REPLACEABLE void k4xDebugOutputToDebugger_platform(const char* text)
{
    QzTraceToDebugger_platform(text);
}

K4X_NULL_REPLACEABLE bool k4xDebugIsDebuggerPresent_platform(void)
{
    return QzTraceIsDebuggerPresent_platform();
}

K4X_NULL_REPLACEABLE s32 k4xDebugShowDialog_platform(void)
{
    fprintf(stderr, "%s\n", g_k4xDebugGlobals.dialogText);
    return 0;
}

}  // extern "C"
