// The clipboard extension's host half: the Win32 clipboard and its CF_TEXT
// format in movable global memory.
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include "k4xclipboard_platform.h"
#include "k4xsurface.h"

namespace {

HGLOBAL s_locked;

}  // namespace

extern "C" {

bool k4xClipboardOpen_platform(void)
{
    return OpenClipboard((HWND)g_k4xSurfaceGlobals.mainWindow) != FALSE;
}

void k4xClipboardClose_platform(void)
{
    CloseClipboard();
}

bool k4xClipboardEmpty_platform(void)
{
    return EmptyClipboard() != FALSE;
}

bool k4xClipboardPutText_platform(const char* text, size_t length)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length + 1);
    if (block == NULL)
        return false;
    char* p = (char*)GlobalLock(block);
    if (p == NULL) {
        GlobalFree(block);
        return false;
    }
    memcpy(p, text, length);
    p[length] = 0;
    GlobalUnlock(block);
    // The clipboard owns the block only once it has taken it.
    if (SetClipboardData(CF_TEXT, block) == NULL) {
        GlobalFree(block);
        return false;
    }
    return true;
}

const char* k4xClipboardLockText_platform(size_t* blockSize)
{
    HGLOBAL block = (HGLOBAL)GetClipboardData(CF_TEXT);
    if (block == NULL)
        return NULL;
    const char* text = (const char*)GlobalLock(block);
    if (text == NULL)
        return NULL;
    s_locked = block;
    *blockSize = GlobalSize(block);
    return text;
}

void k4xClipboardUnlockText_platform(void)
{
    if (s_locked != NULL)
        GlobalUnlock(s_locked);
    s_locked = NULL;
}

int k4xClipboardCountFormats_platform(void)
{
    return CountClipboardFormats();
}

}  // extern "C"
