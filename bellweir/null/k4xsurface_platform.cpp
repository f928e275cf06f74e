// The main window's output as the yield calls it, with no window: there is
// nothing to render a frame to, to present or to save.
#include "k4xdevice.h"
#include "k4xnull.h"

extern "C" {

K4X_NULL_REPLACEABLE int k4xSurfaceRenderOutput_platform(int, bool)
{
    return 0;
}

K4X_NULL_REPLACEABLE void k4xSurfacePresent_platform(void)
{}

K4X_NULL_REPLACEABLE void k4xSurfaceSaveWindowSettings_platform(void)
{}

}  // extern "C"
