/* The EGL and OpenGL ES functions the runtime's GL loader knows: one list
 * that the runtime expands to its entry cells, entry thunks, unsupported
 * stubs and API slot mapping, the kit to its declarations (k4x_gl.h), and
 * libraries to their exports.
 *
 * K4X_GL_FN(index, name, mask, slot, words, ret, params, args), in the
 * order the loader resolves them (index 0 first, so the order of any
 * missing-symbol reports):
 *   index   the function's entry cell.
 *   mask    its availability class: bits 0-2 the OpenGL ES 1.x class (0
 *           none, 1 every 1.x mode, 2 Common only, 3 1.1 only, 4 1.1 Common
 *           only), bit 3 set when OpenGL ES 2.0 has it.
 *   slot    1 when the function has an API slot and an entry thunk (all
 *           but glSampleCoverage, which is loaded but never called).
 *   words   its argument words on i386 (the stdcall decoration is
 *           name@(4 * words)).
 *   ret, params, args   its C signature: result type, parameter list and
 *           the parameters' names as a call passes them on.
 *
 * K4X_GL_SLOT_ONLY_FN(name, words, ret, params, args): the GL slots of the
 * API table the loader does not know (they report an unavailable
 * function); the same shape without class and cell.
 *
 * Include with the macro you pass defined; the file defines only the
 * lists and the count. */
#ifndef K4X_GL_FUNCTIONS_H
#define K4X_GL_FUNCTIONS_H

/* clang-format off */
#define K4X_GL_FUNCTION_COUNT 259

/* The mask adds 8 for OpenGL ES 2.0 to a 1.x class: 9 is 8 + 1 (2.0 and every 1.x mode), 11 is 8 +
   3 (2.0 and 1.1), 8 is 2.0 only. Nine words make glTexImage2D@36. Params and args keep their
   parentheses so that their commas do not split them, and an empty () still forms a call. Slot
   must be a literal 0 or 1, since k4x_gl.h pastes it into a macro name. Indices run from 0 to 258,
   so a row appended with index 259 also needs K4X_GL_FUNCTION_COUNT raised to 260. */
#define K4X_GL_FUNCTIONS(K4X_GL_FN) \
    K4X_GL_FN(  0, eglBindTexImage,                         3, 1, 3, EGLBoolean, (EGLDisplay dpy, EGLSurface surface, EGLint buffer), (dpy, surface, buffer)) \
    K4X_GL_FN(  1, eglChooseConfig,                         9, 1, 5, EGLBoolean, (EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs, EGLint config_size, EGLint* num_config), (dpy, attrib_list, configs, config_size, num_config)) \
    K4X_GL_FN(  2, eglCopyBuffers,                          9, 1, 3, EGLBoolean, (EGLDisplay dpy, EGLSurface surface, EGLNativePixmapType target), (dpy, surface, target)) \
    K4X_GL_FN(  3, eglCreateContext,                        9, 1, 4, EGLContext, (EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint* attrib_list), (dpy, config, share_context, attrib_list)) \
    K4X_GL_FN(  4, eglCreatePbufferSurface,                 9, 1, 3, EGLSurface, (EGLDisplay dpy, EGLConfig config, const EGLint* attrib_list), (dpy, config, attrib_list)) \
    K4X_GL_FN(  5, eglCreatePixmapSurface,                  9, 1, 4, EGLSurface, (EGLDisplay dpy, EGLConfig config, EGLNativePixmapType pixmap, const EGLint* attrib_list), (dpy, config, pixmap, attrib_list)) \
    K4X_GL_FN(  6, eglCreateWindowSurface,                  9, 1, 4, EGLSurface, (EGLDisplay dpy, EGLConfig config, EGLNativeWindowType win, const EGLint* attrib_list), (dpy, config, win, attrib_list)) \
    K4X_GL_FN(  7, eglDestroyContext,                       9, 1, 2, EGLBoolean, (EGLDisplay dpy, EGLContext ctx), (dpy, ctx)) \
    K4X_GL_FN(  8, eglDestroySurface,                       9, 1, 2, EGLBoolean, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
    K4X_GL_FN(  9, eglGetConfigAttrib,                      9, 1, 4, EGLBoolean, (EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value), (dpy, config, attribute, value)) \
    K4X_GL_FN( 10, eglGetConfigs,                           9, 1, 4, EGLBoolean, (EGLDisplay dpy, EGLConfig* configs, EGLint config_size, EGLint* num_config), (dpy, configs, config_size, num_config)) \
    K4X_GL_FN( 11, eglGetCurrentContext,                    9, 1, 0, EGLContext, (void), ()) \
    K4X_GL_FN( 12, eglGetCurrentDisplay,                    9, 1, 0, EGLDisplay, (void), ()) \
    K4X_GL_FN( 13, eglGetCurrentSurface,                    9, 1, 1, EGLSurface, (EGLint readdraw), (readdraw)) \
    K4X_GL_FN( 14, eglGetDisplay,                           9, 1, 1, EGLDisplay, (EGLNativeDisplayType display_id), (display_id)) \
    K4X_GL_FN( 15, eglGetError,                             9, 1, 0, EGLint, (void), ()) \
    K4X_GL_FN( 16, eglGetProcAddress,                       9, 1, 1, __eglMustCastToProperFunctionPointerType, (const char* procname), (procname)) \
    K4X_GL_FN( 17, eglInitialize,                           9, 1, 3, EGLBoolean, (EGLDisplay dpy, EGLint* major, EGLint* minor), (dpy, major, minor)) \
    K4X_GL_FN( 18, eglMakeCurrent,                          9, 1, 4, EGLBoolean, (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx), (dpy, draw, read, ctx)) \
    K4X_GL_FN( 19, eglQueryContext,                         9, 1, 4, EGLBoolean, (EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint* value), (dpy, ctx, attribute, value)) \
    K4X_GL_FN( 20, eglQueryString,                          9, 1, 2, const char*, (EGLDisplay dpy, EGLint name), (dpy, name)) \
    K4X_GL_FN( 21, eglQuerySurface,                         9, 1, 4, EGLBoolean, (EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value), (dpy, surface, attribute, value)) \
    K4X_GL_FN( 22, eglReleaseTexImage,                      3, 1, 3, EGLBoolean, (EGLDisplay dpy, EGLSurface surface, EGLint buffer), (dpy, surface, buffer)) \
    K4X_GL_FN( 23, eglSurfaceAttrib,                        3, 1, 4, EGLBoolean, (EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value), (dpy, surface, attribute, value)) \
    K4X_GL_FN( 24, eglSwapBuffers,                          9, 1, 2, EGLBoolean, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
    K4X_GL_FN( 25, eglSwapInterval,                       11, 1, 2, EGLBoolean, (EGLDisplay dpy, EGLint interval), (dpy, interval)) \
    K4X_GL_FN( 26, eglTerminate,                            9, 1, 1, EGLBoolean, (EGLDisplay dpy), (dpy)) \
    K4X_GL_FN( 27, eglWaitGL,                               9, 1, 0, EGLBoolean, (void), ()) \
    K4X_GL_FN( 28, eglWaitNative,                           9, 1, 1, EGLBoolean, (EGLint engine), (engine)) \
    K4X_GL_FN( 29, glActiveTexture,                         9, 1, 1, void, (GLenum texture), (texture)) \
    K4X_GL_FN( 30, glAlphaFunc,                             1, 1, 2, void, (GLenum func, GLclampf ref), (func, ref)) \
    K4X_GL_FN( 31, glAlphaFuncx,                            1, 1, 2, void, (GLenum func, GLclampx ref), (func, ref)) \
    K4X_GL_FN( 32, glBindBuffer,                          11, 1, 2, void, (GLenum target, GLuint buffer), (target, buffer)) \
    K4X_GL_FN( 33, glBindTexture,                           9, 1, 2, void, (GLenum target, GLuint texture), (target, texture)) \
    K4X_GL_FN( 34, glBlendFunc,                             9, 1, 2, void, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor)) \
    K4X_GL_FN( 35, glBufferData,                          11, 1, 4, void, (GLenum target, GLsizeiptr size, const GLvoid* data, GLenum usage), (target, size, data, usage)) \
    K4X_GL_FN( 36, glBufferSubData,                       11, 1, 4, void, (GLenum target, GLintptr offset, GLsizeiptr size, const GLvoid* data), (target, offset, size, data)) \
    K4X_GL_FN( 37, glClear,                                 9, 1, 1, void, (GLbitfield mask), (mask)) \
    K4X_GL_FN( 38, glClearColor,                            9, 1, 4, void, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha)) \
    K4X_GL_FN( 39, glClearColorx,                           1, 1, 4, void, (GLclampx red, GLclampx green, GLclampx blue, GLclampx alpha), (red, green, blue, alpha)) \
    K4X_GL_FN( 40, glClearDepthf,                         10, 1, 1, void, (GLclampf depth), (depth)) \
    K4X_GL_FN( 41, glClearDepthx,                           1, 1, 1, void, (GLclampx depth), (depth)) \
    K4X_GL_FN( 42, glClearStencil,                          9, 1, 1, void, (GLint s), (s)) \
    K4X_GL_FN( 43, glClientActiveTexture,                   1, 1, 1, void, (GLenum texture), (texture)) \
    K4X_GL_FN( 44, glClipPlanex,                            3, 1, 2, void, (GLenum plane, const GLfixed* equation), (plane, equation)) \
    K4X_GL_FN( 45, glColor4f,                               2, 1, 4, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
    K4X_GL_FN( 46, glColor4x,                               1, 1, 4, void, (GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha), (red, green, blue, alpha)) \
    K4X_GL_FN( 47, glColorMask,                             9, 1, 4, void, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha)) \
    K4X_GL_FN( 48, glColorPointer,                          1, 1, 4, void, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer)) \
    K4X_GL_FN( 49, glCompressedTexImage2D,                  9, 1, 8, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data), (target, level, internalformat, width, height, border, imageSize, data)) \
    K4X_GL_FN( 50, glCompressedTexSubImage2D,               9, 1, 9, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const GLvoid* data), (target, level, xoffset, yoffset, width, height, format, imageSize, data)) \
    K4X_GL_FN( 51, glCopyTexImage2D,                        1, 1, 8, void, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border), (target, level, internalformat, x, y, width, height, border)) \
    K4X_GL_FN( 52, glCopyTexSubImage2D,                     1, 1, 8, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height)) \
    K4X_GL_FN( 53, glCullFace,                              9, 1, 1, void, (GLenum mode), (mode)) \
    K4X_GL_FN( 54, glDeleteBuffers,                       11, 1, 2, void, (GLsizei n, const GLuint* buffers), (n, buffers)) \
    K4X_GL_FN( 55, glDeleteTextures,                        9, 1, 2, void, (GLsizei n, const GLuint* textures), (n, textures)) \
    K4X_GL_FN( 56, glDepthFunc,                             9, 1, 1, void, (GLenum func), (func)) \
    K4X_GL_FN( 57, glDepthMask,                             9, 1, 1, void, (GLboolean flag), (flag)) \
    K4X_GL_FN( 58, glDepthRangef,                         10, 1, 2, void, (GLclampf zNear, GLclampf zFar), (zNear, zFar)) \
    K4X_GL_FN( 59, glDepthRangex,                           1, 1, 2, void, (GLclampx zNear, GLclampx zFar), (zNear, zFar)) \
    K4X_GL_FN( 60, glDisable,                               9, 1, 1, void, (GLenum cap), (cap)) \
    K4X_GL_FN( 61, glDisableClientState,                    1, 1, 1, void, (GLenum array), (array)) \
    K4X_GL_FN( 62, glDrawArrays,                            9, 1, 3, void, (GLenum mode, GLint first, GLsizei count), (mode, first, count)) \
    K4X_GL_FN( 63, glDrawElements,                          9, 1, 4, void, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), (mode, count, type, indices)) \
    K4X_GL_FN( 64, glEnable,                                9, 1, 1, void, (GLenum cap), (cap)) \
    K4X_GL_FN( 65, glEnableClientState,                     1, 1, 1, void, (GLenum array), (array)) \
    K4X_GL_FN( 66, glFinish,                                9, 1, 0, void, (void), ()) \
    K4X_GL_FN( 67, glFlush,                                 9, 1, 0, void, (void), ()) \
    K4X_GL_FN( 68, glFogf,                                  2, 1, 2, void, (GLenum pname, GLfloat param), (pname, param)) \
    K4X_GL_FN( 69, glFogfv,                                 2, 1, 2, void, (GLenum pname, const GLfloat* params), (pname, params)) \
    K4X_GL_FN( 70, glFogx,                                  1, 1, 2, void, (GLenum pname, GLfixed param), (pname, param)) \
    K4X_GL_FN( 71, glFogxv,                                 1, 1, 2, void, (GLenum pname, const GLfixed* params), (pname, params)) \
    K4X_GL_FN( 72, glFrontFace,                             9, 1, 1, void, (GLenum mode), (mode)) \
    K4X_GL_FN( 73, glFrustumf,                              2, 1, 6, void, (GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear, GLfloat zFar), (left, right, bottom, top, zNear, zFar)) \
    K4X_GL_FN( 74, glFrustumx,                              1, 1, 6, void, (GLfixed left, GLfixed right, GLfixed bottom, GLfixed top, GLfixed zNear, GLfixed zFar), (left, right, bottom, top, zNear, zFar)) \
    K4X_GL_FN( 75, glGenBuffers,                          11, 1, 2, void, (GLsizei n, GLuint* buffers), (n, buffers)) \
    K4X_GL_FN( 76, glGenTextures,                           9, 1, 2, void, (GLsizei n, GLuint* textures), (n, textures)) \
    K4X_GL_FN( 77, glGetBooleanv,                         11, 1, 2, void, (GLenum pname, GLboolean* params), (pname, params)) \
    K4X_GL_FN( 78, glGetBufferParameteriv,                11, 1, 3, void, (GLenum target, GLenum pname, GLint* params), (target, pname, params)) \
    K4X_GL_FN( 79, glGetClipPlanex,                         3, 1, 2, void, (GLenum pname, GLfixed* equation), (pname, equation)) \
    K4X_GL_FN( 80, glGetError,                              9, 1, 0, GLenum, (void), ()) \
    K4X_GL_FN( 81, glGetFixedv,                             3, 1, 2, void, (GLenum pname, GLfixed* params), (pname, params)) \
    K4X_GL_FN( 82, glGetIntegerv,                           9, 1, 2, void, (GLenum pname, GLint* params), (pname, params)) \
    K4X_GL_FN( 83, glGetLightxv,                            3, 1, 3, void, (GLenum light, GLenum pname, GLfixed* params), (light, pname, params)) \
    K4X_GL_FN( 84, glGetMaterialxv,                         3, 1, 3, void, (GLenum face, GLenum pname, GLfixed* params), (face, pname, params)) \
    K4X_GL_FN( 85, glGetPointerv,                           3, 1, 2, void, (GLenum pname, GLvoid** params), (pname, params)) \
    K4X_GL_FN( 86, glGetString,                             9, 1, 1, const GLubyte*, (GLenum name), (name)) \
    K4X_GL_FN( 87, glGetTexParameteriv,                   11, 1, 3, void, (GLenum target, GLenum pname, GLint* params), (target, pname, params)) \
    K4X_GL_FN( 88, glHint,                                  9, 1, 2, void, (GLenum target, GLenum mode), (target, mode)) \
    K4X_GL_FN( 89, glIsBuffer,                            11, 1, 1, GLboolean, (GLuint buffer), (buffer)) \
    K4X_GL_FN( 90, glIsEnabled,                           11, 1, 1, GLboolean, (GLenum cap), (cap)) \
    K4X_GL_FN( 91, glIsTexture,                           11, 1, 1, GLboolean, (GLuint texture), (texture)) \
    K4X_GL_FN( 92, glLightModelf,                           2, 1, 2, void, (GLenum pname, GLfloat param), (pname, param)) \
    K4X_GL_FN( 93, glLightModelfv,                          2, 1, 2, void, (GLenum pname, const GLfloat* params), (pname, params)) \
    K4X_GL_FN( 94, glLightModelx,                           1, 1, 2, void, (GLenum pname, GLfixed param), (pname, param)) \
    K4X_GL_FN( 95, glLightModelxv,                          1, 1, 2, void, (GLenum pname, const GLfixed* params), (pname, params)) \
    K4X_GL_FN( 96, glLightf,                                2, 1, 3, void, (GLenum light, GLenum pname, GLfloat param), (light, pname, param)) \
    K4X_GL_FN( 97, glLightfv,                               2, 1, 3, void, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params)) \
    K4X_GL_FN( 98, glLightx,                                1, 1, 3, void, (GLenum light, GLenum pname, GLfixed param), (light, pname, param)) \
    K4X_GL_FN( 99, glLightxv,                               1, 1, 3, void, (GLenum light, GLenum pname, const GLfixed* params), (light, pname, params)) \
    K4X_GL_FN(100, glLineWidth,                             9, 1, 1, void, (GLfloat width), (width)) \
    K4X_GL_FN(101, glLineWidthx,                            1, 1, 1, void, (GLfixed width), (width)) \
    K4X_GL_FN(102, glLoadIdentity,                          1, 1, 0, void, (void), ()) \
    K4X_GL_FN(103, glLoadMatrixf,                           2, 1, 1, void, (const GLfloat* m), (m)) \
    K4X_GL_FN(104, glLoadMatrixx,                           1, 1, 1, void, (const GLfixed* m), (m)) \
    K4X_GL_FN(105, glLogicOp,                               1, 1, 1, void, (GLenum opcode), (opcode)) \
    K4X_GL_FN(106, glMaterialf,                             2, 1, 3, void, (GLenum face, GLenum pname, GLfloat param), (face, pname, param)) \
    K4X_GL_FN(107, glMaterialfv,                            2, 1, 3, void, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params)) \
    K4X_GL_FN(108, glMaterialx,                             1, 1, 3, void, (GLenum face, GLenum pname, GLfixed param), (face, pname, param)) \
    K4X_GL_FN(109, glMaterialxv,                            1, 1, 3, void, (GLenum face, GLenum pname, const GLfixed* params), (face, pname, params)) \
    K4X_GL_FN(110, glMatrixMode,                            1, 1, 1, void, (GLenum mode), (mode)) \
    K4X_GL_FN(111, glMultMatrixf,                           2, 1, 1, void, (const GLfloat* m), (m)) \
    K4X_GL_FN(112, glMultMatrixx,                           1, 1, 1, void, (const GLfixed* m), (m)) \
    K4X_GL_FN(113, glMultiTexCoord4f,                       2, 1, 5, void, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q)) \
    K4X_GL_FN(114, glMultiTexCoord4x,                       1, 1, 5, void, (GLenum target, GLfixed s, GLfixed t, GLfixed r, GLfixed q), (target, s, t, r, q)) \
    K4X_GL_FN(115, glNormal3f,                              2, 1, 3, void, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz)) \
    K4X_GL_FN(116, glNormal3x,                              1, 1, 3, void, (GLfixed nx, GLfixed ny, GLfixed nz), (nx, ny, nz)) \
    K4X_GL_FN(117, glNormalPointer,                         1, 1, 3, void, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer)) \
    K4X_GL_FN(118, glOrthof,                                2, 1, 6, void, (GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear, GLfloat zFar), (left, right, bottom, top, zNear, zFar)) \
    K4X_GL_FN(119, glOrthox,                                1, 1, 6, void, (GLfixed left, GLfixed right, GLfixed bottom, GLfixed top, GLfixed zNear, GLfixed zFar), (left, right, bottom, top, zNear, zFar)) \
    K4X_GL_FN(120, glPixelStorei,                           9, 1, 2, void, (GLenum pname, GLint param), (pname, param)) \
    K4X_GL_FN(121, glPointParameterx,                       3, 1, 2, void, (GLenum pname, GLfixed param), (pname, param)) \
    K4X_GL_FN(122, glPointParameterxv,                      3, 1, 2, void, (GLenum pname, const GLfixed* params), (pname, params)) \
    K4X_GL_FN(123, glPointSize,                             1, 1, 1, void, (GLfloat size), (size)) \
    K4X_GL_FN(124, glPointSizePointerOES,                   3, 1, 3, void, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer)) \
    K4X_GL_FN(125, glPointSizex,                            1, 1, 1, void, (GLfixed size), (size)) \
    K4X_GL_FN(126, glPolygonOffset,                         9, 1, 2, void, (GLfloat factor, GLfloat units), (factor, units)) \
    K4X_GL_FN(127, glPolygonOffsetx,                        1, 1, 2, void, (GLfixed factor, GLfixed units), (factor, units)) \
    K4X_GL_FN(128, glPopMatrix,                             1, 1, 0, void, (void), ()) \
    K4X_GL_FN(129, glPushMatrix,                            1, 1, 0, void, (void), ()) \
    K4X_GL_FN(130, glReadPixels,                            9, 1, 7, void, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels), (x, y, width, height, format, type, pixels)) \
    K4X_GL_FN(131, glRotatef,                               2, 1, 4, void, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z)) \
    K4X_GL_FN(132, glRotatex,                               1, 1, 4, void, (GLfixed angle, GLfixed x, GLfixed y, GLfixed z), (angle, x, y, z)) \
    K4X_GL_FN(133, glSampleCoverage,                      10, 0, 2, void, (GLclampf value, GLboolean invert), (value, invert)) \
    K4X_GL_FN(134, glSampleCoveragex,                       1, 1, 2, void, (GLclampx value, GLboolean invert), (value, invert)) \
    K4X_GL_FN(135, glScalef,                                2, 1, 3, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
    K4X_GL_FN(136, glScalex,                                1, 1, 3, void, (GLfixed x, GLfixed y, GLfixed z), (x, y, z)) \
    K4X_GL_FN(137, glScissor,                               9, 1, 4, void, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
    K4X_GL_FN(138, glShadeModel,                            1, 1, 1, void, (GLenum mode), (mode)) \
    K4X_GL_FN(139, glStencilFunc,                           9, 1, 3, void, (GLenum func, GLint ref, GLuint mask), (func, ref, mask)) \
    K4X_GL_FN(140, glStencilMask,                           9, 1, 1, void, (GLuint mask), (mask)) \
    K4X_GL_FN(141, glStencilOp,                             9, 1, 3, void, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass)) \
    K4X_GL_FN(142, glTexCoordPointer,                       1, 1, 4, void, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer)) \
    K4X_GL_FN(143, glTexEnvf,                               2, 1, 3, void, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    K4X_GL_FN(144, glTexEnvfv,                              2, 1, 3, void, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params)) \
    K4X_GL_FN(145, glTexEnvx,                               1, 1, 3, void, (GLenum target, GLenum pname, GLfixed param), (target, pname, param)) \
    K4X_GL_FN(146, glTexEnvxv,                              1, 1, 3, void, (GLenum target, GLenum pname, const GLfixed* params), (target, pname, params)) \
    K4X_GL_FN(147, glTexImage2D,                            9, 1, 9, void, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels), (target, level, internalformat, width, height, border, format, type, pixels)) \
    K4X_GL_FN(148, glTexParameterf,                       10, 1, 3, void, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    K4X_GL_FN(149, glTexParameteri,                       11, 1, 3, void, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
    K4X_GL_FN(150, glTexParameteriv,                      11, 1, 3, void, (GLenum target, GLenum pname, const GLint* params), (target, pname, params)) \
    K4X_GL_FN(151, glTexParameterx,                         1, 1, 3, void, (GLenum target, GLenum pname, GLfixed param), (target, pname, param)) \
    K4X_GL_FN(152, glTexParameterxv,                        3, 1, 3, void, (GLenum target, GLenum pname, const GLfixed* params), (target, pname, params)) \
    K4X_GL_FN(153, glTexSubImage2D,                         9, 1, 9, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels)) \
    K4X_GL_FN(154, glTranslatef,                            2, 1, 3, void, (GLfloat x, GLfloat y, GLfloat z), (x, y, z)) \
    K4X_GL_FN(155, glTranslatex,                            1, 1, 3, void, (GLfixed x, GLfixed y, GLfixed z), (x, y, z)) \
    K4X_GL_FN(156, glVertexPointer,                         1, 1, 4, void, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer)) \
    K4X_GL_FN(157, glViewport,                              9, 1, 4, void, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
    K4X_GL_FN(158, glTexParameterfv,                      12, 1, 3, void, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params)) \
    K4X_GL_FN(159, glClipPlanef,                            4, 1, 2, void, (GLenum plane, const GLfloat* equation), (plane, equation)) \
    K4X_GL_FN(160, glGetClipPlanef,                         4, 1, 2, void, (GLenum pname, GLfloat* equation), (pname, equation)) \
    K4X_GL_FN(161, glGetFloatv,                           12, 1, 2, void, (GLenum pname, GLfloat* params), (pname, params)) \
    K4X_GL_FN(162, glGetLightfv,                            4, 1, 3, void, (GLenum light, GLenum pname, GLfloat* params), (light, pname, params)) \
    K4X_GL_FN(163, glGetMaterialfv,                         4, 1, 3, void, (GLenum face, GLenum pname, GLfloat* params), (face, pname, params)) \
    K4X_GL_FN(164, glGetTexEnvfv,                           4, 1, 3, void, (GLenum env, GLenum pname, GLfloat* params), (env, pname, params)) \
    K4X_GL_FN(165, glGetTexParameterfv,                   12, 1, 3, void, (GLenum target, GLenum pname, GLfloat* params), (target, pname, params)) \
    K4X_GL_FN(166, glPointParameterf,                       4, 1, 2, void, (GLenum pname, GLfloat param), (pname, param)) \
    K4X_GL_FN(167, glPointParameterfv,                      4, 1, 2, void, (GLenum pname, const GLfloat* params), (pname, params)) \
    K4X_GL_FN(168, glTexEnvi,                               3, 1, 3, void, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
    K4X_GL_FN(169, glTexEnviv,                              3, 1, 3, void, (GLenum target, GLenum pname, const GLint* params), (target, pname, params)) \
    K4X_GL_FN(170, eglBindAPI,                              8, 1, 1, EGLBoolean, (EGLenum api), (api)) \
    K4X_GL_FN(171, eglCreatePbufferFromClientBuffer,        8, 1, 5, EGLSurface, (EGLDisplay dpy, EGLenum buftype, EGLClientBuffer buffer, EGLConfig config, const EGLint* attrib_list), (dpy, buftype, buffer, config, attrib_list)) \
    K4X_GL_FN(172, eglQueryAPI,                             8, 1, 0, EGLenum, (void), ()) \
    K4X_GL_FN(173, eglReleaseThread,                        8, 1, 0, EGLBoolean, (void), ()) \
    K4X_GL_FN(174, eglWaitClient,                           8, 1, 0, EGLBoolean, (void), ()) \
    K4X_GL_FN(175, glAttachShader,                          8, 1, 2, void, (GLuint program, GLuint shader), (program, shader)) \
    K4X_GL_FN(176, glBindAttribLocation,                    8, 1, 3, void, (GLuint program, GLuint index, const GLchar* name), (program, index, name)) \
    K4X_GL_FN(177, glBindFramebuffer,                       8, 1, 2, void, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
    K4X_GL_FN(178, glBindRenderbuffer,                      8, 1, 2, void, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
    K4X_GL_FN(179, glBlendColor,                            8, 1, 4, void, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha)) \
    K4X_GL_FN(180, glBlendEquation,                         8, 1, 1, void, (GLenum mode), (mode)) \
    K4X_GL_FN(181, glBlendEquationSeparate,                 8, 1, 2, void, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha)) \
    K4X_GL_FN(182, glBlendFuncSeparate,                     8, 1, 4, void, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha), (srcRGB, dstRGB, srcAlpha, dstAlpha)) \
    K4X_GL_FN(183, glCheckFramebufferStatus,                8, 1, 1, GLenum, (GLenum target), (target)) \
    K4X_GL_FN(184, glCompileShader,                         8, 1, 1, void, (GLuint shader), (shader)) \
    K4X_GL_FN(185, glShaderBinary,                          8, 1, 5, void, (GLsizei n, const GLuint* shaders, GLenum binaryformat, const GLvoid* binary, GLsizei length), (n, shaders, binaryformat, binary, length)) \
    K4X_GL_FN(186, glCreateProgram,                         8, 1, 0, GLuint, (void), ()) \
    K4X_GL_FN(187, glCreateShader,                          8, 1, 1, GLuint, (GLenum type), (type)) \
    K4X_GL_FN(188, glDeleteFramebuffers,                    8, 1, 2, void, (GLsizei n, const GLuint* framebuffers), (n, framebuffers)) \
    K4X_GL_FN(189, glDeleteProgram,                         8, 1, 1, void, (GLuint program), (program)) \
    K4X_GL_FN(190, glDeleteRenderbuffers,                   8, 1, 2, void, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers)) \
    K4X_GL_FN(191, glDeleteShader,                          8, 1, 1, void, (GLuint shader), (shader)) \
    K4X_GL_FN(192, glDetachShader,                          8, 1, 2, void, (GLuint program, GLuint shader), (program, shader)) \
    K4X_GL_FN(193, glDisableVertexAttribArray,              8, 1, 1, void, (GLuint index), (index)) \
    K4X_GL_FN(194, glEnableVertexAttribArray,               8, 1, 1, void, (GLuint index), (index)) \
    K4X_GL_FN(195, glFramebufferRenderbuffer,               8, 1, 4, void, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer)) \
    K4X_GL_FN(196, glFramebufferTexture2D,                  8, 1, 5, void, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level)) \
    K4X_GL_FN(197, glGenFramebuffers,                       8, 1, 2, void, (GLsizei n, GLuint* framebuffers), (n, framebuffers)) \
    K4X_GL_FN(198, glGenRenderbuffers,                      8, 1, 2, void, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers)) \
    K4X_GL_FN(199, glGetActiveAttrib,                       8, 1, 7, void, (GLuint program, GLuint index, GLsizei bufsize, GLsizei* length, GLint* size, GLenum* type, GLchar* name), (program, index, bufsize, length, size, type, name)) \
    K4X_GL_FN(200, glGetActiveUniform,                      8, 1, 7, void, (GLuint program, GLuint index, GLsizei bufsize, GLsizei* length, GLint* size, GLenum* type, GLchar* name), (program, index, bufsize, length, size, type, name)) \
    K4X_GL_FN(201, glGetAttachedShaders,                    8, 1, 4, void, (GLuint program, GLsizei maxcount, GLsizei* count, GLuint* shaders), (program, maxcount, count, shaders)) \
    K4X_GL_FN(202, glGetAttribLocation,                     8, 1, 2, GLint, (GLuint program, const GLchar* name), (program, name)) \
    K4X_GL_FN(203, glGetFramebufferAttachmentParameteriv,   8, 1, 4, void, (GLenum target, GLenum attachment, GLenum pname, GLint* params), (target, attachment, pname, params)) \
    K4X_GL_FN(204, glGetProgramInfoLog,                     8, 1, 4, void, (GLuint program, GLsizei bufsize, GLsizei* length, GLchar* infolog), (program, bufsize, length, infolog)) \
    K4X_GL_FN(205, glGetProgramiv,                          8, 1, 3, void, (GLuint program, GLenum pname, GLint* params), (program, pname, params)) \
    K4X_GL_FN(206, glGetRenderbufferParameteriv,            8, 1, 3, void, (GLenum target, GLenum pname, GLint* params), (target, pname, params)) \
    K4X_GL_FN(207, glGetShaderInfoLog,                      8, 1, 4, void, (GLuint shader, GLsizei bufsize, GLsizei* length, GLchar* infolog), (shader, bufsize, length, infolog)) \
    K4X_GL_FN(208, glGetShaderPrecisionFormat,              8, 1, 4, void, (GLenum shadertype, GLenum precisiontype, GLint* range, GLint* precision), (shadertype, precisiontype, range, precision)) \
    K4X_GL_FN(209, glGetShaderSource,                       8, 1, 4, void, (GLuint shader, GLsizei bufsize, GLsizei* length, GLchar* source), (shader, bufsize, length, source)) \
    K4X_GL_FN(210, glGetShaderiv,                           8, 1, 3, void, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params)) \
    K4X_GL_FN(211, glGetUniformLocation,                    8, 1, 2, GLint, (GLuint program, const GLchar* name), (program, name)) \
    K4X_GL_FN(212, glGetUniformfv,                          8, 1, 3, void, (GLuint program, GLint location, GLfloat* params), (program, location, params)) \
    K4X_GL_FN(213, glGetUniformiv,                          8, 1, 3, void, (GLuint program, GLint location, GLint* params), (program, location, params)) \
    K4X_GL_FN(214, glGetVertexAttribPointerv,               8, 1, 3, void, (GLuint index, GLenum pname, GLvoid** pointer), (index, pname, pointer)) \
    K4X_GL_FN(215, glGetVertexAttribfv,                     8, 1, 3, void, (GLuint index, GLenum pname, GLfloat* params), (index, pname, params)) \
    K4X_GL_FN(216, glGetVertexAttribiv,                     8, 1, 3, void, (GLuint index, GLenum pname, GLint* params), (index, pname, params)) \
    K4X_GL_FN(217, glIsFramebuffer,                         8, 1, 1, GLboolean, (GLuint framebuffer), (framebuffer)) \
    K4X_GL_FN(218, glIsProgram,                             8, 1, 1, GLboolean, (GLuint program), (program)) \
    K4X_GL_FN(219, glIsRenderbuffer,                        8, 1, 1, GLboolean, (GLuint renderbuffer), (renderbuffer)) \
    K4X_GL_FN(220, glIsShader,                              8, 1, 1, GLboolean, (GLuint shader), (shader)) \
    K4X_GL_FN(221, glLinkProgram,                           8, 1, 1, void, (GLuint program), (program)) \
    K4X_GL_FN(222, glReleaseShaderCompiler,                 8, 1, 0, void, (void), ()) \
    K4X_GL_FN(223, glRenderbufferStorage,                   8, 1, 4, void, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height)) \
    K4X_GL_FN(224, glShaderSource,                          8, 1, 4, void, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length), (shader, count, string, length)) \
    K4X_GL_FN(225, glStencilFuncSeparate,                   8, 1, 4, void, (GLenum face, GLenum func, GLint ref, GLuint mask), (face, func, ref, mask)) \
    K4X_GL_FN(226, glStencilMaskSeparate,                   8, 1, 2, void, (GLenum face, GLuint mask), (face, mask)) \
    K4X_GL_FN(227, glStencilOpSeparate,                     8, 1, 4, void, (GLenum face, GLenum fail, GLenum zfail, GLenum zpass), (face, fail, zfail, zpass)) \
    K4X_GL_FN(228, glUniform1f,                             8, 1, 2, void, (GLint location, GLfloat x), (location, x)) \
    K4X_GL_FN(229, glUniform1fv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v)) \
    K4X_GL_FN(230, glUniform1i,                             8, 1, 2, void, (GLint location, GLint x), (location, x)) \
    K4X_GL_FN(231, glUniform1iv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLint* v), (location, count, v)) \
    K4X_GL_FN(232, glUniform2f,                             8, 1, 3, void, (GLint location, GLfloat x, GLfloat y), (location, x, y)) \
    K4X_GL_FN(233, glUniform2fv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v)) \
    K4X_GL_FN(234, glUniform2i,                             8, 1, 3, void, (GLint location, GLint x, GLint y), (location, x, y)) \
    K4X_GL_FN(235, glUniform2iv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLint* v), (location, count, v)) \
    K4X_GL_FN(236, glUniform3f,                             8, 1, 4, void, (GLint location, GLfloat x, GLfloat y, GLfloat z), (location, x, y, z)) \
    K4X_GL_FN(237, glUniform3fv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v)) \
    K4X_GL_FN(238, glUniform3i,                             8, 1, 4, void, (GLint location, GLint x, GLint y, GLint z), (location, x, y, z)) \
    K4X_GL_FN(239, glUniform3iv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLint* v), (location, count, v)) \
    K4X_GL_FN(240, glUniform4f,                             8, 1, 5, void, (GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (location, x, y, z, w)) \
    K4X_GL_FN(241, glUniform4fv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v)) \
    K4X_GL_FN(242, glUniform4i,                             8, 1, 5, void, (GLint location, GLint x, GLint y, GLint z, GLint w), (location, x, y, z, w)) \
    K4X_GL_FN(243, glUniform4iv,                            8, 1, 3, void, (GLint location, GLsizei count, const GLint* v), (location, count, v)) \
    K4X_GL_FN(244, glUniformMatrix2fv,                      8, 1, 4, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
    K4X_GL_FN(245, glUniformMatrix3fv,                      8, 1, 4, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
    K4X_GL_FN(246, glUniformMatrix4fv,                      8, 1, 4, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
    K4X_GL_FN(247, glUseProgram,                            8, 1, 1, void, (GLuint program), (program)) \
    K4X_GL_FN(248, glValidateProgram,                       8, 1, 1, void, (GLuint program), (program)) \
    K4X_GL_FN(249, glVertexAttrib1f,                        8, 1, 2, void, (GLuint indx, GLfloat x), (indx, x)) \
    K4X_GL_FN(250, glVertexAttrib1fv,                       8, 1, 2, void, (GLuint indx, const GLfloat* values), (indx, values)) \
    K4X_GL_FN(251, glVertexAttrib2f,                        8, 1, 3, void, (GLuint indx, GLfloat x, GLfloat y), (indx, x, y)) \
    K4X_GL_FN(252, glVertexAttrib2fv,                       8, 1, 2, void, (GLuint indx, const GLfloat* values), (indx, values)) \
    K4X_GL_FN(253, glVertexAttrib3f,                        8, 1, 4, void, (GLuint indx, GLfloat x, GLfloat y, GLfloat z), (indx, x, y, z)) \
    K4X_GL_FN(254, glVertexAttrib3fv,                       8, 1, 2, void, (GLuint indx, const GLfloat* values), (indx, values)) \
    K4X_GL_FN(255, glVertexAttrib4f,                        8, 1, 5, void, (GLuint indx, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (indx, x, y, z, w)) \
    K4X_GL_FN(256, glVertexAttrib4fv,                       8, 1, 2, void, (GLuint indx, const GLfloat* values), (indx, values)) \
    K4X_GL_FN(257, glVertexAttribPointer,                   8, 1, 6, void, (GLuint indx, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* ptr), (indx, size, type, normalized, stride, ptr)) \
    K4X_GL_FN(258, glGenerateMipmap,                        8, 1, 1, void, (GLenum target), (target))

/* These rows carry no index, mask or slot, so a macro passed here takes five arguments and not
   eight, and the rows are not part of K4X_GL_FUNCTION_COUNT. k4x_gl.h declares them like the
   others, so an application that calls them compiles; as they return void, the failure shows only
   in the report and not in a result. The words follow the same rule: 1 gives
   glCurrentPaletteMatrixOES@4 and 4 gives glWeightPointerOES@16. Moving a row to the main list
   means giving it the next index, a mask and slot 1, raising the count and removing it here. */
#define K4X_GL_SLOT_ONLY_FUNCTIONS(K4X_GL_SLOT_ONLY_FN) \
    K4X_GL_SLOT_ONLY_FN(glCurrentPaletteMatrixOES, 1, void, (GLuint matrixpaletteindex), (matrixpaletteindex)) \
    K4X_GL_SLOT_ONLY_FN(glMatrixIndexPointerOES, 4, void, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer)) \
    K4X_GL_SLOT_ONLY_FN(glWeightPointerOES, 4, void, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer), (size, type, stride, pointer))

/* clang-format on */

#endif
