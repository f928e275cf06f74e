// The command-line parser: every key form, positional arguments, overwrite,
// the limits of one item, the device and preference stores, the via file.
#include <string.h>

#include <string>
#include <vector>

#include "k4xconfig.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xexec_cmdline.h"
#include "k4xloader.h"
#include "k4xmain_windows.h"
#include "loader_fixture.h"

namespace loadertest {
namespace {

// One setting to check after a parse; a case passes only if all its settings match.
struct Expect {
    const char* group;
    const char* key;
    const char* value;  // nullptr: must be absent
};

struct ParseCase {
    const char* name;
    const char* text;
    std::vector<Expect> expect;
};

// Gives the tests two ways in: Parse feeds text straight to the parser, while SetFullCommandLine
// plants a whole command line for the functions that read it from the runtime.
class CommandLineTest : public LoaderTest {
protected:
    static void Parse(const std::string& text, int overwrite = 1)
    {
        // The parser takes a non-const char pointer, so it gets a writable, terminated copy
        // instead of the case's literal.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        ParseCommandLineData(buf.data(), overwrite);
    }
    static void SetFullCommandLine(const std::string& line)
    {
        // Writes into the runtime's own buffer. A line over 1023 characters is cut here without
        // notice, so test lines have to stay shorter.
        char* full = k4xGetFullCommandLine();
        snprintf(full, 1024, "%s", line.c_str());
    }
};

// The leading blank in many texts matters. A token counts with the blanks before it, so a short
// key such as "-a:b" is positional at the very start of the text but a key once a blank precedes
// it. Cases with a trailing word also check that the value ended where it should, because a wrong
// end would change argv[1].
const ParseCase kForms[] = {
    {"DoubleDashKeyValue", " --alpha=1", {{"commandline", "alpha", "1"}}},
    {"DoubleDashQuotedValue",
     " --alpha=\"two words\" next",
     {{"commandline", "alpha", "two words"}, {"commandline", "argv[1]", "next"}}},
    {"QuotedDoubleDash",
     " \"--alpha=two words\" next",
     {{"commandline", "alpha", "two words"}, {"commandline", "argv[1]", "next"}}},
    {"GroupForm", "--k4x:MemSize=9", {{"k4x", "MemSize", "9"}, {"commandline", "k4x", nullptr}}},
    {"QuotedGroupForm", " \"--k4x:Title=two words\"", {{"k4x", "Title", "two words"}}},
    {"ColonAfterEqualsStaysCommandline",
     "--data=C:\\games\\demo",
     {{"commandline", "data", "C:\\games\\demo"}}},
    {"SingleDash", "-dll:x.k86", {{"commandline", "dll", "x.k86"}}},
    {"SingleDashColonInValue", " -k4x:MemSize:9", {{"commandline", "k4x", "MemSize:9"}}},
    {"SingleDashQuotedValue",
     " -title:\"two words\" next",
     {{"commandline", "title", "two words"}, {"commandline", "argv[1]", "next"}}},
    {"SingleDashBlankThenQuoted",
     " -title: \"two words\" next",
     {{"commandline", "title", "two words"}, {"commandline", "argv[1]", "next"}}},
    {"SingleDashBlankThenWord",
     " -title: word next",
     {{"commandline", "title", "word"}, {"commandline", "argv[1]", "next"}}},
    {"QuotedSingleDash",
     " \"-title:two words\" next",
     {{"commandline", "title", "two words"}, {"commandline", "argv[1]", "next"}}},
    // The form without the blank comes first and keeps it in the value.
    {"QuotedSingleDashBlank", " \"-title: two words\"", {{"commandline", "title", " two words"}}},
    {"DoubleDashWithoutEqualsFallsToSingleDash",
     " --abcdef:x",
     {{"commandline", "-abcdef", "x"}, {"commandline", "abcdef", nullptr}}},
    {"TheThreeArgumentsTogether",
     "-dll:x.k86 --data=C:\\games\\demo -k4x:MemSize:9",
     {{"commandline", "dll", "x.k86"},
      {"commandline", "data", "C:\\games\\demo"},
      {"commandline", "k4x", "MemSize:9"}}},
    // n counts the blanks before the token: four characters first are
    // positional, the same text later is a key.
    {"ShortFirstSingleDashIsPositional",
     "-a:b -a:c",
     {{"commandline", "argv[1]", "-a:b"}, {"commandline", "a", "c"}}},
    {"ShortFirstDoubleDashIsPositional",
     "--ab=1 --ab=2",
     {{"commandline", "argv[1]", "--ab=1"}, {"commandline", "ab", "2"}}},
    {"QuotedTwoWordsThenWord",
     "\"two words\" plain",
     {{"commandline", "argv[1]", "two words"}, {"commandline", "argv[2]", "plain"}}},
    {"PositionalCounterSkipsKeys",
     "first -k:v second",
     {{"commandline", "argv[1]", "first"},
      {"commandline", "k", "v"},
      {"commandline", "argv[2]", "second"},
      {"commandline", "argv[3]", nullptr}}},
    {"DashWithoutColonIsPositional", "word -plainflag", {{"commandline", "argv[2]", "-plainflag"}}},
    {"BlankAfterColonTakesTheNextWord",
     "one -key: two",
     {{"commandline", "key", "two"}, {"commandline", "argv[1]", "one"}, {"commandline", "argv[2]", nullptr}}},
    // Satisfies the double-dash condition, matches none of its forms:
    // skipped, and the counter does not move.
    {"KeyFormMatchingNoFormIsSkipped",
     "x --=val y",
     {{"commandline", "argv[1]", "x"}, {"commandline", "argv[2]", "y"}, {"commandline", "argv[3]", nullptr}}},
    {"TrailingKeyWithoutValueIsSkipped",
     "one -key:",
     {{"commandline", "key", nullptr},
      {"commandline", "argv[1]", "one"},
      {"commandline", "argv[2]", nullptr}}},
    {"ExtraBlanks",
     "   -dll:a.k86     plain   ",
     {{"commandline", "dll", "a.k86"},
      {"commandline", "argv[1]", "plain"},
      {"commandline", "argv[2]", nullptr}}},
};

// Joins the command-line fixture with a parameter, so each row of kForms runs as its own test with
// fresh settings. The expectations of absent keys depend on that.
class ParseForms : public CommandLineTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseForms, GiveTheirSettings)
{
    const ParseCase& c = GetParam();
    Parse(c.text);
    for (const Expect& e : c.expect) {
        // SettingOr returns "<absent>" for a key that is not stored, which tells a missing setting
        // from one stored as empty.
        if (e.value == nullptr)
            EXPECT_EQ("<absent>", SettingOr(e.group, e.key)) << "[" << e.group << "]" << e.key;
        else
            EXPECT_EQ(e.value, SettingOr(e.group, e.key)) << "[" << e.group << "]" << e.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<ParseCase>& i) {
                             // GoogleTest builds the test's name from this, so each row's name
                             // must be unique and contain only letters, digits and underscores.
                             return std::string(i.param.name);
                         });

TEST_F(CommandLineTest, OverwriteZeroKeepsWhatIsSetOneReplacesIt)
{
    k4xConfigSetString("commandline", "k", "old", 1);
    // "-k:new" is long enough to be a key without a leading blank. The four-character "-a:1" and
    // "-b:1" below are not, hence the blank at the start of their texts.
    Parse("-k:new", 0);
    EXPECT_EQ("old", SettingOr("commandline", "k"));
    Parse("-k:new", 1);
    EXPECT_EQ("new", SettingOr("commandline", "k"));
    // Within one text: the first occurrence stays with 0, the last wins with 1.
    Parse(" -a:1 -a:2", 0);
    EXPECT_EQ("1", SettingOr("commandline", "a"));
    Parse(" -b:1 -b:2", 1);
    EXPECT_EQ("2", SettingOr("commandline", "b"));
}

TEST_F(CommandLineTest, DeviceAndPreferenceSettingsTakeTheLastOccurrence)
{
    // The device setting starts at 1, so the 7 expected below can only come from the parse,
    // although overwrite is 0.
    k4xEmulatorConfigSet("DeviceArch", "1", true);
    Parse("-DeviceArch:5 -WindowTitle:First -DeviceArch:7 -WindowTitle:Second", 0);
    EXPECT_EQ(7, k4xEmulatorConfigGetInt("DeviceArch"));
    EXPECT_STREQ("Second", k4xEmulatorPrefGetString("WindowTitle"));
    // The same parse leaves two different results: the ordinary setting keeps the first
    // occurrence, 5, because overwrite is 0, while the device store takes each occurrence and ends
    // with 7.
    EXPECT_EQ("5", SettingOr("commandline", "DeviceArch"));
    // Only group commandline reaches the two stores.
    Parse("--k4x:DeviceArch=3", 1);
    // The value 3 went to group k4x alone, so the device store still has 7.
    EXPECT_EQ(7, k4xEmulatorConfigGetInt("DeviceArch"));
    EXPECT_EQ("3", SettingOr("k4x", "DeviceArch"));
}

// Items of up to 511 characters are taken whole; a longer one is skipped
// with a trace and never leaves pieces behind as further arguments.
TEST_F(CommandLineTest, ItemsOfAtMost511CharactersAreTakenLongerOnesSkipped)
{
    const std::string fits(511, 'v');
    const std::string over(512, 'w');
    // Three items at exactly the limit: a value, a key with its group, and a positional argument.
    // In the key, "g", 508 times "k" and ":n" make 1 + 508 + 2 = 511 characters.
    Parse("-k:" + fits + " --g" + std::string(508, 'k') + ":n=1 " + fits);
    EXPECT_EQ(fits, SettingOr("commandline", "k"));
    EXPECT_EQ("1", SettingOr(("g" + std::string(508, 'k')).c_str(), "n"));
    EXPECT_EQ(fits, SettingOr("commandline", "argv[1]"));

    // Each row puts the 512-character text in a different part of an item, since value, key, group
    // and positional argument each have to respect the limit.
    struct {
        const char* what;
        std::string text;
    } const kLong[] = {
        {"value", "-k2:" + over},
        {"quoted value", "-k2:\"" + over + "\""},
        {"double-dash value", "--k2=" + over},
        {"key", "-" + over + ":v"},
        {"double-dash key", "--" + over + "=v"},
        {"group", "--" + over + ":k2=v"},
        {"positional", over},
    };
    for (const auto& c : kLong) {
        SCOPED_TRACE(c.what);
        ClearTrace();
        // The overlong item stands between ordinary ones. If a piece of it were taken as an
        // argument, "last" would no longer be argv[2]; if skipping went too far, "after" would be
        // missing.
        Parse("first " + c.text + " -after:yes last", 1);
        EXPECT_EQ("<absent>", SettingOr("commandline", "k2"));
        EXPECT_EQ("yes", SettingOr("commandline", "after"));
        EXPECT_EQ("first", SettingOr("commandline", "argv[1]"));
        EXPECT_EQ("last", SettingOr("commandline", "argv[2]"));
        // Only the row's own trace can match, because the trace was cleared before the parse.
        EXPECT_TRUE(Traced("longer than 511"));
    }
}

TEST_F(CommandLineTest, CopyCommandLineDropsTheProgramToken)
{
    // The program token ends at its closing quote, or at the first blank if it is not quoted, and
    // the blanks after it are dropped too. With an unterminated quote the whole line is the
    // program token, so no arguments are left.
    struct {
        const char* full;
        const char* args;
    } const kLines[] = {
        {"\"C:\\prog dir\\launcher.exe\" -a:b --c=d", "-a:b --c=d"},
        {"\"C:\\launcher.exe\"    spaced", "spaced"},
        {"C:\\launcher.exe -dll:x.k86", "-dll:x.k86"},
        {"\"C:\\launcher.exe\"", ""},
        {"\"unterminated quote -a:b", ""},
        {"launcher.exe", ""},
        {"", ""},
    };
    for (const auto& c : kLines) {
        SetFullCommandLine(c.full);
        char buf[64];
        // Filling the buffer first shows that a terminator is written even when there are no
        // arguments.
        memset(buf, 'X', sizeof buf);
        EXPECT_EQ(0, k4xExecCopyCommandLine(buf, sizeof buf));
        EXPECT_STREQ(c.args, buf) << c.full;
    }
    SetFullCommandLine("\"p\" 0123456789");
    char small[6];
    memset(small, 'X', sizeof small);
    // A size of 5 leaves room for four characters and the terminator. The sixth byte lies outside
    // the stated size and must keep its X.
    k4xExecCopyCommandLine(small, 5);
    EXPECT_STREQ("0123", small);
    EXPECT_EQ('X', small[5]);
}

TEST_F(CommandLineTest, FullCommandLineStaysWithinItsBufferAndSaysWhenItWasCut)
{
    char out[1024];
    // The result is true when something was cut, so false means that the whole line fitted.
    EXPECT_FALSE(k4xExecBuildFullCommandLine(out, sizeof out, "C:\\l.exe", "-a:b"));
    EXPECT_STREQ("\"C:\\l.exe\" -a:b", out);
    EXPECT_FALSE(k4xExecBuildFullCommandLine(out, sizeof out, "C:\\l.exe", NULL));
    // Without an argument text the blank after the quoted path stays.
    EXPECT_STREQ("\"C:\\l.exe\" ", out);

    // Module paths around and beyond the 1021 characters the path may take,
    // and an argument text longer than what is left: never past 1023
    // characters and the terminator, cut only where something did not fit.
    struct {
        size_t path;
        size_t args;
    } const kCases[] = {{1018, 1}, {1019, 1}, {1020, 0}, {1021, 0},
                        {1021, 5}, {1022, 0}, {4000, 5}, {10, 2000}};
    for (const auto& c : kCases) {
        std::string path(c.path, 'p');
        std::string args(c.args, 'a');
        // The 16 bytes beyond the stated size act as a guard zone: the loop below fails if one of
        // them is written.
        char buf[1024 + 16];
        memset(buf, 'X', sizeof buf);
        bool cut = k4xExecBuildFullCommandLine(buf, 1024, path.c_str(), args.c_str());
        for (size_t i = 1024; i < sizeof buf; ++i)
            ASSERT_EQ('X', buf[i]) << c.path << " " << c.args;
        std::string whole = "\"" + path.substr(0, 1021) + "\" " + args;
        // Two quotes and a blank add 3 characters to the path. A path of 1019 with 1 argument
        // character gives 1023 and fits, as does 1020 with none. A path of 1021 gives 1024, so its
        // final blank is dropped and the call reports a cut. Beyond 1021 the path itself is
        // shortened, which counts as a cut by itself.
        bool fits = c.path <= 1021 && whole.size() <= 1023;
        EXPECT_EQ(!fits, cut) << c.path << " " << c.args;
        EXPECT_EQ(whole.substr(0, 1023), std::string(buf)) << c.path << " " << c.args;
    }
}

TEST_F(CommandLineTest, ViaFileArgumentsComeAfterTheCommandLineAndLoseToIt)
{
    k4xtest::TempDir dir;
    const std::string via = dir / "args.txt";
    // The file sets xy again to a different value, and its line break must separate "--zz=3" from
    // "viaword" just as a blank would.
    ASSERT_TRUE(k4xtest::WriteFile(via, "--xy=2 --zz=3\r\nviaword -q:\"from via\"\n"));
    SetFullCommandLine("\"C:\\launcher.exe\" --via=" + via + " --xy=1 cmdword");
    k4xExecReadCommandLine();
    // The command line's 1 stands against the file's 2, while zz and q, which only the file sets,
    // are taken from it.
    EXPECT_EQ("1", SettingOr("commandline", "xy"));
    EXPECT_EQ("3", SettingOr("commandline", "zz"));
    EXPECT_EQ("from via", SettingOr("commandline", "q"));
    EXPECT_EQ("cmdword", SettingOr("commandline", "argv[1]"));
    EXPECT_EQ("viaword", SettingOr("commandline", "argv[2]"));
    // A trace line holds 255 characters: a deep data folder's path is cut.
    EXPECT_TRUE(Traced(("parsing via file: " + via).substr(0, 150)));
}

TEST_F(CommandLineTest, UnreadableViaFileIsReportedAndIgnored)
{
    k4xtest::TempDir dir;
    const std::string via = dir / "missing.txt";
    SetFullCommandLine("\"C:\\launcher.exe\" --via=" + via + " --xy=1");
    k4xExecReadCommandLine();
    EXPECT_TRUE(ErrorShown("Can't open via file file: '" + via + "'"));
    // The rest of the command line still takes effect after the failed open.
    EXPECT_EQ("1", SettingOr("commandline", "xy"));
}

// --data names the ROM folder; the RAM folder beside it is named after its
// full path, so that a relative one does not give ".-ram" in the working
// folder. A missing folder is named in the message, with what to do.
TEST_F(CommandLineTest, TheDataSettingMountsTheFoldersOrNamesTheMissingOne)
{
    k4xtest::TempDir dir;
    ASSERT_TRUE(k4xtest::MakeFolders(dir / "game"));
    char old[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, old);
    // The relative cases are resolved against the working folder, so it has to be the temporary
    // one while they run.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    struct {
        // The ROM folder is expected as it was given, apart from a trailing backslash, while the
        // RAM folder is expected as a full path. For "." in a folder C:\t that means "." and
        // C:\t-ram, which lies beside the folder and not inside it.
        std::string data, rom, ram;
    } const cases[] = {
        {".", ".", dir.Path() + "-ram"},
        {"game", "game", dir / "game-ram"},
        {dir / "game\\", dir / "game", dir / "game-ram"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        SetFullCommandLine("\"C:\\launcher.exe\" --data=" + c.data);
        EXPECT_EQ(0, k4xExecSetupPaths());
        EXPECT_EQ(c.rom, k4xExecGetRomFolder());
        EXPECT_EQ(c.ram, k4xExecGetRamFolder());
    }
    const std::string missing = dir / "nothere";
    SetFullCommandLine("\"C:\\launcher.exe\" --data=" + missing);
    // A missing folder gives 1 where the cases above gave 0.
    EXPECT_EQ(1, k4xExecSetupPaths());
    EXPECT_TRUE(
        ErrorShown("Data directory " + missing + " does not exist (setting --data).\nCreate this directory"));
    // Windows does not remove a folder that is a process's working folder, so the old one is
    // restored before dir goes out of scope. Later tests would also start in the wrong place.
    SetCurrentDirectoryA(old);
}

}  // namespace
}  // namespace loadertest
