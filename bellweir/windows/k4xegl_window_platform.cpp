// Windows half of the EGL wrapper's hidden GL window: its class, the
// window of the device screen's client size, its resize and device
// context. Apart from the rest, so that the surface settings code, which
// resizes it, links without the GL side.
#include <windows.h>

#include "k4xegl_platform.h"

namespace {

const char kClassName[] = "GLWindowClass";
const DWORD kStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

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

}  // extern "C"
