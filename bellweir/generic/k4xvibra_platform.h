// What the vibra service needs from its host: moving the main window.
#ifndef K4XVIBRA_PLATFORM_H
#define K4XVIBRA_PLATFORM_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Moves the main window by (dx, dy) pixels from where it is now (or from
// where the last move put it, when the window system still reports a place
// a moment older), keeping its size and z-order; nothing without a main
// window.
void k4xVibraMoveWindow_platform(s32 dx, s32 dy);

#ifdef __cplusplus
}
#endif

#endif
