// The OS exec and read-string extensions. OS exec opens documents and
// web and mail URLs only (k4xosexec_target.cpp).
#include "k4xosext.h"

#include "k4xexec.h"
#include "k4xkeyboard.h"
#include "k4xosexec_platform.h"
#include "k4xosexec_target.h"
#include "k4xui_platform.h"
#include "qztrace.h"

namespace {

char s_answer[K4X_READ_STRING_ANSWER_SIZE];
char s_opened[4096];  // what the shell is given: the URL, or the full path

}  // namespace

extern "C" {

k4xResult k4xExt_OSExecExecute(const char* target, bool exitAfter)
{
    if (target == NULL || target[0] == 0)
        return 1;
    QZ_TRACE(DEVICE, ("k4xExt_OSExecExecute [%d] '%s'", (int)exitAfter, target));
    k4xResult r = 1;
    const char* refusal = k4xOSExecRefusal(target, s_opened, sizeof s_opened);
    if (refusal != NULL) {
        QZ_TRACE(DEVICE, ("k4xExt_OSExecExecute refused: %s", refusal));
    } else {
        const intptr_t answer = k4xOSExecOpen_platform(s_opened);
        QZ_TRACE(DEVICE, ("k4xExt_OSExecExecute -> %d", (int)answer));
        r = answer > 32 ? 0 : 1;
    }
    if (exitAfter)
        k4xDeviceExit(0);
    return r;
}

char* k4xExt_OSReadString(const char* prompt, int flags)
{
    // What is typed into the dialog is the dialog's: the handset keyboard is
    // off while it is up (held keys released), as while a menu is open.
    const bool keyboard = k4xKeyboardInputEnabled();
    k4xKeyboardSetInputEnabled(false);
    int r = k4xWin32TextEntryDialog(prompt != NULL ? prompt : "", (unsigned)flags, s_answer, sizeof s_answer);
    k4xKeyboardSetInputEnabled(keyboard);
    return r == 0 ? s_answer : NULL;
}

}  // extern "C"
