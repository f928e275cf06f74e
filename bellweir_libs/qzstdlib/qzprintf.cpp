// The runtime's formatter: its own conversion set (see qzstdlib.h), written
// straight into the caller's buffer with no allocation.
#include "qzstdlib.h"
#include "qzassert.h"

#include <stdint.h>

namespace {

// Bits, since one conversion may carry several flags, as in "%-+5d".
enum { FLAG_LEFT = 1, FLAG_PLUS = 2, FLAG_SPACE = 4, FLAG_ALT = 8, FLAG_ZERO = 16 };

// For integers only SIZE_64 changes what is read. SIZE_H, SIZE_L and SIZE_W matter to %s and %S,
// where they choose between single-byte and 16-bit text.
enum SizeMod { SIZE_NONE, SIZE_H, SIZE_L, SIZE_W, SIZE_64 };

// Widths and precisions beyond this only ever pad past any real buffer.
const int kMaxField = 0x10000000;

// A character is stored and counted only while count < limit.
struct Out {
    // count never passes limit. The limit is the full buffer size, terminator included, so count
    // == limit tells QzVsnprintf that the last stored character must give way to the terminator.
    char* p;
    int count;
    int limit;
};

inline void Put(Out& o, char c)
{
    if (o.count < o.limit)
        o.p[o.count++] = c;
}

// Cutting n to the room first keeps a huge width from looping far past the buffer. A negative n
// stores nothing and leaves count as it was.
void PutRepeat(Out& o, char c, int n)
{
    int room = o.limit - o.count;
    if (n > room)
        n = room;
    for (int i = 0; i < n; ++i)
        o.p[o.count + i] = c;
    if (n > 0)
        o.count += n;
}

void PutText(Out& o, const char* s, int n)
{
    int room = o.limit - o.count;
    if (n > room)
        n = room;
    for (int i = 0; i < n; ++i)
        o.p[o.count + i] = s[i];
    if (n > 0)
        o.count += n;
}

// Writes space padding, sign, prefix, zero padding, precision zeros and digits in that order, or
// the padding last when left-aligned. Value 5 with '+', width 6 and precision 3 has total 1 + 0 +
// 3 = 4 and pad 2, giving "  +005". A precision does not switch off the zero flag.
void PutInt(Out& o, uint64_t mag, bool negative, bool isSigned, unsigned base, bool upper, int flags,
            int width, int precision)
{
    // Base 0 would divide by zero, base 1 would never bring mag down to 0, and digitSet ends at 36
    // digits.
    if (base < 2 || base > 36)
        return;
    // Without this, "%-05d" would be padded twice, with zeros before the digits and spaces after
    // them.
    if (flags & FLAG_LEFT)
        flags &= ~FLAG_ZERO;

    char sign = 0;
    if (negative)
        sign = '-';
    else if (isSigned && (flags & FLAG_PLUS))
        sign = '+';
    else if (isSigned && (flags & FLAG_SPACE))
        sign = ' ';

    const char* prefix = "";
    int prefixLen = 0;
    if (flags & FLAG_ALT) {
        if (base == 16) {
            prefix = upper ? "0X" : "0x";
            prefixLen = 2;
        } else if (base == 8) {
            prefix = "0";
            prefixLen = 1;
        }
    }

    const char* digitSet =
        upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    // 64 characters hold the longest case, a 64-bit value in base 2. Digits come out lowest first,
    // so the array is filled from its end.
    char digits[64];
    int nd = 0;
    // The body runs at least once, so 0 prints "0" even with precision 0.
    do {
        digits[sizeof digits - 1 - nd] = digitSet[mag % base];
        mag /= base;
        ++nd;
    } while (mag != 0);

    if (precision < nd)
        precision = nd;
    int total = (sign ? 1 : 0) + prefixLen + precision;
    int pad = width > total ? width - total : 0;

    if (!(flags & (FLAG_LEFT | FLAG_ZERO)))
        PutRepeat(o, ' ', pad);
    if (sign)
        Put(o, sign);
    PutText(o, prefix, prefixLen);
    if (flags & FLAG_ZERO)
        PutRepeat(o, '0', pad);
    PutRepeat(o, '0', precision - nd);
    PutText(o, digits + sizeof digits - nd, nd);
    if (flags & FLAG_LEFT)
        PutRepeat(o, ' ', pad);
}

// Text of n characters, cut by the precision and padded to the width.
template <typename Ch>
void PutString(Out& o, const Ch* s, int flags, int width, int precision)
{
    static const Ch kNull[] = {'<', 'N', 'U', 'L', 'L', '>', 0};
    if (!s)
        s = kNull;
    // The precision is tested before s[n] is read, so text without a terminator can be printed
    // when the precision bounds it. With "%8.3s" and "abcdef", n is 3 and pad is 5.
    int n = 0;
    while ((precision < 0 || n < precision) && s[n] != 0)
        ++n;
    int pad = width > n ? width - n : 0;
    if (!(flags & FLAG_LEFT))
        PutRepeat(o, ' ', pad);
    // Each element is narrowed to its low byte, so the 16-bit unit 0x0141 prints as 'A' (0x41).
    int room = o.limit - o.count;
    int take = n < room ? n : room;
    for (int i = 0; i < take; ++i)
        o.p[o.count + i] = (char)(unsigned char)s[i];
    o.count += take;
    if (flags & FLAG_LEFT)
        PutRepeat(o, ' ', pad);
}

// A zero character is stored and counted like any other, so the returned length can reach beyond
// the first terminator in the buffer.
void PutChar(Out& o, char c, int flags, int width)
{
    int pad = width > 1 ? width - 1 : 0;
    if (!(flags & FLAG_LEFT))
        PutRepeat(o, ' ', pad);
    Put(o, c);
    if (flags & FLAG_LEFT)
        PutRepeat(o, ' ', pad);
}

// %f: sign, the whole part, then at most four truncated fraction digits,
// stopping as soon as nothing is left. Values the whole part cannot hold
// get a defined form: "nan", "inf", and whole parts of 2^64 and more
// print as 18446744073709551615.
void PutFloat(Out& o, double v)
{
    // NaN is the one value that compares unequal to itself.
    if (v != v) {
        PutText(o, "nan", 3);
        return;
    }
    // Taking the sign off before the infinity test is what makes "-inf" possible. Negative zero is
    // not below 0, so it prints without a sign.
    if (v < 0) {
        Put(o, '-');
        v = -v;
    }
    if (v > 1.7976931348623157e308) {
        PutText(o, "inf", 3);
        return;
    }
    double frac;
    // Each branch converts only values its integer type can hold, as an out-of-range conversion is
    // undefined. The conversion truncates, which leaves frac in the range from 0 to below 1.
    if (v < 2147483648.0) {
        int32_t whole = (int32_t)v;
        PutInt(o, (uint64_t)whole, false, true, 10, false, 0, -1, -1);
        frac = v - (double)whole;
    } else if (v < 18446744073709551616.0) {
        uint64_t whole = (uint64_t)v;
        PutInt(o, whole, false, true, 10, false, 0, -1, -1);
        frac = v - (double)whole;
    } else {
        PutInt(o, UINT64_MAX, false, true, 10, false, 0, -1, -1);
        return;
    }
    if (frac == 0.0)
        return;
    Put(o, '.');
    // The multiplier grows while frac keeps its scale, so each digit is taken off at its own
    // place. For 2.5, frac 0.5 times 10 gives 5, then 0.5 - 5 / 10.0 is 0 and the loop ends with
    // "2.5".
    double mult = 10.0;
    for (int i = 0; i < 4; ++i) {
        int digit = (int)(frac * mult);
        // Rounding of the running fraction must never yield a non-digit.
        if (digit < 0)
            digit = 0;
        else if (digit > 9)
            digit = 9;
        Put(o, (char)('0' + digit));
        frac -= digit / mult;
        mult *= 10.0;
        if (frac == 0.0)
            break;
    }
}

// Moves the caller's format pointer past the digits. With no digit it returns 0, which is how
// "%.s" gets precision 0.
int ReadNumber(const char*& f)
{
    int v = 0;
    while (*f >= '0' && *f <= '9') {
        // Past kMaxField / 10 one more digit only ever clamps.
        v = v > kMaxField / 10 ? kMaxField : v * 10 + (*f - '0');
        ++f;
    }
    return v > kMaxField ? kMaxField : v;
}

// Keeps '*' arguments in a range where the negation of a width and the sums in PutInt cannot
// overflow an int.
int ClampField(int v)
{
    if (v < -kMaxField)
        return -kMaxField;
    if (v > kMaxField)
        return kMaxField;
    return v;
}

}  // namespace

// Alternates between literal runs and conversions. A conversion is parsed in a fixed order: flags,
// width, precision, size, an optional 'Z', then the letter that selects which argument type is
// read. A null buffer or a size below 1 returns 0 with nothing written.
extern "C" int QzVsnprintf(char* buf, int size, const char* fmt, va_list args)
{
    if (!buf || size < 1)
        return 0;
    Out o = {buf, 0, size};
    if (!fmt)
        fmt = "";

    // Reads from a copy, so the caller's list is not advanced by this call.
    va_list ap;
    va_copy(ap, args);

    const char* f = fmt;
    while (*f) {
        if (*f != '%') {
            // Literal runs are copied in one go.
            const char* start = f;
            while (*f && *f != '%')
                ++f;
            PutText(o, start, (int)(f - start));
            continue;
        }
        ++f;

        // A leading '0' is taken here as a flag, so "%08d" leaves just the 8 for the width.
        int flags = 0;
        for (;; ++f) {
            if (*f == '-')
                flags |= FLAG_LEFT;
            else if (*f == '+')
                flags |= FLAG_PLUS;
            else if (*f == ' ')
                flags |= FLAG_SPACE;
            else if (*f == '#')
                flags |= FLAG_ALT;
            else if (*f == '0')
                flags |= FLAG_ZERO;
            else
                break;
        }

        int width = -1;
        if (*f == '*') {
            ++f;
            width = ClampField(va_arg(ap, int));
            // A negative '*' width means left alignment: -5 becomes width 5 with FLAG_LEFT.
            if (width < 0) {
                flags |= FLAG_LEFT;
                width = -width;
            }
        } else if (*f >= '0' && *f <= '9') {
            width = ReadNumber(f);
        }

        int precision = -1;
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                ++f;
                precision = ClampField(va_arg(ap, int));
            } else {
                precision = ReadNumber(f);
            }
            // A negative '*' precision counts as 0 here, not as absent, so "%.*s" with -1 prints
            // no text beyond its padding.
            if (precision < 0)
                precision = 0;
        }

        SizeMod sz = SIZE_NONE;
        if (*f == 'h') {
            sz = SIZE_H;
            ++f;
        } else if (*f == 'l') {
            sz = SIZE_L;
            ++f;
        } else if (*f == 'L') {
            sz = SIZE_64;
            ++f;
        } else if (*f == 'w') {
            sz = SIZE_W;
            ++f;
        } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
            sz = SIZE_64;
            f += 3;
        }
        // Catches the second 'l' of "ll". An 'l' after any of the other size prefixes also selects
        // 64 bits.
        if (*f == 'l') {
            sz = SIZE_64;
            ++f;
        }
        // Skipped only in front of an integer letter; otherwise 'Z' itself becomes the conversion
        // and prints as "%Z".
        if (*f == 'Z') {
            switch (f[1]) {
            case 'X':
            case 'b':
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x': ++f; break;
            default: break;
            }
        }

        const char conv = *f;
        if (conv == 0) {
            // A '%' that ends the format prints itself.
            Put(o, '%');
            break;
        }
        ++f;

        switch (conv) {
        case 'd':
        case 'i': {
            // The type read must match what the caller passed, or the arguments after it would be
            // misread. An 'h' value is read as a full int and is not narrowed.
            int64_t v = sz == SIZE_64 ? va_arg(ap, long long) : (int64_t)va_arg(ap, int);
            // Negating in unsigned arithmetic also covers the lowest value: INT64_MIN gives 2^63
            // without signed overflow.
            uint64_t mag = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
            PutInt(o, mag, v < 0, true, 10, false, flags, width, precision);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'b': {
            uint64_t v = sz == SIZE_64 ? va_arg(ap, unsigned long long) : (uint64_t)va_arg(ap, unsigned);
            unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : conv == 'b' ? 2 : 16;
            PutInt(o, v, false, false, base, conv == 'X', flags, width, precision);
            break;
        }
        case 'p': {
            uintptr_t v = (uintptr_t)va_arg(ap, void*);
            // The prefix is written here and not through FLAG_ALT, so padding falls between it and
            // the digits: "%6p" of 0x1234 prints "0x", two spaces, then "1234".
            PutText(o, "0x", 2);
            // Without a width the digits are zero-padded to 8.
            if (width < 0 && precision < 8)
                precision = 8;
            PutInt(o, (uint64_t)v, false, false, 16, false, flags & (FLAG_LEFT | FLAG_ZERO), width,
                   precision);
            break;
        }
        case 'c':
        case 'C':
            // Wide or narrow, a character prints as its low byte.
            PutChar(o, (char)(unsigned char)va_arg(ap, int), flags, width);
            break;
        case 's':
            // "ll" has become SIZE_64 by now, so "%lls" reads single-byte text; just a single 'l'
            // or 'w' selects 16-bit units.
            if (sz == SIZE_L || sz == SIZE_W)
                PutString(o, va_arg(ap, const u16*), flags, width, precision);
            else
                PutString(o, va_arg(ap, const char*), flags, width, precision);
            break;
        case 'S':
            if (sz == SIZE_H)
                PutString(o, va_arg(ap, const char*), flags, width, precision);
            else
                PutString(o, va_arg(ap, const u16*), flags, width, precision);
            break;
        case 'f': PutFloat(o, va_arg(ap, double)); break;
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            (void)va_arg(ap, double);
            QZ_ASSERT_AS("CORE", 293, false, "0", NULL, "float/double sprintf output not supported!");
            break;
        case 'n': {
            int* p = va_arg(ap, int*);
            if (p)
                *p = 0;
            break;
        }
        case '%': Put(o, '%'); break;
        // Takes no argument and drops any flags, width or precision already parsed, so "%5q"
        // prints "%q".
        default:
            Put(o, '%');
            Put(o, conv);
            break;
        }
    }
    va_end(ap);

    // With size 4, "abc" leaves count 3 and is terminated after it. "abcd" fills all 4 bytes,
    // loses its last character to the terminator and also returns 3, so the result alone does not
    // show whether text was cut.
    if (o.count < o.limit) {
        buf[o.count] = 0;
        return o.count;
    }
    buf[size - 1] = 0;
    return size - 1;
}

extern "C" int QzSnprintf(char* buf, int size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = QzVsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}
