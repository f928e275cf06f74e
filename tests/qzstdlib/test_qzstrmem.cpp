// String and memory functions of the C-library layer.
#include "qzstdlib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(QzStr, LengthsAndCopies)
{
    // Counts are in u16 elements, not bytes: the high byte of 'a' is already zero, so a bytewise
    // scan would stop early instead of reaching 3.
    const u16 wide[] = {'a', 0x20AC, 'c', 0};
    EXPECT_EQ(0u, QzStrlen(""));
    EXPECT_EQ(5u, QzStrlen("hello"));
    // The limit wins when it is shorter than the string; with 10 the terminator stops the count at
    // 5.
    EXPECT_EQ(3u, QzStrnlen("hello", 3));
    EXPECT_EQ(5u, QzStrnlen("hello", 10));
    EXPECT_EQ(3u, QzWcslen(wide));

    char buf[16];
    EXPECT_EQ(buf, QzStrcpy(buf, "abc"));
    EXPECT_STREQ("abc", buf);

    // QzStrncpy fills the rest with zeros, and leaves no terminator when
    // the source is as long as n.
    memset(buf, '#', sizeof buf);
    QzStrncpy(buf, "abc", 8);
    // Nine bytes are compared: three letters, five zeros, and the '#' at index 8 that shows
    // nothing past n was written.
    EXPECT_EQ(0, memcmp(buf, "abc\0\0\0\0\0#", 9));
    memset(buf, '#', sizeof buf);
    QzStrncpy(buf, "abcdef", 4);
    EXPECT_EQ(0, memcmp(buf, "abcd#", 5));
}

TEST(QzStr, BoundedCopyAndAppend)
{
    // result is the full length the call wanted to build, so a result >= size means the text was
    // cut.
    struct L {
        const char* dst;
        const char* src;
        size_t size;
        const char* expected;
        size_t result;
    };
    const L lcpy[] = {
        {"zz", "abc", 8, "abc", 3},
        {"zz", "abcdef", 4, "abc", 6},
        {"zz", "abc", 1, "", 3},
        {"zz", "abc", 0, "zz", 3},  // size 0 writes nothing
    };
    for (const L& c : lcpy) {
        char buf[16];
        // Seeding the buffer first makes an untouched destination visible, as in the size 0 row.
        strcpy(buf, c.dst);
        EXPECT_EQ(c.result, QzStrlcpy(buf, c.src, c.size)) << c.src << " " << c.size;
        EXPECT_STREQ(c.expected, buf) << c.src << " " << c.size;
    }
    const L lcat[] = {
        {"ab", "cd", 8, "abcd", 4},       {"ab", "cdefgh", 5, "abcd", 8},
        {"abcd", "xy", 5, "abcd", 6},      // dst holds size - 1: nothing appended
        {"abcdef", "xy", 4, "abcdef", 8},  // dst already longer than the buffer says
        {"ab", "cd", 0, "ab", 4},
    };
    // The result is strlen(dst) + strlen(src) whatever the size: "abcdef" + "xy" with size 4 gives
    // 8, where BSD strlcat would give 4 + 2 = 6.
    for (const L& c : lcat) {
        char buf[16];
        strcpy(buf, c.dst);
        EXPECT_EQ(c.result, QzStrlcat(buf, c.src, c.size)) << c.dst << "+" << c.src << " " << c.size;
        EXPECT_STREQ(c.expected, buf) << c.dst << "+" << c.src << " " << c.size;
    }

    char buf[16] = "ab";
    EXPECT_EQ(buf, QzStrcat(buf, "cd"));
    EXPECT_STREQ("abcd", buf);
    EXPECT_EQ(buf, QzStrncat(buf, "efgh", 2));
    EXPECT_STREQ("abcdef", buf);

    // Checked append: all or nothing.
    char small[6] = "ab";
    // 2 + 3 characters and the terminator fill all 6 bytes, so this still succeeds with 0; one
    // more character gives 1.
    EXPECT_EQ(0, QzStrcatChecked(small, sizeof small, "cde"));
    EXPECT_STREQ("abcde", small);
    EXPECT_EQ(1, QzStrcatChecked(small, sizeof small, "f"));
    EXPECT_STREQ("abcde", small);
    char exact[4] = "ab";
    EXPECT_EQ(1, QzStrcatChecked(exact, sizeof exact, "cd"));
    EXPECT_STREQ("ab", exact);
    EXPECT_EQ(1, QzStrcatChecked(exact, 2, ""));  // dst already fills the size
}

TEST(QzStr, Compare)
{
    // Exact differences are expected, not just signs. The icmp column also fixes the folding
    // direction: '[' - 'A' is 26, while folding to lower case would give -6.
    struct C {
        const char* a;
        const char* b;
        int cmp, icmp;
    } cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1},
        {"abc", "ab", 'c', 'C'},
        {"ABC", "abc", 'A' - 'a', 0},
        {"\xe9", "a", 0xe9 - 'a', 0xe9 - 'A'},  // bytes compare unsigned
        {"[", "a", '[' - 'a', '[' - 'A'},       // only a..z are folded
    };
    for (const C& c : cases) {
        EXPECT_EQ(c.cmp, QzStrcmp(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_EQ(c.icmp, QzStricmp(c.a, c.b)) << c.a << " " << c.b;
    }
    // The first six characters, including the space, match without case; the seventh is 'w'
    // against 't'.
    EXPECT_EQ(0, QzStrnicmp("HELLO world", "hello there", 6));
    EXPECT_NE(0, QzStrnicmp("HELLO world", "hello there", 7));
    EXPECT_EQ(0, QzStrnicmp("a", "b", 0));
    EXPECT_EQ(0, QzStrnicmp("ab", "AB", 10));
}

TEST(QzStr, SearchAndCase)
{
    const char* s = "one two two";
    EXPECT_EQ(s + 4, QzStrstr(s, "two"));
    EXPECT_EQ(nullptr, QzStrstr(s, "three"));
    EXPECT_EQ(s, QzStrstr(s, ""));
    // Unlike standard strstr, an empty needle is found only in a non-empty string; an empty
    // haystack gives null.
    EXPECT_EQ(nullptr, QzStrstr("", ""));
    EXPECT_EQ(nullptr, QzStrstr("", "a"));
    EXPECT_EQ(nullptr, QzStrstr("ab", "abc"));

    EXPECT_EQ('A', QzToupper('a'));
    EXPECT_EQ('Z', QzToupper('z'));
    // '{' follows 'z' and '@' precedes 'A', so these catch a range check that is off by one.
    EXPECT_EQ('{', QzToupper('{'));
    EXPECT_EQ(0xe9, QzToupper(0xe9));
    EXPECT_EQ('a', QzTolower('A'));
    EXPECT_EQ('@', QzTolower('@'));
}

TEST(QzMem, SetCopyMoveAtEveryAlignment)
{
    // Word and byte paths: every offset and a range of lengths.
    for (size_t off = 0; off < 4; ++off) {
        // The furthest write ends at 3 + 69 = 72, which leaves at least 8 guard bytes in the
        // 80-byte arrays.
        for (size_t n = 0; n < 70; ++n) {
            alignas(4) unsigned char a[80], b[80], ref[80];
            for (size_t i = 0; i < sizeof a; ++i)
                a[i] = (unsigned char)(i * 7 + 1);
            memset(b, 0xEE, sizeof b);
            memcpy(ref, b, sizeof b);
            memcpy(ref + off, a + off, n);
            EXPECT_EQ(b + off, QzMemcpy(b + off, a + off, n));
            // Comparing the whole array also catches writes before off or after n. ASSERT ends the
            // test at the first bad pair.
            ASSERT_EQ(0, memcmp(ref, b, sizeof b)) << "memcpy off " << off << " n " << n;

            memset(ref, 0xEE, sizeof ref);
            memset(ref + off, 0x5A, n);
            memset(b, 0xEE, sizeof b);
            EXPECT_EQ(b + off, QzMemset(b + off, 0x5A, n));
            ASSERT_EQ(0, memcmp(ref, b, sizeof b)) << "memset off " << off << " n " << n;
            QzBzero(b + off, n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(0, b[off + i]);
        }
    }
    // Overlap in both directions.
    for (int shift : {-5, -1, 1, 4, 9}) {
        // With 30 bytes moved, each shift overlaps the source. A positive shift needs a backward
        // copy and a negative one a forward copy, or unread bytes are overwritten.
        unsigned char m[64], ref[64];
        for (size_t i = 0; i < sizeof m; ++i)
            m[i] = (unsigned char)i;
        memcpy(ref, m, sizeof m);
        memmove(ref + 16 + shift, ref + 16, 30);
        EXPECT_EQ(m + 16 + shift, QzMemmove(m + 16 + shift, m + 16, 30));
        EXPECT_EQ(0, memcmp(ref, m, sizeof m)) << "shift " << shift;
    }
}

}  // namespace
