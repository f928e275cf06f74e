// The device configuration's host half: the restart question.
#include <windows.h>

#include "k4xemulator_internal.h"

extern "C" bool k4xEmulatorPlatformAskRestart(void)
{
    int answer = MessageBoxA(nullptr,
                             "Configuration changes have been made that require the application to be restarted\nRestart now?",
                             "Restart required", MB_TASKMODAL | MB_ICONINFORMATION | MB_YESNO);
    return answer == IDYES;
}
