// The SMS window's side of the SMS extension. The window itself is not
// part of this build, so there is never a list of sent messages to
// refill.
#include "k4xui_platform.h"

extern "C" void k4xWin32SMSDialogRefresh(void)
{}
