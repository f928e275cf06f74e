// What the window extension needs from its platform half: the walk over
// the display modes of the surface's DirectDraw object, full screen and
// the caption of the main window.
#ifndef K4XWINDOW_PLATFORM_H
#define K4XWINDOW_PLATFORM_H

#include <k4x/k4x_window.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called once per display mode, any depth; the fifth word is 0.
typedef void (*k4xWindowModeVisitFn)(const k4xWindowMode* mode, void* context);

// Visits every display mode; 1 (nothing visited) without a DirectDraw
// object, else 0.
int k4xWindowEachDisplayMode_platform(k4xWindowModeVisitFn visit, void* context);
// The surface to full screen (applied at the next Show).
void k4xWindowEnterFullScreen_platform(void);
// The main window's caption (text not NULL; cut to 511 characters).
void k4xWindowSetTitle_platform(const char* text);

#ifdef __cplusplus
}
#endif

#endif
