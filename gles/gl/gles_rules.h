// What OpenGL ES 2.0 and 1.1 accept where the desktop accepts more: one
// set of values per parameter of each call, checked before the call is
// passed on, so that an application using a desktop-only value gets the
// error a handset gives instead of a picture. Sets without a version in
// their name are both versions'.
#ifndef GLES_RULES_H
#define GLES_RULES_H

#include <GL/gl.h>
#include <GL/glext.h>

#include <stddef.h>

namespace k4xglesrules {

// Works out which GL error a call's arguments earn, without calling GL or keeping any state.
// Constant tables list the accepted values, EnumSet::Has searches them, and the functions ending
// in Error combine those searches with rules about values that must go together. The es2 flag
// picks the table or rule wherever the two versions differ. Each Error function returns at its
// first failing test, so the order of the tests decides which error is reported when several
// arguments are wrong.
struct EnumSet {
    // Not owned: K4XGLES_SET points it at a constant array that lives as long as the program.
    const GLenum* values;
    size_t count;
    bool Has(GLenum v) const
    {
        // A linear search, so the order of a set's values doesn't matter and a duplicate is
        // harmless. An empty set would match nothing.
        for (size_t i = 0; i < count; ++i)
            if (values[i] == v)
                return true;
        return false;
    }
};

// Defines two constants per set: the array nameValues and the EnumSet name that refers to it. The
// count comes from the array's size, so a value added to a list needs no other change.
#define K4XGLES_SET(name, ...)                       \
    constexpr GLenum name##Values[] = {__VA_ARGS__}; \
    constexpr EnumSet name = {name##Values, sizeof name##Values / sizeof name##Values[0]}

// The one read format and type besides GL_RGBA / GL_UNSIGNED_BYTE.
constexpr GLenum kReadFormat = GL_RGB, kReadType = GL_UNSIGNED_SHORT_5_6_5;

K4XGLES_SET(kEs2Capabilities, GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_DITHER, GL_POLYGON_OFFSET_FILL,
            GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST);
// Images are uploaded to one face of a cube map, so the six faces are listed and
// GL_TEXTURE_CUBE_MAP itself is refused. kEs2ParameterTargets is the reverse, because parameters
// belong to the whole cube.
K4XGLES_SET(kEs2TextureTargets, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
            GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
            GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
K4XGLES_SET(kEs2ParameterTargets, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP);
// Also checked against internalformat in TexImageError, so a sized format such as GL_RGBA8 fails
// there.
K4XGLES_SET(kTextureFormats, GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA);
K4XGLES_SET(kTextureTypes, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_5_6_5, GL_UNSIGNED_SHORT_4_4_4_4,
            GL_UNSIGNED_SHORT_5_5_5_1);
K4XGLES_SET(kEs2WrapModes, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT);
K4XGLES_SET(kMinFilters, GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
            GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
K4XGLES_SET(kMagFilters, GL_NEAREST, GL_LINEAR);
K4XGLES_SET(kReadFormats, GL_ALPHA, GL_RGB, GL_RGBA);
K4XGLES_SET(kEs2AttributeTypes, GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_FIXED, GL_FLOAT);
K4XGLES_SET(kDrawModes, GL_POINTS, GL_LINE_STRIP, GL_LINE_LOOP, GL_LINES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
            GL_TRIANGLES);
// GL_OES_element_index_uint adds GL_UNSIGNED_INT.
K4XGLES_SET(kEs2IndexTypes, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT);
// GL_OES_rgb8_rgba8 and GL_OES_depth24 add their three.
K4XGLES_SET(kEs2RenderbufferFormats, GL_RGBA4, GL_RGB565, GL_RGB5_A1, GL_DEPTH_COMPONENT16, GL_STENCIL_INDEX8,
            GL_RGB8, GL_RGBA8, GL_DEPTH_COMPONENT24);
// The state glGet* answers for.
K4XGLES_SET(kEs2Queries, GL_ACTIVE_TEXTURE, GL_ALIASED_LINE_WIDTH_RANGE, GL_ALIASED_POINT_SIZE_RANGE,
            GL_ALPHA_BITS, GL_ARRAY_BUFFER_BINDING, GL_BLEND, GL_BLEND_COLOR, GL_BLEND_DST_ALPHA,
            GL_BLEND_DST_RGB, GL_BLEND_EQUATION_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_SRC_ALPHA,
            GL_BLEND_SRC_RGB, GL_BLUE_BITS, GL_COLOR_CLEAR_VALUE, GL_COLOR_WRITEMASK,
            GL_COMPRESSED_TEXTURE_FORMATS, GL_CULL_FACE, GL_CULL_FACE_MODE, GL_CURRENT_PROGRAM, GL_DEPTH_BITS,
            GL_DEPTH_CLEAR_VALUE, GL_DEPTH_FUNC, GL_DEPTH_RANGE, GL_DEPTH_TEST, GL_DEPTH_WRITEMASK, GL_DITHER,
            GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_FRAMEBUFFER_BINDING, GL_FRONT_FACE, GL_GENERATE_MIPMAP_HINT,
            GL_GREEN_BITS, GL_IMPLEMENTATION_COLOR_READ_FORMAT, GL_IMPLEMENTATION_COLOR_READ_TYPE,
            GL_LINE_WIDTH, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, GL_MAX_CUBE_MAP_TEXTURE_SIZE,
            GL_MAX_FRAGMENT_UNIFORM_VECTORS, GL_MAX_RENDERBUFFER_SIZE, GL_MAX_TEXTURE_IMAGE_UNITS,
            GL_MAX_TEXTURE_SIZE, GL_MAX_VARYING_VECTORS, GL_MAX_VERTEX_ATTRIBS,
            GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, GL_MAX_VERTEX_UNIFORM_VECTORS, GL_MAX_VIEWPORT_DIMS,
            GL_NUM_COMPRESSED_TEXTURE_FORMATS, GL_NUM_SHADER_BINARY_FORMATS, GL_PACK_ALIGNMENT,
            GL_POLYGON_OFFSET_FACTOR, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_UNITS, GL_RED_BITS,
            GL_RENDERBUFFER_BINDING, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_BUFFERS, GL_SAMPLE_COVERAGE,
            GL_SAMPLE_COVERAGE_INVERT, GL_SAMPLE_COVERAGE_VALUE, GL_SAMPLES, GL_SCISSOR_BOX, GL_SCISSOR_TEST,
            GL_SHADER_BINARY_FORMATS, GL_SHADER_COMPILER, GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_FUNC,
            GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_BACK_REF,
            GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_WRITEMASK, GL_STENCIL_BITS, GL_STENCIL_CLEAR_VALUE,
            GL_STENCIL_FAIL, GL_STENCIL_FUNC, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS,
            GL_STENCIL_REF, GL_STENCIL_TEST, GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK, GL_SUBPIXEL_BITS,
            GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_CUBE_MAP, GL_UNPACK_ALIGNMENT, GL_VIEWPORT);

K4XGLES_SET(kEs1Capabilities, GL_ALPHA_TEST, GL_BLEND, GL_COLOR_LOGIC_OP, GL_CLIP_PLANE0, GL_CLIP_PLANE1,
            GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5, GL_COLOR_MATERIAL, GL_CULL_FACE,
            GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4,
            GL_LIGHT5, GL_LIGHT6, GL_LIGHT7, GL_LIGHTING, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_NORMALIZE,
            GL_POINT_SMOOTH, GL_POLYGON_OFFSET_FILL, GL_RESCALE_NORMAL, GL_SAMPLE_ALPHA_TO_COVERAGE,
            GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_2D);
K4XGLES_SET(kEs1WrapModes, GL_REPEAT, GL_CLAMP_TO_EDGE);
K4XGLES_SET(kEs1IndexTypes, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT);

// A format and type of a texture image that go together (table 3.4 of
// both versions).
inline bool TextureFormatFitsType(GLenum format, GLenum type)
{
    // Expects a type already found in kTextureTypes. The default branch takes whatever remains for
    // one of the two RGBA layouts, so GL_FLOAT with GL_RGBA would pass if the caller had not ruled
    // it out first.
    switch (type) {
    case GL_UNSIGNED_BYTE: return true;
    case GL_UNSIGNED_SHORT_5_6_5: return format == GL_RGB;
    default: return format == GL_RGBA;  // 4_4_4_4, 5_5_5_1
    }
}

// The error of each call with what the application passed (0: none).
inline bool TextureTarget(bool es2, GLenum target)
{
    return es2 ? kEs2TextureTargets.Has(target) : target == GL_TEXTURE_2D;
}
inline GLenum TexImageError(bool es2, GLenum target, GLint internalformat, GLint border, GLenum format,
                            GLenum type)
{
    if (!TextureTarget(es2, target) || !kTextureFormats.Has(format) || !kTextureTypes.Has(type))
        return GL_INVALID_ENUM;
    // An unknown internalformat is a value error, whereas an unknown format is an enum error
    // above. With GL_RGBA8 as internalformat and GL_RGBA as format, the result is
    // GL_INVALID_VALUE.
    if (!kTextureFormats.Has((GLenum)internalformat) || border != 0)
        return GL_INVALID_VALUE;
    // Here each value is valid alone but the combination may not be: internalformat GL_RGBA with
    // format GL_RGB gives GL_INVALID_OPERATION, since no conversion between formats is accepted.
    if ((GLenum)internalformat != format || !TextureFormatFitsType(format, type))
        return GL_INVALID_OPERATION;
    return 0;
}
inline GLenum TexSubImageError(bool es2, GLenum target, GLenum format, GLenum type)
{
    // Must precede the pairing test below, which relies on the type being a known one.
    if (!TextureTarget(es2, target) || !kTextureFormats.Has(format) || !kTextureTypes.Has(type))
        return GL_INVALID_ENUM;
    return TextureFormatFitsType(format, type) ? 0 : GL_INVALID_OPERATION;
}
// ES 1.1 adds GL_GENERATE_MIPMAP (GL_TRUE or GL_FALSE).
inline GLenum TexParameterError(bool es2, GLenum target, GLenum pname, GLint value)
{
    if (es2 ? !kEs2ParameterTargets.Has(target) : target != GL_TEXTURE_2D)
        return GL_INVALID_ENUM;
    switch (pname) {
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
        // The cast turns a negative value into a large unsigned one that matches no entry, so -1
        // yields GL_INVALID_ENUM. GL_MIRRORED_REPEAT passes only when es2 is set.
        return (es2 ? kEs2WrapModes : kEs1WrapModes).Has((GLenum)value) ? 0 : GL_INVALID_ENUM;
    case GL_TEXTURE_MIN_FILTER: return kMinFilters.Has((GLenum)value) ? 0 : GL_INVALID_ENUM;
    case GL_TEXTURE_MAG_FILTER: return kMagFilters.Has((GLenum)value) ? 0 : GL_INVALID_ENUM;
    // The && binds tighter than the ?:, so with es2 set this is GL_INVALID_ENUM whatever the
    // value.
    case GL_GENERATE_MIPMAP: return !es2 && (value == GL_TRUE || value == GL_FALSE) ? 0 : GL_INVALID_ENUM;
    default: return GL_INVALID_ENUM;
    }
}
inline GLenum ReadPixelsError(GLenum format, GLenum type)
{
    if (!kReadFormats.Has(format) || !kTextureTypes.Has(type))
        return GL_INVALID_ENUM;
    // Being in both sets is not enough; just two pairs are readable. GL_RGB with GL_UNSIGNED_BYTE
    // passes the enum test but falls through to GL_INVALID_OPERATION.
    if ((format == GL_RGBA && type == GL_UNSIGNED_BYTE) || (format == kReadFormat && type == kReadType))
        return 0;
    return GL_INVALID_OPERATION;
}
inline GLenum CapabilityError(bool es2, GLenum cap)
{
    // GL_TEXTURE_2D shows the difference: it returns 0 for ES 1.1 and GL_INVALID_ENUM for ES 2.0.
    return (es2 ? kEs2Capabilities : kEs1Capabilities).Has(cap) ? 0 : GL_INVALID_ENUM;
}
inline GLenum DrawError(bool es2, GLenum mode, bool elements, GLenum type)
{
    // The type is looked at only when elements is true, so a draw without indices may pass
    // anything there. With indices, GL_UNSIGNED_INT is accepted for es2 and refused otherwise.
    if (!kDrawModes.Has(mode) || (elements && !(es2 ? kEs2IndexTypes : kEs1IndexTypes).Has(type)))
        return GL_INVALID_ENUM;
    return 0;
}

#undef K4XGLES_SET

}  // namespace k4xglesrules

#endif
