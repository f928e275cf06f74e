// The extension "Contacts" end to end: the launcher runs the contacts test
// application (contacts_apps.cpp) in both stack modes over contactsdb.csv
// in the per-user data folder of the prefix, which every run shares. Each
// test starts from a file it writes (or none) and the file that was there
// is put back afterwards; the test reads the lines the application left,
// the trace of the run and the file.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "contacts_values.h"
#include "e2e_run.h"

using namespace k4xtest;

namespace {

typedef std::vector<std::string> Lines;

const std::string kHeader =
    "\"DisplayName\",\"FirstName\",\"LastName\",\"MiddleName\",\"NickName\",\"HomePhone\","
    "\"MobilePhone\",\"WorkPhone\",\"EMailAddr\",\"URL\",\"Address\",\"City\",\"PostalCode\","
    "\"Country\",\"PhotoURL\",\"deleted\"\r\n";
// Fifteen commas part the sixteen columns of the header, so this is a record with no values. The
// tests put a quoted value before it to fill the first column: "\"zero\"" + kEmpty is a whole
// record with only DisplayName set.
const std::string kEmpty = ",,,,,,,,,,,,,,,\r\n";

// Returns an empty string when the system names no such folder; SetUp stops on that, before a path
// is built from it.
std::string UserDataFolder()
{
    char folder[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, folder)))
        return "";
    std::string path = JoinPath(JoinPath(folder, "Tallowind Guild"), "Quorvex");
    MakeFolders(path);
    return path;
}

// Keeps what the shared folder held (the database and its kept copy) and
// puts it back when the test ends.
class SharedFile {
public:
    // Reads the old content at once, so the object has to exist before the test first writes to
    // path.
    explicit SharedFile(const std::string& path) : path_(path) { had_ = ReadFile(path_, &old_); }
    // A file that was not there before is deleted, whatever the test left, so that absent is
    // restored as absent and not as an empty file.
    ~SharedFile()
    {
        if (had_)
            WriteFile(path_, old_);
        else
            DeleteFileA(path_.c_str());
    }

private:
    std::string path_, old_;
    bool had_ = false;
};

class ContactsSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = UserDataFolder();
        // A failure here skips the test body, but TearDown still runs; the two keepers are then
        // null and resetting them does nothing.
        ASSERT_FALSE(folder.empty());
        db = JoinPath(folder, "contactsdb.csv");
        // Both keepers are made before StartWith can run, since it deletes or overwrites exactly
        // these two files.
        keepDb.reset(new SharedFile(db));
        keepBad.reset(new SharedFile(db + ".bad"));
    }
    void TearDown() override
    {
        keepBad.reset();
        keepDb.reset();
    }
    // Starts from content (absent: no file).
    void StartWith(const std::string* content)
    {
        // A copy left by an earlier case or mode would pass for one made by the next run, so it
        // goes first whatever content is.
        DeleteFileA((db + ".bad").c_str());
        if (content != nullptr)
            ASSERT_TRUE(WriteFile(db, *content));
        else
            DeleteFileA(db.c_str());
    }
    struct Run {
        Lines lines;
        std::string trace;
    };
    // Runs one case of the application to its end and collects what it left. Its checks are
    // EXPECTs because a function that returns a value cannot use ASSERT, so it goes on after a
    // failure and the caller gets whatever was read. The extra text is appended to the command
    // line as it is and so starts with a blank. Pass toTheEnd as false for a run that is expected
    // to stop before its "done" line.
    Run RunCase(const std::string& which, const char* stackSwitch, const std::string& extra = "",
                bool toTheEnd = true)
    {
        Run r;
        e2e::AppRun app;
        EXPECT_TRUE(app.Start("ct_app", " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + extra,
                              "ctapps"));
        RunResult result = app.Finish(60000, 10000);
        EXPECT_TRUE(result.finished) << "the application did not end";
        std::string text;
        // The result is not checked here: text starts empty, and a run without lines fails the
        // check below, which prints the trace.
        ReadFile(app.RamFile("contacts.txt"), &text);
        std::istringstream in(text);
        std::string line;
        // Lines are cut at LF only, so a CR before it would stay in the line and fail the exact
        // comparisons of the tests.
        while (std::getline(in, line))
            r.lines.push_back(line);
        r.trace = app.Trace();
        EXPECT_FALSE(r.lines.empty()) << r.trace;
        // The check above does not stop the function, so back() needs its own guard against an
        // empty list.
        if (toTheEnd && !r.lines.empty()) {
            EXPECT_EQ("done " + which, r.lines.back());
        }
        return r;
    }
    // Gives the database as it is on disk now. The read is not checked, so a missing file is not
    // told apart from an empty one.
    std::string File()
    {
        std::string s;
        ReadFile(db, &s);
        return s;
    }

    std::string folder, db;
    // Pointers, because the paths to keep are known only once SetUp has found the folder.
    std::unique_ptr<SharedFile> keepDb, keepBad;
};

// Calls body once for each stack mode within one test. SetUp does not run in between, so body has
// to set the file up itself with StartWith. A failed ASSERT inside body leaves only that call, and
// the other mode is still tried; the scoped trace tells which mode failed.
void InBothModes(const std::function<void(const char* stackSwitch)>& body)
{
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        body(mode);
    }
}

// Drops the closing line only if it is the expected one. A run that broke off keeps its real last
// line, which then shows up in the comparison.
Lines Without(Lines lines, const std::string& last)
{
    if (!lines.empty() && lines.back() == last)
        lines.pop_back();
    return lines;
}

const char kNotValid[] =
    "Record (0) was not a valid record in the address book at last call to k4xContactsUpdate";

TEST_F(ContactsSystem, ANewDatabaseCountsACreatedRecordAfterTheUpdate)
{
    // The count stays 0 after the create and becomes 1 only after the update, which is also when
    // index 0 gets an id.
    InBothModes([&](const char* mode) {
        StartWith(nullptr);
        Run r = RunCase("fresh", mode);
        EXPECT_EQ((Lines{"count r=0 err=0", "create r=0 err=0", "count r=0 err=0", "update r=0 err=0",
                         "count r=1 err=0", "id0 r=0 err=0"}),
                  Without(r.lines, "done fresh"));
        // A record that was created but given no value is written as bare commas, without quotes.
        EXPECT_EQ(kHeader + kEmpty, File());
        EXPECT_NE(std::string::npos, r.trace.find("loading contacts db: "));
        EXPECT_NE(std::string::npos, r.trace.find("writing contacts db: "));
    });
}

TEST_F(ContactsSystem, ADeletedRecordStaysInTheFileAndLeavesTheIdsAtTheUpdate)
{
    InBothModes([&](const char* mode) {
        // Record 0 holds "zero" and record 1 holds "one", each in the first column.
        const std::string start = kHeader + "\"zero\"" + kEmpty + "\"one\"" + kEmpty;
        StartWith(&start);
        Run r = RunCase("delete", mode);
        // Before the update the deleted record is still counted and reading it gives its own
        // error, 1001. After the update its id is no longer valid, the count drops from 2 to 1,
        // and index 0 answers id 1: the remaining record keeps its id and only its index moves.
        EXPECT_EQ((Lines{"delete0 r=0 err=0", "get0 r=1 err=1001 detail=K4X_CONTACTS_ERR_DELETED",
                         "count r=2 err=0", "update r=0 err=0", "count r=1 err=0",
                         std::string("get0 r=1 err=1 detail=") + kNotValid, "id0 r=1 err=0",
                         std::string("delete0 r=1 err=1 detail=") + kNotValid}),
                  Without(r.lines, "done delete"));
        // The value "zero" is kept; the deletion is the 1 after the fifteenth comma, in the
        // "deleted" column.
        EXPECT_EQ(kHeader + "\"zero\",,,,,,,,,,,,,,,1\r\n\"one\"" + kEmpty, File());
    });
}

TEST_F(ContactsSystem, CallsOutsideTheirBoundsAreRefusedWithTheirErrors)
{
    InBothModes([&](const char* mode) {
        // One record whose value has four characters, so a buffer needs 5 bytes with the
        // terminator: size 4 is refused and leaves the buffer untouched, size 5 succeeds.
        const std::string start = kHeader + "\"abcd\"" + kEmpty;
        StartWith(&start);
        Run r = RunCase("calls", mode);
        const std::string param = " err=1 detail=K4X_CONTACTS_ERR_PARAM";
        // Index 1 is the first past the single record. Field 14 is the last one a caller may use;
        // 15 would be the "deleted" column of the file and is refused like a negative field. An id
        // that was never given out (99) gets the longer message instead of the parameter error.
        EXPECT_EQ(
            (Lines{"getint1 r=1 err=0",
                   "getint0 r=1" + param,
                   "supported14 r=1 err=0",
                   "maxvalues r=1 err=0",
                   "count r=1 err=0",
                   "id1 r=-1" + param,
                   "idneg r=-1" + param,
                   "values0 r=1 err=0",
                   "values1 r=0 err=0",
                   "values99 r=-1 err=1 detail=Record (99) was not a valid record in the address book at "
                   "last call to k4xContactsUpdate",
                   "field15 r=1" + param,
                   "fieldneg r=1" + param,
                   "setfield15 r=1" + param,
                   "entry1 r=1" + param,
                   "setentry1 r=1" + param,
                   "unknown r=1 err=1 detail=Record (99) was not a valid record in the address book at "
                   "last call to k4xContactsUpdate",
                   "empty r=1" + param,
                   "nulldst r=1" + param,
                   "size0 r=1" + param,
                   "size4 r=1 err=1000 detail=K4X_CONTACTS_ERR_INSUFF",
                   "untouched=1",
                   "size5 r=0 err=0",
                   "value=abcd"}),
            Without(r.lines, "done calls"));
        EXPECT_EQ(start, File()) << "refused calls write nothing";
    });
}

TEST_F(ContactsSystem, ValuesWrittenByOneRunComeBackInTheNext)
{
    InBothModes([&](const char* mode) {
        StartWith(nullptr);
        Run w = RunCase("write", mode);
        // One line for each of the seven values that the first record of the file below holds.
        const Lines sets(7, "set r=0 err=0");
        Lines expectedWrite = {"create r=0 err=0"};
        expectedWrite.insert(expectedWrite.end(), sets.begin(), sets.end());
        for (const char* l : {"create r=1 err=0", "setempty r=0 err=0", "setnull r=0 err=0",
                              "create r=2 err=0", "set255 r=0 err=0", "set300 r=0 err=0", "get255 r=0 err=0",
                              "same255=1", "get300 r=0 err=0", "len300=254"})
            expectedWrite.push_back(l);
        EXPECT_EQ(expectedWrite, Without(w.lines, "done write"));
        // The value that is too long is still stored, in its cut form, and the set call answers 0;
        // only the trace tells of the cut.
        EXPECT_NE(std::string::npos, w.trace.find("String too long")) << "the cut is asserted (traced)";
        std::string utf8, cut;
        // The two long values share 21 units. With the reported len300=254, the units make up 254
        // - 2 = 252 bytes, 12 each; "abc" then brings the first value to 255, the longest that is
        // kept whole.
        for (int i = 0; i < 21; ++i)
            utf8 += CT_UTF8_UNIT;
        // Built before "abc" is added to utf8. The cut value ends in a whole two-byte character,
        // at 254 bytes and not 255.
        cut = utf8 + "\xC3\xA9";
        utf8 += "abc";
        // A quote inside a value is doubled, so the six quotes in the sixth column stand for a
        // value of two. Line breaks within quotes do not end the record. In the second record the
        // values set to empty and to null are both written as a quoted empty value, while columns
        // never set stay bare.
        EXPECT_EQ(kHeader +
                      "\"a \"\"b\"\", c\",\"one,two,,three\",\"line\r\nbreak\",\"crlf\r\r\nbreak\","
                      "\"  leading blanks\",\"\"\"\"\"\",,,,,,,,,\"last, field\",\r\n" +
                      "\"\",\"\"," + std::string(13, ',') + "\r\n" + "\"" + utf8 + "\",\"" + cut + "\"," +
                      std::string(13, ',') + "\r\n",
                  File());

        // There is no StartWith in between: this second process can know the values only from the
        // file the first one wrote.
        Run d = RunCase("dump", mode);
        Lines expected = {"update r=0 err=0", "count r=3 err=0"};
        int count = 0;
        const CtValue* values = CtValues(&count);
        for (int i = 0; i < count; ++i) {
            std::string v;
            // Line breaks are spelled as \n and \r, because the application writes each value on
            // one line of its output.
            for (const char* c = values[i].value; *c; ++c)
                v += *c == '\n' ? std::string("\\n") : *c == '\r' ? std::string("\\r") : std::string(1, *c);
            // Fields without a value have no line in the dump, so only the fields named in the
            // table are expected.
            expected.push_back("rec 0 f" + std::to_string(values[i].field) + "=" + v);
        }
        expected.push_back("rec 2 f0=" + utf8);
        expected.push_back("rec 2 f1=" + cut);
        EXPECT_EQ(expected, Without(d.lines, "done dump")) << "record 1's empty value reads as none";
    });
}

TEST_F(ContactsSystem, AFileHeldOpenIsLeftAsItWasAndTheCreateFails)
{
    InBothModes([&](const char* mode) {
        const std::string start = kHeader + "\"kept\"" + kEmpty;
        StartWith(&start);
        // Held without sharing, the file can be neither read nor replaced.
        HANDLE held = CreateFileA(db.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        // Without the handle the run would find a readable file and the test would prove nothing,
        // so this mode ends here.
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        Run failed = RunCase("create", mode);
        // Has to come before File(), which could not open the database while the handle bars all
        // sharing.
        CloseHandle(held);
        EXPECT_EQ((Lines{"create r=-1 err=6 detail=K4X_CONTACTS_ERR_DEVICE"}),
                  Without(failed.lines, "done create"));
        EXPECT_NE(std::string::npos, failed.trace.find("Failed to write contacts database: "))
            << failed.trace;
        EXPECT_NE(std::string::npos, failed.trace.find("Couldn't read ")) << "unreadable is not missing";
        EXPECT_EQ(start, File());
    });
}

// The files each loaded by a real run: what the application lists, and
// whether the run kept the file as contactsdb.csv.bad.
TEST_F(ContactsSystem, FilesOfEveryShapeLoadWithoutLoss)
{
    // Both are longer than the 255 characters a field keeps. In the 5000-character case the "b"
    // behind the long value is still read as field 1, so the cut does not lose the place in the
    // line.
    const std::string long300(300, 'q'), long5000(5000, 'w');
    struct {
        const char* name;
        // The first line counts as the header whatever it says: "h\na\nb,c\n" gives the two
        // records a and b,c.
        std::string content;
        // The expected "rec" lines. A record without values has none, which is why the line of
        // fifteen commas expects an empty list.
        Lines records;
        // Text the trace has to contain; nullptr means that the trace is not looked at.
        const char* traced;
        // True only where reading stops inside a record. A value that is cut or a surplus field is
        // traced too, but the file counts as read.
        bool bad;
    } cases[] = {
        {"header only", kHeader, {}, nullptr, false},
        {"empty file", "", {}, nullptr, false},
        {"fifteen commas", kHeader + kEmpty, {}, nullptr, false},
        {"text after a closing quote",
         kHeader + "a" + kEmpty + "\"x\"y,\r\n",
         {"rec 0 f0=a"},
         "Couldn't read ",
         true},
        {"quote open at the end", kHeader + "a" + kEmpty + "\"open", {"rec 0 f0=a"}, "Couldn't read ", true},
        {"17th field", kHeader + "a,,,,,,,,,,,,,,,,extra\r\n", {"rec 0 f0=a"}, "fieldKnt <= 15", false},
        {"300 characters",
         kHeader + long300 + "\r\n",
         {"rec 0 f0=" + long300.substr(0, 255)},
         "String too long",
         false},
        {"5000-character line",
         kHeader + "\"" + long5000 + "\",b\r\n",
         {"rec 0 f0=" + long5000.substr(0, 255), "rec 0 f1=b"},
         "String too long",
         false},
        {"LF only", "h\na\nb,c\n", {"rec 0 f0=a", "rec 1 f0=b", "rec 1 f1=c"}, nullptr, false},
        {"CR only", "h\ra\rb,c\r", {"rec 0 f0=a", "rec 1 f0=b", "rec 1 f1=c"}, nullptr, false},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + kHeader + "\xC3\xA9" + kEmpty, {"rec 0 f0=\xC3\xA9"}, nullptr, false},
    };
    InBothModes([&](const char* mode) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            StartWith(&c.content);
            Run r = RunCase("dump", mode);
            Lines got = Without(r.lines, "done dump");
            // Guards got[0] and the erase of two lines below; a shorter list ends the remaining
            // cases of this mode.
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ("update r=0 err=0", got[0]);
            // Takes off the update and count lines, so that only the records are compared.
            got.erase(got.begin(), got.begin() + 2);
            EXPECT_EQ(c.records, got);
            if (c.traced != nullptr) {
                EXPECT_NE(std::string::npos, r.trace.find(c.traced)) << r.trace;
            }
            if (c.bad) {
                EXPECT_NE(std::string::npos, r.trace.find("contactsdb.csv.bad")) << r.trace;
            }
            // The terminate writes the store: a file that stopped reading
            // is kept beside it first.
            std::string bad;
            // Checks both ways: the copy has to exist for a bad file and has to be absent for any
            // other. That holds only because StartWith deleted the copy of the case before.
            EXPECT_EQ(c.bad, ReadFile(db + ".bad", &bad));
            if (c.bad) {
                EXPECT_EQ(c.content, bad);
            }
        }
    });
}

// The registry value that names the address book's library, set for a
// test and put back (or removed) after it.
class AddrBookKey {
public:
    // Remembers the default value of the key with its type and raw bytes, then removes the key, so
    // every test starts with no library named.
    AddrBookKey()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            had_ = true;
            BYTE data[1024];
            DWORD size = sizeof data;
            if (RegQueryValueExA(key, NULL, NULL, &type_, data, &size) == ERROR_SUCCESS)
                old_.assign((const char*)data, size);
            RegCloseKey(key);
        }
        Remove();
    }
    ~AddrBookKey()
    {
        Remove();
        if (had_)
            Set(type_, old_);
    }
    // The result is ignored because a key that is already absent is just what the callers want.
    static void Remove() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey); }
    // bytes as stored (a terminator only when given).
    static bool Set(DWORD type, const std::string& bytes)
    {
        HKEY key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
            ERROR_SUCCESS)
            return false;
        // The size is passed as given and no terminator is added, which lets a test store text
        // without one.
        LONG r = RegSetValueExA(key, NULL, 0, type, (const BYTE*)bytes.data(), (DWORD)bytes.size());
        RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }

private:
    static constexpr const char* kKey = "Software\\Microsoft\\WAB\\DLLPath";
    bool had_ = false;
    DWORD type_ = REG_SZ;
    std::string old_;
};

class ContactsAddrBook : public ContactsSystem {
protected:
    void SetUp() override
    {
        ContactsSystem::SetUp();
        seed = std::unique_ptr<TempDir>(new TempDir);
        const std::string seedFile = *seed / "seed.txt";
        ASSERT_TRUE(WriteFile(seedFile,
                              "Ann|Anna|Smith|M|annie|111|222|333|ann@example.org|http://ann|Street 1|Town|"
                              "12345|Land\nBob\n!short\n"));
        SetEnvironmentVariableA("K4X_WAB_SEED", seedFile.c_str());
        SetEnvironmentVariableA("K4X_WAB_DIR", BinDir().c_str());
        standIn = JoinPath(BinDir(), "wab_standin.dll");
        csv = kHeader + "\"csv\"" + kEmpty;
    }
    void TearDown() override
    {
        // NULL removes the variable, so runs started by later tests do not inherit it.
        SetEnvironmentVariableA("K4X_WAB_SEED", NULL);
        SetEnvironmentVariableA("K4X_WAB_DIR", NULL);
        ContactsSystem::TearDown();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the registry is saved
    // and put back around each test of this fixture.
    AddrBookKey key;
    std::unique_ptr<TempDir> seed;
    std::string standIn, csv;
};

const Lines kCsvDump = {"update r=0 err=0", "count r=1 err=0", "rec 0 f0=csv"};
// Ids come from the first word of the ENTRYID, hence 1000 and 1007 rather than 0 and 1. The third
// seeded entry, with the 2-byte ENTRYID, is neither listed nor counted.
const Lines kBookDump = {"update r=0 err=0",
                         "count r=2 err=0",
                         "rec 1000 f0=Ann",
                         "rec 1000 f1=Anna",
                         "rec 1000 f2=Smith",
                         "rec 1000 f3=M",
                         "rec 1000 f4=annie",
                         "rec 1000 f5=111",
                         "rec 1000 f6=222",
                         "rec 1000 f7=333",
                         "rec 1000 f8=ann@example.org",
                         "rec 1000 f9=http://ann",
                         "rec 1000 f10=Street 1",
                         "rec 1000 f11=Town",
                         "rec 1000 f12=12345",
                         "rec 1000 f13=Land",
                         "rec 1007 f0=Bob"};

// Where the registry points decides the back end: a library without
// WABOpen keeps the CSV store; the stand-in, named plainly, through %VAR% or
// without a terminator, is the address book; a library that does not load,
// no value and a value that is no registry text open an address book on
// which everything fails, so the extension does not start.
TEST_F(ContactsAddrBook, TheRegistryValueChoosesTheBackEnd)
{
    const std::string withoutOpen = JoinPath(BinDir(), "wab_without_open.dll");
    // std::string(1, 0) is a single NUL character, stored here as the terminator of the registry
    // text.
    const std::string terminated = standIn + std::string(1, 0);
    struct {
        const char* name;
        bool set;
        DWORD type;
        std::string bytes;
        Lines expected;  // empty: the extension does not start
    } cases[] = {
        {"no value", false, REG_SZ, "", {}},
        {"no WABOpen", true, REG_SZ, withoutOpen + std::string(1, 0), kCsvDump},
        {"a binary value", true, REG_BINARY, terminated, {}},
        {"the stand-in", true, REG_SZ, terminated, kBookDump},
        {"%VAR%", true, REG_EXPAND_SZ, std::string("%K4X_WAB_DIR%\\wab_standin.dll") + std::string(1, 0),
         kBookDump},
        {"no terminator", true, REG_SZ, standIn, kBookDump},
        {"no such file", true, REG_SZ, std::string("C:\\no-such-folder\\wab.dll") + std::string(1, 0), {}},
    };
    InBothModes([&](const char* mode) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The value set by the case before would still be there, and the "no value" case
            // depends on its absence.
            AddrBookKey::Remove();
            if (c.set) {
                ASSERT_TRUE(AddrBookKey::Set(c.type, c.bytes));
            }
            StartWith(&csv);
            // Where the extension is not to start, no "done" line is asked for.
            Run r = RunCase("dump", mode, " --ContactsFromAddrBook=true", !c.expected.empty());
            if (c.expected.empty()) {
                ASSERT_EQ(1u, r.lines.size());
                // Only the start of the line is compared; what follows "ext r=1" is left open.
                EXPECT_EQ(0u, r.lines[0].find("ext r=1")) << r.lines[0];
            } else {
                EXPECT_EQ(c.expected, Without(r.lines, "done dump"));
            }
            EXPECT_NE(std::string::npos, r.trace.find("InitAddrBook"));
            EXPECT_EQ(csv, File()) << "the CSV store stays as it was";
        }
    });
}

TEST_F(ContactsAddrBook, EntriesAreListedReadChangedCreatedAndDeleted)
{
    ASSERT_TRUE(AddrBookKey::Set(REG_SZ, standIn + std::string(1, 0)));
    const std::string param = " err=1 detail=K4X_CONTACTS_ERR_PARAM";
    // Field 14 has no counterpart in the address book and answers 0 here, while the CSV store
    // answers 1 for it.
    Lines expected = {"update r=0 err=0", "count r=2 err=0", "supported14 r=0 err=0", "supported13 r=1 err=0",
                      "id r=1000 err=0"};
    // Entries 2 to 15 of kBookDump are Ann's fourteen values; the last entry is Bob's. This case
    // prints the index instead of the id, so the eight characters "rec 1000" are replaced: "rec
    // 1000 f0=Ann" becomes "rec 0 f0=Ann".
    for (size_t i = 2; i < kBookDump.size() - 1; ++i)
        expected.push_back("rec 0" + kBookDump[i].substr(8));
    for (const char* l : {"values14 r=1 err=1 detail=K4X_CONTACTS_ERR_PARAM", "id r=1007 err=0",
                          "rec 1 f0=Bob", "values14 r=1 err=1 detail=K4X_CONTACTS_ERR_PARAM"})
        expected.push_back(l);
    // An index equal to the count is already out of range.
    expected.push_back("idcount r=-1" + param);
    expected.push_back("get14 r=1" + param);
    expected.push_back("entry1 r=1" + param);
    for (const char* l : {"small r=1 err=1000 detail=K4X_CONTACTS_ERR_INSUFF", "unknown r=1 err=0",
                          "set r=0 err=0", "get r=0 err=0", "value=Changed"})
        expected.push_back(l);
    expected.push_back("set14 r=1" + param);
    // The short entry is not listed but has used up id 1014, so the next new entry gets 1021. Both
    // modes expect the same id because each run is a new process that seeds its own list.
    for (const char* l :
         {"created=1021", "count r=3 err=0", "getnew r=0 err=0", "value=NewContact", "delete r=0 err=0",
          "count r=2 err=0", "deleteagain r=1 err=5 detail=K4X_CONTACTS_ERR_UNAVAIL"})
        expected.push_back(l);
    InBothModes([&](const char* mode) {
        StartWith(&csv);
        Run r = RunCase("book", mode, " --ContactsFromAddrBook=true");
        EXPECT_EQ(expected, Without(r.lines, "done book"));
        EXPECT_EQ(csv, File());
    });
}

TEST_F(ContactsAddrBook, SwitchingTheSettingWhileRunningSwitchesAtOnce)
{
    ASSERT_TRUE(AddrBookKey::Set(REG_SZ, standIn + std::string(1, 0)));
    InBothModes([&](const char* mode) {
        StartWith(&csv);
        // Started without the setting: the count of 1 comes from the CSV file, and the count of 2
        // and "Ann" from the address book once the case has set it.
        Run r = RunCase("switch", mode);
        EXPECT_EQ((Lines{"count r=1 err=0", "set r=0", "count r=2 err=0", "get r=0 err=0", "value=Ann"}),
                  Without(r.lines, "done switch"));
        EXPECT_NE(std::string::npos, r.trace.find("InitAddrBook"));
    });
}

}  // namespace
