// The typed settings store and its files.
#include "emulator_test_util.h"

#include <string.h>

#include <map>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

// Static because the handler is a plain function that receives only the setting's name; SetUp
// clears both, as they outlive each fixture.
static int s_handlerCalls;
static std::string s_handlerLast;
static void CountingHandler(const char* name)
{
    ++s_handlerCalls;
    s_handlerLast = name;
}

class SettingsTest : public EmulatorTest {
protected:
    k4xEmulatorSettings store;

    // Runs one set of name and command-list pairs into the store and returns the result, 0 for
    // success. The local flag always gives the call somewhere to write, so tests that don't care
    // can leave needWrite out.
    int Apply(const k4xEmulatorSettingsText& specs, bool* needWrite = nullptr)
    {
        bool nw = false;
        int r = k4xEmulatorSettingsApplySpecs(&store, specs, &nw);
        if (needWrite)
            *needWrite = nw;
        return r;
    }
    void SetUp() override
    {
        EmulatorTest::SetUp();
        s_handlerCalls = 0;
        s_handlerLast.clear();
    }
};

TEST_F(SettingsTest, CommandListsBuildSettings)
{
    // The specs vary the syntax on purpose: Width has a quoted number, Zoom has a lower-case key,
    // blanks around the equals sign and an upper-case type, and Names has a list item with a blank
    // inside.
    ASSERT_EQ(0, Apply({
                     {"Width", "Type=int, Min=16, Max=2048, Default=\"320\""},
                     {"Flag", "Type=bool"},
                     {"Rot", "Type=int, Allowed=0 90 180, Default=0, Value=90"},
                     {"Names", "Type=string, Allowed=\"A\" \"B b\", Value=\"B b\""},
                     {"Zoom", "type = FLOAT, Min=0.5, Max=4, Default=1.5"},
                     {"Title", "Type=string, Default=\"a b\""},
                 }));
    EXPECT_EQ("320", std::string(k4xEmulatorSettingsGetString(&store, "Width")));
    EXPECT_EQ(320, k4xEmulatorSettingsGetInt(&store, "Width"));
    EXPECT_EQ("false", std::string(k4xEmulatorSettingsGetDefault(&store, "Flag")));
    EXPECT_EQ(0, k4xEmulatorSettingsGetInt(&store, "Flag"));
    // The default is still "0": the first allowed item replaces default and value.
    EXPECT_EQ("0", std::string(k4xEmulatorSettingsGetString(&store, "Rot")));
    EXPECT_EQ("0", std::string(k4xEmulatorSettingsGetDefault(&store, "Rot")));
    // The same rule beats an explicit Value: "B b" is in the list, yet the setting starts as "A".
    EXPECT_EQ("A", std::string(k4xEmulatorSettingsGetString(&store, "Names")));
    EXPECT_EQ(K4X_SETTING_FLOAT, k4xEmulatorSettingsGetType(&store, "Zoom"));
    EXPECT_DOUBLE_EQ(1.5, k4xEmulatorSettingsGetFloat(&store, "Zoom"));
    EXPECT_EQ("a b", std::string(k4xEmulatorSettingsGetString(&store, "Title")));

    // This is display text, not file syntax: limits lose their trailing zeros, list items lose
    // their quotes, a bool shows its two words, and a setting with neither limits nor list shows
    // "Any".
    EXPECT_STREQ("16 - 2048", k4xEmulatorSettingsGetAllowed(&store, "Width"));
    EXPECT_STREQ("true, false", k4xEmulatorSettingsGetAllowed(&store, "Flag"));
    EXPECT_STREQ("A, B b", k4xEmulatorSettingsGetAllowed(&store, "Names"));
    EXPECT_STREQ("0.5 - 4", k4xEmulatorSettingsGetAllowed(&store, "Zoom"));
    EXPECT_STREQ("Any", k4xEmulatorSettingsGetAllowed(&store, "Title"));

    k4xEmulatorSettingsSet(&store, "Names", "B b", false);
    // A string setting with a list reads as an int by its position from 0: "A" is 0, "B b" is 1.
    EXPECT_EQ(1, k4xEmulatorSettingsGetInt(&store, "Names"));
    QzArray<QzString<160>> list = {};
    k4xEmulatorSettingsListNames(&store, &list);
    std::vector<std::string> names;
    for (u32 i = 0; i < list.num_p; ++i)
        names.push_back(list.p[i].c_str());
    // The caller frees the list, so the names are copied into std::string first.
    list.Free();
    // Names come out sorted, not in the order they were applied, which began with Width and Flag.
    EXPECT_EQ((std::vector<std::string>{"Flag", "Names", "Rot", "Title", "Width", "Zoom"}), names);
    EXPECT_TRUE(fake().asserts.empty());
}

TEST_F(SettingsTest, SchemaErrors)
{
    // Two kinds of failure: a case with box text stops the parse, while a case with an assertion
    // id only reports and lets the call return 0. In the first case the blank before the comma
    // stays part of the type, hence the two blanks after "int" in the message.
    struct Case {
        const char* what;
        const char* commands;
        const char* box;    // QzErrorShow text, or null
        unsigned assertId;  // or 0
    } cases[] = {
        {"type is not trimmed", "Type=int , Default=1",
         "Unrecognised setting type int  reading settingsdb.vfg parsing setting S", 0},
        {"unknown type", "Type=long",
         "Unrecognised setting type long reading settingsdb.vfg parsing setting S", 0},
        {"unknown command", "Type=int, Colour=red",
         "Parse error reading config vfg file parsing setting S:\nInvalid command Colour", 0},
        {"no command", "Type=int, junk", "Parse error reading settings database file parsing setting S", 0},
        {"default before type", "Default=true, Type=bool", nullptr, 371},
        {"bad bool default", "Type=bool, Default=yes", nullptr, 374},
        {"bad min", "Type=int, Min=low", nullptr, 375},
        {"bad max", "Type=int, Max=high", nullptr, 376},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        // Each case defines S anew; a leftover S from an earlier case would meet a second
        // definition and could change the result.
        store.settings.clear();
        int r = Apply({{"S", c.commands}});
        EXPECT_EQ(c.box ? 1 : 0, r);
        if (c.box) {
            ASSERT_EQ(1u, fake().errorBoxes.size());
            EXPECT_EQ(c.box, fake().errorBoxes[0]);
            // A spec that fails to parse must not leave a half-built setting behind.
            EXPECT_FALSE(k4xEmulatorSettingsExists(&store, "S"));
        } else {
            // Checked with ASSERT so that the index below is never used on an empty list; it also
            // proves that one mistake raises a single assertion.
            ASSERT_EQ(1u, fake().asserts.size());
            EXPECT_EQ(c.assertId, fake().asserts[0].id);
        }
    }
}

TEST_F(SettingsTest, Validation)
{
    ASSERT_EQ(0, Apply({
                     {"I", "Type=int, Min=0, Max=10, Default=5"},
                     {"Free", "Type=int"},
                     {"B", "Type=bool"},
                     {"F", "Type=float, Min=-1, Max=1"},
                     {"L", "Type=string, Allowed=x y"},
                 }));
    // loud and quiet are the expected results with the last argument false and true; 0 accepts the
    // text, 1 refuses it. They differ for L alone: a string outside its list is refused loudly but
    // passes quietly. List items match by exact case, so "Y" is not "y", whereas the bool accepts
    // "TRUE".
    struct Case {
        const char* name;
        const char* text;
        int loud, quiet;
        unsigned id;  // assertion of the loud call
    } cases[] = {
        {"I", "10", 0, 0, 0},        {"I", "11", 1, 1, 380}, {"I", "abc", 1, 1, 379},
        {"Free", "-99999", 0, 0, 0}, {"B", "TRUE", 0, 0, 0}, {"B", "yes", 1, 1, 381},
        {"F", "0.5", 0, 0, 0},       {"F", "2", 1, 1, 383},  {"F", "x", 1, 1, 382},
        {"L", "y", 0, 0, 0},         {"L", "z", 1, 0, 384},  {"L", "Y", 1, 0, 384},
        {"Nope", "1", 1, 1, 378},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        // Cleared before each call, so the quiet and the loud call are judged by their own
        // assertions.
        fake().asserts.clear();
        EXPECT_EQ(c.quiet, k4xEmulatorSettingsValidate(&store, c.name, c.text, true));
        bool quietAsserted = !fake().asserts.empty();
        // Quiet silences the complaints about a value but not the one about an unknown name: only
        // 378 still comes through.
        EXPECT_EQ(c.id == 378, quietAsserted);
        fake().asserts.clear();
        EXPECT_EQ(c.loud, k4xEmulatorSettingsValidate(&store, c.name, c.text, false));
        if (c.id) {
            ASSERT_EQ(1u, fake().asserts.size());
            EXPECT_EQ(c.id, fake().asserts[0].id);
            EXPECT_EQ("K4X_INTERNAL", fake().asserts[0].channel);
        }
    }
}

TEST_F(SettingsTest, SetComparesByTypeAndFiresHandlers)
{
    ASSERT_EQ(0, Apply({{"I", "Type=int, Default=7"}, {"B", "Type=bool"}, {"F", "Type=float, Default=1.5"}}));
    // All three share one handler, so the counter adds up over them and s_handlerLast tells which
    // one fired.
    for (const char* n : {"I", "B", "F"})
        k4xEmulatorSettingsSetHandler(&store, n, CountingHandler);
    // Ints compare as numbers: "007" is 7, the current value, so the call succeeds without a
    // change or a handler call.
    EXPECT_EQ(0, k4xEmulatorSettingsSet(&store, "I", "007", false));
    EXPECT_EQ(0, s_handlerCalls);
    EXPECT_FALSE(k4xEmulatorSettingsAnyChanged(&store));
    // Floats compare as numbers too: "1.50" equals 1.5.
    EXPECT_EQ(0, k4xEmulatorSettingsSet(&store, "F", "1.50", false));
    EXPECT_EQ(0, s_handlerCalls);
    EXPECT_EQ(0, k4xEmulatorSettingsSet(&store, "B", "FALSE", false));  // exact text differs
    EXPECT_EQ(1, s_handlerCalls);
    EXPECT_EQ("B", s_handlerLast);
    EXPECT_EQ(0, k4xEmulatorSettingsSet(&store, "I", "8", false));
    EXPECT_EQ(2, s_handlerCalls);
    EXPECT_TRUE(k4xEmulatorSettingsAnyChanged(&store));
    // A refused value returns 1 and leaves the 8 from the last good call in place.
    EXPECT_EQ(1, k4xEmulatorSettingsSet(&store, "I", "x", true));
    EXPECT_EQ(8, k4xEmulatorSettingsGetInt(&store, "I"));

    k4xEmulatorSettingsResetToDefaults(&store);
    EXPECT_EQ(7, k4xEmulatorSettingsGetInt(&store, "I"));
    EXPECT_EQ("false", std::string(k4xEmulatorSettingsGetString(&store, "B")));
    EXPECT_EQ(4, s_handlerCalls);
}

TEST_F(SettingsTest, InvalidLookupsAreNeutral)
{
    EXPECT_STREQ("", k4xEmulatorSettingsGetString(&store, "X"));  // empty store: no assertion
    EXPECT_TRUE(fake().asserts.empty());
    // With settings in the store, a lookup of an unknown name is now reported, unlike the one
    // above.
    ASSERT_EQ(0, Apply({{"S", "Type=string"}, {"F", "Type=float"}}));
    EXPECT_STREQ("", k4xEmulatorSettingsGetString(&store, "X"));
    EXPECT_EQ(0, k4xEmulatorSettingsGetInt(&store, "X"));
    EXPECT_EQ(0.0, k4xEmulatorSettingsGetFloat(&store, "X"));
    EXPECT_EQ(0, k4xEmulatorSettingsGetInt(&store, "F"));      // float read as int
    EXPECT_EQ(0.0, k4xEmulatorSettingsGetFloat(&store, "S"));  // non-float read as float
    EXPECT_EQ(0, k4xEmulatorSettingsGetInt(&store, "S"));      // not in its (empty) list
    // A null store also gives 0 instead of being dereferenced.
    EXPECT_EQ(0, k4xEmulatorSettingsGetInt(nullptr, "S"));
    // Seven lookups were made since the store was filled, so one of them is silent. Order matters
    // below: the first assertion belongs to the string lookup of X, the second to the int lookup.
    EXPECT_EQ(6u, fake().asserts.size());
    EXPECT_EQ(369u, fake().asserts[0].id);
    EXPECT_EQ(370u, fake().asserts[1].id);
}

// Zeros are cut only behind a decimal point, and the point goes when nothing follows it:
// "10.000000" becomes "10", but "100" keeps its zeros.
TEST_F(SettingsTest, TrimNumber)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1.500000", "1.5"}, {"10.000000", "10"}, {"100", "100"}, {"0.000000", "0"}, {"2.25", "2.25"}};
    for (const Case& c : cases) {
        // The number is shortened in place, so it needs a writable copy rather than the literal.
        char t[32];
        strcpy(t, c.in);
        k4xEmulatorSettingsTrimNumber(t);
        EXPECT_STREQ(c.out, t);
    }
}

TEST_F(SettingsTest, WriteReadsBackAndIsStable)
{
    // Zeta and alpha are here for the order: capitals sort before small letters, so alpha is
    // written last, after Zoom.
    ASSERT_EQ(0, Apply({
                     {"Width", "Type=int, Min=16, Max=2048, Default=320"},
                     {"Zoom", "Type=float, Min=0.5, Max=4, Default=1.5"},
                     {"Rot", "Type=string, Allowed=\"Rot0\" \"Rot 1\""},
                     {"Flag", "Type=bool, Default=true"},
                     {"Title", "Type=string, Default=\"a b\", Value=x"},
                     {"Zeta", "Type=int"},
                     {"alpha", "Type=int"},
                 }));
    fs::path file = data / "out.vfg";
    ASSERT_EQ(0, k4xEmulatorSettingsWrite(&store, P(file).c_str()));
    const std::string written = ReadText(file);
    // Limits are written with six decimals even for an int, while default and value keep their
    // short text in quotes. Rot was given no default, so it shows the first item of its list for
    // both.
    EXPECT_EQ(
        "#Settings VFG file automatically generated by K4X development environment\n\n"
        "Flag = \t\tType=bool, Default=\"true\", Value = \"true\"\n\n"
        "Rot = \t\tType=string, Allowed=\"Rot0\" \"Rot 1\", Default=\"Rot0\", Value = \"Rot0\"\n\n"
        "Title = \t\tType=string, Default=\"a b\", Value = \"x\"\n\n"
        "Width = \t\tType=int, Min=16.000000, Max=2048.000000, Default=\"320\", Value = \"320\"\n\n"
        "Zeta = \t\tType=int, Default=\"0\", Value = \"0\"\n\n"
        "Zoom = \t\tType=float, Min=0.500000, Max=4.000000, Default=\"1.5\", Value = \"1.5\"\n\n"
        "alpha = \t\tType=int, Default=\"0\", Value = \"0\"\n\n",
        ReadLines(file));

    // Read into an empty store: the file alone defines the settings.
    k4xEmulatorSettings again;
    ASSERT_EQ(0, k4xEmulatorSettingsLoad(&again, P(file).c_str()));
    EXPECT_EQ("x", std::string(k4xEmulatorSettingsGetString(&again, "Title")));
    // The file says 16.000000 and 2048.000000; the display text is the same as for a store built
    // from the original specs.
    EXPECT_STREQ("16 - 2048", k4xEmulatorSettingsGetAllowed(&again, "Width"));
    // Loading over the same definitions changes nothing and rewrites nothing.
    ASSERT_EQ(0, k4xEmulatorSettingsLoad(&store, P(file).c_str()));
    EXPECT_EQ(written, ReadText(file));
    // A store that knows only the file writes the same text, so nothing the file needs is lost in
    // reading.
    ASSERT_EQ(0, k4xEmulatorSettingsWrite(&again, P(file).c_str()));
    EXPECT_EQ(written, ReadText(file));
}

TEST_F(SettingsTest, ValuesFileDifferingFromTheSchemaIsRewritten)
{
    // Each setting meets a different clash with the file below: Width has another maximum and
    // default, Rot a value its list lacks, New no line at all, and Typed another type. The file
    // also brings Gone, which the schema does not know.
    ASSERT_EQ(0, Apply({
                     {"Width", "Type=int, Min=16, Max=2048, Default=320"},
                     {"Rot", "Type=string, Allowed=\"Rot0\" \"Rot1\""},
                     {"New", "Type=bool, Default=true"},
                     {"Typed", "Type=int, Default=3"},
                 }));
    k4xEmulatorSettingsSetHandler(&store, "Width", CountingHandler);
    fs::path file = data / "development.vfg";
    Write(file,
          "# old values\n"
          "Width = \t\tType=int, Min=16.000000, Max=1024.000000, Default=\"176\", Value = \"240\"\n"
          "Rot = Type=string, Allowed=\"Rot0\" \"Rot1\" \"Rot9\", Default=\"Rot0\", Value = \"Rot9\"\n"
          "Typed = Type=string, Default=\"x\"\n"
          "Gone = Type=int, Default=\"1\"\n");
    ASSERT_EQ(0, k4xEmulatorSettingsLoad(&store, P(file).c_str()));
    EXPECT_EQ(240, k4xEmulatorSettingsGetInt(&store, "Width"));  // the user's value stays
    // Loading counts as a change for the handler: Width went from 320 to 240. Setting the handler
    // after Apply keeps the schema's own values out of the count.
    EXPECT_EQ(1, s_handlerCalls);
    EXPECT_EQ("Rot0", std::string(k4xEmulatorSettingsGetString(&store, "Rot")));  // not allowed: kept
    // The schema's type wins: the string "x" is dropped and the int keeps its default 3.
    EXPECT_EQ(3, k4xEmulatorSettingsGetInt(&store, "Typed"));
    EXPECT_TRUE(fakeHasAssert(377));
    EXPECT_TRUE(k4xEmulatorSettingsExists(&store, "Gone"));
    // Values taken from the file do not count as unsaved changes, though Width no longer has its
    // default.
    EXPECT_FALSE(k4xEmulatorSettingsAnyChanged(&store));
    // Rewritten at once with the schema's definitions and the values in force.
    const std::string text = ReadLines(file);
    // One line mixes both sources: the maximum 2048 and default 320 come from the schema, the
    // value 240 from the file.
    EXPECT_NE(
        std::string::npos,
        text.find(
            "Width = \t\tType=int, Min=16.000000, Max=2048.000000, Default=\"320\", Value = \"240\"\n"));
    EXPECT_NE(
        std::string::npos,
        text.find("Rot = \t\tType=string, Allowed=\"Rot0\" \"Rot1\", Default=\"Rot0\", Value = \"Rot0\"\n"));
    // A setting the file lacked is added with its default.
    EXPECT_NE(std::string::npos, text.find("New = \t\tType=bool, Default=\"true\", Value = \"true\"\n"));
}

TEST_F(SettingsTest, FileForms)
{
    fs::path file = data / "forms.vfg";
    // The forms a hand-edited file may take: a whole command list in quotes, a tab before the
    // equals sign, a trailing comment, and a CRLF line end. A repeated name takes its last
    // definition, and "//" cuts the line even in the middle of a value, so "a//b" gives "a".
    Write(file,
          "  // comment\n# comment\n\n"
          "Quoted = \"Type=int, Default=4\"\n"
          "Plain\t=  Type=string, Default=\"v\"   # trailing comment\n"
          "Dup = Type=int, Default=1\n"
          "Dup = Type=int, Default=2\r\n"
          "Cut = Type=string, Default=a//b\n");
    ASSERT_EQ(0, k4xEmulatorSettingsLoad(&store, P(file).c_str()));
    EXPECT_EQ(4, k4xEmulatorSettingsGetInt(&store, "Quoted"));
    EXPECT_EQ("v", std::string(k4xEmulatorSettingsGetString(&store, "Plain")));
    EXPECT_EQ(2, k4xEmulatorSettingsGetInt(&store, "Dup"));
    EXPECT_EQ("a", std::string(k4xEmulatorSettingsGetString(&store, "Cut")));

    struct Bad {
        const char* what;
        std::string text;
        const char* box;
    } bad[] = {
        {"no =", "A = Type=int\nJust words\n", "at line 1"},
        {"nothing after =", "# c\n\nA =   \n", "at line 2"},
        {"name too long", std::string(300, 'n') + " = Type=int\n", "at line 0"},
        {"overlong line", "A = Type=string, Default=\"" + std::string(2100, 'x') + "\"\n", "at line 1"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        fakeReset();
        Write(file, b.text);
        k4xEmulatorSettingsText specs;
        EXPECT_EQ(1, k4xEmulatorSettingsReadFile(P(file).c_str(), &specs));
        ASSERT_EQ(1u, fake().errorBoxes.size());
        EXPECT_EQ("Parse error reading " + P(file) + " " + b.box, fake().errorBoxes[0]);
    }
    k4xEmulatorSettingsText specs;
    // A file that is not there returns 1, the same as one that does not parse.
    EXPECT_EQ(1, k4xEmulatorSettingsReadFile(P(data / "absent.vfg").c_str(), &specs));
}

// Load, change, save, load: every value comes back, whatever the allowed
// lists and quotes, and the second save writes the same file.
TEST_F(SettingsTest, RoundTripKeepsEveryValue)
{
    const k4xEmulatorSettingsText schema = {
        {"Rot", "Type=int, Allowed=0 90 180"},  // the default becomes "0", the first item
        {"Mode", "Type=string, Allowed=\"Off\" \"On air\""},
        {"Title", "Type=string, Default=\"Sim\""},
        {"Width", "Type=int, Min=16, Max=2048, Default=320"},
        {"Flag", "Type=bool, Default=true"},
        {"Zoom", "Type=float, Min=0.5, Max=4, Default=1"},
    };
    ASSERT_EQ(0, Apply(schema));
    // Each value differs from its default, so a value lost on the way would show up as the
    // default. Title has quotes inside, which the writer must treat differently.
    const std::map<std::string, std::string> values = {
        {"Rot", "90"},    {"Mode", "On air"}, {"Title", "say \"hi\" twice"},
        {"Width", "640"}, {"Flag", "false"},  {"Zoom", "2.25"},
    };
    for (const auto& kv : values)
        ASSERT_EQ(0, k4xEmulatorSettingsSet(&store, kv.first.c_str(), kv.second.c_str(), false)) << kv.first;
    // What the file cannot carry back is refused at once, quiet or not: a
    // leading quote would end at the next one, "#" and "//" cut the line,
    // and a comma ends the argument and fails the whole next load; a value
    // with a quote inside goes unquoted, where blanks around it are lost.
    for (const char* unwritable :
         {"\"quoted\"", "Sim, test", "#", "C#", "http://proxy:8080", " say \"hi\"", "say \"hi\" "}) {
        SCOPED_TRACE(unwritable);
        fake().asserts.clear();
        EXPECT_EQ(1, k4xEmulatorSettingsSet(&store, "Title", unwritable, false));
        EXPECT_TRUE(fakeHasAssert(385));
        EXPECT_EQ(1, k4xEmulatorSettingsSet(&store, "Title", unwritable, true));
        // Neither refusal touched the value set before.
        EXPECT_STREQ("say \"hi\" twice", k4xEmulatorSettingsGetString(&store, "Title"));
    }

    fs::path file = data / "values.vfg";
    ASSERT_EQ(0, k4xEmulatorSettingsWrite(&store, P(file).c_str()));
    const std::string written = ReadLines(file);
    // Title is the one value written without quotes, because it contains some. The items of Rot
    // gain quotes although the schema gave them bare.
    EXPECT_EQ(
        "#Settings VFG file automatically generated by K4X development environment\n\n"
        "Flag = \t\tType=bool, Default=\"true\", Value = \"false\"\n\n"
        "Mode = \t\tType=string, Allowed=\"Off\" \"On air\", Default=\"Off\", Value = \"On air\"\n\n"
        "Rot = \t\tType=int, Allowed=\"0\" \"90\" \"180\", Default=\"0\", Value = \"90\"\n\n"
        "Title = \t\tType=string, Default=\"Sim\", Value = say \"hi\" twice\n\n"
        "Width = \t\tType=int, Min=16.000000, Max=2048.000000, Default=\"320\", Value = \"640\"\n\n"
        "Zoom = \t\tType=float, Min=0.500000, Max=4.000000, Default=\"1\", Value = \"2.25\"\n\n",
        written);

    // Over a store from the same schema, and into an empty store.
    k4xEmulatorSettings fromSchema, alone;
    bool needWrite = true;
    ASSERT_EQ(0, k4xEmulatorSettingsApplySpecs(&fromSchema, schema, &needWrite));
    ASSERT_EQ(0, k4xEmulatorSettingsLoad(&fromSchema, P(file).c_str()));
    EXPECT_EQ(written, ReadLines(file));  // same definitions: not rewritten
    ASSERT_EQ(0, k4xEmulatorSettingsLoad(&alone, P(file).c_str()));
    // Compared as text, so a value that only means the same, such as another spelling of 2.25,
    // would fail.
    for (k4xEmulatorSettings* s : {&fromSchema, &alone})
        for (const auto& kv : values)
            EXPECT_EQ(kv.second, std::string(k4xEmulatorSettingsGetString(s, kv.first.c_str()))) << kv.first;
    ASSERT_EQ(0, k4xEmulatorSettingsWrite(&fromSchema, P(file).c_str()));
    EXPECT_EQ(written, ReadLines(file));
    ASSERT_EQ(0, k4xEmulatorSettingsWrite(&alone, P(file).c_str()));
    EXPECT_EQ(written, ReadLines(file));
}

// A save goes to a file beside the target first: a save that fails leaves
// the previous file whole and no temporary file behind.
TEST_F(SettingsTest, FailedSaveLeavesThePreviousFileWhole)
{
    ASSERT_EQ(0, Apply({{"Title", "Type=string, Default=\"first\""}}));
    fs::path file = data / "values.vfg";
    ASSERT_EQ(0, k4xEmulatorSettingsWrite(&store, P(file).c_str()));
    const std::string first = ReadText(file);
    EXPECT_FALSE(fs::exists(P(file) + ".tmp"));
    // Changes the store so that a successful save would alter the file, and makes the text far
    // longer than the 100-byte limit used below.
    ASSERT_EQ(0, k4xEmulatorSettingsSet(&store, "Title", std::string(3000, 'x').c_str(), false));

    // The file beside it cannot be made.
    fs::create_directory(P(file) + ".tmp");
    // A directory now holds the temporary name, so opening a file there fails before any data is
    // written.
    EXPECT_EQ(1, k4xEmulatorSettingsWrite(&store, P(file).c_str()));
    EXPECT_EQ(first, ReadText(file));
    // Removed again, or the later saves would fail for this reason instead of their own.
    fs::remove(P(file) + ".tmp");

#ifndef _WIN32
    // The disk fills during the save: files may not grow past 100 bytes.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit drops; the hard limit stays, so the process may raise it again. The
    // signal is ignored because its default action ends the process, whereas an ignored one makes
    // the write return an error.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked only after limit and signal are restored, so that the test's
    // own output is not cut short as well.
    int full = k4xEmulatorSettingsWrite(&store, P(file).c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(1, full);
    EXPECT_EQ(first, ReadText(file));
    // The partly written temporary file must be removed by the failed save itself.
    EXPECT_FALSE(fs::exists(P(file) + ".tmp"));
#endif

    // The failed saves left the store intact: the same call now succeeds and writes the long
    // value.
    ASSERT_EQ(0, k4xEmulatorSettingsWrite(&store, P(file).c_str()));
    EXPECT_NE(std::string::npos, ReadText(file).find(std::string(3000, 'x')));
    EXPECT_FALSE(fs::exists(P(file) + ".tmp"));
}
