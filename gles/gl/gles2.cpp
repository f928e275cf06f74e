// libGLESv2.dll: OpenGL ES 2.0 on the desktop compatibility profile. The
// desktop has nearly every ES 2.0 call (GL_FIXED attributes included);
// what differs is the strings and shaders written without a #version line,
// which ES compiles as GLSL ES 1.00, and the versions it knows.
#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gles_checked.h"

namespace {

// What the desktop was given for a shader, and what the application gave.
struct Source {
    std::string desktop, original;
};
std::mutex g_sourcesLock;
std::map<GLuint, Source> g_sources;

// Whether the source's first token, after white space and comments, is a
// #version directive; its argument (the rest of its line, comments and
// outer white space dropped) in *version.
bool VersionDirective(const std::string& s, std::string* version)
{
    size_t i = 0;
    for (;;) {
        while (i < s.size() && isspace((unsigned char)s[i]))
            ++i;
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos)
                return false;
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            if (i == std::string::npos)
                return false;
            i += 2;
        } else {
            break;
        }
    }
    if (i >= s.size() || s[i] != '#')
        return false;
    ++i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (s.compare(i, 7, "version") != 0 ||
        (i + 7 < s.size() && (isalnum((unsigned char)s[i + 7]) || s[i + 7] == '_')))
        return false;
    i += 7;
    size_t end = s.find('\n', i);
    std::string rest = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    const size_t comment = std::min(rest.find("//"), rest.find("/*"));
    if (comment != std::string::npos)
        rest.erase(comment);
    const size_t first = rest.find_first_not_of(" \t\r");
    const size_t last = rest.find_last_not_of(" \t\r");
    *version = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
    return true;
}

using k4xgles::HasContext;
namespace rules = k4xglesrules;

// Queries ES 2.0 answers differently from the desktop: no compressed or
// shader binary formats, and its own read format and type.
bool OwnAnswer(GLenum pname, GLint* value, int* count)
{
    *count = 1;
    switch (pname) {
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
    case GL_NUM_SHADER_BINARY_FORMATS: *value = 0; return true;
    case GL_COMPRESSED_TEXTURE_FORMATS:
    case GL_SHADER_BINARY_FORMATS: *count = 0; return true;
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT: *value = (GLint)rules::kReadFormat; return true;
    case GL_IMPLEMENTATION_COLOR_READ_TYPE: *value = (GLint)rules::kReadType; return true;
    default: return false;
    }
}

struct Impl : k4xgles::Checked<true> {
    static GLboolean glIsEnabled(GLenum cap)
    {
        if (HasContext() && Refused(rules::CapabilityError(true, cap)))
            return GL_FALSE;
        return Common::glIsEnabled(cap);
    }

    static void glCompressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const GLvoid*)
    {
        if (HasContext())
            SetError(GL_INVALID_ENUM);  // no compressed formats
    }
    static void glCompressedTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei,
                                          const GLvoid*)
    {
        if (HasContext())
            SetError(GL_INVALID_ENUM);
    }


    static void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                      GLsizei stride, const GLvoid* pointer)
    {
        if (HasContext()) {
            if (!rules::kEs2AttributeTypes.Has(type))
                return SetError(GL_INVALID_ENUM);
            if (size < 1 || size > 4 || stride < 0)
                return SetError(GL_INVALID_VALUE);
        }
        Common::glVertexAttribPointer(index, size, type, normalized, stride, pointer);
    }
    static void glDrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        if (HasContext() && Refused(rules::DrawError(true, mode, false, 0)))
            return;
        Common::glDrawArrays(mode, first, count);
    }
    static void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
    {
        if (HasContext() && Refused(rules::DrawError(true, mode, true, type)))
            return;
        Common::glDrawElements(mode, count, type, indices);
    }

    static void glRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height)
    {
        if (HasContext() &&
            (target != GL_RENDERBUFFER || !rules::kEs2RenderbufferFormats.Has(internalformat)))
            return SetError(GL_INVALID_ENUM);
        Common::glRenderbufferStorage(target, internalformat, width, height);
    }
    static void glShaderBinary(GLsizei, const GLuint*, GLenum, const GLvoid*, GLsizei)
    {
        if (HasContext())
            SetError(GL_INVALID_ENUM);  // no binary formats
    }

    // A query the ES 2.0 table accepts: the library's own answer in the
    // caller's type, else the driver's.
    template <typename T>
    static void Get(GLenum pname, T* params, void (*driver)(GLenum, T*), T (*convert)(GLint))
    {
        if (!HasContext() || params == NULL)
            return;
        if (!rules::kEs2Queries.Has(pname))
            return SetError(GL_INVALID_ENUM);
        GLint value = 0;
        int n = 0;
        if (!OwnAnswer(pname, &value, &n))
            return driver(pname, params);
        if (n == 1)
            *params = convert(value);
    }
    static void glGetIntegerv(GLenum pname, GLint* params)
    {
        Get<GLint>(pname, params, Common::glGetIntegerv, [](GLint v) { return v; });
    }
    static void glGetFloatv(GLenum pname, GLfloat* params)
    {
        Get<GLfloat>(pname, params, Common::glGetFloatv, [](GLint v) { return (GLfloat)v; });
    }
    static void glGetBooleanv(GLenum pname, GLboolean* params)
    {
        Get<GLboolean>(pname, params, Common::glGetBooleanv,
                       [](GLint v) { return (GLboolean)(v != 0 ? GL_TRUE : GL_FALSE); });
    }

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

    // Shader sources: an application's source without a #version
    // directive is GLSL ES 1.00, which the desktop compiles only when told;
    // the line that tells it is followed by "#line 1", so that the log's
    // line numbers are the application's. A version ES 2.0 does not know
    // compiles to an error. Queries report the application's own source.
    static void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                               const GLint* lengths)
    {
        if (!k4xgles::HasContext())
            return;
        if (count < 0 || strings == NULL)
            return Common::glShaderSource(shader, count, strings, lengths);
        std::string source;
        for (GLsizei i = 0; i < count; ++i)
            if (strings[i] != NULL)
                source += lengths != NULL && lengths[i] >= 0 ? std::string(strings[i], (size_t)lengths[i])
                                                             : std::string(strings[i]);
        std::string version;
        std::string desktop;
        if (!VersionDirective(source, &version))
            desktop = "#version 100\n#line 1\n" + source;
        else if (version == "100")
            desktop = source;
        else
            desktop =
                "#version 100\n#error #version " + version + " is not a version of OpenGL ES 2.0 (100)\n";
        const GLchar* text = desktop.c_str();
        Common::glShaderSource(shader, 1, &text, NULL);
        std::lock_guard<std::mutex> lock(g_sourcesLock);
        if (desktop == source)
            g_sources.erase(shader);
        else
            g_sources[shader] = Source{desktop, source};
    }
    static void glGetShaderiv(GLuint shader, GLenum pname, GLint* params)
    {
        std::string original;
        if (pname == GL_SHADER_SOURCE_LENGTH && params != NULL && Original(shader, &original)) {
            *params = original.empty() ? 0 : (GLint)original.size() + 1;
            return;
        }
        Common::glGetShaderiv(shader, pname, params);
    }
    static void glGetShaderSource(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* source)
    {
        std::string original;
        if (bufSize < 0 || source == NULL || !Original(shader, &original))
            return Common::glGetShaderSource(shader, bufSize, length, source);
        const size_t n = bufSize == 0 ? 0 : std::min(original.size(), (size_t)bufSize - 1);
        if (bufSize > 0) {
            memcpy(source, original.data(), n);
            source[n] = '\0';
        }
        if (length != NULL)
            *length = (GLsizei)n;
    }
    static void glDeleteShader(GLuint shader)
    {
        Common::glDeleteShader(shader);
        if (!k4xgles::HasContext())
            return;
        std::lock_guard<std::mutex> lock(g_sourcesLock);
        g_sources.erase(shader);
    }

    // The application's source of a shader whose desktop source is still
    // the one made from it (a name of another context may be the same).
    static bool Original(GLuint shader, std::string* original)
    {
        if (!k4xgles::HasContext())
            return false;
        Source kept;
        {
            std::lock_guard<std::mutex> lock(g_sourcesLock);
            auto it = g_sources.find(shader);
            if (it == g_sources.end())
                return false;
            kept = it->second;
        }
        GLint size = 0;
        Common::glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &size);
        if (size != (GLint)kept.desktop.size() + 1)
            return false;
        std::vector<GLchar> text((size_t)size);
        Common::glGetShaderSource(shader, size, NULL, text.data());
        if (kept.desktop.compare(0, std::string::npos, text.data()) != 0)
            return false;
        *original = kept.original;
        return true;
    }
};

}  // namespace

K4X_GL_FUNCTIONS(K4XGLES_EXPORT)
