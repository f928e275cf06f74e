// The EGL and GL API slots the EGL wrapper implements itself; every other
// EGL slot goes straight to its entry thunk. The API table's builder and
// the wrapper expand this one list: the wrapper's function for a name is
// k4xEGLWrap_<name>.
#ifndef K4XEGL_SLOTS_H
#define K4XEGL_SLOTS_H

/* clang-format off */
#define K4X_EGL_WRAPPED(X) \
    X(eglGetDisplay)      \
    X(eglInitialize)      \
    X(eglTerminate)       \
    X(eglCreateContext)   \
    X(eglDestroyContext)  \
    X(eglMakeCurrent)     \
    X(eglSwapBuffers)     \
    X(eglGetProcAddress)  \
    X(glGetString)
/* clang-format on */

#endif
