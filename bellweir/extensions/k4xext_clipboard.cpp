// The front end of "Clipboard": the host clipboard's text.
#include "k4xclipboard.h"
#include "k4xext_frontend.h"

namespace {

K4X_EXT_COMMON_SLOTS(Clipboard, K4X_CLIPBOARD_NAME, 1)

void* const kSlots[] = {K4X_EXT_SLOT(ClipboardErrorText), K4X_EXT_SLOT(ClipboardErrorCode),
                        K4X_EXT_SLOT(k4xClipboardSetText), K4X_EXT_SLOT(k4xClipboardGetText)};

}  // namespace

extern "C" int k4xExtGet_Clipboard(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
