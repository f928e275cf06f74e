// The front end of "Window": the display modes, setting and resetting the
// mode, a slot that does nothing, and the caption.
#include "k4xext_frontend.h"
#include "k4xwindow.h"

namespace {

void* const kSlots[] = {K4X_EXT_SLOT(k4xWindowEnumDisplayModes), K4X_EXT_SLOT(k4xWindowSetMode),
                        K4X_EXT_SLOT(k4xWindowResetMode), K4X_EXT_SLOT(k4xWindowReserved),
                        K4X_EXT_SLOT(k4xWindowSetTitle)};

}  // namespace

extern "C" int k4xExtGet_Window(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
