// The settings stores' host half: the restart question and replacing a
// values file.
#include <windows.h>

#include "k4xemulator_internal.h"

extern "C" bool k4xEmulatorAskRestart_platform(void)
{
    int answer = MessageBoxA(
        nullptr,
        "Configuration changes have been made that require the application to be restarted\nRestart now?",
        "Restart required", MB_TASKMODAL | MB_ICONINFORMATION | MB_YESNO);
    return answer == IDYES;
}

extern "C" bool k4xEmulatorReplaceFile_platform(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
