// UTF-8 <-> UTF-16: round trips, malformed and cut input, full outputs.
#include "qzutf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Unicode's replacement character, expected once for each malformed sequence in the tables.
const u16 R = 0xFFFD;

TEST(QzUTF8ToUTF16, Decoding)
{
    struct {
        const char* what;
        // Literals are split where a hex digit follows an escape, because \x80A in one piece would
        // be read as a single longer escape.
        std::string in;
        // A sequence that breaks off loses only the bytes that fitted: C3 A B gives R, A, B, while
        // E2 82 A gives R, A. Forms of four or more bytes, which this decoder does not turn into
        // surrogate pairs, yield one replacement for the whole sequence.
        std::vector<u16> out;
    } cases[] = {
        {"ASCII and two bytes", "A\xC3\xA9", {'A', 0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"overlong two-byte lead C0", "\xC0\xAF", {R}},
        {"overlong two-byte lead C1", "\xC1\x81", {R}},
        {"continuation byte as lead",
         "\x80"
         "A",
         {R, 'A'}},
        {"FE and FF", "\xFE\xFF", {R, R}},
        {"bad second byte: only the lead goes",
         "\xC3"
         "AB",
         {R, 'A', 'B'}},
        {"three-byte lead, bad second byte",
         "\xE2"
         "AB",
         {R, 'A', 'B'}},
        {"three-byte lead, bad third byte",
         "\xE2\x82"
         "A",
         {R, 'A'}},
        {"overlong three-byte", "\xE0\x80\x80", {R}},
        {"smallest three-byte", "\xE0\xA0\x80", {0x800}},
        {"largest three-byte", "\xEF\xBF\xBF", {0xFFFF}},
        {"four-byte form",
         "\xF0\x9F\x98\x80"
         "A",
         {R, 'A'}},
        {"five-byte form",
         "\xF8\x88\x80\x80\x80"
         "A",
         {R, 'A'}},
        {"six-byte form",
         "\xFC\x84\x80\x80\x80\x80"
         "A",
         {R, 'A'}},
        {"four-byte lead with one trail byte",
         "\xF0\x80"
         "A",
         {R, 'A'}},
        {"embedded zero with an explicit count", std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const auto& c : cases) {
        std::vector<u16> dst(c.out.size() + 4, 0x1111);
        // The output gets exactly the units it needs, with spares behind it that must keep 0x1111.
        int n = QzUTF8ToUTF16(c.in.data(), (int)c.in.size(), dst.data(), (unsigned)c.out.size());
        ASSERT_EQ((int)c.out.size(), n) << c.what;
        EXPECT_EQ(c.out, std::vector<u16>(dst.begin(), dst.begin() + n)) << c.what;
        EXPECT_EQ(0x1111, dst[c.out.size()]) << c.what;
        EXPECT_EQ(n, QzUTF8ToUTF16(c.in.data(), (int)c.in.size(), nullptr, 0)) << c.what << " (count only)";
    }
}

TEST(QzUTF8ToUTF16, CutInputAndFullOutput)
{
    struct {
        const char* what;
        std::string in;
        unsigned dstCount;
        int result;
        // A lead byte with nothing after it still writes a replacement, but the result leaves it
        // out: A C3 returns 1 with two units written. With one trail byte out of two present, the
        // result is -1 instead.
        std::vector<u16> written;  // including an uncounted replacement
    } cases[] = {
        {"cut two-byte lead", "A\xC3", 4, 1, {'A', R}},
        {"cut three-byte lead", "A\xE2", 4, 1, {'A', R}},
        {"three-byte lead and one more byte", "A\xE2\x82", 4, -1, {'A', R}},
        {"output full at a cut lead", "A\xC3", 1, -1, {'A'}},
        {"output full, input left", "abc", 2, -1, {'a', 'b'}},
        {"output exactly full", "ab", 2, 2, {'a', 'b'}},
        {"output full before a cut lead", "a\xE2\x82", 1, -1, {'a'}},
    };
    for (const auto& c : cases) {
        std::vector<u16> dst(c.dstCount + 2, 0x1111);
        EXPECT_EQ(c.result, QzUTF8ToUTF16(c.in.data(), (int)c.in.size(), dst.data(), c.dstCount)) << c.what;
        EXPECT_EQ(c.written, std::vector<u16>(dst.begin(), dst.begin() + c.written.size())) << c.what;
        EXPECT_EQ(0x1111, dst[c.dstCount]) << c.what << ": wrote past the output";
    }
}

TEST(QzUTF8ToUTF16, WholeTextIncludesTheTerminator)
{
    u16 dst[8];
    // A count of -1 takes the text up to and including its zero: h, one unit for the two-byte
    // form, and the terminator make 3.
    EXPECT_EQ(3, QzUTF8ToUTF16("h\xC3\xA9", -1, dst, 8));
    EXPECT_EQ(0xE9, dst[1]);
    EXPECT_EQ(0, dst[2]);
    EXPECT_EQ(-1, QzUTF8ToUTF16("h\xC3\xA9", -1, dst, 2));  // no room for the terminator
    EXPECT_EQ(1, QzUTF8ToUTF16("", -1, nullptr, 0));
}

TEST(QzUTF16ToUTF8, Encoding)
{
    // The edges where the encoded length changes (0x7F to 0x80, 0x7FF to 0x800), the largest unit,
    // then a surrogate pair: 1 + 1 + 2 + 2 + 3 + 3 + 3 + 3 = 18 bytes.
    const u16 mix[] = {'A', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0xD83D, 0xDE00};
    const std::string expected =
        "A\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"
        "\xED\xA0\xBD\xED\xB8\x80";  // surrogates one by one
    char dst[64];
    int n = QzUTF16ToUTF8(mix, 8, dst, sizeof dst);
    ASSERT_EQ((int)expected.size(), n);
    EXPECT_EQ(expected, std::string(dst, n));
    EXPECT_EQ(n, QzUTF16ToUTF8(mix, 8, nullptr, 0));

    const u16 text[] = {'h', 0xE9, 0};
    EXPECT_EQ(4, QzUTF16ToUTF8(text, -1, dst, sizeof dst));
    EXPECT_EQ(0, dst[3]);
}

TEST(QzUTF16ToUTF8, OutputTooSmall)
{
    const u16 e[] = {0xE9};
    const u16 euro[] = {'a', 0x20AC};
    struct {
        const u16* src;
        int count;
        // Zero with a real buffer is a failure, not a request for the count; counting takes a null
        // output.
        unsigned size;
        int result;
    } cases[] = {
        {e, 1, 1, -1}, {e, 1, 2, 2}, {euro, 2, 3, -1}, {euro, 2, 4, 4}, {euro, 2, 0, -1},
    };
    for (const auto& c : cases) {
        char dst[8];
        memset(dst, '#', sizeof dst);
        EXPECT_EQ(c.result, QzUTF16ToUTF8(c.src, c.count, dst, c.size)) << c.size;
        for (size_t i = c.size; i < sizeof dst; ++i)
            ASSERT_EQ('#', dst[i]) << "wrote past the output at " << i;
    }
}

TEST(QzUTF, RoundTripOfEveryNonSurrogateUnit)
{
    std::vector<u16> units;
    // An unsigned counter can pass 0xFFFF and end the loop, which a u16 could not. With zero and
    // the surrogates left out, 63487 units remain.
    for (unsigned u = 1; u <= 0xFFFF; ++u)
        if (u < 0xD800 || u > 0xDFFF)
            units.push_back((u16)u);
    // The counting pass sizes the buffer, so both conversions run into exactly full outputs: 127 +
    // 1920 * 2 + 61440 * 3 = 188287 bytes.
    int bytes = QzUTF16ToUTF8(units.data(), (int)units.size(), nullptr, 0);
    std::vector<char> utf8(bytes);
    ASSERT_EQ(bytes, QzUTF16ToUTF8(units.data(), (int)units.size(), utf8.data(), (unsigned)utf8.size()));
    std::vector<u16> back(units.size());
    ASSERT_EQ((int)units.size(), QzUTF8ToUTF16(utf8.data(), bytes, back.data(), (unsigned)back.size()));
    EXPECT_EQ(units, back);
}

}  // namespace
