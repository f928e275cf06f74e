// What the EGL wrapper needs from its platform half: the hidden window,
// its device context, desktop OpenGL for the off-screen set-up, and the
// surface output path for a read-back frame.
#ifndef K4XEGL_PLATFORM_H
#define K4XEGL_PLATFORM_H

#include "k4x/k4x_surface.h"
#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Desktop OpenGL's calling convention.
#if defined(__i386__)
#define K4X_DESKTOP_GL_CALL __attribute__((stdcall))
#else
#define K4X_DESKTOP_GL_CALL
#endif

// Registers "GLWindowClass" and creates "Hidden GL Window" with a client
// area of width x height, never shown. NULL when it failed; *classFailed
// when the class could not be registered.
void* k4xEGLCreateHiddenWindow_platform(s32 width, s32 height, bool* classFailed);
// Destroys the window and unregisters its class.
void k4xEGLDestroyHiddenWindow_platform(void* window);
// Gives the hidden window a client area of width x height at (0, 0).
void k4xEGLResizeHiddenWindow_platform(void* window, s32 width, s32 height);
// The window's device context (the library's native display).
void* k4xEGLGetDC_platform(void* window);

// Desktop OpenGL: loads "opengl32.dll" (false when it cannot), then its
// exports and its extension functions (wglGetProcAddress) by name.
bool k4xEGLDesktopGLLoad_platform(void);
void* k4xEGLDesktopGLExport_platform(const char* name);
void* k4xEGLDesktopGLExtension_platform(const char* name);

// Puts a read-back frame through the surface's output path: with two
// displays it stands in for the device surface while display 1 renders,
// otherwise it is copied up into the device surface and display 0
// renders; then the frame is presented.
void k4xEGLShowFrame_platform(const k4xSurfaceBuffer* image);

#ifdef __cplusplus
}
#endif

#endif
