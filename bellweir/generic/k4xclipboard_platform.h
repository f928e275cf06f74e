// What the clipboard extension needs from its host: the clipboard, opened
// and closed around each use, and its text format.
#ifndef K4XCLIPBOARD_PLATFORM_H
#define K4XCLIPBOARD_PLATFORM_H

#include <stddef.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Opens the clipboard with the main window as its owner.
bool k4xClipboardOpen_platform(void);
void k4xClipboardClose_platform(void);
// Empties the open clipboard (the main window becomes its owner).
bool k4xClipboardEmpty_platform(void);
// Hands a copy of text (length bytes, then a terminator) to the open
// clipboard as its text; false when it was refused (nothing stays
// allocated then).
bool k4xClipboardPutText_platform(const char* text, size_t length);
// The open clipboard's text, locked until the unlock, and the size of the
// block holding it (the text need not be terminated within it); NULL when
// it holds no text.
const char* k4xClipboardLockText_platform(size_t* blockSize);
void k4xClipboardUnlockText_platform(void);
// The number of formats the open clipboard holds.
int k4xClipboardCountFormats_platform(void);

#ifdef __cplusplus
}
#endif

#endif
