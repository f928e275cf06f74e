// The clipboard extension: text in and out of the host clipboard.
#include "k4xclipboard.h"

#include <string.h>

#include "k4xclipboard_platform.h"

extern "C" {

k4xResult k4xClipboardSetText(const char* text)
{
    if (text == NULL || !k4xClipboardOpen_platform())
        return 1;
    // Emptied first: no stale format of an earlier owner stays beside it.
    bool ok = k4xClipboardEmpty_platform();
    if (ok && text[0] != 0)
        ok = k4xClipboardPutText_platform(text, strlen(text));
    k4xClipboardClose_platform();
    return ok ? 0 : 1;
}

s32 k4xClipboardGetText(char* buffer, s32 size)
{
    if (!k4xClipboardOpen_platform())
        return -1;
    size_t block = 0;
    const char* text = k4xClipboardLockText_platform(&block);
    if (text == NULL) {
        const int formats = k4xClipboardCountFormats_platform();
        k4xClipboardClose_platform();
        return formats > 0 ? -1 : 0;
    }
    s32 result = 0;
    if (buffer != NULL && size > 0) {
        // Only within the block, whether or not it holds a terminator.
        size_t n = strnlen(text, block);
        if (n > (size_t)size - 1)
            n = (size_t)size - 1;
        memcpy(buffer, text, n);
        buffer[n] = 0;
        result = (s32)n + 1;
    }
    k4xClipboardUnlockText_platform();
    k4xClipboardClose_platform();
    return result;
}

}  // extern "C"
