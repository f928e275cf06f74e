// The common controls and the file dialogs, looked up when a window first
// needs them instead of imported: under Wine comctl32's start-up (its
// classes and theming) costs tens of milliseconds at every launch, and
// comdlg32 imports comctl32. Only the metrics, graph, SMS and editor windows
// use them.
#ifndef K4XWIN32_COMMCTRL_H
#define K4XWIN32_COMMCTRL_H

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

// Registers the common-control classes given (ICC_*); false when comctl32
// could not be loaded or refused.
bool k4xWin32InitCommonControls(DWORD classes);

// The image-list calls; NULL / -1 / FALSE when comctl32 is missing.
HIMAGELIST k4xWin32ImageListCreate(int cx, int cy, UINT flags, int initial, int grow);
int k4xWin32ImageListAdd(HIMAGELIST list, HBITMAP image, HBITMAP mask);
BOOL k4xWin32ImageListDestroy(HIMAGELIST list);

// GetSaveFileNameA, to be called through k4xGLStackCall; NULL when comdlg32
// could not be loaded.
const void* k4xWin32GetSaveFileNameFunction(void);

#endif
