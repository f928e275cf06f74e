// The exec stack, pushing applications by name, and the architecture table.
#include <ctype.h>
#include <string.h>

#include <string>

#include "k4x/k4x_errors.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xexec.h"
#include "k4xexec_stack.h"
#include "k4xloader_globals.h"
#include "loader_fixture.h"
#include "qzstdlib.h"

namespace loadertest {
namespace {

using ExecStackTest = LoaderTest;

// The copy into a std::string makes EXPECT_EQ compare characters instead of addresses, and it
// stays valid after the entry is popped.
std::string TopPath()
{
    return k4xExecStackTopPath();
}
std::string TopRoot()
{
    return k4xExecStackTopRoot();
}

TEST_F(ExecStackTest, LastInFirstOutWithThreeEntries)
{
    ASSERT_TRUE(k4xExecStackPush("a", "ra", nullptr, nullptr));
    ASSERT_TRUE(k4xExecStackPush("b", "rb", nullptr, nullptr));
    ASSERT_TRUE(k4xExecStackPush("c", "rc", nullptr, nullptr));
    EXPECT_EQ(3, k4xExecStackCount());

    // The refused push carries config texts, unlike the three before it, so a push that stored
    // anything before checking for room would show up in the slot checks at the end.
    EXPECT_FALSE(k4xExecStackPush("d", "rd", "append", "prepend"));
    EXPECT_EQ(K4X_DEVICE_ERR_TOO_MANY, k4xErrorPeek(K4X_DEVICE_DEVICE, nullptr));
    EXPECT_NE(std::string::npos, std::string(k4xDeviceGetErrorString()).find("Exec Stack is Full."));
    EXPECT_EQ(3, k4xExecStackCount());

    for (const char* expect : {"c", "b", "a"}) {
        EXPECT_EQ(expect, TopPath());
        EXPECT_EQ(std::string("r") + expect, TopRoot());
        EXPECT_TRUE(k4xExecStackPop());
    }
    EXPECT_EQ(0, k4xExecStackCount());
    // Popping an empty stack reports false.
    EXPECT_FALSE(k4xExecStackPop());
    // Popped entries leave nothing behind.
    const k4xExecStack& s = g_k4xLoaderGlobals.execStack;
    // This walks the whole array and not just the first count entries, because stale data would
    // sit in slots the count no longer covers.
    for (const k4xExecStackEntry& e : s.entries) {
        EXPECT_EQ('\0', e.path[0]);
        EXPECT_EQ(nullptr, e.appendConfigText);
        EXPECT_EQ(nullptr, e.prependConfigText);
    }
}

TEST_F(ExecStackTest, EmptyStackAnswersEmptyTextsWithAnAssertion)
{
    EXPECT_EQ("", TopPath());
    EXPECT_EQ("", TopRoot());
    EXPECT_TRUE(Asserted("exec stack is empty"));
    // A non-null start value that is never dereferenced. Only the return value is checked, so what
    // an empty stack writes to the two outputs is left open.
    char* prepend = (char*)1;
    char* append = (char*)1;
    EXPECT_FALSE(k4xExecStackGetConfigTexts(&prepend, &append));
}

TEST_F(ExecStackTest, ConfigTextsAreCopiesFreedWithTheirEntry)
{
    // Writable arrays, since the test overwrites them after the push to prove the stack holds its
    // own copies. "changed" needs 8 bytes and each array has 11.
    char append[] = "[k4x]\nA=1\n";
    char prepend[] = "[k4x]\nP=1\n";
    ASSERT_TRUE(k4xExecStackPush("lower", "", nullptr, nullptr));
    // Mind the order: push takes append before prepend, while k4xExecStackGetConfigTexts hands out
    // prepend first.
    ASSERT_TRUE(k4xExecStackPush("upper", "", append, prepend));
    strcpy(append, "changed");
    strcpy(prepend, "changed");

    char* gotPrepend = nullptr;
    char* gotAppend = nullptr;
    ASSERT_TRUE(k4xExecStackGetConfigTexts(&gotPrepend, &gotAppend));
    ASSERT_NE(nullptr, gotPrepend);
    ASSERT_NE(nullptr, gotAppend);
    EXPECT_STREQ("[k4x]\nP=1\n", gotPrepend);
    EXPECT_STREQ("[k4x]\nA=1\n", gotAppend);

    char freed[64];
    // The expected trace line is built before the pop, while the pointer is still valid. Finding
    // this very address in the trace shows that the getter returns the stack's own block, which
    // the pop frees, so a caller must not free it or keep it past the pop.
    QzSnprintf(freed, sizeof freed, "freeing config append: %p", (void*)gotAppend);
    ClearTrace();
    ASSERT_TRUE(k4xExecStackPop());
    EXPECT_TRUE(Traced(freed));
    // The entry below had none: NULL stays NULL.
    ASSERT_TRUE(k4xExecStackGetConfigTexts(&gotPrepend, &gotAppend));
    EXPECT_EQ(nullptr, gotPrepend);
    EXPECT_EQ(nullptr, gotAppend);
}

TEST_F(ExecStackTest, PathAndRootAreCut)
{
    // Overlong texts do not make the push fail. Each is cut to its buffer size less one, which
    // leaves room for the terminator.
    const std::string path(700, 'p');
    const std::string root(300, 'r');
    ASSERT_TRUE(k4xExecStackPush(path.c_str(), root.c_str(), nullptr, nullptr));
    EXPECT_EQ(path.substr(0, K4X_EXEC_PATH_SIZE - 1), TopPath());
    EXPECT_EQ(root.substr(0, K4X_EXEC_ROOT_SIZE - 1), TopRoot());
}

// Pushing by name: ".k86" appended when the last component has no dot,
// resolved through the drives, the root from the name's folder.
class PushNextTest : public LoaderTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp so that the setting can take effect there; the files are
        // written afterwards, once the ROM folder exists.
        shallowRom_ = true;  // names of up to 127 characters below rom://
        LoaderTest::SetUp();
        WriteRom("app.k86");
        // The folder name has a dot and holds both app.k86 and a bare app. If the dot in "dir.x"
        // counted as an extension, "dir.x/app" would resolve to the bare file and the path
        // comparison would catch it.
        WriteRom("dir.x\\app.k86");
        WriteRom("dir.x\\app");
        WriteRom("sub\\tool.bin");
        // 123 characters plus ".k86" make 127, which still fits. The 124 of the next name would
        // make 128, so that one is looked up as it stands.
        WriteRom(std::string(123, 'n') + ".k86");
        WriteRom(std::string(124, 'm'));
    }
    std::string RomFile(const std::string& relative) const { return Rom() + "\\" + relative; }
};

TEST_F(PushNextTest, NamesGetTheirExtensionAndRoot)
{
    struct {
        const char* name;
        const char* root;  // given, or nullptr
        std::string file;  // expected host file below rom://
        std::string expectRoot;
    } const kCases[] = {
        {"app", nullptr, "app.k86", ""},
        {"dir.x/app", nullptr, "dir.x\\app.k86", "dir.x"},
        {"dir.x/app.k86", nullptr, "dir.x\\app.k86", "dir.x"},
        {"sub/tool.bin", nullptr, "sub\\tool.bin", "sub"},
        {"dir.x/app", "given/root", "dir.x\\app.k86", "given/root"},
        // ".k86" only while the name stays shorter than 128 characters.
        {nullptr, nullptr, std::string(123, 'n') + ".k86", ""},
        {nullptr, nullptr, std::string(124, 'm'), ""},
    };
    // A null name in the table means the next entry here, so both must keep the same order.
    const std::string longNames[] = {std::string(123, 'n'), std::string(124, 'm')};
    int longIndex = 0;
    for (const auto& c : kCases) {
        std::string name = c.name != nullptr ? c.name : longNames[longIndex++];
        SCOPED_TRACE(name);
        ASSERT_EQ(0, k4xExecPushNext(name.c_str(), c.root, nullptr, nullptr));
        std::string top = TopPath();
        std::string want = RomFile(c.file);
        // Both sides are folded to lower case and backslashes, so neither case nor separator style
        // affects the comparison.
        for (std::string* s : {&top, &want})
            for (char& ch : *s)
                ch = ch == '/' ? '\\' : (char)tolower((unsigned char)ch);
        EXPECT_EQ(want, top);
        EXPECT_EQ(c.expectRoot, TopRoot());
        // There are seven cases and room for three entries, so each one has to be popped.
        k4xExecStackPop();
    }
}

TEST_F(PushNextTest, RawNamesHaveNoRootAndMissingFilesAreRefused)
{
    std::string raw = "raw://" + RomFile("dir.x\\app.k86");
    ASSERT_EQ(0, k4xExecPushNext(raw.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ("", TopRoot());
    k4xExecStackPop();

    // These calls return 0 for success and 1 for failure, the reverse of the bool from
    // k4xExecStackPush.
    EXPECT_EQ(1, k4xExecPushNext("missing", nullptr, nullptr, nullptr));
    EXPECT_EQ(1, k4xExecPushNext(std::string(300, 'q').c_str(), nullptr, nullptr, nullptr));
    // No name and no application running: nothing to push again.
    EXPECT_EQ(1, k4xExecPushNext(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, k4xExecStackCount());
}

TEST_F(PushNextTest, NoNamePushesTheCurrentApplicationAgain)
{
    k4xExecHandle handle{};
    snprintf(handle.path, sizeof handle.path, "%s", RomFile("app.k86").c_str());
    g_k4xLoaderGlobals.current = &handle;
    // EXPECT and not ASSERT: a failed ASSERT would return at once and leave the global pointing at
    // the local handle.
    EXPECT_EQ(0, k4xExecPushNext(nullptr, nullptr, nullptr, nullptr));
    g_k4xLoaderGlobals.current = nullptr;
    ASSERT_EQ(1, k4xExecStackCount());
    EXPECT_EQ("", TopRoot());
    std::string top = TopPath();
    EXPECT_NE(std::string::npos, top.find("app.k86")) << top;
}

TEST_F(PushNextTest, FourthPushFailsWithTooMany)
{
    // Pushing the same name repeatedly takes a new entry each time.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, k4xExecPushNext("app", nullptr, nullptr, nullptr));
    EXPECT_EQ(1, k4xExecPushNext("app", nullptr, nullptr, nullptr));
    EXPECT_EQ(K4X_DEVICE_ERR_TOO_MANY, k4xDeviceGetError());
    EXPECT_EQ(3, k4xExecStackCount());
}

TEST_F(PushNextTest, ConfigTextsPassFromVersion48On)
{
    struct {
        u8 major, minor;
        bool texts;
    } const kVersions[] = {{3, 9, false}, {4, 7, false}, {4, 8, true}, {4, 25, true}, {5, 0, true}};
    // Major decides before minor: 3.9 is too old despite its 9, and 5.0 qualifies despite its 0.
    // Minor compares as a number, so 4.25 is later than 4.8. The push itself succeeds for old
    // versions too, just without the texts.
    for (const auto& v : kVersions) {
        SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor));
        g_k4xDeviceGlobals.appVersionMajor = v.major;
        g_k4xDeviceGlobals.appVersionMinor = v.minor;
        ASSERT_EQ(0, k4xDeviceExecPushNext("app", "append", "prepend"));
        char* prepend = nullptr;
        char* append = nullptr;
        ASSERT_TRUE(k4xExecStackGetConfigTexts(&prepend, &append));
        EXPECT_EQ(v.texts, prepend != nullptr && strcmp(prepend, "prepend") == 0);
        EXPECT_EQ(v.texts, append != nullptr && strcmp(append, "append") == 0);
        // The comparisons above would also accept a wrong text here, so null is checked
        // separately.
        if (!v.texts) {
            EXPECT_EQ(nullptr, prepend);
            EXPECT_EQ(nullptr, append);
        }
        k4xExecStackPop();
    }
}

// Rows the application's architecture, columns the device's (0 ARM4T ..
// 13 MIPS).
TEST(ExecArch, CompatibilityTable)
{
    // Row 0 reads: runs on device 0, not on 1, on 2 to 8, and on 12. The relation is not
    // symmetric, as row 1 does have device 0. The last row is all zeros, so 13 does not even match
    // itself.
    const char* const kRows[14] = {
        "10111111100010", "11111111100010", "00111111100010", "00011111100010", "00011111100010",
        "00000111100010", "00000010000010", "00000001000010", "00000000100010", "00000000010000",
        "00000000001000", "00000000000100", "00000000000010", "00000000000000",
    };
    for (int app = 0; app < 14; ++app)
        for (int device = 0; device < 14; ++device)
            EXPECT_EQ(kRows[app][device] == '1', k4xExecArchCompatible(app, device) != 0)
                << "app " << app << " device " << device;
}

TEST(ExecArch, NumbersOutsideTheTableAreIncompatible)
{
    // Pairs are application, then device. 9 with 9 is compatible in the table, so the pairs with
    // one 9 fail only because of the other number. The smallest int is written as a subtraction
    // because 2147483648 does not fit an int.
    const int kOutside[][2] = {{-1, 9},  {9, -1},  {14, 9},   {9, 14},
                               {14, 14}, {-1, -1}, {1000, 0}, {0, -2147483647 - 1}};
    for (const auto& p : kOutside)
        EXPECT_EQ(0, k4xExecArchCompatible(p[0], p[1])) << p[0] << "," << p[1];
}

}  // namespace
}  // namespace loadertest
