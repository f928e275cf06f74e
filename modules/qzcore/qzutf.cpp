// UTF-16 <-> UTF-8 conversion. Output never goes past the stated size.
#include "qzutf.h"

namespace {
// Used by the decoding direction only. Encoding substitutes nothing, so a lone surrogate goes out
// as three bytes.
const u16 kReplacement = 0xFFFD;

inline bool IsTrail(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}
}  // namespace

int QzUTF16ToUTF8(const u16* src, int count, char* dst, unsigned dstSize)
{
    if (!src)
        return -1;
    if (count < 0) {
        count = 0;
        while (src[count])
            ++count;
        ++count;  // the terminator
    }
    unsigned out = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned u = src[i];
        unsigned char bytes[3];
        unsigned n;
        if (u < 0x80) {
            bytes[0] = (unsigned char)u;
            n = 1;
        } else if (u < 0x800) {
            bytes[0] = (unsigned char)(0xC0 | (u >> 6));
            bytes[1] = (unsigned char)(0x80 | (u & 0x3F));
            n = 2;
        } else {
            // U+20AC, for example, becomes E2 82 AC.
            bytes[0] = (unsigned char)(0xE0 | (u >> 12));
            bytes[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | (u & 0x3F));
            n = 3;
        }
        if (dst) {
            // out is at most dstSize here, so the subtraction cannot wrap. A character is written
            // whole or not at all: with 4 bytes of room and 3 used, a two-byte character returns
            // -1, and the earlier bytes stay in dst without an added terminator.
            if (n > dstSize - out)
                return -1;
            for (unsigned k = 0; k < n; ++k)
                dst[out + k] = (char)bytes[k];
        }
        out += n;
    }
    return (int)out;
}

int QzUTF8ToUTF16(const char* src, int count, u16* dst, unsigned dstCount)
{
    if (!src)
        return -1;
    const unsigned char* s = (const unsigned char*)src;
    unsigned end;
    if (count < 0) {
        end = 0;
        while (s[end])
            ++end;
        ++end;  // the terminator
    } else {
        end = (unsigned)count;
    }

    unsigned i = 0, n = 0;
    while (i < end) {
        if (dst && n >= dstCount)
            return -1;
        const unsigned char b = s[i];
        u16 unit;
        if (b < 0x80) {
            unit = b;
            i += 1;
        } else if (IsTrail(b) || b == 0xFE || b == 0xFF) {
            unit = kReplacement;
            i += 1;
        } else if ((b & 0xE0) == 0xC0 || (b & 0xF0) == 0xE0) {
            const bool three = (b & 0xF0) == 0xE0;
            const unsigned need = three ? 3 : 2;
            // Tested before any trail byte is read, which keeps s[i + 1] and s[i + 2] inside the
            // input.
            if (end - i < need) {
                // Cut off by the end of the input: a replacement goes at
                // the next position (while there is room) but is not counted.
                if (dst && n < dstCount)
                    dst[n] = kReplacement;
                return (three && end - i == 2) ? -1 : (int)n;
            }
            const unsigned char b2 = s[i + 1];
            if (!IsTrail(b2)) {
                unit = kReplacement;
                // Only the lead is consumed, so the byte behind it is decoded on its own: C3 41
                // gives U+FFFD and then "A".
                i += 1;
            } else if (!three) {
                // C0 and C1 could only encode values below 0x80, which have a one-byte form. C3 A9
                // gives (3 << 6) | 0x29 = 0xE9.
                unit = (b == 0xC0 || b == 0xC1) ? kReplacement : (u16)(((b & 0x1F) << 6) | (b2 & 0x3F));
                i += 2;
            } else if (!IsTrail(s[i + 2])) {
                unit = kReplacement;
                i += 2;
            } else {
                // After E0, a second byte below A0 would give a value below 0x800, an overlong
                // form. Encoded surrogates are let through, so ED A0 80 gives 0xD800 and units
                // written by QzUTF16ToUTF8 survive the round trip.
                unit = (b == 0xE0 && b2 < 0xA0)
                           ? kReplacement
                           : (u16)(((b & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (s[i + 2] & 0x3F));
                i += 3;
            }
        } else {
            // 4-, 5- and 6-byte forms are not representable: one
            // replacement for the lead and its trail bytes.
            const unsigned trail = (b & 0xF8) == 0xF0 ? 3 : (b & 0xFC) == 0xF8 ? 4 : 5;
            unit = kReplacement;
            i += 1;
            // Stops at the first byte that is no trail byte, so a broken sequence does not swallow
            // the next character: F0 9F 41 gives one U+FFFD and then "A".
            for (unsigned k = 0; k < trail && i < end && IsTrail(s[i]); ++k)
                ++i;
        }
        if (dst)
            dst[n] = unit;
        ++n;
    }
    return (int)n;
}
