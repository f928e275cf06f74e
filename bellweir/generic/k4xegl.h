// The EGL wrapper: the EGL slots with behaviour of their own (the native
// window the library draws for, the read-back of each frame into the
// surface's output path, wrapped procedure addresses, the version string),
// and what the surface and window code ask of the GL side.
#ifndef K4XEGL_H
#define K4XEGL_H

#include "k4x/k4x_gl.h"
#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The wrapped slots (k4xegl_slots.h), with the EGL signatures.
EGLDisplay k4xEGLWrap_eglGetDisplay(EGLNativeDisplayType display);
EGLBoolean k4xEGLWrap_eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor);
EGLBoolean k4xEGLWrap_eglTerminate(EGLDisplay dpy);
EGLContext k4xEGLWrap_eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share,
                                       const EGLint* attribs);
EGLBoolean k4xEGLWrap_eglDestroyContext(EGLDisplay dpy, EGLContext ctx);
EGLBoolean k4xEGLWrap_eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx);
EGLBoolean k4xEGLWrap_eglSwapBuffers(EGLDisplay dpy, EGLSurface surface);
__eglMustCastToProperFunctionPointerType k4xEGLWrap_eglGetProcAddress(const char* name);
const GLubyte* k4xEGLWrap_glGetString(GLenum name);

// The GL service is on and eglInitialize was called since the last
// eglTerminate.
bool k4xEGLIsActive(void);
// Active, and the library draws into the main window itself.
bool k4xEGLRendersOnMainWindow(void);
// The device screen changed size: the hidden window and the read-back
// buffer follow (nothing while GL draws on the main window).
void k4xEGLResizeWindow(s32 width, s32 height);

// (Re)allocates the read-back buffer as width x height x 4 bytes.
bool k4xEGLAllocReadBack(s32 width, s32 height);
// Frees the heap thunks (eglTerminate).
void k4xEGLFreeHeapThunks(void);

#ifdef __cplusplus
}
#endif

#endif
