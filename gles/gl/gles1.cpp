// libgles_cm.dll: OpenGL ES 1.1 Common on the desktop compatibility
// profile. Floating-point calls go straight to the desktop; the fixed-point
// (x) calls pass value / 65536 (enumerations as they are); GL_FIXED vertex
// arrays are converted to floating point when a draw reads them; the x
// getters convert back.
#include <math.h>
#include <string.h>

#include <vector>

#include "gles_forward.h"

namespace {

using k4xgles::HasContext;

GLfloat X(GLfixed v)
{
    return (GLfloat)v / 65536.0f;
}

GLfixed Fixed(GLfloat v)
{
    double d = (double)v * 65536.0;
    if (d >= 2147483647.0)
        return 0x7fffffff;
    if (d <= -2147483648.0)
        return (GLfixed)0x80000000u;
    return (GLfixed)lround(d);
}

void Convert(const GLfixed* in, GLfloat* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = X(in[i]);
}

// How many values a vector call takes for pname.
int LightValues(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return 1;
    }
}

// Texture-environment values that are enumerations, not numbers.
bool TexEnvIsEnum(GLenum pname)
{
    return pname != GL_TEXTURE_ENV_COLOR && pname != GL_RGB_SCALE && pname != GL_ALPHA_SCALE;
}

// The vertex arrays given as GL_FIXED: converted at each draw.
struct FixedArray {
    bool fixed = false;
    GLint size = 4;
    GLsizei stride = 0;
    const GLvoid* pointer = NULL;
    GLuint buffer = 0;  // the array buffer bound when it was given
    std::vector<GLfloat> converted;
};
enum { kVertex, kNormal, kColor, kTexCoord0, kArrays = kTexCoord0 + 8 };
struct ArrayState {
    FixedArray arrays[kArrays];
    GLenum clientTexture = GL_TEXTURE0;
};
thread_local ArrayState t_arrays;

// Reads a buffer object's bytes (the desktop's; ES 1.1 has no such call).
void ReadBuffer(GLenum target, GLintptr offset, GLsizeiptr size, void* out)
{
    PFNGLGETBUFFERSUBDATAPROC read = K4XGLES_DESKTOP(PFNGLGETBUFFERSUBDATAPROC, "glGetBufferSubData");
    if (read != nullptr)
        read(target, offset, size, out);
}

struct Impl : k4xgles::Common {
    static const GLubyte* glGetString(GLenum name)
    {
        if (!HasContext())
            return NULL;
        switch (name) {
        case GL_VERSION: return (const GLubyte*)"OpenGL ES-CM 1.1";
        case GL_EXTENSIONS:
            return (const GLubyte*)"GL_OES_byte_coordinates GL_OES_fixed_point GL_OES_single_precision "
                                   "GL_OES_read_format GL_OES_compressed_paletted_texture";
        default: return Common::glGetString(name);
        }
    }

    // Floating-point calls the desktop has only with doubles.
    static void glFrustumf(GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f)
    {
        if (HasContext())
            ::glFrustum(l, r, b, t, n, f);
    }
    static void glOrthof(GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f)
    {
        if (HasContext())
            ::glOrtho(l, r, b, t, n, f);
    }
    static void glClipPlanef(GLenum plane, const GLfloat* equation)
    {
        if (!HasContext() || equation == NULL)
            return;
        GLdouble d[4] = {equation[0], equation[1], equation[2], equation[3]};
        ::glClipPlane(plane, d);
    }
    static void glGetClipPlanef(GLenum plane, GLfloat* equation)
    {
        if (!HasContext() || equation == NULL)
            return;
        GLdouble d[4] = {0, 0, 0, 0};
        ::glGetClipPlane(plane, d);
        for (int i = 0; i < 4; ++i)
            equation[i] = (GLfloat)d[i];
    }
    static void glClearDepthf(GLclampf depth)
    {
        if (HasContext())
            ::glClearDepth(depth);
    }
    static void glDepthRangef(GLclampf n, GLclampf f)
    {
        if (HasContext())
            ::glDepthRange(n, f);
    }

    // The fixed-point calls.
    static void glAlphaFuncx(GLenum func, GLclampx ref) { glAlphaFunc(func, X(ref)); }
    static void glClearColorx(GLclampx r, GLclampx g, GLclampx b, GLclampx a)
    {
        glClearColor(X(r), X(g), X(b), X(a));
    }
    static void glClearDepthx(GLclampx d) { glClearDepthf(X(d)); }
    static void glColor4x(GLfixed r, GLfixed g, GLfixed b, GLfixed a) { glColor4f(X(r), X(g), X(b), X(a)); }
    static void glDepthRangex(GLclampx n, GLclampx f) { glDepthRangef(X(n), X(f)); }
    static void glFogx(GLenum pname, GLfixed param)
    {
        if (pname == GL_FOG_MODE)
            glFogf(pname, (GLfloat)param);
        else
            glFogf(pname, X(param));
    }
    static void glFogxv(GLenum pname, const GLfixed* params)
    {
        if (params == NULL)
            return;
        if (pname == GL_FOG_MODE)
            return glFogf(pname, (GLfloat)params[0]);
        GLfloat f[4];
        Convert(params, f, pname == GL_FOG_COLOR ? 4 : 1);
        glFogfv(pname, f);
    }
    static void glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f)
    {
        glFrustumf(X(l), X(r), X(b), X(t), X(n), X(f));
    }
    static void glOrthox(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f)
    {
        glOrthof(X(l), X(r), X(b), X(t), X(n), X(f));
    }
    static void glLightModelx(GLenum pname, GLfixed param) { glLightModelf(pname, X(param)); }
    static void glLightModelxv(GLenum pname, const GLfixed* params)
    {
        if (params == NULL)
            return;
        GLfloat f[4];
        Convert(params, f, pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1);
        glLightModelfv(pname, f);
    }
    static void glLightx(GLenum light, GLenum pname, GLfixed param) { glLightf(light, pname, X(param)); }
    static void glLightxv(GLenum light, GLenum pname, const GLfixed* params)
    {
        if (params == NULL)
            return;
        GLfloat f[4];
        Convert(params, f, LightValues(pname));
        glLightfv(light, pname, f);
    }
    static void glLineWidthx(GLfixed w) { glLineWidth(X(w)); }
    static void glLoadMatrixx(const GLfixed* m)
    {
        if (m == NULL)
            return;
        GLfloat f[16];
        Convert(m, f, 16);
        glLoadMatrixf(f);
    }
    static void glMultMatrixx(const GLfixed* m)
    {
        if (m == NULL)
            return;
        GLfloat f[16];
        Convert(m, f, 16);
        glMultMatrixf(f);
    }
    static void glMaterialx(GLenum face, GLenum pname, GLfixed param) { glMaterialf(face, pname, X(param)); }
    static void glMaterialxv(GLenum face, GLenum pname, const GLfixed* params)
    {
        if (params == NULL)
            return;
        GLfloat f[4];
        Convert(params, f, LightValues(pname));
        glMaterialfv(face, pname, f);
    }
    static void glMultiTexCoord4x(GLenum target, GLfixed s, GLfixed t, GLfixed r, GLfixed q)
    {
        glMultiTexCoord4f(target, X(s), X(t), X(r), X(q));
    }
    static void glNormal3x(GLfixed x, GLfixed y, GLfixed z) { glNormal3f(X(x), X(y), X(z)); }
    static void glPointSizex(GLfixed size) { glPointSize(X(size)); }
    static void glPolygonOffsetx(GLfixed factor, GLfixed units) { glPolygonOffset(X(factor), X(units)); }
    static void glRotatex(GLfixed a, GLfixed x, GLfixed y, GLfixed z) { glRotatef(X(a), X(x), X(y), X(z)); }
    static void glSampleCoveragex(GLclampx value, GLboolean invert) { glSampleCoverage(X(value), invert); }
    static void glScalex(GLfixed x, GLfixed y, GLfixed z) { glScalef(X(x), X(y), X(z)); }
    static void glTranslatex(GLfixed x, GLfixed y, GLfixed z) { glTranslatef(X(x), X(y), X(z)); }
    static void glTexEnvx(GLenum target, GLenum pname, GLfixed param)
    {
        if (TexEnvIsEnum(pname))
            glTexEnvi(target, pname, param);
        else
            glTexEnvf(target, pname, X(param));
    }
    static void glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params)
    {
        if (params == NULL)
            return;
        if (TexEnvIsEnum(pname))
            return glTexEnvi(target, pname, params[0]);
        GLfloat f[4];
        Convert(params, f, pname == GL_TEXTURE_ENV_COLOR ? 4 : 1);
        glTexEnvfv(target, pname, f);
    }
    // Every ES 1.1 texture parameter is an enumeration or a flag.
    static void glTexParameterx(GLenum target, GLenum pname, GLfixed param)
    {
        glTexParameteri(target, pname, param);
    }
    static void glTexParameterxv(GLenum target, GLenum pname, const GLfixed* params)
    {
        if (params != NULL)
            glTexParameteri(target, pname, params[0]);
    }
    static void glPointParameterx(GLenum pname, GLfixed param) { glPointParameterf(pname, X(param)); }
    static void glPointParameterxv(GLenum pname, const GLfixed* params)
    {
        if (params == NULL)
            return;
        GLfloat f[3];
        Convert(params, f, pname == GL_POINT_DISTANCE_ATTENUATION ? 3 : 1);
        glPointParameterfv(pname, f);
    }
    static void glClipPlanex(GLenum plane, const GLfixed* equation)
    {
        if (equation == NULL)
            return;
        GLfloat f[4];
        Convert(equation, f, 4);
        glClipPlanef(plane, f);
    }

    // The x getters: the float answer converted back. Values the desktop
    // did not write keep the NaN they were filled with.
    static void ConvertBack(const GLfloat* f, GLfixed* out, int max)
    {
        for (int i = 0; i < max && !isnan(f[i]); ++i)
            out[i] = Fixed(f[i]);
    }
    static void glGetClipPlanex(GLenum plane, GLfixed* equation)
    {
        if (equation == NULL || !HasContext())
            return;
        GLfloat f[4];
        glGetClipPlanef(plane, f);
        ConvertBack(f, equation, 4);
    }
    static void glGetFixedv(GLenum pname, GLfixed* params)
    {
        if (params == NULL || !HasContext())
            return;
        GLfloat f[16];
        for (GLfloat& v : f)
            v = NAN;
        glGetFloatv(pname, f);
        ConvertBack(f, params, 16);
    }
    static void glGetLightxv(GLenum light, GLenum pname, GLfixed* params)
    {
        if (params == NULL || !HasContext())
            return;
        GLfloat f[4] = {NAN, NAN, NAN, NAN};
        glGetLightfv(light, pname, f);
        ConvertBack(f, params, LightValues(pname));
    }
    static void glGetMaterialxv(GLenum face, GLenum pname, GLfixed* params)
    {
        if (params == NULL || !HasContext())
            return;
        GLfloat f[4] = {NAN, NAN, NAN, NAN};
        glGetMaterialfv(face, pname, f);
        ConvertBack(f, params, LightValues(pname));
    }

    // The desktop has no point-size array: the call is refused.
    static void glPointSizePointerOES(GLenum, GLsizei, const GLvoid*)
    {
        if (HasContext())
            k4xGlesThreadCurrent()->pendingError = GL_INVALID_OPERATION;
    }

    // Vertex arrays. A GL_FIXED array is remembered and handed to the
    // desktop as floats at each draw.
    static FixedArray* Remember(int which, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        FixedArray* a = &t_arrays.arrays[which];
        a->fixed = type == GL_FIXED;
        a->size = size;
        a->stride = stride;
        a->pointer = pointer;
        GLint buffer = 0;
        if (a->fixed)
            Forward::glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        a->buffer = (GLuint)buffer;
        return a;
    }
    static void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        if (HasContext() && !Remember(kVertex, size, type, stride, pointer)->fixed)
            Common::glVertexPointer(size, type, stride, pointer);
    }
    static void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        if (HasContext() && !Remember(kNormal, 3, type, stride, pointer)->fixed)
            Common::glNormalPointer(type, stride, pointer);
    }
    static void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        if (HasContext() && !Remember(kColor, size, type, stride, pointer)->fixed)
            Common::glColorPointer(size, type, stride, pointer);
    }
    static void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        int unit = (int)(t_arrays.clientTexture - GL_TEXTURE0);
        if (HasContext() && unit >= 0 && unit < 8 &&
            !Remember(kTexCoord0 + unit, size, type, stride, pointer)->fixed)
            Common::glTexCoordPointer(size, type, stride, pointer);
    }
    static void glClientActiveTexture(GLenum texture)
    {
        if (!HasContext())
            return;
        t_arrays.clientTexture = texture;
        Common::glClientActiveTexture(texture);
    }

    // Converts the fixed arrays' first count elements and points the
    // desktop at the floats.
    static void ConvertArrays(GLsizei count)
    {
        if (count <= 0)
            return;
        GLint boundBuffer = 0;
        Forward::glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundBuffer);
        bool rebound = false;
        for (int i = 0; i < kArrays; ++i) {
            FixedArray* a = &t_arrays.arrays[i];
            if (!a->fixed || a->size <= 0 || a->size > 4)
                continue;
            const size_t stride = a->stride > 0 ? (size_t)a->stride : (size_t)a->size * sizeof(GLfixed);
            const size_t bytes = stride * (size_t)(count - 1) + (size_t)a->size * sizeof(GLfixed);
            std::vector<unsigned char> copy;
            const unsigned char* src = (const unsigned char*)a->pointer;
            if (a->buffer != 0) {
                copy.resize(bytes);
                Forward::glBindBuffer(GL_ARRAY_BUFFER, a->buffer);
                ReadBuffer(GL_ARRAY_BUFFER, (GLintptr)a->pointer, (GLsizeiptr)bytes, copy.data());
                src = copy.data();
            }
            if (src == NULL)
                continue;
            a->converted.resize((size_t)count * (size_t)a->size);
            for (GLsizei e = 0; e < count; ++e) {
                GLfixed v[4];
                memcpy(v, src + stride * (size_t)e, (size_t)a->size * sizeof(GLfixed));
                Convert(v, &a->converted[(size_t)e * (size_t)a->size], a->size);
            }
            if (!rebound) {
                Forward::glBindBuffer(GL_ARRAY_BUFFER, 0);
                rebound = true;
            }
            const GLfloat* p = a->converted.data();
            if (i == kVertex) {
                Forward::glVertexPointer(a->size, GL_FLOAT, 0, p);
            } else if (i == kNormal) {
                Forward::glNormalPointer(GL_FLOAT, 0, p);
            } else if (i == kColor) {
                Forward::glColorPointer(a->size, GL_FLOAT, 0, p);
            } else {
                Forward::glClientActiveTexture(GL_TEXTURE0 + (GLenum)(i - kTexCoord0));
                Forward::glTexCoordPointer(a->size, GL_FLOAT, 0, p);
                Forward::glClientActiveTexture(t_arrays.clientTexture);
            }
        }
        if (rebound || boundBuffer != 0)
            Forward::glBindBuffer(GL_ARRAY_BUFFER, (GLuint)boundBuffer);
    }
    static void glDrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        if (!HasContext())
            return;
        if (first >= 0 && count > 0)
            ConvertArrays(first + count);
        Common::glDrawArrays(mode, first, count);
    }
    static void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
    {
        if (!HasContext())
            return;
        if (count > 0) {
            // The highest index the draw reads, from client memory or the
            // element buffer.
            const size_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
            GLint elementBuffer = 0;
            Forward::glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
            std::vector<unsigned char> copy;
            const unsigned char* src = (const unsigned char*)indices;
            if (elementBuffer != 0) {
                copy.resize(size * (size_t)count);
                ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)indices, (GLsizeiptr)copy.size(), copy.data());
                src = copy.data();
            }
            GLuint highest = 0;
            for (GLsizei i = 0; src != NULL && i < count; ++i) {
                GLuint v = size == 1   ? src[i]
                           : size == 2 ? ((const GLushort*)src)[i]
                                       : ((const GLuint*)src)[i];
                highest = v > highest ? v : highest;
            }
            if (src != NULL)
                ConvertArrays((GLsizei)highest + 1);
        }
        Common::glDrawElements(mode, count, type, indices);
    }
};

}  // namespace

K4X_GL_FUNCTIONS(K4XGLES_EXPORT)
