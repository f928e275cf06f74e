// The host half of the trace and assert core.
#include <windows.h>

#include "qztrace_platform.h"

extern "C" void QzTraceToDebugger_platform(const char* text)
{
    OutputDebugStringA(text);
}

extern "C" bool QzTraceIsDebuggerPresent_platform(void)
{
    return IsDebuggerPresent() != FALSE;
}

extern "C" void QzTraceBreak_platform(void)
{
    DebugBreak();
}
