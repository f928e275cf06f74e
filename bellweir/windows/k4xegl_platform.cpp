// Windows half of the EGL wrapper: desktop OpenGL for the off-screen
// set-up, and a read-back frame through the main window's output path.
// The hidden GL window: k4xegl_window_platform.cpp.
#include <windows.h>

#include "k4xcopyup.h"
#include "k4xegl_platform.h"
#include "k4xsurface.h"
#include "k4xsurface_window.h"

namespace {

HMODULE s_opengl32;

}  // namespace

extern "C" {

bool k4xEGLDesktopGLLoad_platform(void)
{
    if (s_opengl32 == NULL)
        s_opengl32 = LoadLibraryA("opengl32.dll");
    return s_opengl32 != NULL;
}

void* k4xEGLDesktopGLExport_platform(const char* name)
{
    return s_opengl32 != NULL ? (void*)GetProcAddress(s_opengl32, name) : NULL;
}

void* k4xEGLDesktopGLExtension_platform(const char* name)
{
    typedef PROC(WINAPI * GetProcFn)(LPCSTR);
    GetProcFn get = (GetProcFn)k4xEGLDesktopGLExport_platform("wglGetProcAddress");
    if (get == NULL)
        return NULL;
    void* p = (void*)get(name);
    return (uintptr_t)p <= 3 || (intptr_t)p == -1 ? NULL : p;
}

void k4xEGLShowFrame_platform(const k4xSurfaceBuffer* image)
{
    k4xSurfaceGlobals* g = &g_k4xSurfaceGlobals;
    if (g->twoDisplays) {
        const k4xSurfaceBuffer saved = g->deviceSurface;
        g->deviceSurface = *image;
        k4xSurfaceRenderOutput_platform(1, false);
        g->deviceSurface = saved;
    } else {
        // The frame is of the application's size; pixel doubling shows it
        // in storage of twice that each way, as any other frame.
        k4xSurfaceBuffer device = g->deviceSurface;
        if (g->pixelDouble) {
            device.width *= 2;
            device.height *= 2;
            device.pitch *= 2;
        }
        k4xCopyup(image, &device, K4X_BLITDIR_NORMAL);
        k4xSurfaceRenderOutput_platform(0, false);
    }
    k4xSurfacePresent_platform();
}

}  // extern "C"
