// The debug service's platform half, recorded: the debugger output and
// the dialog (which answers fakes::dialogAnswer).
#include "debug_fakes.h"
#include "k4xdebug.h"

extern "C" {

void k4xDebugOutputToDebugger_platform(const char* text)
{
    fakes::debuggerOutput.push_back(text);
}

bool k4xDebugIsDebuggerPresent_platform(void)
{
    return false;
}

s32 k4xDebugShowDialog_platform(void)
{
    fakes::dialogsShown++;
    return fakes::dialogAnswer;
}

}  // extern "C"
