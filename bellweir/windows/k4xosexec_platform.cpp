// The OS exec extension's host half: the shell opens the target as a file
// or URL; nothing is handed to a command interpreter.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include "k4xosexec_platform.h"

extern "C" intptr_t k4xOSExecOpen_platform(const char* target)
{
    return (intptr_t)ShellExecuteA(NULL, "open", target, NULL, NULL, SW_SHOWNORMAL);
}
