// The .vfg reader.
#include "config_test_util.h"

// The key is the group and the name, folded to one case and run together, so [Abc]Def and [ABCD]EF
// both become abcdef. The second assignment replaces the first, and either spelling reads 2.
TEST_F(ConfigTest, GroupsFoldAndJoinWithoutSeparator)
{
    Read("[Abc]\nDef=1\n[ABCD]\nEF=2\n");
    EXPECT_EQ("2", Get("abcd", "ef"));
    EXPECT_EQ("2", Get("ABC", "DEF"));
}

TEST_F(ConfigTest, CommentsQuotesAndCutting)
{
    // The line for t reaches the reader with real backslashes in it. Of its escapes, \t and \n
    // become a tab and a newline, while \x keeps its backslash. The last backslash is kept too,
    // and the quote after it still closes the value.
    Read(
        "// comment\n  # another\n[g]\n"
        "q = \"a # b  \"\n"
        "u = a # b  \n"
        "s = x // y\n"
        "e = \"\"\n"
        "t = \"a\\tb\\nc\\x\\\"\n"
        "w\t= spaced value  \n");
    // Quotes protect the comment sign inside a value but not the blanks at its end: the quoted and
    // the unquoted form both lose those.
    EXPECT_EQ("a # b", Get("g", "q"));
    EXPECT_EQ("a", Get("g", "u"));
    EXPECT_EQ("x", Get("g", "s"));
    EXPECT_EQ("\"\"", Get("g", "e"));
    EXPECT_EQ("a\tb\nc\\x\\", Get("g", "t"));
    EXPECT_EQ("spaced value", Get("g", "w"));
    EXPECT_TRUE(fake().asserts.empty());
}

TEST_F(ConfigTest, LaterAssignmentsWinAcrossFiles)
{
    Read("[g]\nx=1\nx=2\n");
    EXPECT_EQ("2", Get("g", "x"));
    Read("[g]\nx=3\n");
    EXPECT_EQ("3", Get("g", "x"));
}

TEST_F(ConfigTest, GroupAndConditionDoNotCarryOverBetweenFiles)
{
    Read("[g]\n{CLASS=BREW_GENERIC}\n");
    // The first read ended with g open and inside a false condition. This one starts with neither,
    // so x=1 belongs to no group, raises 34 and is dropped, while y is stored.
    Read("x=1\n[g]\ny=2\n");
    EXPECT_TRUE(fakeHasAssert(34));
    EXPECT_EQ("<absent>", Get("g", "x"));
    EXPECT_EQ("2", Get("g", "y"));  // the condition is true again
}

TEST_F(ConfigTest, Arithmetic)
{
    // 320 x 240 gives the 76800 that b builds on: 76800 * 2 + 1 = 153601. The screen must be set
    // before the read, because sums are worked out as the lines are read and stored as text.
    SetScreen(320, 240);
    Read(
        "[g]\nn = 10\nhex = 0x10\nword = abc\n"
        "a = [g]n + 3\n"
        "b = [K4X]SCREENSIZE * 2 + 1\n"
        "c = [g]n * -2\n"
        "d = 2 + [g]n * 3\n"
        "e = 5 + [G]HEX\n"
        "r = [K4X]SCREENSIZE\n");
    EXPECT_EQ("76800", Get("k4x", "SCREENSIZE"));
    EXPECT_EQ("76800", Get("k4x", "SCREENSIZE_NQ"));
    EXPECT_EQ("13", Get("g", "a"));
    EXPECT_EQ("153601", Get("g", "b"));
    EXPECT_EQ("-20", Get("g", "c"));
    // Multiplication goes before addition: 2 + 10 * 3 is 32, not 36.
    EXPECT_EQ("32", Get("g", "d"));
    EXPECT_EQ("21", Get("g", "e"));
    // A reference with no operator after it is not a sum, so its text is stored as written.
    EXPECT_EQ("[K4X]SCREENSIZE", Get("g", "r"));
    EXPECT_TRUE(fake().asserts.empty());
}

TEST_F(ConfigTest, ArithmeticErrors)
{
    // 128 characters is too long for a name on either side of the equals sign: 32 reports the
    // setting's own name, 33 the one it refers to.
    const std::string longName(128, 'n');
    struct Case {
        const char* what;
        std::string line;
        unsigned id;
    } cases[] = {
        {"text after", "x = [g]n + 3 more", 29},
        {"absent reference", "x = [g]absent + 1", 30},
        {"unparsable reference", "x = [g]word + 1", 30},
        {"first form takes A*2", "x = [g]n*2+1", 30},
        {"name too long", longName + " = [g]n + 1", 32},
        {"value name too long", "x = [g]" + longName + " + 1", 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The asserts are cleared for each line but the store is not. x can still be expected
        // absent, because none of the earlier cases stored it.
        fake().asserts.clear();
        Read("[g]\nn = 10\nword = abc\n" + c.line + "\n");
        ASSERT_EQ(1u, fake().asserts.size());
        EXPECT_EQ(c.id, fake().asserts[0].id);
        EXPECT_EQ("K4X", fake().asserts[0].channel);
        EXPECT_EQ("<absent>", Get("g", "x"));
    }
    // The unparsable reference is a CONFIG PARSE error of the lookup.
    fakeTakeError();
    // The error left over from the loop has just been taken, so the code checked next comes from
    // this read.
    Read("[g]\nword = abc\nx = [g]word + 1\n");
    EXPECT_EQ(K4X_CONFIG_ERR_PARSE, fakeTakeError().code);
}

TEST_F(ConfigTest, MalformedFiles)
{
    const std::string n128(128, 'n'), n200(200, 'n'), v128(128, 'v');
    std::string garbage;
    // 37 is odd, so the low byte runs through all 256 values before it repeats: 11, 48, 85 and so
    // on. The 600 bytes therefore include NULs, newlines, brackets and braces.
    for (int i = 0; i < 600; ++i)
        garbage += (char)((i * 37 + 11) & 0xFF);
    // An empty or overlong group header raises 31 and leaves no group open, so the assignment
    // after it raises 34 and is dropped. A bad assignment raises 31 and costs just its own line. A
    // header without its closing bracket still opens the group, and a CR is dropped wherever it
    // stands.
    struct Case {
        const char* what;
        std::string text;
        std::vector<unsigned> asserts;                            // ids, in order
        std::vector<std::pair<std::string, std::string>> expect;  // [g]name -> value
    } cases[] = {
        {"unterminated group", "[g\nbefore=1\n", {}, {{"before", "1"}}},
        {"empty group", "[g]\nbefore=1\n[]\nafter=2\n", {31, 34}, {{"before", "1"}, {"after", "<absent>"}}},
        {"overlong group",
         "[g]\nbefore=1\n[" + n200 + "]\nafter=2\n",
         {31, 34},
         {{"before", "1"}, {"after", "<absent>"}}},
        {"stray =", "[g]\nbefore=1\n=\n = 5\nafter=2\n", {31, 31}, {{"before", "1"}, {"after", "2"}}},
        {"no value", "[g]\nx=\ny= \t\nafter=2\n", {31, 31}, {{"x", "<absent>"}, {"after", "2"}}},
        {"name of 128", "[g]\nbefore=1\n" + n128 + "=1\nafter=2\n", {31}, {{"before", "1"}, {"after", "2"}}},
        {"name of 200", "[g]\n" + n200 + "=1\n", {31}, {}},
        {"value of 128",
         "[g]\nx=" + v128 + "\ny=\"" + v128 + "\"\nafter=2\n",
         {31, 31},
         {{"x", "<absent>"}, {"y", "<absent>"}, {"after", "2"}}},
        {"value of 127", "[g]\nx=" + v128.substr(1) + "\n", {}, {{"x", v128.substr(1)}}},
        {"nested conditions",
         "[g]\n{CLASS=WINDOWS_GENERIC}\n{CLASS=BREW_GENERIC}\nin=1\n{}\nout=2\n",
         {},
         {{"in", "<absent>"}, {"out", "2"}}},
        {"unbalanced close", "[g]\n{}\n{ }\na=1\n", {}, {{"a", "1"}}},
        {"unknown condition key",
         "[g]\n{FOO=1}\nin=1\n{}\nout=2\n",
         {28},
         {{"in", "<absent>"}, {"out", "2"}}},
        {"condition without value", "[g]\n{CLASS=}\nin=1\n", {28}, {{"in", "<absent>"}}},
        {"binary garbage",
         "[g]\nbefore=1\n" + garbage + "\n[g]\nafter=2\n",
         {},
         {{"before", "1"}, {"after", "2"}}},
        {"empty file", "", {}, {}},
        {"no final newline", "[g]\nlast=9", {}, {{"last", "9"}}},
        {"CRLF", "[g]\r\na=1\r\nb = \"x y\"\r\n", {}, {{"a", "1"}, {"b", "x y"}}},
        {"CR anywhere", "[g]\na=1\r2\r\n", {}, {{"a", "12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case: a value such as before=1 left by the previous case would
        // otherwise pass for one read from this text.
        k4xConfigTerminate();
        fakeReset();
        k4xConfigInit();
        Read(c.text);
        // Which asserts the random bytes raise is left open. What counts is that the setting
        // before them survives and that the [g] after them brings the reader back in step.
        if (std::string(c.what) != "binary garbage") {
            std::vector<unsigned> ids;
            for (const FakeAssert& a : fake().asserts)
                ids.push_back(a.id);
            EXPECT_EQ(c.asserts, ids);
        }
        for (const auto& e : c.expect)
            EXPECT_EQ(e.second, Get("g", e.first.c_str())) << e.first;
    }
}

TEST_F(ConfigTest, LongLinesSplitAndCountAsTwo)
{
    // 1023 characters of comment, then "n=5 #..." continues as the next line.
    std::string longLine = "#" + std::string(1022, 'c') + "n=5 #" + std::string(472, 'x');
    Read("[g]\n" + longLine + "\nbad line\n");
    EXPECT_EQ("5", Get("g", "n"));
    const FakeAssert* a = fakeLastAssert(31);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(std::string::npos, a->message.find("In vfg file: test.vfg\nLine: 3")) << a->message;
}

TEST_F(ConfigTest, AssertionsWithoutFileNameShowTheLine)
{
    fake().files["t.vfg"] = "[g]\nbad\n";
    k4xFile* f = k4xFileOpen("t.vfg", "rb");
    // A missing file name raises 20 but does not stop the read, which still returns 0 and reports
    // the bad line in a different wording.
    EXPECT_EQ(0, k4xConfigReadFile(f, "windows", "windows_generic", 42, nullptr));
    k4xFileClose(f);
    EXPECT_TRUE(fakeHasAssert(20));
    EXPECT_NE(std::string::npos, fakeLastAssert(31)->message.find("Parsing vfg file Line 1"));
}

TEST_F(ConfigTest, NullFileIsAParamError)
{
    EXPECT_EQ(1, k4xConfigReadFile(nullptr, "windows", "windows_generic", 42, "x"));
    FakeError e = fakeTakeError();
    EXPECT_EQ(K4X_CONFIG_ERR_PARAM, e.code);
    EXPECT_EQ(2, e.priority);
    EXPECT_EQ("Null pointer for Config file.", e.detail);
}

TEST_F(ConfigTest, NoLineBufferFailsTheRead)
{
    fake().files["t.vfg"] = "[g]\nx=1\n";
    k4xFile* f = k4xFileOpen("t.vfg", "rb");
    // Switched on after the file is open, so that it is the read itself that runs out of memory.
    fake().mallocFails = true;
    EXPECT_EQ(1, k4xConfigReadFile(f, "windows", "windows_generic", 42, "t.vfg"));
    fake().mallocFails = false;
    k4xFileClose(f);
    EXPECT_EQ("<absent>", Get("g", "x"));
}

TEST_F(ConfigTest, FalseBlocksKeepEarlierValues)
{
    // A new condition replaces the one before it, with no {} needed between them. x=2 falls under
    // the false one and leaves x at 1; the true one then lets y through.
    Read("[g]\nx=1\n{CLASS=BREW_GENERIC}\nx=2\n{CLASS=WINDOWS_GENERIC}\ny=1\ny=2\n");
    EXPECT_EQ("1", Get("g", "x"));
    EXPECT_EQ("2", Get("g", "y"));
}

TEST_F(ConfigTest, Conditions)
{
    SetScreen(320, 240);
    // Names compare without regard to case, but a blank before the closing brace makes a class
    // unknown (23). An ID list is true as soon as one item matches 42, so in "42, junk" the bad
    // item raises nothing, while junk alone raises 27. A setting in brackets is looked up in the
    // store, so it has to be assigned above the condition.
    struct Case {
        std::string condition;
        bool stored;
        std::vector<unsigned> asserts;
    } cases[] = {
        {"{CLASS=ANY}", true, {}},
        {"{class = Windows_Generic}", true, {}},
        {"{CLASS=BREW_GENERIC}", false, {}},
        {"{CLASS=WINDOWS_GENERIC }", false, {23}},
        {"{CLASS=MYPHONE}", false, {23}},
        {"{OS=ANY}", true, {}},
        {"{OS=windows}", true, {}},
        {"{OS=LINUX}", false, {}},
        {"{OS=WINDOWS >= 5.1}", true, {}},
        {"{OS=WINDOWS == 6.0}", true, {}},
        {"{OS=WINDOWS < 6.1}", true, {}},
        {"{OS=WINDOWS > 6.0}", false, {}},
        {"{OS=WINDOWS <= 5.9}", false, {}},
        {"{OS=PALM}", false, {26}},
        {"{ID=ANY}", true, {}},
        {"{ID=WINDOWS 40 - 50}", true, {}},
        {"{ID=WINDOWS 43 - 50}", false, {}},
        {"{ID=LINUX 40 - 50}", false, {}},
        {"{ID=WINDOWS 1 , 0x2a}", true, {}},
        {"{ID=WINDOWS 1, 2}", false, {}},
        {"{ID=WINDOWS \"sim-0001\"}", true, {}},
        {"{ID=WINDOWS 7, \"other\", 42}", true, {}},
        {"{ID=WINDOWS 42, junk}", true, {}},
        {"{ID=WINDOWS junk}", false, {27}},
        {"{ID=}", false, {28}},
        {"{ID=\"x\"}", false, {26, 27}},
        {"{SCREENSIZE=QVGA}", true, {}},
        {"{SCREENSIZE=VGA}", false, {}},
        {"{SCREENSIZE=ANY}", true, {}},
        {"{[g]mode == \"FAST\"}", true, {}},
        {"{[g]mode == fast}", true, {}},
        {"{[g]mode == slow}", false, {}},
        {"{[g]absent == x}", false, {}},
        {"{[g]" + std::string(130, 'm') + " == x}", false, {28, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        k4xConfigTerminate();
        fakeReset();
        SetScreen(320, 240);
        // The major version sits in the upper 16 bits and the minor in the lower, so this is 6.0.
        // It is set again here because fakeReset() has just run.
        fake().osVersion = (6 << 16) | 0;
        k4xConfigInit();
        Read("[g]\nmode=fast\n" + c.condition + "\nx=1\n");
        EXPECT_EQ(c.stored ? "1" : "<absent>", Get("g", "x"));
        std::vector<unsigned> ids;
        for (const FakeAssert& a : fake().asserts)
            ids.push_back(a.id);
        EXPECT_EQ(c.asserts, ids);
    }
}

TEST_F(ConfigTest, OsVersionComparisons)
{
    struct Case {
        // The major number decides first: 6.0 passes >= 5.1 although its minor is smaller. 5.1
        // passes as equal and 5.0 fails.
        s32 version;
        bool stored;
    } cases[] = {{(6 << 16) | 0, true}, {(5 << 16) | 1, true}, {(5 << 16) | 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        k4xConfigTerminate();
        fakeReset();
        fake().osVersion = c.version;
        k4xConfigInit();
        Read("[g]\n{OS=WINDOWS >= 5.1}\nx=1\n");
        EXPECT_EQ(c.stored ? "1" : "<absent>", Get("g", "x"));
    }
}

TEST_F(ConfigTest, ScreenTooLargeForAClassFailsTheCondition)
{
    SetScreen(2000, 2000);
    // The area is 2000 * 2000 = 4000000, which does not count as XGA. The block is skipped up to
    // {} and reading goes on with y.
    Read("[g]\n{SCREENSIZE=XGA}\nx=1\n{}\ny=2\n");
    EXPECT_EQ("<absent>", Get("g", "x"));
    EXPECT_EQ("2", Get("g", "y"));
    EXPECT_EQ("4000000", Get("K4X", "SCREENSIZE_NQ"));
}
