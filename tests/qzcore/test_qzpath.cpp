// Path normalisation and the path helpers over tables of tricky paths.
#include "../qzstdlib/qz_test_hooks.h"
#include "qzpath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Normalises a copy in place and checks on the way that the result does not outgrow the input: the
// function is given no buffer size, so the input's own length is the limit it has to keep.
std::string Norm(const std::string& in)
{
    // Exactly the input's size plus a guard: the result must fit in place.
    std::string buf = in;
    // An explicit terminator, since the guard follows it inside the string; a write one place past
    // the terminator would change the '#'.
    buf.push_back('\0');
    buf.push_back('#');
    QzPathNormalise(&buf[0]);
    EXPECT_EQ('#', buf.back()) << in;
    EXPECT_LE(strlen(buf.c_str()), in.size()) << in;
    // c_str() ends at the first terminator, which drops the guard and any leftover tail of a
    // shortened path.
    return std::string(buf.c_str());
}

TEST(QzPathNormalise, TrickyPaths)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"ROM://Data\\Sub/../File.TXT", "rom://data/file.txt"},
        {"a/./b//c/", "a/b/c"},
        {"../x", "../x"},
        {"c:/..", "c:/.."},
        {"C:\\Dir\\..", "c:"},
        {"c:/a/..", "c:"},
        {"/", "/"},
        {"\\", "/"},
        {"./", "."},
        {".", "."},
        {"/.", "/"},
        {"a/.", "a"},
        {"a/././b", "a/b"},
        {"./a", "a"},
        {"././a", "a"},
        {"a/b/../c", "a/c"},
        {"a/b/c/../../d", "a/d"},
        {"a//b///c", "a/b/c"},
        {"/a/b", "/a/b"},
        {"//a", "/a"},
        {"a/..b/c", "a/..b/c"},
        {"a/.b", "a/.b"},
        {"...", "..."},
        {"file.txt \t\r\n", "file.txt"},
        {"dir/ /", "dir"},
        {"a/..", "."},
        {"/a/..", "/"},
        {"rom://", "rom://"},
        {"rom:///", "rom://"},
        {"rom://a/..", "rom://"},
        {"rom://./x", "rom://x"},
        {"RAW://C:\\Host\\Dir", "raw://c:/host/dir"},
        {"ram://A//B/./c.DAT", "ram://a/b/c.dat"},
        {"/../x", "x"},  // ".." at the root stays at the root
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, Norm(c.in)) << "input: " << c.in;
}

TEST(QzPathNormalise, ClimbingPathsKeepTheirClimbInFront)
{
    // Whatever climbs above its start ends up as ".." or "../..." in the
    // path part, which the file service refuses.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"..", ".."},
        {"a/../..", ".."},
        {"a/../../", ".."},
        {"x/../../y", "../y"},
        {"rom://..", "rom://.."},
        {"rom://../x", "rom://../x"},
        {"ram://a/../../x", "ram://../x"},
        {"ram://a/../../", "ram://.."},
        {"rom://./../x", "rom://../x"},
        {"ROM://A\\..\\..\\X", "rom://../x"},
        {"rom://a/b/../../../x", "rom://../x"},
        {"../a/..", ".."},
        {"..\\..", "../.."},
        {"a/../b/../../c", "../c"},
        {"./../x", "../x"},
        {"a/./../../x", "../x"},
        {"a//..//../x", "../x"},
    };
    for (const auto& c : cases) {
        std::string out = Norm(c.in);
        EXPECT_EQ(c.out, out) << "input: " << c.in;
        // The scheme is taken off first, as the climb has to show at the start of the path part.
        // Exactly '..' or a leading '../' counts; a name such as '..b' would not.
        std::string part = out.find("://") != std::string::npos ? out.substr(out.find("://") + 3) : out;
        EXPECT_TRUE(part == ".." || part.compare(0, 3, "../") == 0) << "input: " << c.in << " -> " << out;
    }
}

TEST(QzPathNormalise, LongPathsAtTheLimits)
{
    for (size_t len : {127u, 128u, 255u, 256u, 1000u}) {
        std::string in = "ROM://";
        while (in.size() < len)
            in += "Ab/";
        // The loop stops at or past len, so this cuts, at times in the middle of a name, and the
        // fill character is not used.
        in.resize(len, 'x');
        std::string out = Norm(in);
        std::string expected = in;
        for (char& c : expected)
            c = (char)tolower((unsigned char)c);
        // Only length 255 ends on a slash (6 for the scheme plus 83 * 3), and normalising drops a
        // trailing one.
        while (!expected.empty() && expected.back() == '/')
            expected.pop_back();
        EXPECT_EQ(expected, out) << len;
    }
    // Many ".." pairs fold completely.
    std::string deep;
    for (int i = 0; i < 60; ++i)
        deep += "d/";
    for (int i = 0; i < 60; ++i)
        deep += "../";
    deep += "f";
    EXPECT_EQ("f", Norm(deep));
}

TEST(QzPathJoin, Separators)
{
    struct {
        // Exactly one separator ends up between two non-empty parts: one is added if neither side
        // has it, and one is dropped if both do. An empty side adds none.
        const char* buf;
        const char* part;
        // Size of the whole buffer with its terminator, so 6 leaves room for five characters: abc,
        // a slash and the first letter of def.
        int size;
        const char* out;
    } cases[] = {
        {"rom://a/", "/b", 64, "rom://a/b"},
        {"a", "b", 64, "a/b"},
        {"", "b", 64, "b"},
        {"a", "", 64, "a"},
        {"a/", "b", 64, "a/b"},
        {"a", "/b", 64, "a/b"},
        {"a\\", "\\b", 64, "a\\b"},
        {"abc", "def", 6, "abc/d"},     // cut to the buffer
        {"abcd", "x", 6, "abcd/"},      // room for the separator only
        {"abcde", "x", 6, "abcde"},     // full: unchanged
        {"abcdefgh", "x", 6, "abcde"},  // longer than the buffer: cut there
    };
    for (const auto& c : cases) {
        char buf[80];
        memset(buf, '#', sizeof buf);
        strcpy(buf, c.buf);
        EXPECT_STREQ(c.out, QzPathJoin(buf, c.part, c.size)) << c.buf << " + " << c.part;
        // First byte the join must not touch: the given size, or the end of a longer start text,
        // since abcdefgh and its terminator fill nine bytes although the size is 6.
        size_t guard = strlen(c.buf) + 1 > (size_t)c.size ? strlen(c.buf) + 1 : (size_t)c.size;
        EXPECT_EQ('#', buf[guard]) << c.buf << " + " << c.part;
    }
}

TEST(QzPath, LeafDirnameExtension)
{
    struct {
        const char* in;
        const char* leafExt;
        const char* leaf;
        const char* dir;
        const char* ext;
    } cases[] = {
        {"dir/file.tar.gz", "file.tar.gz", "file", "dir", "gz"},
        {"a//b", "b", "b", "a", ""},
        {"/a", "a", "a", "", ""},
        {"file", "file", "file", "", ""},
        {"archive.", "archive.", "archive", "", ""},
        {".profile", ".profile", "", "", "profile"},
        {"dir.d/file", "file", "file", "dir.d", "d/file"},
        {"c:\\dir\\sub\\x.txt", "x.txt", "x", "c:\\dir\\sub", "txt"},
        {"//a", "a", "a", "/", ""},
        {"rom://data/", "", "", "rom://data", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        char out[256];
        EXPECT_STREQ(c.leafExt, QzPathGetLeaf(c.in, out, true)) << c.in;
        EXPECT_STREQ(c.leaf, QzPathGetLeaf(c.in, out, false)) << c.in;
        EXPECT_STREQ(c.dir, QzPathGetDirname(c.in, out)) << c.in;
        EXPECT_STREQ(c.ext, QzPathGetExtension(c.in, out)) << c.in;
        // In place.
        char same[256];
        // Refilled before the next call, because each in-place call writes its result over the
        // input.
        strcpy(same, c.in);
        EXPECT_STREQ(c.dir, QzPathGetDirname(same, same)) << c.in;
        strcpy(same, c.in);
        EXPECT_STREQ(c.ext, QzPathGetExtension(same, same)) << c.in;
    }
    // The leaf stops at 255 characters.
    std::string longName = "dir/" + std::string(300, 'n');
    // 255 characters and a terminator fill indexes 0 to 255, so index 256 is the first guard byte.
    char leaf[256 + 8];
    memset(leaf, '#', sizeof leaf);
    QzPathGetLeaf(longName.c_str(), leaf, true);
    EXPECT_EQ(255u, strlen(leaf));
    EXPECT_EQ('#', leaf[256]);
}

TEST(QzPath, NullArgumentsAssertAndDoNoHarm)
{
    QzHookCapture cap;
    // Starts non-empty, so an empty result shows that the function cleared it.
    char out[16] = "x";
    EXPECT_STREQ("", QzPathGetLeaf(nullptr, out, true));
    EXPECT_EQ(nullptr, QzPathGetLeaf("a", nullptr, true));
    EXPECT_STREQ("", QzPathGetDirname(nullptr, out));
    EXPECT_EQ(nullptr, QzPathGetDirname("a/b", nullptr));
    EXPECT_EQ(nullptr, QzPathGetExtension("a.b", nullptr));
    ASSERT_EQ(5u, cap.asserts.size());
    EXPECT_EQ("filename", cap.asserts[0].expression);
    EXPECT_EQ("leaf", cap.asserts[1].expression);
    EXPECT_EQ("filename", cap.asserts[2].expression);
    EXPECT_EQ("QzPathGetDirname pass NULL input", cap.asserts[2].message);
    EXPECT_EQ("dirname", cap.asserts[3].expression);
    EXPECT_EQ("ext", cap.asserts[4].expression);
    for (const auto& a : cap.asserts)
        EXPECT_EQ("CORE", a.channel);
}

TEST(QzPath, Scheme)
{
    struct {
        const char* in;
        bool has;
        const char* stripped;
    } cases[] = {
        {"rom://a/b", true, "a/b"}, {"raw://c:/x://y", true, "c:/x://y"},
        {"a/b", false, "a/b"},      {"rom:/x", false, "rom:/x"},
        {"://", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.has, QzPathHasScheme(c.in)) << c.in;
        char buf[32];
        strcpy(buf, c.in);
        EXPECT_STREQ(c.stripped, QzPathStripScheme(buf)) << c.in;
    }
}

}  // namespace
