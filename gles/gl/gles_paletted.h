// The paletted texture formats of OpenGL ES 1.x (mandatory there), which
// the desktop lacks: a palette of 16 or 256 entries followed by the
// texel indices of each mipmap level, tightly packed (4-bit indices high
// nibble first), decoded to textures of the palette's own pixel format.
#ifndef GLES_PALETTED_H
#define GLES_PALETTED_H

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

namespace k4xgles {

struct PalettedFormat {
    GLenum name;          // GL_PALETTE4_RGB8_OES ...
    unsigned indexBits;   // 4 or 8
    unsigned entryBytes;  // bytes of one palette entry
    GLenum format, type;  // what the entries are as desktop pixels
};

// The ten formats, in enumeration order (0x8B90 to 0x8B99).
extern const PalettedFormat kPalettedFormats[10];
const PalettedFormat* PalettedFormatOf(GLenum name);

// The bytes a texture of levels mipmap levels (from width x height down)
// takes, palette included; 0 when the sizes are not those of a texture.
size_t PalettedImageSize(const PalettedFormat& f, GLsizei width, GLsizei height, int levels);

// The pixels of one level (entryBytes each, rows tightly packed).
void PalettedDecodeLevel(const PalettedFormat& f, const unsigned char* data, GLsizei width, GLsizei height,
                         int level, std::vector<unsigned char>* out);

}  // namespace k4xgles

#endif
