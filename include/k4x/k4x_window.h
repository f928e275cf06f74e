/* The "Window" extension: the PC's display modes, full screen in one of
   them, back to the window, and the window's caption. */
#ifndef K4X_WINDOW_H
#define K4X_WINDOW_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xWindowMode {
    s32 width;
    s32 height;
    s32 bitsPerPixel;
    s32 refreshRate; /* Hz; 0: the display's default */
    s32 reserved;    /* neither read nor written by the extension */
} k4xWindowMode;

/* The extension's functions in their table order:
       k4xWindowFunctions window;
       if (k4xExtGet("Window", &window, sizeof window) == 0) ... */
typedef struct k4xWindowFunctions {
    /* The modes of 16 bits per pixel or more: up to *count (the capacity)
       are stored in modes, and *count becomes how many there are, which can
       be more. 0; 1 without DirectDraw or a NULL count (nothing changed). */
    s32 (*enumDisplayModes)(k4xWindowMode* modes, int* count);
    /* Full screen in the mode's size from the next Show (the mode's bits
       and refresh rate are not used). 0; 1 for NULL or a size the device
       settings refuse. */
    s32 (*setMode)(const k4xWindowMode* mode);
    /* Back to the default mode with this width and height, the mode no
       longer in force; full screen stays as it is. Returns 1. */
    s32 (*resetMode)(int width, int height);
    /* Does nothing; returns 1. */
    s32 (*unused)(void);
    /* The window's caption (NULL: empty; at most 511 characters). 0. */
    s32 (*setTitle)(const char* title);
} k4xWindowFunctions;

#ifdef __cplusplus
}
#endif

#endif
