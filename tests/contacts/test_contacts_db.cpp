// The CSV contacts store on its own: the record array's ownership, the id
// lists, and the reader and writer over small files that show each fault
// (sanitizers on in the native build).
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "k4x_reports.h"
#include "k4xcontacts_db.h"
#include "qztrace.h"

namespace {

namespace fs = std::filesystem;

// A field as the test sees it: "<null>" for a NULL text.
const char kNull[] = "<null>";

// Gives a std::string so that comparisons look at the text and not at pointers, and so that an
// unset field differs from one holding an empty text.
std::string FieldOf(const k4xContactsRecord& r, int f)
{
    return r.fields[f] != nullptr ? std::string(r.fields[f]->text) : kNull;
}

// Reads in binary, so line ends are compared as they lie on disk. A missing file gives an empty
// string, the same as an empty file.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream closes when the function returns, so the bytes are in the file before a test goes on
// to read it.
void Spit(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// The line end the store writes (text mode).
#ifdef _WIN32
const std::string kEnd = "\r\n";
#else
const std::string kEnd = "\n";
#endif

// Names 16 columns: the 15 fields and the deleted mark. It has no comma at its end and no line
// end; the tests add kEnd.
const std::string kHeader =
    "\"DisplayName\",\"FirstName\",\"LastName\",\"MiddleName\",\"NickName\",\"HomePhone\","
    "\"MobilePhone\",\"WorkPhone\",\"EMailAddr\",\"URL\",\"Address\",\"City\",\"PostalCode\","
    "\"Country\",\"PhotoURL\",\"deleted\"";

// Gives each test an empty store, a folder of its own and a fresh capture of the trace output.
// Most tests fill the store through Load or k4xContactsAddRecord, write or read the file, and
// compare its bytes, the records and the captured reports.
class ContactsDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number and the test's name keep runs at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("k4x-contacts-" + std::to_string(std::random_device{}()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "contactsdb.csv";
        QzTraceStateInit();
        // Capturing starts after the trace state is set up, and TearDown undoes the two in the
        // opposite order.
        reports = &k4xtest::CaptureReports("K4X_TEST_ECHO");
        // Reports from earlier tests must not count here, as the tests check exact numbers of
        // messages.
        reports->Clear();
    }
    void TearDown() override
    {
        k4xContactsDbClear(&db);
        k4xtest::ReleaseReports();
        QzTraceStateTerminate();
        fs::remove_all(dir);
    }
    // Overwrites the file and reads it into the same store. A test may call it repeatedly, and
    // each read must then replace what the one before left.
    bool Load(const std::string& content)
    {
        Spit(file, content);
        return k4xContactsDbRead(&db, file.string().c_str());
    }

    fs::path dir, file;
    // A zeroed store is a valid empty one: it can be added to, read into or cleared without any
    // other set-up.
    k4xContactsDb db = {};
    k4xtest::Reports* reports = nullptr;
};

// Works on the record array and the id list directly, without a store or a file. Record i gets a
// text in field i alone, so a text that survives in the wrong place can be told by its position.
TEST(ContactRecords, DroppedRecordsAreFreedAndAddedOnesAreEmpty)
{
    k4xContactsRecords records = {};
    k4xContactsIndex index = {};
    for (int i = 0; i < 5; ++i) {
        // The new record's position is returned and also appended to the id list.
        ASSERT_EQ(i, k4xContactsAddRecord(&records, &index));
        ASSERT_TRUE(k4xContactsSetText(&records.p[i], i, "value"));
        for (int f = 0; f < K4X_CONTACTS_FIELDS; ++f)
            EXPECT_EQ(f == i, records.p[i].fields[f] != nullptr);
    }
    EXPECT_EQ(5u, index.num_p);
    EXPECT_EQ(4u, index.p[4]);
    records.p[3].deleted = 1;
    ASSERT_TRUE(records.SetCount(4));  // frees record 4's text
    // Dropping a record leaves its slot allocated, so it can still be looked at here; its pointer
    // must be null so that the text isn't freed again later.
    EXPECT_EQ(nullptr, records.p[4].fields[4]);
    ASSERT_TRUE(records.Resize(2));  // frees 2 and 3, clears 3's flag
    EXPECT_EQ(nullptr, records.p[2].fields[2]);
    EXPECT_EQ(0, records.p[3].deleted);
    ASSERT_TRUE(records.Resize(6));  // grows with empty records
    for (u32 i = 2; i < 6; ++i)
        for (int f = 0; f < K4X_CONTACTS_FIELDS; ++f)
            EXPECT_EQ(nullptr, records.p[i].fields[f]);
    records.p[1].deleted = 1;
    // Fills the list afresh with the positions of the records not marked deleted and returns their
    // number: six records less record 1 leave five.
    EXPECT_EQ(5, k4xContactsRebuildIndex(&records, &index));
    ASSERT_EQ(5u, index.num_p);
    const u32 expected[] = {0, 2, 3, 4, 5};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], index.p[i]);
    // Frees the texts still held by records 0 and 1 before the array itself goes.
    records.SetCount(0);
    records.Free();
    index.Free();
}

// A text holds at most 255 bytes, and the cut moves back to the last whole UTF-8 character. With
// four-byte characters 63 fit, 252 bytes, as a 64th would need 256. With the mixed unit 63 units
// take 252 bytes and the next "a" makes 253; the three-byte character after it would end at 256.
TEST(ContactRecords, ALongValueIsCutAtACharacterBoundary)
{
    struct {
        const char* name;
        std::string unit;  // repeated past 255 bytes
        // Bytes expected to remain after the cut.
        size_t kept;
    } cases[] = {
        {"ascii", "a", 255},
        {"two-byte", "\xC3\xA9", 254},           // é
        {"three-byte", "\xE2\x82\xAC", 255},     // €
        {"four-byte", "\xF0\x9F\x98\x80", 252},  // U+1F600
        {"mixed", "a\xE2\x9C\x93", 253},         // a✓: 63 whole, then a
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This test has no fixture, so each case sets up the trace capture itself and takes it
        // down again.
        QzTraceStateInit();
        k4xtest::Reports& reports = k4xtest::CaptureReports("K4X_TEST_ECHO");
        reports.Clear();
        std::string value;
        // The unit lengths 1 to 4 all divide 300, so each value is exactly 300 bytes long.
        while (value.size() < 300)
            value += c.unit;
        k4xContactsRecord r = {};
        // Cutting isn't a failure: the call still returns true and reports the cut through an
        // assert.
        ASSERT_TRUE(k4xContactsSetText(&r, 0, value.c_str()));
        EXPECT_EQ(value.substr(0, c.kept), FieldOf(r, 0));
        EXPECT_EQ(1, k4xtest::CountContaining(reports.asserts, "String too long"));
        // The record is a local one outside any array, so its text has to be freed by hand.
        k4xContactRecordFree(r);
        k4xtest::ReleaseReports();
        QzTraceStateTerminate();
    }
}

// Three records show the row format. Record 0 has nothing set and is 15 commas. Record 1 shows the
// difference between an unset field, nothing between the commas, and an empty text, written as two
// quotes. Record 2 has the mark 1 after its 15th comma.
TEST_F(ContactsDb, WritesTheHeaderFifteenCommasAndTheDeletedMark)
{
    k4xContactsAddRecord(&db.records, &db.newIds);
    k4xContactsAddRecord(&db.records, &db.newIds);
    k4xContactsAddRecord(&db.records, &db.newIds);
    k4xContactsSetText(&db.records.p[1], 0, "a \"b\", c");
    k4xContactsSetText(&db.records.p[1], 2, "");
    k4xContactsSetText(&db.records.p[1], 14, "x");
    db.records.p[2].deleted = 1;
    ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
    EXPECT_EQ(kHeader + kEnd + ",,,,,,,,,,,,,,," + kEnd + "\"a \"\"b\"\", c\",,\"\",,,,,,,,,,,,\"x\"," +
                  kEnd + ",,,,,,,,,,,,,,,1" + kEnd,
              Slurp(file));
    EXPECT_EQ(1, k4xtest::CountContaining(reports->lines, "writing contacts db: "));
}

// The file as the format gives it, a byte at a time: the writer's
// blocks of copied text must come to exactly this.
std::string Expected(const k4xContactsDb& db)
{
    std::string out = kHeader + kEnd;
    for (u32 i = 0; i < db.records.num_p; ++i) {
        for (const k4xContactsText* text : db.records.p[i].fields) {
            if (text != nullptr) {
                out += '"';
                // Stops at the terminator, so bytes left behind it by a longer earlier value don't
                // belong in the file. Quotes are doubled and a line feed becomes the host's line
                // end, while a carriage return stays as it is.
                for (const char* c = text->text; *c; ++c)
                    out += *c == '"' ? std::string("\"\"") : *c == '\n' ? kEnd : std::string(1, *c);
                out += '"';
            }
            out += ',';
        }
        // The mark follows the last field's comma, and the texts of a deleted record are written
        // like those of any other.
        out += db.records.p[i].deleted ? "1" + kEnd : kEnd;
    }
    return out;
}

TEST_F(ContactsDb, WritesEveryValueExactlyWhateverItsLengthAndWhereItsQuotesAndLineEndsLie)
{
    // Every length, a double quote or a line feed at the block edges and
    // the last place, values made only of them, a shorter value over a
    // longer one (old quotes and line feeds after the terminator), and
    // enough of the longest to fill several of the writer's blocks.
    std::vector<std::string> values;
    for (size_t len = 0; len <= 255; ++len) {
        std::string plain;
        // The letters shift with the length, so values of neighbouring lengths differ from their
        // first byte on.
        for (size_t i = 0; i < len; ++i)
            plain += (char)('a' + (len + i) % 26);
        values.push_back(plain);
        for (char special : {'"', '\n'})
            for (size_t at : {(size_t)0, (size_t)1, (size_t)15, (size_t)16, (size_t)31, (size_t)32,
                              (size_t)33, (size_t)63, (size_t)64, len - 1})
                if (at < len) {
                    std::string v = plain;
                    v[at] = special;
                    values.push_back(v);
                }
        values.push_back(std::string(len, '"'));
        values.push_back(std::string(len, '\n'));
        std::string mixed;
        // Repeats quote, x, line feed, carriage return and comma, so each special character meets
        // the others at changing offsets.
        for (size_t i = 0; i < len; ++i)
            mixed += "\"x\n\r,"[i % 5];
        values.push_back(mixed);
    }
    for (size_t i = 0; i < values.size(); i += K4X_CONTACTS_FIELDS) {
        int at = k4xContactsAddRecord(&db.records, &db.newIds);
        for (int f = 0; f < K4X_CONTACTS_FIELDS && i + (size_t)f < values.size(); ++f) {
            // Fills the field with 255 quotes or line feeds first, so the value set next lies over
            // old special characters.
            ASSERT_TRUE(
                k4xContactsSetText(&db.records.p[at], f, std::string(255, (f & 1) ? '"' : '\n').c_str()));
            ASSERT_TRUE(k4xContactsSetText(&db.records.p[at], f, values[i + (size_t)f].c_str()));
        }
        // Marks the odd records, so rows with and without the mark alternate.
        db.records.p[at].deleted = (u8)(at % 2);
    }
    const std::string quotes(255, '"');
    for (int r = 0; r < 300; ++r) {
        int at = k4xContactsAddRecord(&db.records, &db.newIds);
        // The step runs through 1, 2 and 3, giving records with 15, 8 and 5 long values and gaps
        // between them. Each value grows from 255 to 512 bytes: 510 for the doubled quotes and 2
        // around them.
        for (int f = 0; f < K4X_CONTACTS_FIELDS; f += 1 + r % 3)
            ASSERT_TRUE(k4xContactsSetText(&db.records.p[at], f, quotes.c_str()));
    }
    const std::string expected = Expected(db);
    // Guards the test itself: the output must pass 2,097,152 bytes, or it may no longer cross the
    // writer's block edges often enough.
    ASSERT_GT(expected.size(), (size_t)2 << 20);
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write);  // the second write reuses the first one's block
        ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
        const std::string got = Slurp(file);
        // Has to stop the test on a difference, because std::mismatch below takes the length of
        // the expected text and would run past the end of a shorter one.
        ASSERT_EQ(expected.size(), got.size());
        const size_t differs =
            std::mismatch(expected.begin(), expected.end(), got.begin()).first - expected.begin();
        // With no difference the position equals the size. Comparing positions keeps a failure
        // from printing megabytes of text.
        EXPECT_EQ(expected.size(), differs) << "first difference at byte " << differs;
    }
}

// Writes the store and reads the file back into the same store. There are 13 values and 15 fields,
// so record i holds its value in field i, which also shows a value that lands in the wrong column.
TEST_F(ContactsDb, ValuesComeBackAsWritten)
{
    const std::vector<std::string> values = {
        "a \"b\", c",
        "one,two,,three",
        "\"\"",
        "line\nbreak",
        "crlf\r\nbreak",
        "  leading blanks",
        "\xC3\xA9\xE2\x82\xAC\xE2\x9C\x93\xF0\x9F\x98\x80",
        std::string(255, 'z'),
        // A text-mode read ends the file at 0x1A; CRs stay as they are.
        "ctrl\x1Az",
        "\x1A",
        "lone\rcr",
        "ends in cr\r",
        "cr\r\r\nlf",
    };
    for (const std::string& v : values) {
        int at = k4xContactsAddRecord(&db.records, &db.newIds);
        k4xContactsSetText(&db.records.p[at], at % K4X_CONTACTS_FIELDS, v.c_str());
    }
    // A deleted record keeps its text through the file; it is just left out of the valid ids.
    db.records.p[2].deleted = 1;
    ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
    ASSERT_TRUE(k4xContactsDbRead(&db, file.string().c_str()));
    ASSERT_EQ(values.size(), db.records.num_p);
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i], FieldOf(db.records.p[i], (int)i % K4X_CONTACTS_FIELDS));
        EXPECT_EQ(i == 2 ? 1 : 0, db.records.p[i].deleted);
    }
    EXPECT_EQ(values.size() - 1, db.validIds.num_p);
    // The records added above were listed as new; after a read they count as stored ones and that
    // list is empty.
    EXPECT_EQ(0u, db.newIds.num_p);
    // Also shows that the value of exactly 255 bytes is taken without the report of a cut.
    EXPECT_EQ(0u, reports->asserts.size());
}

// A record as lines of "field=value" for the fields that are set, and
// "deleted" when it is.
std::string Describe(const k4xContactsRecord& r)
{
    std::string out;
    // Unset fields leave no trace, while an empty text would show as "2=;", so the two can be told
    // apart in the expected lists.
    for (int f = 0; f < K4X_CONTACTS_FIELDS; ++f)
        if (r.fields[f] != nullptr)
            out += std::to_string(f) + "=" + r.fields[f]->text + ";";
    if (r.deleted)
        out += "deleted;";
    return out;
}

// Each case gives a file, the records it must yield and the reports it must cause. Blanks before a
// value and after a closing quote are skipped, but the blank at the end of an unquoted "c d "
// stays. A pair of quotes with nothing inside is read as an unset field. NUL bytes are dropped,
// and a 17th column is reported and ignored without ending the read.
TEST_F(ContactsDb, ReadsWhatFilesHold)
{
    // The header's wording doesn't matter, as the first line is skipped whatever it says.
    const std::string h = "anything at all, \"even\" this\r\n";
    const std::string long300(300, 'q'), long5000(5000, 'w');
    struct {
        const char* name;
        std::string content;
        std::vector<std::string> records;
        const char* assertText;  // NULL: none
        // True when the read has to stop at a malformed row. The records before that row are kept;
        // the row itself and whatever follows it are not loaded.
        bool fault;
    } cases[] = {
        {"empty file", "", {}, nullptr, false},
        {"header only", h, {}, nullptr, false},
        {"header without line end", "x,y", {}, nullptr, false},
        {"fifteen commas", h + ",,,,,,,,,,,,,,,\r\n", {""}, nullptr, false},
        {"deleted column",
         h + "a,,,,,,,,,,,,,,,1\r\nb,,,,,,,,,,,,,,, \r\n",
         {"0=a;deleted;", "0=b;"},
         nullptr,
         false},
        {"quoted and blanks",
         h + "  \"a,\"\"b\"\"\"  ,  c d ,\"\"\r\n",
         {"0=a,\"b\";1=c d ;"},
         nullptr,
         false},
        {"value over lines", h + "\"l1\nl2\",x\nnext\n", {"0=l1\nl2;1=x;", "0=next;"}, nullptr, false},
        // A CR LF inside a value is the host's line end, as the writer puts it.
        {"value over CR LF lines",
         h + "\"l1\r\nl2\",x\r\n",
         {kEnd == "\r\n" ? "0=l1\nl2;1=x;" : "0=l1\r\nl2;1=x;"},
         nullptr,
         false},
        {"NUL bytes",
         h + std::string("a\0b,c\r\nd\r\n\0e\r\nf\r\n", 17),
         {"0=ab;1=c;", "0=d;", "0=e;", "0=f;"},
         nullptr,
         false},
        {"byte 0x1A", h + "x\x1Ay\r\n\x1A\r\nz\r\n", {"0=x\x1Ay;", "0=\x1A;", "0=z;"}, nullptr, false},
        {"LF only", "h\na\nb,c\n", {"0=a;", "0=b;1=c;"}, nullptr, false},
        {"CR only", "h\ra\rb,c\r", {"0=a;", "0=b;1=c;"}, nullptr, false},
        {"last line without end", h + "a,b", {"0=a;1=b;"}, nullptr, false},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + kHeader + "\r\n\xC3\xA9,\r\n", {"0=\xC3\xA9;"}, nullptr, false},
        {"17th field", h + "a,,,,,,,,,,,,,,,,extra\r\n", {"0=a;"}, "fieldKnt <= 15", false},
        {"300 characters",
         h + long300 + "\r\n",
         {"0=" + long300.substr(0, 255) + ";"},
         "String too long",
         false},
        {"5000-character line",
         h + "\"" + long5000 + "\",b\r\n",
         {"0=" + long5000.substr(0, 255) + ";1=b;"},
         "String too long",
         false},
        {"text after a closing quote", h + "a\r\n\"x\"y,\r\nb\r\n", {"0=a;"}, nullptr, true},
        {"quote open at the end", h + "a\r\nb\r\n\"open,", {"0=a;", "0=b;"}, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports->Clear();
        // A malformed file still counts as loaded; the fault shows in keepBad and in the log, not
        // in the result.
        ASSERT_TRUE(Load(c.content));
        std::vector<std::string> got;
        for (u32 i = 0; i < db.records.num_p; ++i)
            got.push_back(Describe(db.records.p[i]));
        EXPECT_EQ(c.records, got);
        // The flag must also go back to 0 when a sound file is read after a faulty one, since the
        // cases share one store.
        EXPECT_EQ(c.fault ? 1 : 0, db.keepBad);
        EXPECT_EQ(c.fault ? 1 : 0, k4xtest::CountContaining(reports->lines, "Couldn't read "));
        if (c.assertText != nullptr)
            EXPECT_EQ(1, k4xtest::CountContaining(reports->asserts, c.assertText));
        else
            EXPECT_EQ(0u, reports->asserts.size());
    }
}

TEST_F(ContactsDb, AFileThatStopsReadingIsKeptBeforeItIsReplaced)
{
    const std::string bad = "h\r\na\r\nb\r\n\"x\"y,\r\nc\r\n";
    ASSERT_TRUE(Load(bad));
    EXPECT_EQ(2u, db.validIds.num_p);
    EXPECT_EQ(1, k4xtest::CountContaining(reports->lines, "at line 4"));
    EXPECT_EQ(1, k4xtest::CountContaining(reports->lines, "contactsdb.csv.bad"));
    ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
    EXPECT_EQ(bad, Slurp(dir / "contactsdb.csv.bad"));
    // The new file holds what was loaded, without the bad row and c.
    EXPECT_EQ(kHeader + kEnd + "\"a\",,,,,,,,,,,,,,," + kEnd + "\"b\",,,,,,,,,,,,,,," + kEnd, Slurp(file));
    // Later writes leave the kept file alone.
    k4xContactsSetText(&db.records.p[0], 1, "more");
    ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
    EXPECT_EQ(bad, Slurp(dir / "contactsdb.csv.bad"));
    // A second bad file is kept beside the first, never over it.
    const std::string bad2 = bad + "\"open";
    ASSERT_TRUE(Load(bad2));
    EXPECT_EQ(1,
              k4xtest::CountContaining(reports->lines, "kept as " + (dir / "contactsdb.csv.2.bad").string()));
    ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
    EXPECT_EQ(bad, Slurp(dir / "contactsdb.csv.bad"));
    EXPECT_EQ(bad2, Slurp(dir / "contactsdb.csv.2.bad"));
}

// A write that cannot finish leaves the file as it was: the new one is
// written beside it and replaces it only whole.
TEST_F(ContactsDb, AFailedWriteKeepsTheOldFile)
{
    // Puts a file with one record on disk, the state that must survive the failed writes.
    int at = k4xContactsAddRecord(&db.records, &db.newIds);
    k4xContactsSetText(&db.records.p[at], 0, "kept");
    ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
    const std::string old = Slurp(file);
    // Each of these rows takes 218 bytes where the line end is one byte: 200 letters, 2 quotes, 15
    // commas and the line feed. The 50 come to 10,900 bytes, well over the 4096 allowed further
    // down.
    for (int i = 0; i < 50; ++i) {
        at = k4xContactsAddRecord(&db.records, &db.newIds);
        k4xContactsSetText(&db.records.p[at], 0, std::string(200, 'n').c_str());
    }
    // Where the new file should go, something that is no file.
    fs::create_directory(dir / "contactsdb.csv.tmp");
    // A folder holds the name of the temporary file, so that file can't be opened and the write
    // fails before any data goes out.
    EXPECT_FALSE(k4xContactsDbWrite(&db, file.string().c_str()));
    EXPECT_EQ(old, Slurp(file));
    fs::remove(dir / "contactsdb.csv.tmp");
#ifndef _WIN32
    // A full drive (a file size limit): the write stops part way, twice.
    struct rlimit was;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &was));
    // By default this signal ends the process when a file passes the limit. Ignored, it makes the
    // system's write call fail with an error that the store can return.
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    // Lowers the soft limit alone. The hard one stays, so the process may raise the soft one again
    // afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    // The results are kept and checked after the limit and the handler are back, so that a failed
    // check can't write its output, or leave the test, with the limit still in force.
    const bool first = k4xContactsDbWrite(&db, file.string().c_str());
    // A second try shows that the first failure leaves nothing behind that turns the next one into
    // a false success.
    const bool second = k4xContactsDbWrite(&db, file.string().c_str());
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, handler);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(old, Slurp(file));
    // The partly written temporary file is removed as well.
    EXPECT_FALSE(fs::exists(dir / "contactsdb.csv.tmp"));
    // With room again the whole store goes out.
    ASSERT_TRUE(k4xContactsDbWrite(&db, file.string().c_str()));
    ASSERT_TRUE(k4xContactsDbRead(&db, file.string().c_str()));
    // The first record and the 50 added later, none lost by the failed writes in between.
    EXPECT_EQ(51u, db.records.num_p);
#endif
}

// A store that has no file yet must start empty without an error, so the read returns true.
// Writing into a folder that doesn't exist can't create the file and returns false.
TEST_F(ContactsDb, AMissingFileIsAnEmptyStoreAndAnUnwritableOneFails)
{
    ASSERT_TRUE(k4xContactsDbRead(&db, (dir / "none.csv").string().c_str()));
    EXPECT_EQ(0u, db.records.num_p);
    EXPECT_EQ(1, k4xtest::CountContaining(reports->lines, "loading contacts db: "));
    EXPECT_FALSE(k4xContactsDbWrite(&db, (dir / "no-folder" / "x.csv").string().c_str()));
}

}  // namespace
