/*
 * Zeroes the whole of the surface globals, then sets their main window.
 */
#include "device_fixture.h"

#include <string.h>

#include "k4xsurface.h"

namespace devicetest {

void SetSurfaceWindow(HWND window)
{
    memset(&g_k4xSurfaceGlobals, 0, sizeof g_k4xSurfaceGlobals);
    g_k4xSurfaceGlobals.g_MainWindow = window;
}

} // namespace devicetest
