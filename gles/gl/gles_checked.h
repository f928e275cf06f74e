// The calls both ES libraries check against their version's rules
// (gles_rules.h) before passing them on: a library's Impl derives from
// Checked<its version is 2.0> instead of Common.
#ifndef GLES_CHECKED_H
#define GLES_CHECKED_H

#include "gles_forward.h"
#include "gles_rules.h"

namespace k4xgles {

// Each call here takes one path: with a context current, a k4xglesrules function turns the
// arguments into an error code, Refused records it, and a refused call returns before it reaches
// Common. The recorded error sits in the thread's pendingError until Common::glGetError hands it
// out, ahead of the desktop's own. With no context the check is skipped and Common's forward does
// nothing. The functions are static and hide one another by name, so a deriving Impl that declares
// its own version replaces the check made here as well.
template <bool Es2>
struct Checked : Common {
    // The ES layer's error, the first since the last glGetError.
    static void SetError(GLenum e)
    {
        // Common::glGetError does not read pendingError while no context is current, so callers
        // test HasContext before setting an error.
        k4xGlesCurrent* cur = k4xGlesThreadCurrent();
        // GL_INVALID_ENUM followed by GL_INVALID_VALUE reports only the first; the second is
        // dropped.
        if (cur->pendingError == GL_NO_ERROR)
            cur->pendingError = e;
    }
    // A check's error, set: whether the call is refused.
    static bool Refused(GLenum error)
    {
        if (error != 0)
            SetError(error);
        return error != 0;
    }

    static void glEnable(GLenum cap)
    {
        if (HasContext() && Refused(k4xglesrules::CapabilityError(Es2, cap)))
            return;
        // Common's version may make the surface leave its window, so a refused capability has to
        // return before this.
        Common::glEnable(cap);
    }
    static void glDisable(GLenum cap)
    {
        if (HasContext() && Refused(k4xglesrules::CapabilityError(Es2, cap)))
            return;
        Common::glDisable(cap);
    }
    static void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const GLvoid* pixels)
    {
        // Level, width and height are not given to the rule; errors in them are left to the
        // desktop call.
        if (HasContext() &&
            Refused(k4xglesrules::TexImageError(Es2, target, internalformat, border, format, type)))
            return;
        Common::glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    }
    static void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                GLenum format, GLenum type, const GLvoid* pixels)
    {
        if (HasContext() && Refused(k4xglesrules::TexSubImageError(Es2, target, format, type)))
            return;
        Common::glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    }
    static void glTexParameteri(GLenum target, GLenum pname, GLint param)
    {
        if (HasContext() && Refused(k4xglesrules::TexParameterError(Es2, target, pname, param)))
            return;
        Common::glTexParameteri(target, pname, param);
    }
    static void glTexParameterf(GLenum target, GLenum pname, GLfloat param)
    {
        // The cast serves the check alone: 9729.0f is tested as GL_LINEAR (9729), while the
        // desktop gets the float unchanged.
        if (HasContext() && Refused(k4xglesrules::TexParameterError(Es2, target, pname, (GLint)param)))
            return;
        Common::glTexParameterf(target, pname, param);
    }
    static void glTexParameteriv(GLenum target, GLenum pname, const GLint* params)
    {
        // The null test comes first because the rule's argument reads params[0].
        if (HasContext() &&
            Refused(params == NULL ? GL_INVALID_VALUE
                                   : k4xglesrules::TexParameterError(Es2, target, pname, params[0])))
            return;
        Common::glTexParameteriv(target, pname, params);
    }
    static void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params)
    {
        if (HasContext() &&
            Refused(params == NULL ? GL_INVALID_VALUE
                                   : k4xglesrules::TexParameterError(Es2, target, pname, (GLint)params[0])))
            return;
        Common::glTexParameterfv(target, pname, params);
    }
    static void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             GLvoid* pixels)
    {
        if (HasContext() && Refused(k4xglesrules::ReadPixelsError(format, type)))
            return;
        Common::glReadPixels(x, y, width, height, format, type, pixels);
    }
};

}  // namespace k4xgles

#endif
