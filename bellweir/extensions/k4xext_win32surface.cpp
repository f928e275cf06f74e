// The front end of "Win32Surface": its one slot, stored when the table has
// room for it.
#include "k4xext.h"

extern "C" int k4xExtGet_Win32Surface(void** table, unsigned size)
{
    if (table != NULL && size >= sizeof(void*))
        table[0] = (void*)k4xExtSetWindow;
    return 0;
}
