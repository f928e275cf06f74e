// libgles_cm.dll: OpenGL ES 1.1 Common on the desktop compatibility
// profile. Floating-point calls go straight to the desktop; the fixed-point
// (x) calls pass value / 65536 (enumerations as they are); vertex arrays
// the desktop cannot take (GL_FIXED, GL_BYTE positions and texture
// coordinates) are converted to floating point when a draw reads them; the
// point-size array, which the desktop lacks, draws sized points one by
// one; the x getters convert back.
#include <float.h>
#include <math.h>
#include <string.h>

#include <map>
#include <mutex>
#include <vector>

#include "gles_checked.h"
#include "gles_paletted.h"

namespace {

using k4xgles::HasContext;

// Converts signed 16.16 fixed point to float: 0x00018000 is 98304, and 98304 / 65536 = 1.5. A
// float holds 24 significant bits, so large values with fine fractions are rounded.
GLfloat X(GLfixed v)
{
    return (GLfloat)v / 65536.0f;
}

// The inverse of X, rounding to the nearest step and saturating instead of wrapping: 1.5 gives
// 98304, while 40000.0 would need 2621440000 and so gives 0x7fffffff.
GLfixed Fixed(GLfloat v)
{
    // The product is formed in double so that it is exact before it is compared with the limits
    // and rounded.
    double d = (double)v * 65536.0;
    // The limits must be tested before lround, because long has 32 bits on Windows and its result
    // for a value out of range is unspecified. A NaN passes both tests, so ConvertBack stops at
    // one before calling this.
    if (d >= 2147483647.0)
        return 0x7fffffff;
    if (d <= -2147483648.0)
        return (GLfixed)0x80000000u;
    return (GLfixed)lround(d);
}

// The caller sizes out and chooses n. The vector calls pass n by pname, so that no more of the
// application's array is read than that pname has values.
void Convert(const GLfixed* in, GLfloat* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = X(in[i]);
}

// How many values a vector call takes for pname.
int LightValues(GLenum pname)
{
    // Light and material calls share this table, for setting and for getting. Scalar names such as
    // GL_SHININESS and GL_SPOT_CUTOFF fall to the default, as does an unknown name, so just one
    // value of the caller's memory is touched. The largest answer, 4, is the size of the callers'
    // buffers.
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
    // The three names excluded here hold real numbers and need the division by 65536. An
    // enumeration must not be scaled: GL_MODULATE (0x2100, 8448) would become about 0.129.
    return pname != GL_TEXTURE_ENV_COLOR && pname != GL_RGB_SCALE && pname != GL_ALPHA_SCALE;
}

// The arrays the desktop cannot take as given: remembered, and converted
// to floats at each draw (the point sizes are the layer's own to use).
struct ClientArray {
    // Kept up to date by SetClientState whether or not the array needs converting, since the
    // application may enable an array before or after giving its pointer.
    bool enabled = false;  // its client state
    // True when the desktop has not been given this pointer and ConvertArrays must supply floats.
    // Giving the array again in a type the desktop takes sets it back to false.
    bool converted = false;
    GLenum type = GL_FLOAT;
    GLint size = 4;
    // Kept as the application gave it, so a query returns the same number. Zero means tightly
    // packed and is resolved only in ConvertArrays.
    GLsizei stride = 0;
    // A client address, or a byte offset into the buffer object when buffer is not 0.
    const GLvoid* pointer = NULL;
    GLuint buffer = 0;  // the array buffer bound when it was given
    // The converted values, tightly packed. They live here and not in a local because the desktop
    // reads client arrays during the draw, after ConvertArrays has returned.
    std::vector<GLfloat> floats;
};
// Slots 0 to 2 are position, normal and color, 3 to 10 the eight texture units, 11 the point
// sizes, and kArrays is 12. Code that adds a unit to kTexCoord0 must keep it in 0 to 7, or it
// lands on another slot.
enum { kVertex, kNormal, kColor, kTexCoord0, kPointSize = kTexCoord0 + 8, kArrays };
struct ArrayState {
    ClientArray arrays[kArrays];
    // Mirrors the desktop's client texture unit, so that texture coordinate calls find their slot
    // and ConvertArrays can put the unit back after switching it.
    GLenum clientTexture = GL_TEXTURE0;
};

// The array state of each context, by its serial (never given twice), as
// long as the context lives: a fresh context starts with none, whatever
// the thread drew with before.
std::mutex g_arraysLock;
// A std::map keeps its elements in place when others are inserted or erased, which is what lets
// threads hold pointers to their states without the lock.
std::map<unsigned, ArrayState> g_arrays;
struct CachedArrays {
    unsigned serial = 0;
    ArrayState* state = nullptr;
};
// Spares the lock and the lookup on the usual path, where a thread keeps drawing with the same
// context.
thread_local CachedArrays t_cached;

// Finds the current context's state, creating it with the defaults on first use. The lock guards
// the map itself; the state is then used without it, relying on a context being current on one
// thread at a time.
ArrayState& Arrays(void)
{
    const unsigned serial = k4xGlesThreadCurrent()->contextSerial;
    // Comparing serials catches a change of context on this thread. The null test is for a
    // thread's first call, when the cached serial of 0 means nothing yet.
    if (t_cached.state == nullptr || t_cached.serial != serial) {
        std::lock_guard<std::mutex> lock(g_arraysLock);
        t_cached.state = &g_arrays[serial];
        t_cached.serial = serial;
    }
    return *t_cached.state;
}

// Registered while the library is loaded. A deleted context is current
// nowhere, so no thread uses its state; a cached pointer to it is never
// looked at again (its serial does not come back).
void ForgetContext(unsigned serial)
{
    std::lock_guard<std::mutex> lock(g_arraysLock);
    g_arrays.erase(serial);
}

// OES_point_size_array.
constexpr GLenum kPointSizeArray = 0x8B9C, kPointSizeArrayType = 0x898A, kPointSizeArrayStride = 0x898B,
                 kPointSizeArrayPointer = 0x898C, kPointSizeArrayBufferBinding = 0x8B9F;

// The array a client state names, or -1.
int ArrayOf(GLenum state)
{
    // Texture coordinates depend on the client unit selected at the time of the call: with
    // GL_TEXTURE2 selected, GL_TEXTURE_COORD_ARRAY names slot 5. A unit outside 0 to 7 gives -1,
    // so the caller touches no slot.
    const int unit = (int)(Arrays().clientTexture - GL_TEXTURE0);
    switch (state) {
    case GL_VERTEX_ARRAY: return kVertex;
    case GL_NORMAL_ARRAY: return kNormal;
    case GL_COLOR_ARRAY: return kColor;
    case GL_TEXTURE_COORD_ARRAY: return unit >= 0 && unit < 8 ? kTexCoord0 + unit : -1;
    case kPointSizeArray: return kPointSize;
    default: return -1;
    }
}

// Covers just the types that get converted: GL_BYTE takes one byte, GL_FIXED and GL_FLOAT (point
// sizes) four.
size_t ElementBytes(GLenum type)
{
    return type == GL_BYTE ? 1 : 4;
}

// Bytes become their plain integer value, -3 giving -3.0, with no scaling to the range -1 to 1, as
// positions and texture coordinates require.
GLfloat ElementValue(GLenum type, const unsigned char* p)
{
    if (type == GL_BYTE)
        return (GLfloat)(signed char)p[0];
    if (type == GL_FIXED) {
        GLfixed v;
        // Copied rather than read through a cast pointer, because the application's stride and
        // offset may leave the value unaligned.
        memcpy(&v, p, sizeof v);
        return X(v);
    }
    GLfloat f;
    memcpy(&f, p, sizeof f);
    return f;
}

// The array a state query of the current client state names, and which of
// its properties ('s' size, 't' type, 'd' stride, 'b' buffer, 'p' pointer),
// or null.
ClientArray* QueriedArray(GLenum pname, char* what)
{
    struct Query {
        GLenum pname;
        int array;  // -1: the client texture unit's coordinates
        char what;
    };
    // Point sizes have no 's' entry, as their size is fixed at 1. Texture coordinate rows hold -1
    // because their slot is known only at the time of the query.
    static const Query kQueries[] = {
        {GL_VERTEX_ARRAY_SIZE, kVertex, 's'},         {GL_VERTEX_ARRAY_TYPE, kVertex, 't'},
        {GL_VERTEX_ARRAY_STRIDE, kVertex, 'd'},       {GL_VERTEX_ARRAY_BUFFER_BINDING, kVertex, 'b'},
        {GL_VERTEX_ARRAY_POINTER, kVertex, 'p'},      {GL_NORMAL_ARRAY_TYPE, kNormal, 't'},
        {GL_NORMAL_ARRAY_STRIDE, kNormal, 'd'},       {GL_NORMAL_ARRAY_BUFFER_BINDING, kNormal, 'b'},
        {GL_NORMAL_ARRAY_POINTER, kNormal, 'p'},      {GL_COLOR_ARRAY_SIZE, kColor, 's'},
        {GL_COLOR_ARRAY_TYPE, kColor, 't'},           {GL_COLOR_ARRAY_STRIDE, kColor, 'd'},
        {GL_COLOR_ARRAY_BUFFER_BINDING, kColor, 'b'}, {GL_COLOR_ARRAY_POINTER, kColor, 'p'},
        {GL_TEXTURE_COORD_ARRAY_SIZE, -1, 's'},       {GL_TEXTURE_COORD_ARRAY_TYPE, -1, 't'},
        {GL_TEXTURE_COORD_ARRAY_STRIDE, -1, 'd'},     {GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, -1, 'b'},
        {GL_TEXTURE_COORD_ARRAY_POINTER, -1, 'p'},    {kPointSizeArrayType, kPointSize, 't'},
        {kPointSizeArrayStride, kPointSize, 'd'},     {kPointSizeArrayBufferBinding, kPointSize, 'b'},
        {kPointSizeArrayPointer, kPointSize, 'p'},
    };
    for (const Query& q : kQueries) {
        if (q.pname != pname)
            continue;
        const int unit = (int)(Arrays().clientTexture - GL_TEXTURE0);
        const int array = q.array >= 0 ? q.array : kTexCoord0 + unit;
        if (array < 0 || array >= kArrays)
            return nullptr;
        *what = q.what;
        return &Arrays().arrays[array];
    }
    // A name that is not in the table is no array query, and the callers then pass it on to the
    // desktop.
    return nullptr;
}

// Reads a buffer object's bytes (the desktop's; ES 1.1 has no such call).
void ReadBuffer(GLenum target, GLintptr offset, GLsizeiptr size, void* out)
{
    // If the desktop lacks the call, out keeps what it held. Both callers pass freshly resized
    // vectors, so they then work with zeros.
    PFNGLGETBUFFERSUBDATAPROC read = K4XGLES_DESKTOP(PFNGLGETBUFFERSUBDATAPROC, "glGetBufferSubData");
    if (read != nullptr)
        read(target, offset, size, out);
}

// A method defined here hides the one of the same name in the base. The Common:: prefix reaches
// the hidden version; without it a method such as glGetFloatv would call itself.
struct Impl : k4xgles::Checked<false> {
    // Queries the layer answers: the compressed formats are the paletted
    // ones, which it decodes, not the desktop driver's.
    static bool OwnAnswer(GLenum pname, GLint* params)
    {
        // GL_OES_read_format: the one pair besides GL_RGBA / GL_UNSIGNED_BYTE.
        if (pname == GL_IMPLEMENTATION_COLOR_READ_FORMAT || pname == GL_IMPLEMENTATION_COLOR_READ_TYPE) {
            *params = (GLint)(pname == GL_IMPLEMENTATION_COLOR_READ_FORMAT ? k4xglesrules::kReadFormat
                                                                           : k4xglesrules::kReadType);
            return true;
        }
        if (pname == GL_NUM_COMPRESSED_TEXTURE_FORMATS) {
            *params = (GLint)(sizeof k4xgles::kPalettedFormats / sizeof k4xgles::kPalettedFormats[0]);
            return true;
        }
        if (pname != GL_COMPRESSED_TEXTURE_FORMATS)
            return false;
        // Writes one name for each entry of the table, so params must have room for as many as
        // GL_NUM_COMPRESSED_TEXTURE_FORMATS reports.
        for (const k4xgles::PalettedFormat& f : k4xgles::kPalettedFormats)
            *params++ = (GLint)f.name;
        return true;
    }
    static void glGetFloatv(GLenum pname, GLfloat* params)
    {
        // Must hold the whole list of paletted formats, as OwnAnswer writes it without being told
        // a size.
        GLint values[10];
        if (!HasContext() || params == NULL || !OwnAnswer(pname, values))
            return Common::glGetFloatv(pname, params);
        const int n = pname == GL_COMPRESSED_TEXTURE_FORMATS ? 10 : 1;
        for (int i = 0; i < n; ++i)
            params[i] = (GLfloat)values[i];
    }

    // A paletted image: level 0 or below (-level further mipmap levels
    // follow), decoded level by level.
    static void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                       GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data)
    {
        if (!HasContext())
            return;
        const k4xgles::PalettedFormat* f = k4xgles::PalettedFormatOf(internalformat);
        if (f == nullptr)
            return SetError(GL_INVALID_ENUM);
        // A level of -3 means 1 - (-3) = 4 images in one block of data. A positive level gives 0
        // here and so ends in GL_INVALID_VALUE, together with a size the helper answers with 0.
        // The checks come before any decoding, so data is known to be long enough for all the
        // levels.
        const size_t needed = level <= 0 ? k4xgles::PalettedImageSize(*f, width, height, 1 - level) : 0;
        if (needed == 0 || border != 0 || imageSize < 0 || (size_t)imageSize < needed || data == NULL)
            return SetError(GL_INVALID_VALUE);
        // Decoded rows follow each other without padding, whereas the usual alignment of 4 would
        // make the desktop skip bytes after rows such as three RGB pixels (9 bytes). The
        // application's own setting is read first and put back after the last level.
        GLint alignment = 4;
        Forward::glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        Forward::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<unsigned char> pixels;
        // Each level is decoded from the same start of data, with l telling the decoder which
        // image to take. The pixels vector is reused from level to level.
        for (int l = 0; l <= -level; ++l) {
            k4xgles::PalettedDecodeLevel(*f, (const unsigned char*)data, width, height, l, &pixels);
            // Each side halves on its own and stops at 1: an 8 x 2 image gives 8 x 2, 4 x 1, 2 x 1
            // and 1 x 1.
            const GLsizei w = width >> l > 0 ? width >> l : 1, h = height >> l > 0 ? height >> l : 1;
            Forward::glTexImage2D(target, l, (GLint)f->format, w, h, 0, f->format, f->type, pixels.data());
        }
        Forward::glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    // Paletted textures cannot be updated in part; nothing else is a
    // compressed format here.
    static void glCompressedTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum format,
                                          GLsizei, const GLvoid*)
    {
        if (HasContext())
            SetError(k4xgles::PalettedFormatOf(format) != nullptr ? GL_INVALID_OPERATION : GL_INVALID_ENUM);
    }

    static const GLubyte* glGetString(GLenum name)
    {
        if (!HasContext())
            return NULL;
        switch (name) {
        // Applications read the profile from this prefix: "ES-CM" marks the Common profile, with
        // the version after it. The desktop's own string would tell them of another API.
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
        // Widening float to double is exact, so the desktop gets the very values the application
        // passed. This also serves glFrustumx, which converts and then calls here.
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
        // Zeros are set beforehand, so that a plane the desktop refuses yields a defined equation
        // and not stack contents.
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
        // The mode is an enumeration, passed as a float of the same number: GL_LINEAR is 9729 and
        // goes through as 9729.0, which a float holds exactly. Density, start and end are true
        // fixed-point numbers.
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
        // Only the fog color has four values. For the other names one is converted and the rest of
        // f stays unset.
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
        // The ambient color is the one light-model parameter with four values; reading four for
        // another name could run past the caller's single value.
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
        // The count comes from the table the lights use: the material colors take 4 values and
        // GL_SHININESS takes 1.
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
        // The enumerations go through the integer call unchanged. For the scales, a fixed-point
        // 131072 becomes 2.0.
        if (TexEnvIsEnum(pname))
            glTexEnvi(target, pname, param);
        else
            glTexEnvf(target, pname, X(param));
    }
    static void glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params)
    {
        if (params == NULL)
            return;
        // An enumeration name carries a single value, so the scalar call serves for the vector
        // form too.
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
        // Distance attenuation has three coefficients (constant, linear, quadratic); the other
        // point parameters are single numbers.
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
        // Stops at the first NaN, so the caller's array is written only as far as there was an
        // answer. The max bound keeps the loop inside f when the answer fills it completely.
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
        // Sixteen is enough for a matrix, the longest answer expected here. For GL_VIEWPORT the
        // desktop fills four, f[4] is still NaN, and params receives just four values.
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
        // If the desktop refuses the light or the name, all four stay NaN and the application's
        // params are left untouched.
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

    // Vertex arrays. One the desktop cannot take is remembered and handed
    // to it as floats at each draw.
    static ClientArray* Remember(int which, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer,
                                 bool convert)
    {
        // For an array that is converted the desktop never sees the pointer call, so its argument
        // checks must be made here. A refused call leaves the earlier array in force. Other arrays
        // are checked further on, when they are passed along.
        if (convert && (size < 1 || size > 4 || stride < 0)) {
            k4xGlesThreadCurrent()->pendingError = GL_INVALID_VALUE;
            return nullptr;
        }
        ClientArray* a = &Arrays().arrays[which];
        a->converted = convert;
        a->type = type;
        a->size = size;
        a->stride = stride;
        a->pointer = pointer;
        // The pointer's meaning is settled by the buffer bound now, not by the one bound at the
        // draw, so the binding is stored with it. Arrays that go to the desktop skip the query, as
        // the desktop notes the binding itself.
        GLint buffer = 0;
        if (convert)
            Forward::glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        a->buffer = (GLuint)buffer;
        return a;
    }
    // Remembered, converting: nothing for the desktop to be told.
    static bool Converting(int which, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer,
                           bool convert)
    {
        // Null means the call was refused and the error is already set, so that too must not go on
        // to the desktop.
        ClientArray* a = Remember(which, size, type, stride, pointer, convert);
        return a == nullptr || a->converted;
    }
    static void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        // GL_SHORT and GL_FLOAT positions go straight through. Passing them on replaces any
        // pointer to converted floats that an earlier draw left with the desktop.
        if (HasContext() &&
            !Converting(kVertex, size, type, stride, pointer, type == GL_FIXED || type == GL_BYTE))
            Common::glVertexPointer(size, type, stride, pointer);
    }
    static void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        if (HasContext() && !Converting(kNormal, 3, type, stride, pointer, type == GL_FIXED))
            Common::glNormalPointer(type, stride, pointer);
    }
    static void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        if (HasContext() && !Converting(kColor, size, type, stride, pointer, type == GL_FIXED))
            Common::glColorPointer(size, type, stride, pointer);
    }
    static void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        int unit = (int)(Arrays().clientTexture - GL_TEXTURE0);
        // The slot is that of the unit selected now; selecting another unit later leaves this
        // array with its own unit.
        if (HasContext() && unit >= 0 && unit < 8 &&
            !Converting(kTexCoord0 + unit, size, type, stride, pointer, type == GL_FIXED || type == GL_BYTE))
            Common::glTexCoordPointer(size, type, stride, pointer);
    }
    static void glClientActiveTexture(GLenum texture)
    {
        if (!HasContext())
            return;
        Arrays().clientTexture = texture;
        Common::glClientActiveTexture(texture);
    }

    // The point-size array: the layer's own, the desktop has none.
    static void glPointSizePointerOES(GLenum type, GLsizei stride, const GLvoid* pointer)
    {
        if (!HasContext())
            return;
        // Remembered as converting even for GL_FLOAT, because the desktop has no such array:
        // ConvertArrays then gathers the sizes into floats, where PointSizes finds them.
        if (type != GL_FIXED && type != GL_FLOAT)
            k4xGlesThreadCurrent()->pendingError = GL_INVALID_ENUM;
        else
            Remember(kPointSize, 1, type, stride, pointer, true);
    }
    // Which arrays a draw reads (a disabled one's memory may be gone).
    static void SetClientState(GLenum array, bool enabled)
    {
        if (!HasContext())
            return;
        const int which = ArrayOf(array);
        // The flag is kept next to the desktop's own state. The desktop must be told as well,
        // since it is the one that reads the converted floats at a draw.
        if (which >= 0)
            Arrays().arrays[which].enabled = enabled;
        // The desktop does not know this name and would record an error. Other unknown names are
        // passed on, so that they do get their error.
        if (array == kPointSizeArray)
            return;
        if (enabled)
            Common::glEnableClientState(array);
        else
            Common::glDisableClientState(array);
    }
    static void glEnableClientState(GLenum array) { SetClientState(array, true); }
    static void glDisableClientState(GLenum array) { SetClientState(array, false); }
    static GLboolean glIsEnabled(GLenum cap)
    {
        if (cap == kPointSizeArray)
            return HasContext() && Arrays().arrays[kPointSize].enabled ? GL_TRUE : GL_FALSE;
        return Common::glIsEnabled(cap);
    }

    // The state of a remembered array is the layer's: the desktop saw
    // floats, or nothing.
    static void glGetIntegerv(GLenum pname, GLint* params)
    {
        // The layer's own answers come first, as the desktop would list its driver's compressed
        // formats.
        if (HasContext() && params != NULL && OwnAnswer(pname, params))
            return;
        char what = 0;
        const ClientArray* a = HasContext() && params != NULL ? QueriedArray(pname, &what) : nullptr;
        // An array passed along unchanged is answered by the desktop, which holds its true state,
        // and its buffer is not recorded here. The point-size names must be answered here even
        // before an array is given.
        if (a == nullptr || (!a->converted && pname != kPointSizeArrayType &&
                             pname != kPointSizeArrayStride && pname != kPointSizeArrayBufferBinding))
            return Common::glGetIntegerv(pname, params);
        *params = what == 's'   ? a->size
                  : what == 't' ? (GLint)a->type
                  : what == 'd' ? a->stride
                                : (GLint)a->buffer;
    }
    static void glGetPointerv(GLenum pname, GLvoid** params)
    {
        char what = 0;
        const ClientArray* a = HasContext() && params != NULL ? QueriedArray(pname, &what) : nullptr;
        // The desktop's pointer for a converted array is the address of the floats, which would
        // mean nothing to the application; it gets back what it passed.
        if (a == nullptr || (!a->converted && pname != kPointSizeArrayPointer))
            return Common::glGetPointerv(pname, params);
        *params = (GLvoid*)a->pointer;
    }

    // Converts the remembered arrays' first count elements and points the
    // desktop at the floats.
    static void ConvertArrays(GLsizei count)
    {
        // Also keeps count - 1 below from going negative.
        if (count <= 0)
            return;
        // Saved because the loop may bind other buffers, while the application expects its own
        // binding to survive the draw.
        GLint boundBuffer = 0;
        Forward::glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundBuffer);
        bool rebound = false;
        for (int i = 0; i < kArrays; ++i) {
            ClientArray* a = &Arrays().arrays[i];
            // A disabled array is skipped before its pointer is touched, since the application may
            // have freed that memory.
            if (!a->converted || !a->enabled)
                continue;
            const size_t element = ElementBytes(a->type) * (size_t)a->size;
            const size_t stride = a->stride > 0 ? (size_t)a->stride : element;
            // The last element is counted without padding after it. Three GL_FIXED values with
            // stride 20 and count 4 need 20 * 3 + 12 = 72 bytes, not 80; asking for 80 could pass
            // the end of the buffer object, and the whole read would be refused.
            const size_t bytes = stride * (size_t)(count - 1) + element;
            std::vector<unsigned char> copy;
            const unsigned char* src = (const unsigned char*)a->pointer;
            // With a buffer the pointer is an offset, so the bytes are fetched into copy and read
            // from there. This happens at each draw, so changes made to the buffer in between are
            // picked up.
            if (a->buffer != 0) {
                copy.resize(bytes);
                Forward::glBindBuffer(GL_ARRAY_BUFFER, a->buffer);
                ReadBuffer(GL_ARRAY_BUFFER, (GLintptr)a->pointer, (GLsizeiptr)bytes, copy.data());
                src = copy.data();
                rebound = true;
            }
            // Emptied before the null test so that sizes from an earlier draw cannot be used
            // again: PointSizes finds too few values and the draw falls back to the plain point
            // size.
            a->floats.clear();
            if (src == NULL)
                continue;
            a->floats.resize((size_t)count * (size_t)a->size);
            for (GLsizei e = 0; e < count; ++e)
                for (GLint k = 0; k < a->size; ++k)
                    a->floats[(size_t)e * (size_t)a->size + (size_t)k] =
                        ElementValue(a->type, src + stride * (size_t)e + ElementBytes(a->type) * (size_t)k);
            // The sizes are used by the draw calls themselves; there is no desktop pointer to set.
            if (i == kPointSize)
                continue;
            // While an array buffer is bound the desktop takes a pointer as an offset into it, so
            // nothing may be bound when the address of the floats is handed over.
            if (boundBuffer != 0 || rebound) {
                Forward::glBindBuffer(GL_ARRAY_BUFFER, 0);
                rebound = true;
            }
            const GLfloat* p = a->floats.data();
            if (i == kVertex) {
                Forward::glVertexPointer(a->size, GL_FLOAT, 0, p);
            } else if (i == kNormal) {
                Forward::glNormalPointer(GL_FLOAT, 0, p);
            } else if (i == kColor) {
                Forward::glColorPointer(a->size, GL_FLOAT, 0, p);
            } else {
                // The desktop sets texture coordinates for its selected client unit, so slot 5
                // needs GL_TEXTURE2 selected for a moment. The application's unit goes back at
                // once.
                Forward::glClientActiveTexture(GL_TEXTURE0 + (GLenum)(i - kTexCoord0));
                Forward::glTexCoordPointer(a->size, GL_FLOAT, 0, p);
                Forward::glClientActiveTexture(Arrays().clientTexture);
            }
        }
        // Done once after all arrays. The pointers already given keep their meaning, because the
        // desktop noted the binding at each pointer call.
        if (rebound)
            Forward::glBindBuffer(GL_ARRAY_BUFFER, (GLuint)boundBuffer);
    }

    // Points that take their sizes from the point-size array (converted
    // for at least count elements), or null.
    static const std::vector<GLfloat>* PointSizes(GLenum mode, GLsizei count)
    {
        // Must follow ConvertArrays for the same draw, which fills floats. The size test also
        // covers an array that is enabled but was never given or has a null pointer, whose floats
        // are empty.
        const ClientArray& a = Arrays().arrays[kPointSize];
        if (mode != GL_POINTS || !a.enabled || a.floats.size() < (size_t)count)
            return nullptr;
        return &a.floats;
    }
    // The desktop refuses sizes of 0 and below; the smallest it draws
    // stands for them.
    static void SetPointSize(GLfloat size) { Forward::glPointSize(size > 0 ? size : FLT_MIN); }

    static void glDrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        if (!HasContext() || Refused(k4xglesrules::DrawError(false, mode, false, 0)))
            return;
        // Converts from element 0, not from first, so the desktop can use the same numbering:
        // first 10 and count 5 convert 15 elements.
        if (first >= 0 && count > 0)
            ConvertArrays(first + count);
        const std::vector<GLfloat>* sizes =
            first >= 0 && count > 0 ? PointSizes(mode, first + count) : nullptr;
        // The ordinary path. A negative first or a count of 0 also comes here, so the desktop
        // judges those arguments.
        if (sizes == nullptr)
            return Common::glDrawArrays(mode, first, count);
        GLfloat saved = 1.0f;
        // The point size is the application's state and is changed for each point below, so it is
        // read first and put back after the loop.
        Forward::glGetFloatv(GL_POINT_SIZE, &saved);
        for (GLsizei i = 0; i < count; ++i) {
            // The desktop's point size holds for a whole draw, hence one draw per point. The size
            // and the vertex share the index first + i.
            SetPointSize((*sizes)[(size_t)(first + i)]);
            Common::glDrawArrays(GL_POINTS, first + i, 1);
        }
        Forward::glPointSize(saved);
    }
    static void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
    {
        if (!HasContext() || Refused(k4xglesrules::DrawError(false, mode, true, type)))
            return;
        if (count <= 0)
            return Common::glDrawElements(mode, count, type, indices);
        // The indices the draw reads, from client memory or the element
        // buffer; the highest of them says how much to convert.
        const size_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
        GLint elementBuffer = 0;
        Forward::glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
        std::vector<unsigned char> copy;
        const unsigned char* src = (const unsigned char*)indices;
        // With an element buffer bound, indices is an offset and cannot be read as memory; the
        // copy serves only to look at the values, and the draw still uses the buffer.
        if (elementBuffer != 0) {
            copy.resize(size * (size_t)count);
            ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)indices, (GLsizeiptr)copy.size(), copy.data());
            src = copy.data();
        }
        if (src == NULL)
            return Common::glDrawElements(mode, count, type, indices);
        // The values are kept as well as the highest, as the point-size loop needs each point's
        // index after the arrays are converted.
        std::vector<GLuint> read((size_t)count);
        GLuint highest = 0;
        for (GLsizei i = 0; i < count; ++i) {
            GLuint v = size == 1 ? src[i] : size == 2 ? ((const GLushort*)src)[i] : ((const GLuint*)src)[i];
            read[(size_t)i] = v;
            highest = v > highest ? v : highest;
        }
        // Indices 5, 2 and 9 have 9 as the highest, so 10 elements are converted. The ones never
        // used are converted too, which keeps the application's indices valid unchanged.
        ConvertArrays((GLsizei)highest + 1);
        const std::vector<GLfloat>* sizes = PointSizes(mode, (GLsizei)highest + 1);
        if (sizes == nullptr)
            return Common::glDrawElements(mode, count, type, indices);
        GLfloat saved = 1.0f;
        Forward::glGetFloatv(GL_POINT_SIZE, &saved);
        for (GLsizei i = 0; i < count; ++i) {
            // The size is looked up by the vertex the index names, not by the place in the list:
            // for indices 5, 2 and 9 the second point takes size number 2.
            SetPointSize((*sizes)[read[(size_t)i]]);
            // Steps to the i-th index in bytes, which works for an address and for a buffer offset
            // alike: with GL_UNSIGNED_SHORT the second point reads at indices + 2.
            Common::glDrawElements(GL_POINTS, 1, type, (const unsigned char*)indices + size * (size_t)i);
        }
        Forward::glPointSize(saved);
    }
};

}  // namespace

K4X_GL_FUNCTIONS(K4XGLES_EXPORT)

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    // The handler is a function inside this library, so it is withdrawn on detach; otherwise a
    // context deleted later would call into unloaded code.
    if (reason == DLL_PROCESS_ATTACH)
        k4xGlesSetContextDeletedHandler(ForgetContext);
    else if (reason == DLL_PROCESS_DETACH)
        k4xGlesSetContextDeletedHandler(NULL);
    return TRUE;
}
