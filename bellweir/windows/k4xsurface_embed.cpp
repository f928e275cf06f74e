// The Win32Surface extension's body: the surface moves into a host's
// window (or back into the simulator's own), and the services bound to
// the window start again on it.
#include "k4xext.h"
#include "k4xdevice_lifecycle.h"
#include "k4xsurface_window.h"

extern "C" int k4xExtSetWindow(void* window, s32 width, s32 height)
{
    k4xSurfaceSetHostWindow((HWND)window, width, height);
    const bool keyboard = k4xDeviceIsInitialised(K4X_DEVICE_INIT_KEYBOARD);
    if (keyboard)
        k4xDeviceTerminate(K4X_DEVICE_INIT_KEYBOARD);
    int r = 0;
    if (k4xDeviceIsInitialised(K4X_DEVICE_INIT_SURFACE)) {
        k4xDeviceTerminate(K4X_DEVICE_INIT_SURFACE);
        r = k4xDeviceInit(K4X_DEVICE_INIT_SURFACE);
    }
    if (keyboard)
        r = k4xDeviceInit(K4X_DEVICE_INIT_KEYBOARD);
    return r;
}
