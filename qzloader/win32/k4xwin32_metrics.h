// The Metrics Display (k4xwin32_metrics.cpp), the graph window
// (k4xwin32_graph.cpp) and the About box (k4xwin32_about.cpp): windows of
// the device thread, owned by the main window. The per-yield sampling of
// the graph, k4xWin32MetricsGraphUpdate, is declared in k4xui_platform.h.
#ifndef K4XWIN32_METRICS_H
#define K4XWIN32_METRICS_H

#include <winsock2.h>
#include <windows.h>

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Opens the modeless Metrics Display owned by owner; nothing when it is
// open already.
void k4xWin32ShowMetricsDialog(HWND owner);
// Destroys it (and the graph window) when it is open.
void k4xWin32CloseMetricsDialog(void);
// The open Metrics Display, or NULL.
HWND k4xWin32MetricsDialogWindow(void);
// One tick of its 20 ms timer: the tree rebuilt when due, the list
// refreshed.
void k4xWin32MetricsDialogTick(void);

// The window the graph window is owned by (the Metrics Display remembers
// the main window here).
void k4xWin32GraphSetOwner(HWND owner);
// Graphs the metric name, whose current value is at value, in the first
// free trace, opening the graph window when needed; with every trace in
// use it adds nothing. The graph window (NULL when it cannot be made).
HWND k4xWin32GraphAddMetric(const s64* value, const char* name);
void k4xWin32CloseGraphWindow(void);
// The open graph window, or NULL.
HWND k4xWin32GraphWindow(void);
// The plot drawn into the back buffer and copied to the window; the copy
// alone.
void k4xWin32GraphRedraw(void);
void k4xWin32GraphCopyToWindow(void);

// The modal About box (command 40048); its end code.
int k4xWin32ShowAboutBox(HWND owner);

#ifdef __cplusplus
}

// The module that holds the windows' resources (the runtime library).
inline HINSTANCE k4xWin32ResourceModule()
{
    HMODULE module = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&k4xWin32ResourceModule, &module);
    return module;
}
#endif

#endif
