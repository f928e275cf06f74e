// The front end of the extension "Win32UIProcessMessage": a one-slot table
// holding the menu hook, through which other modules feed it messages.
#include "k4xmainwnd.h"
#include "k4xwin32_ui.h"

extern "C" int k4xExtGet_Win32UIProcessMessage(void** table, unsigned size)
{
    if (table != NULL && size >= sizeof(void*))
        table[0] = (void*)Win32UIProcessMessage;
    return 0;
}
