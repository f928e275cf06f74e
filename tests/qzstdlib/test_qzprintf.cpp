// The runtime's formatter: its own conversions, padding, precision and
// the cut at the buffer's end.
#include "qz_test_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string F(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = QzVsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The returned length must match the text, so a case that prints a zero character cannot go
    // through here.
    EXPECT_EQ((size_t)n, strlen(buf)) << fmt;
    return std::string(buf);
}

struct Case {
    const char* what;
    // Filled while the table is built, so the formatting is over before Check looks at the first
    // row.
    std::string got;
    const char* expected;
};

void Check(const Case* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(cases[i].expected, cases[i].got) << cases[i].what;
}

// Arrays of u16 because the wide conversions read 16-bit units, while a wide literal has 32-bit
// ones on many platforms.
const u16 kWide[] = {'w', 'i', 'd', 'e', 0};
// 0x4142 gives 0x42, which is B, and 0x0143 gives 0x43, which is C.
const u16 kWideHigh[] = {0x4142, 0x0143, 0};  // printed as their low bytes

TEST(QzPrintf, IntegerConversionsAndPadding)
{
    // Several rows differ from standard C: zero padding still applies beside a precision (%06.3d
    // of 7 gives 000007), precision 0 of 0 prints a digit, %#x of 0 keeps its prefix, and 'h' does
    // not narrow, where a 16-bit short would turn 70000 into 4464. A trailing %d checks that the
    // conversion before it took exactly its own argument.
    const Case cases[] = {
        {"width pads left", F("%5d", -42), "  -42"},
        {"left-justified", F("%-5d|", -42), "-42  |"},
        {"zero-pad after the sign", F("%05d", -42), "-0042"},
        {"plus flag", F("%+d", 7), "+7"},
        {"space flag", F("% d", 7), " 7"},
        {"unsigned ignores plus and space", F("%+u% u", 7u, 8u), "78"},
        {"hex", F("%x", 255u), "ff"},
        {"upper hex, alternate", F("%#X", 255u), "0XFF"},
        {"alternate octal of 0", F("%#o", 0u), "00"},
        {"alternate hex of 0 keeps its prefix", F("%#x", 0u), "0x0"},
        {"binary", F("%b", 5u), "101"},
        {"binary, zero-padded", F("%08b", 5u), "00000101"},
        {"octal", F("%o", 8u), "10"},
        {"precision 0 of 0 still prints a digit", F("%.0d", 0), "0"},
        {"precision zeros", F("%.3d", 7), "007"},
        {"width and precision", F("%6.3d|", -7), "  -007|"},
        {"left, width and precision", F("%-6.3d|", 7), "007   |"},
        {"zero-pad and precision", F("%06.3d", 7), "000007"},
        {"prefix before pad zeros", F("%#06x", 255u), "0x00ff"},
        {"prefix after pad spaces", F("%#6x", 255u), "  0xff"},
        {"left cancels zero", F("%-05d|", 3), "3    |"},
        {"most negative int", F("%d", std::numeric_limits<int>::min()), "-2147483648"},
        {"unsigned max", F("%u", 0xFFFFFFFFu), "4294967295"},
        {"'h' does not narrow", F("%hd", 70000), "70000"},
        {"'l' is 32-bit", F("%ld|%d", 5, 6), "5|6"},
        {"ll is 64-bit", F("%lld|%d", (long long)std::numeric_limits<s64>::min(), 9),
         "-9223372036854775808|9"},
        {"I64 is 64-bit", F("%I64d|%d", (long long)1 << 40, 9), "1099511627776|9"},
        {"L is 64-bit", F("%Lu|%d", (unsigned long long)-1, 9), "18446744073709551615|9"},
        {"64-bit hex keeps the next argument", F("%llx|%d", 0x1234567890ull, 9), "1234567890|9"},
        {"Z before d is skipped", F("%Zd|%Zx", 5, 255u), "5|ff"},
        {"Z before anything else is not", F("%Zs"), "%Zs"},
        {"'*' width", F("%*d|", 4, 7), "   7|"},
        {"negative '*' width left-justifies", F("%*d|", -4, 7), "7   |"},
        {"negative '*' precision counts as 0", F("%.*d", -5, 0), "0"},
        {"'.' alone is precision 0", F("%.s|", "abc"), "|"},
    };
    Check(cases, sizeof cases / sizeof cases[0]);
}

TEST(QzPrintf, PointersCharactersAndStrings)
{
    // 4660 is 0x1234. The 0x stands outside the width: %12p pads four digits to twelve and prints
    // fourteen characters, and with no width the digits are zero-padded to eight. A precision of
    // -1 through '*' counts as 0, where standard C would treat it as absent and print the whole
    // string. Wide characters keep their low byte, 0x141 becoming 0x41, which is A.
    const Case cases[] = {
        {"pointer zero-padded to 8 digits", F("%p", (void*)(uintptr_t)4660), "0x00001234"},
        {"pointer width pads the digits only", F("%12p", (void*)(uintptr_t)4660), "0x        1234"},
        {"pointer left-justified", F("%-8p|", (void*)(uintptr_t)4660), "0x1234    |"},
        {"pointer zero-padded to a width", F("%010p", (void*)(uintptr_t)4660), "0x0000001234"},
        {"char", F("%c%c", 'o', 'k'), "ok"},
        {"char width", F("%3c|%-3c|", 'a', 'b'), "  a|b  |"},
        {"char precision is ignored", F("%.0c", 'x'), "x"},
        {"wide char prints its low byte", F("%lc%wc%C", 0x141, 0x142, 0x143), "ABC"},
        {"string", F("[%s]", "text"), "[text]"},
        {"null string", F("%s", (const char*)nullptr), "<NULL>"},
        {"precision cuts", F("%.3s", "abcdef"), "abc"},
        {"width pads", F("%6s|%-6s|", "ab", "cd"), "    ab|cd    |"},
        {"precision -1 through '*' prints nothing", F("[%.*s]", -1, "abc"), "[]"},
        {"wide string", F("%ls %ws", kWide, kWide), "wide wide"},
        {"wide code units print their low bytes", F("%ls", kWideHigh), "BC"},
        {"%S is wide", F("%S", kWide), "wide"},
        {"%hS is narrow", F("%hS", "narrow"), "narrow"},
        {"null wide string", F("%ls", (const u16*)nullptr), "<NULL>"},
    };
    Check(cases, sizeof cases / sizeof cases[0]);
}

TEST(QzPrintf, FloatOwnRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is cut after four digits, not rounded, and output stops once the rest is zero:
    // 1.23456 gives 1.2345, where rounding would give 1.2346. The whole part goes up to 2^64 - 1
    // and saturates there. Fractions of .5 are exact in binary, so those rows do not hang on
    // representation error.
    const Case cases[] = {
        {"negative fraction", F("%f", -0.5), "-0.5"},
        {"whole number has no point", F("%f", 3.0), "3"},
        {"four digits, truncated", F("%f", 1.23456), "1.2345"},
        {"stops when nothing is left", F("%f", 2.5), "2.5"},
        {"width, precision and flags ignored", F("%+08.2f", 1.5), "1.5"},
        {"zero", F("%f", 0.0), "0"},
        {"negative whole", F("%f", -3.0), "-3"},
        {"largest 32-bit whole part", F("%f", 2147483647.5), "2147483647.5"},
        // Outside the 32-bit whole part: defined results.
        {"2^31", F("%f", 2147483648.0), "2147483648"},
        {"above 2^32 with a fraction", F("%f", 4294967296.5), "4294967296.5"},
        {"2^64 and above saturate", F("%f", 1e30), "18446744073709551615"},
        {"negative beyond range", F("%f", -1e30), "-18446744073709551615"},
        {"infinity", F("%f|%f", inf, -inf), "inf|-inf"},
        {"NaN", F("%f", std::nan("")), "nan"},
        {"the next argument follows", F("%f|%d", 0.5, 7), "0.5|7"},
    };
    Check(cases, sizeof cases / sizeof cases[0]);
}

TEST(QzPrintf, UnsupportedAndUnknownConversions)
{
    // Has to stand before the table: the calls to F run while it is built, and their assertions
    // would otherwise go uncaptured.
    QzHookCapture cap;
    const Case cases[] = {
        {"%e consumes its double", F("%e|%d", 1.5, 42), "|42"},
        {"%G consumes its double", F("%G|%s", 2.5, "x"), "|x"},
        {"unknown conversion prints itself", F("%y"), "%y"},
        {"flags and width of an unknown conversion are dropped", F("%-5y|"), "%y|"},
        {"percent", F("100%%"), "100%"},
        {"'%' at the end", F("abc%"), "abc%"},
        {"unfinished conversion at the end", F("abc%-5"), "abc%"},
    };
    Check(cases, sizeof cases / sizeof cases[0]);
    // These come from %e and %G; the unknown and unfinished conversions print without asserting.
    ASSERT_EQ(2u, cap.asserts.size());
    EXPECT_EQ("CORE", cap.asserts[0].channel);
    EXPECT_EQ(293u, cap.asserts[0].id);
    EXPECT_EQ("float/double sprintf output not supported!", cap.asserts[0].message);
}

// Where the runtime's formatter and the C library's part ways, on purpose:
// callers rely on the runtime's forms.
TEST(QzPrintf, DiffersFromTheCLibraryOnPurpose)
{
    char crt[64];
    struct {
        const char* what;
        std::string qz;
        const char* expected;
    } cases[] = {
        {"alternate hex of 0", F("%#x", 0u), "0x0"},
        {"whole %f", F("%f", 3.0), "3"},
        {"%f truncates to 4 digits", F("%f", 1.23456), "1.2345"},
        {"'h' keeps 32 bits", F("%hd", 70000), "70000"},
        {"%p has 8 digits at least", F("%p", (void*)(uintptr_t)0x1234), "0x00001234"},
    };
    // The C library gives 0 here and 3.000000 for the next call, so both really differ. The
    // indexes tie these checks to the first two rows of the table.
    snprintf(crt, sizeof crt, "%#x", 0u);
    EXPECT_STRNE(cases[0].expected, crt);
    snprintf(crt, sizeof crt, "%f", 3.0);
    EXPECT_STRNE(cases[1].expected, crt);
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.qz) << c.what;
}

TEST(QzPrintf, PercentNStoresZero)
{
    int n = 99;
    // Standard C would store 2, the characters written so far; here the argument is taken and set
    // to 0, and the text goes on.
    EXPECT_EQ("ab|c", F("ab%n|c", &n));
    EXPECT_EQ(0, n);
}

TEST(QzPrintf, CutOutputReturnsSizeMinusOneAndNeverWritesPast)
{
    struct Cut {
        int size;
        const char* fmt;
        const char* arg;
        const char* expected;
        // Characters stored, at most size - 1, where the C library would return the full length,
        // 10 for the first row. A result of 7 therefore does not tell an exact fit from a cut.
        int result;
    } cuts[] = {
        {8, "%s", "abcdefghij", "abcdefg", 7},
        {8, "%s", "abcdefg", "abcdefg", 7},   // exactly fits
        {8, "%s", "abcdefgh", "abcdefg", 7},  // one over: same cut
        {1, "%s", "abc", "", 0},
        {4, "%10s", "x", "   ", 3},  // cut inside the padding
        {5, "ab%scd", "XYZ", "abXY", 4},
        {3, "%-10s|", "abc", "ab", 2},
    };
    for (const Cut& c : cuts) {
        // Larger than the sizes passed in, so the bytes behind the stated end can be checked.
        char buf[32];
        memset(buf, '#', sizeof buf);
        int r = QzSnprintf(buf, c.size, c.fmt, c.arg);
        EXPECT_EQ(c.result, r) << c.fmt << " size " << c.size;
        EXPECT_STREQ(c.expected, buf) << c.fmt << " size " << c.size;
        for (size_t i = (size_t)c.size; i < sizeof buf; ++i)
            ASSERT_EQ('#', buf[i]) << "wrote past the buffer at " << i;
    }
    // A number cut in its digits.
    char buf[4];
    // The leading digits are kept: three fit beside the terminator.
    EXPECT_EQ(3, QzSnprintf(buf, sizeof buf, "%d", 123456));
    EXPECT_STREQ("123", buf);
}

TEST(QzPrintf, HugeWidthIsCutNotOverrun)
{
    char buf[16];
    // This width fits an int, but the filling is bounded by the buffer: 15 spaces and the
    // terminator, and the digit is not reached.
    EXPECT_EQ(15, QzSnprintf(buf, sizeof buf, "%2000000000d", 1));
    // Digits past what an int holds, as width and as precision.
    EXPECT_EQ(15, QzSnprintf(buf, sizeof buf, "%2600000010d", 1));
    EXPECT_EQ(15, QzSnprintf(buf, sizeof buf, "%.99999999999d", 1));
    // Precision pads with zeros, so the 15 characters are used up before the 1.
    EXPECT_EQ(std::string(15, '0'), buf);
    // The smallest int has no positive counterpart, so plainly negating this width would overflow;
    // as a negative width it left-justifies, and the a comes first.
    EXPECT_EQ(15, QzSnprintf(buf, sizeof buf, "%*s", std::numeric_limits<int>::min(), "a"));
    EXPECT_EQ('a', buf[0]);
}

}  // namespace
