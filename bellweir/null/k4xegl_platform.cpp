// The EGL wrapper's host half: no windows and no GL libraries natively;
// what the surface settings code reaches (the hidden window's resize)
// has nothing to resize.
#include "k4xegl_platform.h"
#include "k4xnull.h"

extern "C" {

K4X_NULL_REPLACEABLE void k4xEGLResizeHiddenWindow_platform(void*, s32, s32)
{}

}  // extern "C"
