// The configuration checker.
#include "config_test_util.h"

// The checker's recorded files persist for the process; each test uses
// file names of its own.
using CheckerTest = ConfigTest;

TEST_F(CheckerTest, ReportsUndocumentedSettingsOnly)
{
    fake().files["raw://docs/a.config.txt"] =
        "// documentation\n[k4x]\nMemSize  the heap size\nLonely\n[Surface]\r\nWidth int pixels\n";
    fake().files["raw://docs/b.config.txt"] = "Orphan  documented without group\n";
    k4xConfigSetString("commandline", "config-txt1", "docs/a.config.txt", 1);
    k4xConfigSetString("commandline", "config-txt2", "docs/b.config.txt", 1);
    k4xConfigCheckerStart();
    fake().asserts.clear();

    EXPECT_EQ(0, k4xConfigCheckerCheck("K4X", "memsize"));
    EXPECT_EQ(0, k4xConfigCheckerCheck("surface", "Width"));
    EXPECT_EQ(0, k4xConfigCheckerCheck("", "Orphan"));
    EXPECT_TRUE(fake().asserts.empty());

    // Never reported.
    for (auto gn : {std::make_pair("commandline", "anything"), std::make_pair("Trace", "x"),
                    std::make_pair("ASSERT", "y"), std::make_pair("K4X", "DisableSound"),
                    std::make_pair("k4x", "brewkeymapUp")})
        EXPECT_EQ(0, k4xConfigCheckerCheck(gn.first, gn.second));
    EXPECT_TRUE(fake().asserts.empty());

    // A name alone documents nothing.
    EXPECT_EQ(1, k4xConfigCheckerCheck("k4x", "Lonely"));
    const FakeAssert* a = fakeLastAssert(36);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("K4X", a->channel);
    EXPECT_EQ(
        "Config setting [k4x] Lonely is not documented\nThe debug loader requires that all "
        "configuration settings are documented in .config.txt files\nPlease ensure this "
        "setting is documented in one of the following 2 files:\ndocs/a.config.txt\n"
        "docs/b.config.txt\n",
        a->message);

    // Lookups and .vfg assignments are checked with the current group.
    fake().asserts.clear();
    char out[K4X_CONFIG_VALUE_SIZE];
    k4xConfigGetString("k4x", "Undocumented", out);
    Read("[surface]\nwidth=1\nheight=2\n");
    ASSERT_EQ(2u, fake().asserts.size());
    EXPECT_NE(std::string::npos, fake().asserts[0].message.find("[k4x] Undocumented"));
    EXPECT_NE(std::string::npos, fake().asserts[1].message.find("[SURFACE] height"));

    // Overlong names are not checked.
    fake().asserts.clear();
    EXPECT_EQ(1, k4xConfigCheckerCheck("k4x", std::string(128, 'x').c_str()));
    EXPECT_TRUE(fake().asserts.empty());

    // Off: nothing is reported any more.
    k4xConfigCheckerDisable();
    EXPECT_EQ(1, k4xConfigCheckerCheck("k4x", "Undocumented"));
    EXPECT_TRUE(fake().asserts.empty());
}

TEST_F(CheckerTest, MissingFilesTakePrecedenceInTheReport)
{
    // A new process-wide list: stop forgets the hashes, the names stay.
    k4xConfigCheckerStop();
    fake().files["raw://docs/c.config.txt"] = "[k4x]\nKnown yes\n";
    k4xConfigSetString("commandline", "config-txt1", "docs/missing.config.txt", 1);
    k4xConfigSetString("commandline", "config-txt2", "docs/c.config.txt", 1);
    k4xConfigCheckerStart();
    fake().asserts.clear();
    EXPECT_EQ(0, k4xConfigCheckerCheck("k4x", "Known"));
    EXPECT_EQ(1, k4xConfigCheckerCheck("k4x", "Unknown"));
    const FakeAssert* a = fakeLastAssert(36);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(std::string::npos, a->message.find("\nOne or more documention files appear to be missing:\n"
                                                 "docs/missing.config.txt\n"))
        << a->message;
    EXPECT_EQ(std::string::npos, a->message.find("docs/c.config.txt"));
}

TEST_F(CheckerTest, ReportIsBounded)
{
    k4xConfigCheckerStop();
    // Twenty missing files with long names overflow 1023 characters; one
    // readable file switches the checker on.
    fake().files["raw://docs/d.config.txt"] = "[k4x]\nKnown yes\n";
    k4xConfigSetString("commandline", "config-txt26", "docs/d.config.txt", 1);
    for (int i = 0; i < 25; ++i) {
        char key[32];
        snprintf(key, sizeof key, "config-txt%d", i + 1);
        std::string name = "docs/" + std::string(200, 'a' + (i % 26)) + std::to_string(i);
        k4xConfigSetString("commandline", key, name.c_str(), 1);
    }
    k4xConfigCheckerStart();
    fake().asserts.clear();
    EXPECT_EQ(1, k4xConfigCheckerCheck("k4x", "Whatever"));
    const FakeAssert* a = fakeLastAssert(36);
    ASSERT_NE(nullptr, a);
    size_t at = a->message.find("\nOne or more");
    ASSERT_NE(std::string::npos, at);
    // The report text itself, then the closing newline.
    EXPECT_LE(a->message.size() - at - 1, 1023u);
}

TEST_F(CheckerTest, MissingFilesAreReportedInALaterRun)
{
    // A run that found its application folder switched the checker off;
    // its end stopped it.
    fake().files["raw://docs/e.config.txt"] = "[k4x]\nKnown yes\n";
    k4xConfigSetString("commandline", "config-txt1", "docs/e.config.txt", 1);
    k4xConfigCheckerStart();
    k4xConfigCheckerDisable();
    k4xConfigCheckerStop();

    // The next run of the process names only a file that is not there.
    k4xConfigSetString("commandline", "config-txt1", "docs/later-missing.config.txt", 1);
    k4xConfigCheckerStart();
    fake().asserts.clear();
    EXPECT_EQ(1, k4xConfigCheckerCheck("k4x", "Unknown"));
    // (The names recorded by earlier tests may have filled the list of 20.)
    const FakeAssert* a = fakeLastAssert(36);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(std::string::npos, a->message.find("One or more documention files appear to be missing:"))
        << a->message;
}
