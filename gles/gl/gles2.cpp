// libGLESv2.dll: OpenGL ES 2.0 on the desktop compatibility profile. The
// desktop has nearly every ES 2.0 call (GL_FIXED attributes included);
// what differs is the strings and shaders written without a #version line,
// which ES compiles as GLSL ES 1.00.
#include <string.h>

#include <string>
#include <vector>

#include "gles_forward.h"

namespace {

struct Impl : k4xgles::Common {
    static const GLubyte* glGetString(GLenum name)
    {
        if (!k4xgles::HasContext())
            return NULL;
        switch (name) {
        case GL_VERSION: return (const GLubyte*)"OpenGL ES 2.0";
        case GL_SHADING_LANGUAGE_VERSION: return (const GLubyte*)"OpenGL ES GLSL ES 1.00";
        case GL_EXTENSIONS:
            return (const GLubyte*)"GL_OES_depth24 GL_OES_element_index_uint GL_OES_fixed_point "
                                   "GL_OES_rgb8_rgba8 GL_OES_standard_derivatives GL_OES_texture_npot";
        default: return Common::glGetString(name);
        }
    }

    static void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                               const GLint* lengths)
    {
        if (!k4xgles::HasContext())
            return;
        if (count < 0 || strings == NULL)
            return Common::glShaderSource(shader, count, strings, lengths);
        bool versioned = false;
        for (GLsizei i = 0; i < count && !versioned; ++i) {
            if (strings[i] == NULL)
                continue;
            std::string part = lengths != NULL && lengths[i] >= 0
                                   ? std::string(strings[i], (size_t)lengths[i])
                                   : std::string(strings[i]);
            versioned = part.find("#version") != std::string::npos;
        }
        if (versioned)
            return Common::glShaderSource(shader, count, strings, lengths);
        std::vector<const GLchar*> s(1, "#version 100\n");
        std::vector<GLint> l(1, -1);
        for (GLsizei i = 0; i < count; ++i) {
            s.push_back(strings[i]);
            l.push_back(lengths != NULL ? lengths[i] : -1);
        }
        Common::glShaderSource(shader, (GLsizei)s.size(), s.data(), l.data());
    }
};

}  // namespace

K4X_GL_FUNCTIONS(K4XGLES_EXPORT)
