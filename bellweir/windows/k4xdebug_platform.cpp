// The Windows half of the debug service's outputs: the debugger output and
// the debugger check.
#include <windows.h>

#include "k4xdebug.h"

extern "C" {

void k4xDebugOutputToDebugger_platform(const char* text)
{
    OutputDebugStringA(text);
}

bool k4xDebugIsDebuggerPresent_platform(void)
{
    return IsDebuggerPresent() != FALSE;
}

}  // extern "C"
