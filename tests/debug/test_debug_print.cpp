// The debug printer drawn into small canvases and compared pixel by pixel
// with pictures of the expected glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "k4xdebug_print.h"

namespace {

// Keeps the top 5, 6 and 5 bits of the channels, so red (255, 0, 0) becomes 31 << 11 = 0xF800.
u32 Rgb565(u32 r, u32 g, u32 b)
{
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

// Serves both three-byte and four-byte canvases; in the latter the top byte stays zero, so red is
// 0x00FF0000.
u32 Rgb888(u32 r, u32 g, u32 b)
{
    return (r << 16) | (g << 8) | b;
}

using Rows = std::vector<std::string>;

// A canvas prefilled with bytes 0x11, so that untouched pixels show apart
// from pixels written black.
struct Canvas {
    // bpp counts bytes per pixel, not bits, and pitch counts bytes per row with the padding
    // included. These members must stay declared before bytes, because members are initialised in
    // declaration order and the size of bytes is computed from pitch.
    int width, height, bpp, pitch;
    std::vector<u8> bytes;
    k4xDebugCanvas c;
    Canvas(int w, int h, int bytesPerPixel, int extraPitch = 0)
        : width(w), height(h), bpp(bytesPerPixel), pitch(w * bytesPerPixel + extraPitch),
          bytes((size_t)pitch * h, 0x11)
    {
        // c borrows the storage of bytes, so the vector must not be resized afterwards, and a
        // copied Canvas would still draw into the original's pixels.
        c.pixels = bytes.data();
        c.width = w;
        c.height = h;
        c.pitch = pitch;
        c.bytesPerPixel = bytesPerPixel;
        c.convertRGB = bytesPerPixel == 2 ? Rgb565 : Rgb888;
    }
    // Puts the pixel together with its lowest byte first, for two, three or four bytes. An
    // untouched two-byte pixel therefore reads as 0x1111.
    u32 At(int x, int y) const
    {
        u32 v = 0;
        for (int i = 0; i < bpp; i++)
            v |= (u32)bytes[(size_t)y * pitch + (size_t)x * bpp + i] << (8 * i);
        return v;
    }
    // ' ' untouched, '.' black, '#' all bits set, 'R' red, '?' anything else.
    Rows Picture() const
    {
        // Four bytes need their own branch, since shifting a 32-bit value by 32 is undefined; two
        // bytes give (1 << 16) - 1 = 0xFFFF. White from Rgb888 is 0x00FFFFFF and would show as
        // '?', so the four-byte case expects plain text to be written with all 32 bits set.
        u32 all = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
        u32 untouched = 0x11111111u & all;
        // Taken from the canvas's own converter, so 'R' means 0xF800 on two-byte pixels and
        // 0xFF0000 on wider ones.
        u32 red = c.convertRGB(255, 0, 0);
        Rows rows;
        for (int y = 0; y < height; y++) {
            std::string r;
            for (int x = 0; x < width; x++) {
                u32 v = At(x, y);
                // Untouched is tested first, so a pixel drawn in a colour that happens to equal
                // the 0x11 fill would look untouched. The cases use black, red and all bits set,
                // which differ from it.
                r += v == untouched ? ' ' : v == 0 ? '.' : v == all ? '#' : v == red ? 'R' : '?';
            }
            rows.push_back(r);
        }
        return rows;
    }
    // Bytes beyond each row's pixels (the pitch padding) are untouched.
    bool PaddingUntouched() const
    {
        for (int y = 0; y < height; y++)
            for (int i = width * bpp; i < pitch; i++)
                if (bytes[(size_t)y * pitch + i] != 0x11)
                    return false;
        return true;
    }
};

// One drawing and its full expected picture. want holds height strings of width characters, so
// pixels that must stay untouched are checked as strictly as the drawn ones.
struct Case {
    const char* name;
    // A character cell is 6 * scale pixels wide. The start row matters too: in a canvas 9 high at
    // scale 1, y = 2 is above 9 - 8 = 1 and nothing is drawn, while y = 0 is fine.
    int width, height, bpp, scale, x, y;
    const char* text;
    // With a width of 14 and x = 0, two cells end at 12 and a third would end at 18. With wrap it
    // moves 9 rows down and starts at column 2; without wrap it is dropped.
    bool wrap;
    Rows want;
};

// clang-format off
const Case kCases[] = {
    {"plain glyphs", 14, 10, 2, 1, 1, 1, "A1", false, {
        "              ",
        "    #     #   ",
        "   # #   ##   ",
        "  #####   #   ",
        "  #   #   #   ",
        "  #   #   #   ",
        "  #   #  ###  ",
        "              ",
        "              ",
        "              ",
    }},
    {"scale two: 2x2 blocks, 12-pixel advance", 24, 18, 2, 2, 0, 0, "11", false, {
        "      ##          ##    ",
        "      ##          ##    ",
        "    ####        ####    ",
        "    ####        ####    ",
        "      ##          ##    ",
        "      ##          ##    ",
        "      ##          ##    ",
        "      ##          ##    ",
        "      ##          ##    ",
        "      ##          ##    ",
        "    ######      ######  ",
        "    ######      ######  ",
        "                        ",
        "                        ",
        "                        ",
        "                        ",
        "                        ",
        "                        ",
    }},
    {"colour escape", 7, 9, 2, 1, 0, 0, "`xff0000A", false, {
        "   R   ",
        "  R R  ",
        " RRRRR ",
        " R   R ",
        " R   R ",
        " R   R ",
        "       ",
        "       ",
        "       ",
    }},
    {"opaque background: black behind, 8 rows", 8, 9, 2, 1, 0, 0, "`aA", false, {
        "...#....",
        "..#.#...",
        ".#####..",
        ".#...#..",
        ".#...#..",
        ".#...#..",
        "........",
        "........",
        "        ",
    }},
    {"inverse cells", 8, 9, 2, 1, 0, 0, "`iA", false, {
        "###.##..",
        "##.#.#..",
        "#.......",
        "#.###...",
        "#.###...",
        "#.###...",
        "######..",
        "        ",
        "        ",
    }},
    {"characters above 127 are blank cells", 14, 9, 2, 1, 0, 0, "\xC9" "1", false, {
        "         #    ",
        "        ##    ",
        "         #    ",
        "         #    ",
        "         #    ",
        "        ###   ",
        "              ",
        "              ",
        "              ",
    }},
    {"without wrap characters past the edge are skipped", 9, 9, 2, 1, 0, 0, "1111", false, {
        "   #     ",
        "  ##     ",
        "   #     ",
        "   #     ",
        "   #     ",
        "  ###    ",
        "         ",
        "         ",
        "         ",
    }},
    {"wrap continues at x + 2 on the next row", 14, 18, 2, 1, 0, 0, "111", true, {
        "   #     #    ",
        "  ##    ##    ",
        "   #     #    ",
        "   #     #    ",
        "   #     #    ",
        "  ###   ###   ",
        "              ",
        "              ",
        "              ",
        "     #        ",
        "    ##        ",
        "     #        ",
        "     #        ",
        "     #        ",
        "    ###       ",
        "              ",
        "              ",
        "              ",
    }},
    {"newline and tab", 40, 18, 2, 1, 1, 0, "1\t1\n1", false, {
        "    #                              #    ",
        "   ##                             ##    ",
        "    #                              #    ",
        "    #                              #    ",
        "    #                              #    ",
        "   ###                            ###   ",
        "                                        ",
        "                                        ",
        "                                        ",
        "    #                                   ",
        "   ##                                   ",
        "    #                                   ",
        "    #                                   ",
        "    #                                   ",
        "   ###                                  ",
        "                                        ",
        "                                        ",
        "                                        ",
    }},
    {"y above height - 8S draws nothing", 8, 9, 2, 1, 0, 2, "A", false, {
        "        ", "        ", "        ", "        ", "        ",
        "        ", "        ", "        ", "        ",
    }},
    {"opaque cell at the right edge is clipped", 10, 9, 2, 1, 4, 0, "`aA", false, {
        "    ...#..",
        "    ..#.#.",
        "    .#####",
        "    .#...#",
        "    .#...#",
        "    .#...#",
        "    ......",
        "    ......",
        "          ",
    }},
    {"three-byte pixels", 7, 9, 3, 1, 0, 0, "`xff0000A", false, {
        "   R   ",
        "  R R  ",
        " RRRRR ",
        " R   R ",
        " R   R ",
        " R   R ",
        "       ",
        "       ",
        "       ",
    }},
    {"four-byte pixels", 7, 9, 4, 1, 0, 0, "1", false, {
        "   #   ",
        "  ##   ",
        "   #   ",
        "   #   ",
        "   #   ",
        "  ###  ",
        "       ",
        "       ",
        "       ",
    }},
};
// clang-format on

TEST(DebugPrint, DrawsTheExpectedPixels)
{
    for (const Case& t : kCases) {
        SCOPED_TRACE(t.name);
        // Six spare bytes per row make the pitch differ from the pixel width: 14 two-byte pixels
        // give 28 + 6 = 34. A printer that stepped by width would slant the picture and write into
        // the padding.
        Canvas cv(t.width, t.height, t.bpp, 6);
        k4xDebugPrintOn(&cv.c, t.scale, t.x, t.y, t.text, t.wrap);
        EXPECT_EQ(cv.Picture(), t.want);
        EXPECT_TRUE(cv.PaddingUntouched());
    }
}

TEST(DebugPrint, XorFlipsTheExistingPixels)
{
    Canvas cv(7, 9, 2);
    // Stores each pixel low byte first, so the canvas starts out as 0x000F throughout.
    for (size_t i = 0; i < cv.bytes.size(); i += 2) {
        cv.bytes[i] = 0x0F;
        cv.bytes[i + 1] = 0x00;
    }
    k4xDebugPrintOn(&cv.c, 1, 0, 0, "`s1", false);
    // The top row of "1" lights column 3 alone, and 0x000F with all 16 bits flipped is 0xFFF0.
    // Column 2 is unlit there and keeps its value, but is lit one row down.
    EXPECT_EQ(cv.At(3, 0), 0xFFF0u);
    EXPECT_EQ(cv.At(2, 0), 0x000Fu);
    EXPECT_EQ(cv.At(2, 1), 0xFFF0u);
}

TEST(DebugPrint, ColourEscapeStopsAtTheEndOfTheText)
{
    Canvas cv(7, 9, 2);
    // The escape takes six hex digits in the cases above; here the text ends after two, and the
    // printer must not read on past the terminator.
    k4xDebugPrintOn(&cv.c, 1, 0, 0, "`xff", false);
    k4xDebugPrintOn(&cv.c, 1, 0, 0, "`", false);
    // The lone escape character is drawn as a character.
    bool drew = false;
    // A single lit pixel anywhere is enough, because the shape of the escape character is not part
    // of the check.
    for (const std::string& r : cv.Picture())
        drew |= r.find('#') != std::string::npos;
    EXPECT_TRUE(drew);
    // A null text has to return without a crash; no pixels are compared afterwards.
    k4xDebugPrintOn(&cv.c, 1, 0, 0, nullptr, false);
}

}  // namespace
