// String and memory functions of the runtime's C-library layer.
#include "qzstdlib.h"

#include <stdint.h>

namespace {
// Word access into byte buffers of any type.
typedef u32 __attribute__((may_alias)) WordAlias;
// The alignment of 1 lets QzMemset store words at any address; may_alias permits the access
// whatever type the buffer really has.
typedef u32 __attribute__((may_alias, aligned(1))) UnalignedWord;
}  // namespace

extern "C" {

size_t QzStrlen(const char* s)
{
    const char* p = s;
    while (*p)
        ++p;
    return (size_t)(p - s);
}

// The bound is tested before the byte is read, so s[max] is not touched and s needs no terminator
// within max.
size_t QzStrnlen(const char* s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

size_t QzWcslen(const u16* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// The terminator is copied by the loop condition itself. dst must have room for the text plus that
// byte.
char* QzStrcpy(char* dst, const char* src)
{
    char* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

// Fills the rest of the n bytes with zeros. When src has n or more characters, dst gets no
// terminator.
char* QzStrncpy(char* dst, const char* src, size_t n)
{
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

// Returns the full length of src, so a result of size or more means the copy was cut. With size 4,
// "hello" stores "hel" and returns 5.
size_t QzStrlcpy(char* dst, const char* src, size_t size)
{
    size_t len = QzStrlen(src);
    // Must come before size - 1, which would wrap to a huge value for 0.
    if (size == 0)
        return len;
    size_t n = len < size - 1 ? len : size - 1;
    QzMemmove(dst, src, n);
    dst[n] = 0;
    return len;
}

char* QzStrcat(char* dst, const char* src)
{
    QzStrcpy(dst + QzStrlen(dst), src);
    return dst;
}

// n limits the characters taken from src, not the size of dst, which needs room for up to n more
// characters and a terminator.
char* QzStrncat(char* dst, const char* src, size_t n)
{
    char* d = dst + QzStrlen(dst);
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        d[i] = src[i];
    d[i] = 0;
    return dst;
}

size_t QzStrlcat(char* dst, const char* src, size_t size)
{
    size_t dlen = QzStrlen(dst);
    size_t slen = QzStrlen(src);
    // Size 0 is tested first because size - 1 would wrap. A full dst is left unchanged, and the
    // result is still the length the joined text would have had.
    if (size == 0 || dlen >= size - 1)
        return dlen + slen;
    size_t room = size - 1 - dlen;
    size_t n = slen < room ? slen : room;
    QzMemmove(dst + dlen, src, n);
    dst[dlen + n] = 0;
    return dlen + slen;
}

// Appends all of src or nothing; 1 means it did not fit and dst is unchanged. With size 8 and
// "abcde" in dst, two characters fit with their terminator, while three are refused because 3 >= 8
// - 5.
int QzStrcatChecked(char* dst, size_t size, const char* src)
{
    size_t dlen = QzStrlen(dst);
    size_t slen = QzStrlen(src);
    // A dst that already fills its buffer has no room at all.
    if (dlen >= size || slen >= size - dlen)
        return 1;
    QzMemmove(dst + dlen, src, slen + 1);
    return 0;
}

// Bytes are compared as unsigned, so values from 0x80 up sort after ASCII.
int QzStrcmp(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return (int)*x - (int)*y;
}

// Folding to upper case affects the order as well as equality: '_' (0x5F) sorts after every
// letter, which it would not do with lower-case folding.
static inline int UpperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int QzStricmp(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (;; ++x, ++y) {
        int cx = UpperAscii(*x), cy = UpperAscii(*y);
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

// Stops at a shared terminator, so n may exceed both lengths. With n 0 the strings count as equal.
int QzStrnicmp(const char* a, const char* b, size_t n)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (size_t i = 0; i < n; ++i) {
        int cx = UpperAscii(x[i]), cy = UpperAscii(y[i]);
        if (cx != cy || cx == 0)
            return cx - cy;
    }
    return 0;
}

// An empty prefix matches every text. A text shorter than the prefix fails at its own terminator,
// before anything past it is read.
int QzStartsWithNoCase(const char* text, const char* prefix)
{
    return QzStrnicmp(text, prefix, QzStrlen(prefix)) == 0;
}

// The terminator is not hashed, so hashing "ab" and continuing with "c" equals hashing "abc". From
// 5381, "A" folds to 97 and gives 5381 * 33 + 97 = 177670.
unsigned QzHashNoCase(unsigned hash, const char* text)
{
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        unsigned c = *p;
        if (c >= 'A' && c <= 'Z')
            c += 32;
        hash = hash * 33u + c;
    }
    return hash;
}

char* QzStrstr(const char* s, const char* sub)
{
    // An empty s yields null even for an empty sub; with any other s, an empty sub matches at its
    // start.
    if (!*s)
        return nullptr;
    for (; *s; ++s) {
        size_t i = 0;
        while (sub[i] && s[i] == sub[i])
            ++i;
        if (!sub[i])
            return (char*)s;
    }
    return nullptr;
}

int QzToupper(int ch)
{
    return (ch >= 'a' && ch <= 'z') ? ch - ('a' - 'A') : ch;
}

int QzTolower(int ch)
{
    return (ch >= 'A' && ch <= 'Z') ? ch + ('a' - 'A') : ch;
}

void* QzMemset(void* dst, int byte, size_t n)
{
    unsigned char* d = (unsigned char*)dst;
    // The multiplication repeats the byte in all four positions: 0xAB becomes 0xABABABAB.
    const u32 word = 0x01010101u * (unsigned char)byte;
    size_t words = n / 4;
    for (size_t i = 0; i < words; ++i)
        ((UnalignedWord*)d)[i] = word;
    for (size_t i = words * 4; i < n; ++i)
        d[i] = (unsigned char)byte;
    return dst;
}

void QzBzero(void* dst, size_t n)
{
    QzMemset(dst, 0, n);
}

void* QzMemcpy(void* dst, const void* src, size_t n)
{
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    // The OR has its two low bits clear only if both addresses and n are multiples of 4, so one
    // test covers all three and no tail bytes remain after the word loops. For n = 44 there are 11
    // words: one pass of eight, then three single ones.
    if (n >= 16 && (((uintptr_t)d | (uintptr_t)s | n) & 3) == 0) {
        WordAlias* dw = (WordAlias*)d;
        const WordAlias* sw = (const WordAlias*)s;
        size_t words = n / 4;
        size_t i = 0;
        for (; i + 8 <= words; i += 8) {
            dw[i + 0] = sw[i + 0];
            dw[i + 1] = sw[i + 1];
            dw[i + 2] = sw[i + 2];
            dw[i + 3] = sw[i + 3];
            dw[i + 4] = sw[i + 4];
            dw[i + 5] = sw[i + 5];
            dw[i + 6] = sw[i + 6];
            dw[i + 7] = sw[i + 7];
        }
        for (; i < words; ++i)
            dw[i] = sw[i];
        return dst;
    }
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
    return dst;
}

void* QzMemmove(void* dst, const void* src, size_t n)
{
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    // The direction makes overlap work: a lower dst is copied from the front, a higher one from
    // the back, so each source byte is read before it is overwritten. Equal addresses need no
    // copy.
    if ((uintptr_t)d < (uintptr_t)s) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else if ((uintptr_t)d > (uintptr_t)s) {
        for (size_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
    }
    return dst;
}

}  // extern "C"
