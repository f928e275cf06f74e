// The user interface's part of the yield without a window: no metrics
// graph to sample.
#include "k4xnull.h"
#include "k4xui_platform.h"

extern "C" {

K4X_NULL_REPLACEABLE void k4xWin32MetricsGraphUpdate(void)
{}

}  // extern "C"
