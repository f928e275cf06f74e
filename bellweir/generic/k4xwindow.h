// The window extension ("Window"): the PC's display modes, full screen in
// a mode the application picks, back to the window, and the caption. Its
// extension data holds the mode and whether it is in force; the surface's
// screen size and DirectDraw set-up read them. Device thread only.
#ifndef K4XWINDOW_H
#define K4XWINDOW_H

#include <k4x/k4x_types.h>
#include <k4x/k4x_window.h>

#ifdef __cplusplus
extern "C" {
#endif

// The extension data.
typedef struct k4xWindowGlobals {
    k4xWindowMode mode;  // the application's mode, or the default one
    u8 modeSet;          // 1 while the application's mode is in force
} k4xWindowGlobals;

// Always succeeds.
int k4xWindowInit(void);
// Initialises the extension when it is not yet, then reads the default
// mode from [k4x] WindowWidth, WindowHeight, WindowBpp and WindowRefresh
// (800, 600, 32, 0).
void k4xWindowLoadDefaults(void);

// The application's functions (the front end's slots).
s32 k4xWindowEnumDisplayModes(k4xWindowMode* modes, int* count);
s32 k4xWindowSetMode(const k4xWindowMode* mode);
s32 k4xWindowResetMode(int width, int height);
s32 k4xWindowReserved(void);
s32 k4xWindowSetTitle(const char* title);

// The mode for the surface: its size, and whether it is in force (0 while
// the extension is not initialised).
s32 k4xWindowGetWidth(void);
s32 k4xWindowGetHeight(void);
bool k4xWindowIsModeSet(void);
// Leaving full screen: the mode is no longer in force.
void k4xWindowClearModeSet(void);

#ifdef __cplusplus
}
#endif

#endif
