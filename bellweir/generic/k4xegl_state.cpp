// The GL service's globals and what the surface and window code ask of
// the GL side; apart from the wrapper and the device, so that the surface
// links without the entry thunks and the services around GL.
#include "k4xegl.h"
#include "k4xegl_platform.h"
#include "k4xgl_device.h"
#include "k4xmemory.h"
#include "k4xsurface.h"

k4xGLGlobals g_k4xGLGlobals;

extern "C" {

bool k4xEGLIsActive(void)
{
    // Set only by the wrapper, which runs only while the service is on;
    // the service's terminate clears it.
    return g_k4xGLGlobals.eglInitialised != 0;
}

bool k4xEGLRendersOnMainWindow(void)
{
    return k4xEGLIsActive() && g_k4xGLGlobals.nativeWindow != NULL &&
           g_k4xGLGlobals.nativeWindow == g_k4xSurfaceGlobals.mainWindow;
}

bool k4xEGLAllocReadBack(s32 width, s32 height)
{
    k4xGLGlobals* g = &g_k4xGLGlobals;
    k4xFreeOSGuarded(g->readBack);
    g->readBack = k4xMallocOSGuarded((u32)width * (u32)height * 4u, "GL read-back", false, false);
    return g->readBack != NULL;
}

void k4xEGLResizeWindow(s32 width, s32 height)
{
    k4xGLGlobals* g = &g_k4xGLGlobals;
    if (k4xEGLRendersOnMainWindow())
        return;
    if (g->nativeWindow != NULL && g->nativeWindow != g_k4xSurfaceGlobals.mainWindow)
        k4xEGLResizeHiddenWindow_platform(g->nativeWindow, width, height);
    if (g->readBack != NULL)
        k4xEGLAllocReadBack(width, height);
}

}  // extern "C"
