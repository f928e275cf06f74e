// Windows half of the EGL wrapper: the hidden GL window, its device
// context, desktop OpenGL for the off-screen set-up, and a read-back frame
// through the main window's output path.
#include <windows.h>

#include "k4xcopyup.h"
#include "k4xegl_platform.h"
#include "k4xsurface.h"
#include "k4xsurface_window.h"

namespace {

const char kClassName[] = "GLWindowClass";
const DWORD kStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
HMODULE s_opengl32;

HINSTANCE RuntimeModule(void)
{
    HMODULE m = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&RuntimeModule, &m);
    return m;
}

void OuterSize(s32 width, s32 height, s32* w, s32* h)
{
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, kStyle, FALSE);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
}

}  // namespace

extern "C" {

void* k4xEGLCreateHiddenWindow_platform(s32 width, s32 height, bool* classFailed)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = RuntimeModule();
    wc.lpszClassName = kClassName;
    if (RegisterClassA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        *classFailed = true;
        return NULL;
    }
    s32 w, h;
    OuterSize(width, height, &w, &h);
    return CreateWindowA(kClassName, "Hidden GL Window", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, w, h, NULL,
                         NULL, RuntimeModule(), NULL);
}

void k4xEGLDestroyHiddenWindow_platform(void* window)
{
    DestroyWindow((HWND)window);
    UnregisterClassA(kClassName, RuntimeModule());
}

void k4xEGLResizeHiddenWindow_platform(void* window, s32 width, s32 height)
{
    s32 w, h;
    OuterSize(width, height, &w, &h);
    SetWindowPos((HWND)window, NULL, 0, 0, w, h, SWP_NOACTIVATE);
}

void* k4xEGLGetDC_platform(void* window)
{
    return GetDC((HWND)window);
}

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
        k4xCopyup(image, &g->deviceSurface, K4X_BLITDIR_NORMAL);
        k4xSurfaceRenderOutput_platform(0, false);
    }
    k4xSurfacePresent_platform();
}

}  // extern "C"
