// The settings stores' host half: the restart question and replacing a
// values file.
#include <windows.h>

#include "k4xdebug.h"
#include "k4xemulator_config.h"
#include "k4xemulator_internal.h"
#include "qztrace.h"

extern "C" bool k4xEmulatorAskRestart_platform(void)
{
    // Nobody to ask in an unattended run, unless a user's own action (a
    // dialog's OK) is being saved: the change waits for the next start.
    if (k4xDebugUnattended() && !k4xEmulatorConfigUserActing()) {
        QZ_TRACE(DEVICE, ("restart question not asked in an unattended run: no restart"));
        return false;
    }
    static const char text[] =
        "Configuration changes have been made that require the application to be restarted\nRestart now?";
    k4xDebugTraceMessage("DEBUG", "Restart required: %s", text);
    int answer = MessageBoxA(nullptr, text, "Restart required", MB_TASKMODAL | MB_ICONINFORMATION | MB_YESNO);
    QZ_TRACE(DEBUG, ("Restart required: answered %s", answer == IDYES ? "yes" : "no"));
    return answer == IDYES;
}

extern "C" bool k4xEmulatorReplaceFile_platform(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
