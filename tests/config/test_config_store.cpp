// The store and its getters.
#include "config_test_util.h"

#include <string.h>

#include <functional>
#include <vector>

#include "k4xmetrics.h"

TEST(ConfigHash, FoldsUpperCaseAndJoinsGroupAndName)
{
    // djb2 of "ab": (5381*33 + 'a')*33 + 'b'
    u32 ab = (5381u * 33u + 'a') * 33u + 'b';
    // Worked through: 5381 * 33 + 97 = 177670, then 177670 * 33 + 98 = 5863208. Group and name are
    // hashed as one text, with nothing marking where the first ends.
    EXPECT_EQ(ab, k4xConfigHash("a", "b"));
    EXPECT_EQ(ab, k4xConfigHash("A", "B"));
    // Both pairs join to abcdef. Two settings whose joined texts are equal share one entry, so new
    // group and name pairs must differ once joined.
    EXPECT_EQ(k4xConfigHash("Abc", "Def"), k4xConfigHash("ABCD", "EF"));
    EXPECT_NE(k4xConfigHash("k4x", "x"), k4xConfigHash("k4x", "y"));
}

TEST_F(ConfigTest, SetAndGetByNameAndHash)
{
    EXPECT_EQ(0, k4xConfigSetString("K4X", "MemSize", "9", 1));
    EXPECT_EQ("9", Get("k4x", "memsize"));
    char out[K4X_CONFIG_VALUE_SIZE];
    // The hash folds case as well, so a key computed from another spelling finds the same entry.
    // Code that keeps a hash can skip the names altogether.
    EXPECT_EQ(0, k4xConfigGetStringHash(k4xConfigHash("K4x", "MEMSIZE"), out));
    EXPECT_STREQ("9", out);
    int v = 0;
    EXPECT_EQ(0, k4xConfigGetIntHash(k4xConfigHash("k4x", "MemSize"), &v));
    EXPECT_EQ(9, v);
}

TEST_F(ConfigTest, OverwriteDecidesWhetherALaterValueWins)
{
    k4xConfigSetString("g", "n", "first", 1);
    // With 0 as the last argument an existing value stays; with 1 it is replaced, even when the
    // group and name are spelled in another case.
    k4xConfigSetString("g", "n", "second", 0);
    EXPECT_EQ("first", Get("g", "n"));
    k4xConfigSetString("G", "N", "third", 1);
    EXPECT_EQ("third", Get("g", "n"));
}

TEST_F(ConfigTest, GetterErrors)
{
    char out[K4X_CONFIG_VALUE_SIZE];
    // 7 is a marker: after the loop it must still be there, which shows that the failing integer
    // getters leave the caller's variable alone.
    int v = 7;
    char hashText[160];
    // The lookup by hash has no names to show, so its message carries the hash. The expected text
    // is built at run time from the same hash function, and %#x writes the 0x in front.
    snprintf(hashText, sizeof hashText, "Config (hash=%#x) value (abc) could not be parsed as an integer",
             k4xConfigHash("g", "word"));
    k4xConfigSetString("g", "word", "abc", 1);
    struct Case {
        const char* what;
        // The calls are wrapped so that they run inside the loop, after the previous error has
        // been taken, and not while the table is being built.
        std::function<k4xResult()> call;
        s32 code, priority;
        std::string detail;
    } cases[] = {
        {"string null group", [&] { return k4xConfigGetString(nullptr, "n", out); }, K4X_CONFIG_ERR_PARAM, 2,
         "Null ptr"},
        {"string null out", [&] { return k4xConfigGetString("g", "n", nullptr); }, K4X_CONFIG_ERR_PARAM, 2,
         "Null ptr"},
        {"string absent", [&] { return k4xConfigGetString("grp", "nm", out); }, K4X_CONFIG_ERR_NOT_FOUND, 0,
         "Configuration setting [grp] [nm] not found"},
        {"hash null out", [&] { return k4xConfigGetStringHash(1, nullptr); }, K4X_CONFIG_ERR_PARAM, 2,
         "Null ptr"},
        {"hash absent", [&] { return k4xConfigGetStringHash(0x1234, out); }, K4X_CONFIG_ERR_NOT_FOUND, 0,
         "Configuration setting [hash=0x1234] not found"},
        {"int null out", [&] { return k4xConfigGetInt("g", "n", nullptr); }, K4X_CONFIG_ERR_PARAM, 1, ""},
        {"int hash null out", [&] { return k4xConfigGetIntHash(1, nullptr); }, K4X_CONFIG_ERR_PARAM, 1, ""},
        {"int unparsable", [&] { return k4xConfigGetInt("g", "word", &v); }, K4X_CONFIG_ERR_PARSE, 2,
         "Config ([g]word) value (abc) could not be parsed as an integer"},
        {"int hash unparsable", [&] { return k4xConfigGetIntHash(k4xConfigHash("g", "word"), &v); },
         K4X_CONFIG_ERR_PARSE, 2, hashText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the error record, so that what is read after the call was set by that call.
        fakeTakeError();
        EXPECT_EQ(1, c.call());
        FakeError e = fakeTakeError();
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.priority, e.priority);
        // The record's text holds 127 characters: the detail may be cut.
        EXPECT_EQ(c.detail.substr(0, e.detail.size()), e.detail);
        // Needed beside the prefix check: an empty detail is a prefix of any text and would pass
        // there. The integer getters do give an empty detail for a null output, while the string
        // getters say "Null ptr".
        EXPECT_EQ(c.detail.empty(), e.detail.empty());
    }
    EXPECT_EQ(7, v);
}

TEST_F(ConfigTest, ServiceDownAnswersWithoutRecording)
{
    k4xConfigSetString("g", "n", "1", 1);
    // The value is in the store, yet with the service down the getters return 1 and the default
    // getter hands back its default. No error is recorded for it, unlike a lookup that finds
    // nothing.
    fakeSetConfigUp(false);
    char out[K4X_CONFIG_VALUE_SIZE];
    int v;
    EXPECT_EQ(1, k4xConfigGetString("g", "n", out));
    EXPECT_EQ(1, k4xConfigGetInt("g", "n", &v));
    EXPECT_EQ(1, k4xConfigGetStringHash(k4xConfigHash("g", "n"), out));
    EXPECT_EQ(5, k4xConfigGetK4XIntDefault("n", 5));
    EXPECT_EQ(0, fakeTakeError().code);
}

TEST_F(ConfigTest, NoStateFailsEveryCallInsteadOfCrashing)
{
    k4xConfigTerminate();
    char out[K4X_CONFIG_VALUE_SIZE];
    int v = 3;
    // Without a state the setter and getters return 1 and the default getter returns what it was
    // given. Assert 19 tells the caller that the call came too early or too late.
    EXPECT_EQ(1, k4xConfigSetString("g", "n", "1", 1));
    EXPECT_EQ(1, k4xConfigGetString("g", "n", out));
    EXPECT_EQ(1, k4xConfigGetInt("g", "n", &v));
    EXPECT_EQ(3, k4xConfigGetK4XIntDefault("n", 3));
    EXPECT_TRUE(fakeHasAssert(19));
    EXPECT_EQ("attempt access config state before k4xConfigInit()", fakeLastAssert(19)->message);
    EXPECT_EQ("K4X_INTERNAL", fakeLastAssert(19)->channel);
    k4xConfigInit();
}

TEST_F(ConfigTest, InitWithoutMemoryLeavesNoState)
{
    k4xConfigTerminate();
    fake().mallocFails = true;
    // Running out of memory is not reported by the return value, which is still 0. It shows in the
    // null state pointer and in the calls that fail afterwards.
    EXPECT_EQ(0, k4xConfigInit());
    EXPECT_EQ(nullptr, g_k4xConfigGlobals.configState);
    EXPECT_EQ(1, k4xConfigSetString("g", "n", "1", 1));
    fake().mallocFails = false;
}

TEST_F(ConfigTest, LongValuesAreCutToTheGetterBuffers)
{
    // 300 digits with a 4 in front, so that a copy starting at the wrong place would be noticed.
    std::string digits(300, '1');
    digits[0] = '4';
    k4xConfigSetString("g", "long", digits.c_str(), 1);
    std::string got = Get("g", "long");
    EXPECT_EQ(255u, got.size());
    EXPECT_EQ(digits.substr(0, 255), got);
    int v = 0;
    // Just the result is checked, not the number: 255 digits are far beyond the range of an int.
    EXPECT_EQ(0, k4xConfigGetInt("g", "long", &v));  // reads within its buffer

    // The runtime's own host-path reads take a value whole or not at all.
    struct Case {
        // The answer is the full length of the value, whether it was copied or not, so a caller
        // can tell that its buffer was too small. The terminator has to fit as well: 259
        // characters go into 260 bytes, 260 do not.
        size_t length;
        u32 size;
        s32 answer;
        bool copied;
    } const cases[] = {
        {300, 260, 300, false}, {259, 260, 259, true}, {260, 260, 260, false}, {3, 4, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string value(c.length, 'p');
        k4xConfigSetString("g", "path", value.c_str(), 1);
        // Filled with z, so that an empty result proves the call wrote a terminator and did not
        // just leave a zeroed buffer.
        std::vector<char> out(c.size, 'z');
        EXPECT_EQ(c.answer, k4xConfigGetStringWhole("g", "path", out.data(), c.size));
        EXPECT_EQ(c.copied ? value : "", std::string(out.data()));
    }
    std::vector<char> out(8, 'z');
    // -1 sets an absent value apart from a length, and the buffer is emptied here too.
    EXPECT_EQ(-1, k4xConfigGetStringWhole("g", "absent", out.data(), 8));
    EXPECT_STREQ("", out.data());
}

TEST_F(ConfigTest, ParseIntForms)
{
    // Leading blanks are skipped, and what follows the number is ignored: 12abc gives 12. The base
    // comes from the prefix, so 010 is octal 8 and 0x10 is 16, while 0xZ stops after its 0. The
    // words match by their beginning, which makes onwards 1 and offset 0.
    struct Case {
        const char* text;
        k4xResult result;
        int value;
    } cases[] = {
        {"010", 0, 8},    {"0x10", 0, 16}, {"onwards", 0, 1},    {"offset", 0, 0},
        {"12abc", 0, 12}, {"abc", 1, -99}, {"  TRUE", 0, 1},     {"False", 0, 0},
        {"-5", 0, -5},    {"+7", 0, 7},    {"\t\n 42 x", 0, 42}, {"", 1, -99},
        {"-", 1, -99},    {"0xZ", 0, 0},   {"On", 0, 1},         {"OFF", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // -99 must survive a failed parse: the output is written on success alone.
        int v = -99;
        EXPECT_EQ(c.result, k4xConfigParseInt(c.text, &v));
        EXPECT_EQ(c.value, v);
    }
}

TEST_F(ConfigTest, K4XShorthands)
{
    k4xConfigSetString("k4x", "Five", "5", 1);
    k4xConfigSetString("k4x", "Bad", "x", 1);
    int v = -1;
    EXPECT_EQ(0, k4xConfigGetK4XInt("five", &v));
    EXPECT_EQ(5, v);
    v = -1;
    EXPECT_EQ(1, k4xConfigGetK4XInt("bad", &v));
    EXPECT_EQ(-1, v);
    EXPECT_EQ(1, k4xConfigGetK4XInt("absent", &v));
    EXPECT_EQ(-1, v);
    EXPECT_EQ(5, k4xConfigGetK4XIntDefault("Five", 2));
    // A value that cannot be parsed gives the default, just as an absent one does.
    EXPECT_EQ(2, k4xConfigGetK4XIntDefault("Bad", 2));
    EXPECT_EQ(5, k4xConfigGetK4XBool("Five", false));  // as read, not reduced
    EXPECT_EQ(1, k4xConfigGetK4XBool("absent", true));
    char out[K4X_CONFIG_VALUE_SIZE];
    EXPECT_EQ(0, k4xConfigGetK4XString("Five", out));
    EXPECT_STREQ("5", out);
}

TEST_F(ConfigTest, DeprecatedGroups)
{
    int v = 0;
    char out[K4X_CONFIG_VALUE_SIZE];
    k4xConfigSetString("CORE", "MemSize", "100", 1);
    // The setting exists under the old group alone, so the value is taken from there and an assert
    // names both places. The integer form raises 22, the string form 21.
    EXPECT_EQ(0, k4xConfigGetIntDeprecated("K4X", "CORE", "MemSize", &v));
    EXPECT_EQ(100, v);
    const FakeAssert* a = fakeLastAssert(22);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("DEPRECATED", a->channel);
    EXPECT_EQ("VFG setting 'CORE:MemSize' is depricated.  Please use 'K4X:MemSize' in future", a->message);

    k4xConfigSetString("Loader", "gameExecutable", "a.k86", 1);
    EXPECT_EQ(0, k4xConfigGetStringDeprecated("K4X", "Loader", "gameExecutable", out));
    EXPECT_STREQ("a.k86", out);
    EXPECT_TRUE(fakeHasAssert(21));

    // The new group wins and raises nothing.
    fake().asserts.clear();
    k4xConfigSetString("K4X", "MemSize", "200", 1);
    EXPECT_EQ(0, k4xConfigGetIntDeprecated("K4X", "CORE", "MemSize", &v));
    EXPECT_EQ(200, v);
    EXPECT_TRUE(fake().asserts.empty());
    // Found in neither group, the setting makes the call fail with 1.
    EXPECT_EQ(1, k4xConfigGetIntDeprecated("k4x", "core", "MemRequired", &v));
    EXPECT_EQ(1, k4xConfigGetStringDeprecated("k4x", "core", "MemRequired", out));
}

TEST_F(ConfigTest, MetricMirrorsEveryStore)
{
    k4xConfigSetString("k4x", "MemSize", "42", 1);
    // 042 is mirrored as text, because as a number it would lose its leading zero; 42 becomes an
    // integer metric.
    k4xConfigSetString("k4x", "Name", "042", 1);
    EXPECT_EQ(42, k4xMetricsGetInt("Quorvex System/Configuration/K4X/MemSize"));
    EXPECT_STREQ("042", k4xMetricsGetString("Quorvex System/Configuration/K4X/Name"));
    // The metric follows the call and not the store: with overwrite off the store keeps 42 while
    // the metric now says big. Changing the metric from integer to text raises nothing.
    k4xConfigSetString("k4x", "MemSize", "big", 0);  // kept, but mirrored again
    EXPECT_STREQ("big", k4xMetricsGetString("Quorvex System/Configuration/K4X/MemSize"));
    EXPECT_EQ("42", Get("k4x", "MemSize"));
    EXPECT_TRUE(fake().asserts.empty());
}

TEST_F(ConfigTest, EqualValuesShareOnePoolCopy)
{
    k4xConfigSetString("g", "a", "same", 1);
    // num_p counts the characters in the pool, terminators included. Storing an equal text again
    // must not move it.
    u32 poolSize = g_k4xConfigGlobals.configState->values.num_p;
    k4xConfigSetString("g", "b", "same", 1);
    EXPECT_EQ(poolSize, g_k4xConfigGlobals.configState->values.num_p);
    k4xConfigSetString("g", "a", "other", 1);
    // "other" adds 5 characters and a terminator. The old text stays in the pool when a moves to
    // the new one, which b relies on, since it still uses the shared copy.
    EXPECT_EQ(poolSize + 6, g_k4xConfigGlobals.configState->values.num_p);
    EXPECT_EQ("same", Get("g", "b"));
}

TEST(ConfigArray, GrowsByTheRuleAndRefusesMisuse)
{
    // This test has no fixture, so asserts left by earlier tests are dropped here; the list
    // compared at the end must hold just its own.
    fakeReset();
    k4xConfigArray<u32> a = {};
    std::vector<u32> capacities;
    for (u32 i = 0; i < 40; ++i) {
        ASSERT_TRUE(a.Append(i));
        // Notes a capacity when it changes. Traced: 0 + 1 + 2 = 3, 3 + 1 + 2 = 6, and later 24 + 1
        // + 24 / 8 = 28, then 28 + 1 + 3 = 32.
        if (capacities.empty() || capacities.back() != a.max_p)
            capacities.push_back(a.max_p);
    }
    // count + 1 + 2 up to a capacity of 15, then count + 1 + capacity / 8.
    EXPECT_EQ((std::vector<u32>{3, 6, 9, 12, 15, 18, 21, 24, 28, 32, 37, 42}), capacities);
    // Appending an element of its own storage while it grows keeps the value.
    while (a.num_p < a.max_p)
        a.Append(1);
    // The array is full, so this append has to move the storage that its argument lives in. It
    // raises an assert, yet succeeds and stores the 5.
    ASSERT_TRUE(a.Append(a.p[5]));
    EXPECT_EQ(5u, a.p[a.num_p - 1]);
    // The misuses from here on are refused, not carried out: a count above the present one, a
    // capacity below the count, an index past the end and a change of capacity while block_delete
    // is set. Each adds one expression to the list below, in this order.
    EXPECT_FALSE(a.SetCount(a.num_p + 1));
    EXPECT_FALSE(a.SetCapacity(a.num_p - 1));
    EXPECT_EQ(0u, a[1000]);  // out of range: a zeroed element
    a.block_delete = true;
    EXPECT_FALSE(a.SetCapacity(a.num_p + 10));
    a.block_delete = false;
    std::vector<std::string> expressions;
    for (const FakeAssert& f : fake().asserts)
        expressions.push_back(f.expression);
    EXPECT_EQ((std::vector<std::string>{"!(&x>=p && &x<p+max_p)", "q<=num_p", "q>=num_p",
                                        "i>=0 && index<num_p", "!block_delete"}),
              expressions);
    a.Free();
}

TEST_F(ConfigTest, ATraceLookUpLeavesTheApplicationsErrorAlone)
{
    // The application has a detail pending when a trace site looks up a
    // channel for the first time: neither a CONFIG error nor a new detail.
    static char absent[] = "FIRST_SEEN";
    static char off[] = "SWITCHED_OFF";
    k4xConfigSetString("trace", off, "0", 1);
    QzTraceReset();
    fakeTakeError();
    // Leaves a detail without an error. It belongs to the next error recorded, so a lookup that
    // failed in between and recorded something would use it up.
    k4xErrorSetDetail("the application's own");
    EXPECT_TRUE(QzTraceChannelOn(absent, true));
    EXPECT_FALSE(QzTraceChannelOn(off, true));
    EXPECT_EQ(0, fakeTakeError().code);
    // Recording an error now shows whether the detail is still waiting: it must come back attached
    // to this one.
    k4xErrorSet(K4X_DEVICE_CONFIG, K4X_CONFIG_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL);
    EXPECT_EQ("the application's own", fakeTakeError().detail);
}
