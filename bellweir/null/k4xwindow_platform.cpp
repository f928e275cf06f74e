// The window extension without a window: no DirectDraw object to list
// modes from, and no full screen or caption to change.
#include "k4xnull.h"
#include "k4xwindow_platform.h"

extern "C" {

K4X_NULL_REPLACEABLE int k4xWindowEachDisplayMode_platform(k4xWindowModeVisitFn, void*)
{
    return 1;
}

K4X_NULL_REPLACEABLE void k4xWindowEnterFullScreen_platform(void)
{}

K4X_NULL_REPLACEABLE void k4xWindowSetTitle_platform(const char*)
{}

}  // extern "C"
