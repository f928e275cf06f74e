// The OpenGL ES libraries' common base: every function of the list
// forwarded to the desktop OpenGL function of the same name, looked up
// once a context is current and doing nothing (answering 0) while none
// is. A library's own versions hide these by name: it declares
//     struct Impl : k4xgles::Common { static ret name(params); ... };
// and k4xgles_exports.h defines each exported function as Impl::name.
#ifndef K4XGLES_FORWARD_H
#define K4XGLES_FORWARD_H

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "k4x/k4x_gl_functions.h"
#include "k4x/k4x_gl_types.h"
#include "k4xgles_shared.h"

namespace k4xgles {

template <typename T>
T Zero()
{
    return T();
}
template <>
inline void Zero<void>()
{}

inline bool HasContext(void)
{
    return k4xGlesThreadCurrent()->context != NULL;
}

// The desktop function of that name in the current context (cached), or
// null. Callers check HasContext first.
#define K4XGLES_DESKTOP(type, name)                               \
    ([]() -> type {                                               \
        static type p = nullptr;                                  \
        if (p == nullptr)                                         \
            p = reinterpret_cast<type>(k4xGlesDesktopProc(name)); \
        return p;                                                 \
    }())

struct Forward {
#define K4XGLES_FORWARD(index, name, mask, slot, words, ret, params, args) \
    static ret name params                                                 \
    {                                                                      \
        using Fn = ret(APIENTRY*) params;                                  \
        if (!HasContext())                                                 \
            return Zero<ret>();                                            \
        Fn p = K4XGLES_DESKTOP(Fn, #name);                                 \
        if (p == nullptr)                                                  \
            return Zero<ret>();                                            \
        return p args;                                                     \
    }
    K4X_GL_FUNCTIONS(K4XGLES_FORWARD)
#undef K4XGLES_FORWARD
};

// What both libraries do alike: framebuffer 0 stands for the current
// surface's framebuffer object, and the ES layer's own errors come first.
struct Common : Forward {
    // A buffer the draw surface's configuration lacks, asked of the window
    // it draws into (framebuffer 0 bound for drawing).
    static bool LacksOnWindow(GLenum pname)
    {
        const k4xGlesCurrent* cur = k4xGlesThreadCurrent();
        const unsigned bit = pname == GL_DEPTH_BITS     ? K4XGLES_LACKS_DEPTH
                             : pname == GL_STENCIL_BITS ? K4XGLES_LACKS_STENCIL
                                                        : 0u;
        if (cur->context == NULL || (cur->windowLacks & bit) == 0)
            return false;
        GLint bound = -1;
        Forward::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        return bound == 0;
    }
    static GLenum glGetError(void)
    {
        k4xGlesCurrent* cur = k4xGlesThreadCurrent();
        if (cur->context == NULL)
            return GL_NO_ERROR;
        if (cur->pendingError != GL_NO_ERROR) {
            GLenum e = cur->pendingError;
            cur->pendingError = GL_NO_ERROR;
            return e;
        }
        return Forward::glGetError();
    }
    static void glGetIntegerv(GLenum pname, GLint* params)
    {
        Forward::glGetIntegerv(pname, params);
        if (HasContext() && params != NULL && pname == GL_FRAMEBUFFER_BINDING &&
            (GLuint)*params == k4xGlesThreadCurrent()->drawFramebuffer)
            *params = 0;
        if (params != NULL && LacksOnWindow(pname))
            *params = 0;
    }
    static void glGetFloatv(GLenum pname, GLfloat* params)
    {
        Forward::glGetFloatv(pname, params);
        if (params != NULL && LacksOnWindow(pname))
            *params = 0;
    }
    static void glGetBooleanv(GLenum pname, GLboolean* params)
    {
        Forward::glGetBooleanv(pname, params);
        if (params != NULL && LacksOnWindow(pname))
            *params = GL_FALSE;
    }
    // A depth or stencil test on a surface that draws into a window with
    // buffers its configuration lacks would use them: the surface leaves
    // the window first.
    static void glEnable(GLenum cap)
    {
        k4xGlesCurrent* cur = k4xGlesThreadCurrent();
        if (cur->context != NULL && cur->leaveWindow != NULL &&
            ((cap == GL_DEPTH_TEST && (cur->windowLacks & K4XGLES_LACKS_DEPTH) != 0) ||
             (cap == GL_STENCIL_TEST && (cur->windowLacks & K4XGLES_LACKS_STENCIL) != 0)))
            cur->leaveWindow();
        Forward::glEnable(cap);
    }
    static void glBindFramebuffer(GLenum target, GLuint framebuffer)
    {
        if (framebuffer != 0 || !HasContext())
            return Forward::glBindFramebuffer(target, framebuffer);
        const k4xGlesCurrent* cur = k4xGlesThreadCurrent();
        if (target == GL_FRAMEBUFFER) {
            Forward::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, cur->drawFramebuffer);
            Forward::glBindFramebuffer(GL_READ_FRAMEBUFFER, cur->readFramebuffer);
        } else {
            Forward::glBindFramebuffer(target, cur->drawFramebuffer);
        }
    }
    static void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers)
    {
        Forward::glDeleteFramebuffers(n, framebuffers);
        // Deleting the bound object binds the desktop's 0: put the
        // surface's back.
        GLint bound = -1;
        Forward::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        if (bound == 0)
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

}  // namespace k4xgles

#if defined(__i386__)
#define K4XGLES_CALL __stdcall
#else
#define K4XGLES_CALL
#endif

// The exported functions (k4xgles_<name>, exported as <name>), each its
// library's Impl::name. Expanded once in
// each library after its Impl.
#define K4XGLES_EXPORT(index, name, mask, slot, words, ret, params, args) \
    extern "C" ret K4XGLES_CALL k4xgles_##name params                     \
    {                                                                     \
        return Impl::name args;                                           \
    }

#endif
