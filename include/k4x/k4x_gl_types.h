/* The EGL and OpenGL ES types, as the kit's GL declarations (k4x_gl.h) and
   libraries built from the GL function list (k4x_gl_functions.h) use them. */
#ifndef K4X_GL_TYPES_H
#define K4X_GL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* OpenGL ES types. */
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef float GLclampf;
typedef int GLfixed; /* 16.16 fixed point */
typedef int GLclampx;
typedef char GLchar;
/* Pointer-sized, spelt as the host's desktop GL headers spell them (long on
   32-bit Windows), so that both can be included together. */
#if defined(_WIN32) && !defined(_WIN64)
typedef long GLintptr;
typedef long GLsizeiptr;
#else
typedef intptr_t GLintptr;
typedef intptr_t GLsizeiptr;
#endif

/* EGL types. The native types are the host's device context, window and
   bitmap handles. */
typedef int32_t EGLint;
typedef unsigned int EGLBoolean;
typedef unsigned int EGLenum;
typedef void* EGLConfig;
typedef void* EGLContext;
typedef void* EGLDisplay;
typedef void* EGLSurface;
typedef void* EGLClientBuffer;
typedef void* EGLNativeDisplayType;
typedef void* EGLNativeWindowType;
typedef void* EGLNativePixmapType;
typedef void (*__eglMustCastToProperFunctionPointerType)(void);

#ifdef __cplusplus
}
#endif

#endif
