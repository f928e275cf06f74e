// The clipboard extension ("Clipboard"): the host clipboard's text.
#ifndef K4XCLIPBOARD_H
#define K4XCLIPBOARD_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_CLIPBOARD_NAME "Clipboard"

// Puts text on the clipboard in place of everything it held ("" leaves it
// empty); 0 done, 1 text NULL or the clipboard refused.
k4xResult k4xClipboardSetText(const char* text);
// Copies the clipboard's text, cut to size - 1 bytes and terminated, into
// buffer; the bytes stored plus 1. 0 when the clipboard is empty or
// nothing can be stored (buffer NULL, size <= 0), -1 when it holds no
// text but other data or cannot be opened.
s32 k4xClipboardGetText(char* buffer, s32 size);

#ifdef __cplusplus
}
#endif

#endif
