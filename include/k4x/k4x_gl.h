/* The k4x gl API: the EGL and OpenGL ES 1.x and 2.0 calls of the API table
   and their types, declared from the one function list (k4x_gl_functions.h).
   An application calls them with the C calling convention; the runtime
   forwards them to the EGL and OpenGL ES libraries that the device
   setting GLAPI names. */
#ifndef K4X_GL_H
#define K4X_GL_H

#include "k4x_types.h"
#include "k4x_gl_functions.h"
#include "k4x_gl_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The calls with an API slot (glSampleCoverage has none). */
#define K4X_GL_DECLARE_1(ret, name, params) ret name params;
#define K4X_GL_DECLARE_0(ret, name, params)
#define K4X_GL_DECLARE(index, name, mask, slot, words, ret, params, args) \
    K4X_GL_DECLARE_##slot(ret, name, params)
#define K4X_GL_DECLARE_SLOT_ONLY(name, words, ret, params, args) ret name params;
K4X_GL_FUNCTIONS(K4X_GL_DECLARE)
K4X_GL_SLOT_ONLY_FUNCTIONS(K4X_GL_DECLARE_SLOT_ONLY)
#undef K4X_GL_DECLARE_1
#undef K4X_GL_DECLARE_0
#undef K4X_GL_DECLARE
#undef K4X_GL_DECLARE_SLOT_ONLY

/* The GL device. Properties: 0 the OpenGL ES version, 1 the EGL version,
   both as 0xMMmm (0x101 is 1.1); 0 while GL is off, -1 (error PARAM) for
   any other property. */
s32 k4xGLGetInt(s32 property);
/* The window the EGL library draws for. */
void* k4xGLGetNativeWindow(void);
/* What every GL slot calls while GL is not present: reports the call and
   returns 0. */
s32 k4xGLUnavailable(void);

#ifdef __cplusplus
}
#endif

#endif
