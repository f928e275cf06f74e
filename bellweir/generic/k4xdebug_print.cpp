// The debug printer's drawing loop. The device-surface front end
// (k4xDebugPrint) lives with the debug service; this part knows only the
// canvas it is given.
#include "k4xdebug_print.h"

#include <stddef.h>

namespace {

// Walks the text once with a pen position and a drawing state, and paints each ordinary character
// as a scaled bitmap cell straight into the canvas. Escapes change only the state, which starts
// afresh with each call; opaque, inverse and xor, once switched on, last until the end of the
// text. Clipping is done twice, per character in the loop and per pixel in the glyph drawing.
const char kEscape = '`';
const u32 kAllBits = 0xFFFFFFFFu;

struct PrintState {
    u32 colour;
    bool colourGiven;
    bool transparent;
    bool inverse;
    bool xorMode;
};

// Builds the value byte by byte, lowest first, so 3-byte pixels and unaligned addresses work: 11
// 22 33 in memory reads as 0x332211.
u32 ReadPixel(const u8* p, int bytes)
{
    u32 v = 0;
    for (int i = 0; i < bytes; i++)
        v |= (u32)p[i] << (8 * i);
    return v;
}

// Stores just the low bytes, so all bits set becomes 0xFFFF in a 2-byte pixel and the neighbour
// stays untouched.
void WritePixel(u8* p, int bytes, u32 v)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (u8)(v >> (8 * i));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// One glyph cell at (cx, y): 8 columns per row byte, 7 rows (8 with an
// opaque background), each pixel S x S; columns past the surface's right
// edge are left alone.
void DrawGlyph(const k4xDebugCanvas* c, int S, int cx, int y, unsigned char ch, const PrintState& st)
{
    // Codes from 128 up share glyph 0, which keeps the index inside the 128-entry table.
    const u8* glyph = g_k4xDebugFont[ch < 128 ? ch : 0];
    bool opaque = !st.transparent;
    int rows = opaque ? 8 : 7;
    int bpp = c->bytesPerPixel;
    for (int row = 0; row < rows; row++) {
        u8 bits = row < 7 ? glyph[row] : 0;
        // Flips only the six columns that the pen advances by; columns 6 and 7 stay unset.
        if (st.inverse)
            bits = (u8)(~bits & 0x3F);
        for (int sy = 0; sy < S; sy++) {
            int py = y + row * S + sy;
            if (py < 0 || py >= c->height)
                continue;
            u8* line = c->pixels + (ptrdiff_t)py * c->pitch;
            for (int col = 0; col < 8; col++) {
                // Bit 0 is the leftmost column.
                bool set = (bits >> col) & 1;
                if (!set && !opaque && !st.inverse)
                    continue;
                for (int sx = 0; sx < S; sx++) {
                    int px = cx + col * S + sx;
                    if (px < 0 || px >= c->width)
                        break;
                    u8* p = line + (ptrdiff_t)px * bpp;
                    u32 v;
                    if (!set)
                        v = 0;
                    else if (st.colourGiven || st.inverse)
                        v = st.colour;
                    else if (st.xorMode)
                        v = ReadPixel(p, bpp) ^ st.colour;
                    else
                        v = kAllBits;
                    WritePixel(p, bpp, v);
                }
            }
        }
    }
}

}  // namespace

extern "C" void k4xDebugPrintOn(const k4xDebugCanvas* c, int S, int x, int y, const char* text, bool wrap)
{
    if (text == NULL || c == NULL || c->pixels == NULL)
        return;
    // A scale below 1 must not get through, as the tab step divides by it.
    if (c->bytesPerPixel < 2 || c->bytesPerPixel > 4 || S < 1)
        return;
    const int width = c->width;
    const int height = c->height;
    if (y < 0 || y > height - 8 * S)
        return;
    PrintState st = {kAllBits, false, true, false, false};
    int cx = x;
    for (const char* p = text; *p != '\0'; p++) {
        char ch = *p;
        if (ch == '\n') {
            cx = x;
            y += 9 * S;
        } else if (ch == '\t') {
            // Tab stops are multiples of 32 x S from the surface's left edge, not from x: at scale
            // 1 both 32 and 40 move on to 64.
            cx = (cx / (32 * S) + 1) * (32 * S);
        } else if (ch == '\r') {
        } else if (ch == kEscape && p[1] == 'x') {
            p++;
            u32 rgb = 0;
            // Looks one character ahead, so p ends on the last digit taken and a text that ends
            // early is not overrun: `xFF at the end gives 0x0000FF.
            for (int i = 0; i < 6 && p[1] != '\0'; i++, p++)
                rgb = (rgb << 4) | (u32)HexDigit(p[1]);
            st.colour = c->convertRGB != NULL
                            ? c->convertRGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)
                            : rgb;
            st.colourGiven = true;
        } else if (ch == kEscape && p[1] == '1') {
            p++;
            st.colour = kAllBits;
            st.colourGiven = true;
        } else if (ch == kEscape && p[1] == 'a') {
            p++;
            st.transparent = false;
            // Opaque text counts as coloured, so it is drawn in the current colour, all ones if
            // none was set.
            st.colourGiven = true;
        } else if (ch == kEscape && p[1] == 'i') {
            p++;
            st.inverse = true;
        } else if (ch == kEscape && p[1] == 's') {
            p++;
            st.xorMode = true;
        } else {
            if (wrap && cx > width - 8 * S) {
                cx = x + 2;
                y += 9 * S;
            }
            if (y <= height - 9 * S) {
                // A character outside the left or right edge is not drawn but still moves the pen,
                // so text starting left of the surface appears where it enters.
                if (cx >= 0 && cx <= width - 6 * S)
                    DrawGlyph(c, S, cx, y, (unsigned char)ch, st);
                cx += 6 * S;
            }
        }
        // y never decreases, so from here on no later character could pass the height test above.
        if (y >= height - 7 * S)
            break;
    }
}
