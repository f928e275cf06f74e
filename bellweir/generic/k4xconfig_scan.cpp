// Bounded scanners for the configuration readers.
#include "k4xconfig_scan.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

// Reads values from text through a cursor passed by address. Scanners that can fail partway work
// on a local copy and store it back once the match is complete, so after a failure the caller can
// try another scanner at the same place. The integer entry points share one parser and differ in
// the base they ask for. The case-insensitive comparisons at the end also serve the float scanner,
// for its inf and nan spellings.
bool k4xConfigScanIsBlank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void k4xConfigScanBlanks(const char** p)
{
    // The cast keeps bytes above 0x7F from arriving as negative numbers. NUL is not a blank, so
    // the loop stops at the end of the text.
    while (k4xConfigScanIsBlank((unsigned char)**p))
        ++*p;
}

bool k4xConfigScanChar(const char** p, char c)
{
    // At the end of the text a c of 0 would match the terminator and move the cursor beyond it,
    // hence the second test.
    if (**p != c || c == 0)
        return false;
    ++*p;
    return true;
}

bool k4xConfigScanLiteral(const char** p, const char* text)
{
    const char* q = *p;
    k4xConfigScanBlanks(&q);
    size_t n = strlen(text);
    if (strncmp(q, text, n) != 0)
        return false;
    *p = q + n;
    return true;
}

u32 k4xConfigScanSet(const char** p, const char* exclude, u32 width, char* out, u32 outSize)
{
    const char* q = *p;
    u32 n = 0;
    while (n < width && *q && !strchr(exclude, *q)) {
        // Counting goes on after out is full: "abcdef" with width 10 and outSize 4 stores "abc",
        // returns 6 and moves the cursor past all six.
        if (n + 1 < outSize)
            out[n] = *q;
        ++n;
        ++q;
    }
    // With no match out is left as it was, without even a terminator.
    if (n == 0)
        return 0;
    if (outSize)
        out[n < outSize ? n : outSize - 1] = 0;
    *p = q;
    return n;
}

u32 k4xConfigScanWord(const char** p, u32 width, char* out, u32 outSize)
{
    const char* q = *p;
    k4xConfigScanBlanks(&q);
    u32 n = 0;
    while (n < width && *q && !k4xConfigScanIsBlank((unsigned char)*q)) {
        if (n + 1 < outSize)
            out[n] = *q;
        ++n;
        ++q;
    }
    if (n == 0)
        return 0;
    if (outSize)
        out[n < outSize ? n : outSize - 1] = 0;
    *p = q;
    return n;
}

static int k4xConfigDigit(char c, int base)
{
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'z')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        d = c - 'A' + 10;
    else
        return -1;
    // A digit too large for the base ends the number: '8' in base 8 gives -1, so "018" reads as 1
    // and stops at the 8.
    return d < base ? d : -1;
}

// base 0: detect from the prefix as "%i" does.
static k4xResult k4xConfigScanInteger(const char** p, int base, bool allowSign, u32* out)
{
    const char* q = *p;
    k4xConfigScanBlanks(&q);
    bool negative = false;
    if (allowSign && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    if (base == 0) {
        // The prefix counts only with a hexadecimal digit behind it; "0xg" reads as octal 0 and
        // leaves the cursor on the x.
        if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && k4xConfigDigit(q[2], 16) >= 0) {
            base = 16;
            q += 2;
        } else if (q[0] == '0') {
            // The zero is not skipped, so that a lone "0" still has a digit to read.
            base = 8;
        } else {
            base = 10;
        }
    }
    if (k4xConfigDigit(*q, base) < 0)
        return K4X_RESULT_ERROR;
    u32 v = 0;
    int d;
    while ((d = k4xConfigDigit(*q, base)) >= 0) {
        // Unsigned arithmetic makes the wrap well defined: "4294967297" gives 1.
        v = v * (u32)base + (u32)d;
        ++q;
    }
    *out = negative ? 0u - v : v;
    *p = q;
    return K4X_RESULT_SUCCESS;
}

k4xResult k4xConfigScanInt(const char** p, s32* out)
{
    u32 v;
    if (k4xConfigScanInteger(p, 0, true, &v) != 0)
        return K4X_RESULT_ERROR;
    *out = (s32)v;
    return K4X_RESULT_SUCCESS;
}

k4xResult k4xConfigScanDecimal(const char** p, s32* out)
{
    u32 v;
    if (k4xConfigScanInteger(p, 10, true, &v) != 0)
        return K4X_RESULT_ERROR;
    *out = (s32)v;
    return K4X_RESULT_SUCCESS;
}

k4xResult k4xConfigScanUnsigned(const char** p, u32* out)
{
    // A sign is accepted here too: "-1" gives 4294967295.
    return k4xConfigScanInteger(p, 10, true, out);
}

k4xResult k4xConfigScanFloat(const char** p, double* out)
{
    const char* q = *p;
    k4xConfigScanBlanks(&q);
    const char* start = q;
    if (*q == '+' || *q == '-')
        ++q;
    if (k4xConfigPrefixNoCase(q, "inf") || k4xConfigPrefixNoCase(q, "nan")) {
        bool inf = k4xConfigPrefixNoCase(q, "inf");
        // Only the full word takes 8 characters; "infinit" takes 3 and leaves "init".
        q += k4xConfigPrefixNoCase(q, "infinity") ? 8 : 3;
        double v = inf ? INFINITY : NAN;
        *out = *start == '-' ? -v : v;
        *p = q;
        return K4X_RESULT_SUCCESS;
    }
    bool digits = false;
    while (*q >= '0' && *q <= '9') {
        ++q;
        digits = true;
    }
    if (*q == '.') {
        ++q;
        while (*q >= '0' && *q <= '9') {
            ++q;
            digits = true;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." fails.
    if (!digits)
        return K4X_RESULT_ERROR;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-')
            ++e;
        // An exponent without digits is not part of the number: "1e+" reads as 1, with the cursor
        // left on the e.
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            q = e;
        }
    }
    // strtod gets a copy of just the accepted span, since on the text itself it could read
    // further, as with the hexadecimal "0x10", which ends after the 0 here.
    char number[64];
    size_t n = (size_t)(q - start);
    if (n >= sizeof number) {
        // Only the digits' magnitude matters beyond this length.
        char* copy = (char*)malloc(n + 1);
        if (!copy)
            return K4X_RESULT_ERROR;
        memcpy(copy, start, n);
        copy[n] = 0;
        *out = strtod(copy, 0);
        free(copy);
    } else {
        memcpy(number, start, n);
        number[n] = 0;
        *out = strtod(number, 0);
    }
    *p = q;
    return K4X_RESULT_SUCCESS;
}

bool k4xConfigScanAtEnd(const char* p)
{
    k4xConfigScanBlanks(&p);
    return *p == 0;
}

static int k4xConfigLower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int k4xConfigCompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = k4xConfigLower((unsigned char)*a), cb = k4xConfigLower((unsigned char)*b);
        // Equal characters end the loop only at the terminator, so a text that is a prefix of the
        // other compares as less.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

bool k4xConfigPrefixNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        // A text shorter than the prefix fails at its terminator, so nothing beyond it is read. An
        // empty prefix matches.
        if (k4xConfigLower((unsigned char)*text) != k4xConfigLower((unsigned char)*prefix))
            return false;
    }
    return true;
}
