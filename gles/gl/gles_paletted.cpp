// Decoding of the OpenGL ES paletted texture formats.
#include "gles_paletted.h"

#include <string.h>

namespace k4xgles {

// Expands paletted images, stored as one palette followed by the packed indices of each level,
// largest first. PalettedFormatOf finds a format's row here, and its index width and entry size
// drive both the size sum and the decoding. PalettedDecodeLevel is given no data length, so data
// must already hold PalettedImageSize bytes for level + 1 levels.
const PalettedFormat kPalettedFormats[10] = {
    {0x8B90, 4, 3, GL_RGB, GL_UNSIGNED_BYTE},           {0x8B91, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE},
    {0x8B92, 4, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},    {0x8B93, 4, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {0x8B94, 4, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}, {0x8B95, 8, 3, GL_RGB, GL_UNSIGNED_BYTE},
    {0x8B96, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE},          {0x8B97, 8, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {0x8B98, 8, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}, {0x8B99, 8, 2, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
};

const PalettedFormat* PalettedFormatOf(GLenum name)
{
    for (const PalettedFormat& f : kPalettedFormats)
        if (f.name == name)
            return &f;
    return nullptr;
}

namespace {

GLsizei LevelSize(GLsizei size, int level)
{
    // Halving stops at 1: a size of 5 gives 5, 2, 1, 1.
    const GLsizei s = size >> level;
    return s > 0 ? s : 1;
}

size_t PaletteBytes(const PalettedFormat& f)
{
    // 4-bit indices with 3-byte entries need 16 * 3 = 48 bytes.
    return (size_t)(1u << f.indexBits) * f.entryBytes;
}

size_t IndexBytes(const PalettedFormat& f, GLsizei width, GLsizei height)
{
    // Rounds up once for the whole level, as rows are not padded: 3 x 3 at 4 bits is 36 bits, so 5
    // bytes.
    return ((size_t)width * (size_t)height * f.indexBits + 7) / 8;
}

}  // namespace

size_t PalettedImageSize(const PalettedFormat& f, GLsizei width, GLsizei height, int levels)
{
    // 0 means refused; an accepted image is never 0, since its palette is counted.
    if (width < 0 || height < 0 || levels < 1 || width > 65536 || height > 65536)
        return 0;
    // No more levels than halvings down to 1 x 1.
    int most = 1;
    // 8 x 2 allows four levels, by the longer side: 8, 4, 2, 1.
    for (GLsizei s = width > height ? width : height; s > 1; s >>= 1)
        ++most;
    if (levels > most)
        return 0;
    size_t bytes = PaletteBytes(f);
    for (int l = 0; l < levels; ++l)
        bytes += IndexBytes(f, LevelSize(width, l), LevelSize(height, l));
    return bytes;
}

void PalettedDecodeLevel(const PalettedFormat& f, const unsigned char* data, GLsizei width, GLsizei height,
                         int level, std::vector<unsigned char>* out)
{
    const unsigned char* palette = data;
    const unsigned char* indices = data + PaletteBytes(f);
    for (int l = 0; l < level; ++l)
        indices += IndexBytes(f, LevelSize(width, l), LevelSize(height, l));
    const size_t texels = (size_t)LevelSize(width, level) * (size_t)LevelSize(height, level);
    out->resize(texels * f.entryBytes);
    for (size_t i = 0; i < texels; ++i) {
        // The even texel takes the high four bits: byte 0x3A gives 3, then 10.
        const unsigned index = f.indexBits == 8 ? indices[i]
                               : (i & 1) != 0   ? indices[i / 2] & 0x0Fu
                                                : indices[i / 2] >> 4;
        // An index cannot pass the palette's end, which has 1 << indexBits entries.
        memcpy(out->data() + i * f.entryBytes, palette + (size_t)index * f.entryBytes, f.entryBytes);
    }
}

}  // namespace k4xgles
