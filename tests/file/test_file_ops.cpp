// Path operations, properties and merged directory listings.
#include "file_test_support.h"

#include <string.h>

#include <string>
#include <vector>

using namespace filetest;

namespace {

// Runs the path calls against host directories that stand for the ROM and RAM drives. A test puts
// files and directories on the host, calls the library with prefixed, unprefixed or null paths,
// then checks the return value, the code from FileError() and what the host holds afterwards.
// Unprefixed reads see both drives with RAM ahead of ROM, while changes land in RAM, so several
// checks look at both sides. Later steps in a test build on files that earlier ones created,
// copied or removed, so their order matters.
class FileOps : public FileTest {
protected:
    // Reads a listing to its end and closes it; a null dir lists the drives. The loop stops on any
    // non-zero result, so the NO_MORE check is what tells a normal end from a failure. EXPECT is
    // used with an explicit return because the ASSERT macros need a function returning void.
    std::vector<std::string> List(const char* dir)
    {
        std::vector<std::string> names;
        k4xFileList* l = k4xFileListDirectory(dir);
        EXPECT_NE(nullptr, l) << (dir ? dir : "(drives)");
        if (l == nullptr)
            return names;
        char name[128];
        while (k4xFileListNext(l, name, sizeof name) == 0)
            names.push_back(name);
        EXPECT_EQ(K4X_FILE_ERR_NO_MORE, FileError());
        EXPECT_EQ(0, k4xFileListClose(l));
        return names;
    }
};

TEST_F(FileOps, ListingsMergeRomAndRamSortedAndOnce)
{
    CreateDirectoryA(Rom("lv").c_str(), nullptr);
    CreateDirectoryA(Ram("lv").c_str(), nullptr);
    for (const char* n : {"Common.dat", "b_rom", "Zed"})
        ASSERT_TRUE(WriteHostFile(Rom(std::string("lv\\") + n), "r"));
    // common.dat is in both drives with different case and has to come out once, in lower case.
    // The name starting with byte 0xe9 has to sort after "zed", which holds for unsigned bytes
    // (233 against 122 for 'z'); as signed chars it would come first.
    for (const char* n : {"common.dat", "a_ram", "\xe9t\xe9"})
        ASSERT_TRUE(WriteHostFile(Ram(std::string("lv\\") + n), "w"));
    EXPECT_EQ((std::vector<std::string>{"a_ram", "b_rom", "common.dat", "zed", "\xe9t\xe9"}), List("LV"));
    EXPECT_EQ((std::vector<std::string>{"b_rom", "common.dat", "zed"}), List("rom://lv"));
    EXPECT_EQ((std::vector<std::string>{"ram://", "rom://"}), List(nullptr));  // raw:// never listed
    CreateDirectoryA(Ram("empty").c_str(), nullptr);
    // An empty directory still gives a list, and the end shows at the first read. A missing
    // directory fails earlier, at the open, with no list to close.
    k4xFileList* l = k4xFileListDirectory("empty");
    ASSERT_NE(nullptr, l);
    char name[8];
    EXPECT_EQ(1, k4xFileListNext(l, name, sizeof name));
    EXPECT_EQ(K4X_FILE_ERR_NO_MORE, FileError());
    EXPECT_EQ(0, k4xFileListClose(l));
    EXPECT_EQ(nullptr, k4xFileListDirectory("nothere"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_EQ(nullptr, k4xFileListDirectory(""));
    EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
}

TEST_F(FileOps, ListHandles)
{
    ASSERT_TRUE(WriteHostFile(Rom("abcdef"), "x"));
    ASSERT_TRUE(WriteHostFile(Rom("b"), "x"));
    // Four lists may be open at once, even on the same directory. The fifth is refused with
    // TOO_MANY until a close gives a place back.
    k4xFileList* lists[4];
    for (auto& l : lists) {
        l = k4xFileListDirectory("rom://");
        ASSERT_NE(nullptr, l);
    }
    EXPECT_EQ(nullptr, k4xFileListDirectory("rom://"));
    EXPECT_EQ(K4X_FILE_ERR_TOO_MANY, FileError());
    EXPECT_EQ(0, k4xFileListClose(lists[3]));
    lists[3] = k4xFileListDirectory("rom://");
    ASSERT_NE(nullptr, lists[3]);
    char small[4];
    // Four bytes hold three characters and the terminator, so "abcdef" comes back as "abc". The
    // rest of a cut name is dropped: the next call moves on to "b".
    EXPECT_EQ(0, k4xFileListNext(lists[0], small, sizeof small));
    EXPECT_STREQ("abc", small);
    EXPECT_EQ(0, k4xFileListNext(lists[0], small, sizeof small));
    EXPECT_STREQ("b", small);
    // Both files written above have been read by now, yet the code is PARAM and not NO_MORE: a
    // null buffer is an error of its own.
    EXPECT_EQ(1, k4xFileListNext(lists[0], nullptr, 4));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    for (auto& l : lists)
        EXPECT_EQ(0, k4xFileListClose(l));
    // The handle is stale from here on, and both a second close and a read have to report failure.
    EXPECT_EQ(1, k4xFileListClose(lists[0]));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    EXPECT_EQ(1, k4xFileListNext(lists[0], small, sizeof small));
}

TEST_F(FileOps, Properties)
{
    ASSERT_TRUE(WriteHostFile(Rom("p.txt"), "12345"));
    CreateDirectoryA(Rom("dir").c_str(), nullptr);
    EXPECT_EQ(1, k4xFileGetFileInt("p.txt", K4X_FILE_ISFILE));
    EXPECT_EQ(0, k4xFileGetFileInt("q.txt", K4X_FILE_ISFILE));
    EXPECT_EQ(0, FileError());  // asked quietly
    // raw:// paths are files only where the host has them.
    EXPECT_EQ(1, k4xFileGetFileInt(("raw://" + Rom("p.txt")).c_str(), K4X_FILE_ISFILE));
    EXPECT_EQ(0, k4xFileGetFileInt(("raw://" + Rom("q.txt")).c_str(), K4X_FILE_ISFILE));
    EXPECT_EQ(0, k4xFileGetFileInt(("raw://" + Rom("dir")).c_str(), K4X_FILE_ISFILE));
    EXPECT_EQ(0, FileError());
    EXPECT_EQ(1, k4xFileGetFileInt("dir", K4X_FILE_ISDIR));
    EXPECT_EQ(0, k4xFileGetFileInt("p.txt", K4X_FILE_ISDIR));
    EXPECT_EQ(5, k4xFileGetFileInt("p.txt", K4X_FILE_SIZE));
    // SIZE has no harmless answer for a missing file, so it gives -1 and sets an error, where
    // ISFILE just answers 0.
    EXPECT_EQ(-1, k4xFileGetFileInt("q.txt", K4X_FILE_SIZE));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_EQ(0, k4xFileGetFileInt("rom://p.txt", K4X_FILE_ISWRITEABLE));
    EXPECT_EQ(-1, k4xFileGetFileInt("q.txt", K4X_FILE_ISWRITEABLE));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_FALSE(HostExists(Ram("p.txt")));
    EXPECT_EQ(1, k4xFileGetFileInt("p.txt", K4X_FILE_ISWRITEABLE));  // copies it to RAM
    EXPECT_TRUE(HostExists(Ram("p.txt")));
    EXPECT_EQ(-1, k4xFileGetFileInt("p.txt", 99));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    EXPECT_EQ(-1, k4xFileGetFileInt(nullptr, 0));

    // Last write time in ms since 1970: a file written now.
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    // A FILETIME counts 100 ns steps since 1601. Dividing by 10000 gives milliseconds, and
    // 11644473600000 is the milliseconds from 1601 to 1970, so midnight on 1 January 1970 comes
    // out as 0.
    u64 now = ((((u64)ft.dwHighDateTime << 32) | ft.dwLowDateTime) / 10000) - 11644473600000ULL;
    u64 t = k4xFileGetLastWriteTime("p.txt");
    // The smaller value is taken from the larger because the type is unsigned and would wrap. Two
    // minutes of slack cover the time between writing the file and reading the clock.
    EXPECT_LT(t > now ? t - now : now - t, 120000u);
    EXPECT_EQ((s64)t, k4xFileGetFileInt("p.txt", K4X_FILE_MODIFIED_DATE));
    EXPECT_EQ((u64)-1, k4xFileGetLastWriteTime("q.txt"));

    char buf[16];
    EXPECT_STREQ("ram://", k4xFileGetFileString("p.txt", K4X_FILE_DRIVE_PREFIX, buf, sizeof buf));
    EXPECT_STREQ("rom://", k4xFileGetFileString("rom://p.txt", K4X_FILE_DRIVE_PREFIX, buf, sizeof buf));
    EXPECT_STREQ("ro", k4xFileGetFileString("rom://p.txt", K4X_FILE_DRIVE_PREFIX, buf, 3));
    EXPECT_EQ(nullptr, k4xFileGetFileString("dir", K4X_FILE_DRIVE_PREFIX, buf, sizeof buf));  // not a file
    EXPECT_EQ(nullptr, k4xFileGetFileString("p.txt", 1, buf, sizeof buf));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    EXPECT_EQ(nullptr, k4xFileGetFileString(nullptr, 7, buf, sizeof buf));

    EXPECT_EQ(1, k4xFileGetInt(K4X_FILE_ROM_EXISTS));
    EXPECT_EQ(-1, k4xFileGetInt(0));
    EXPECT_EQ(1, k4xFileSetInt(1, 1));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    // With ROM taken away, p.txt is still found through its RAM copy.
    k4xFileSetDrive("rom://", nullptr);
    EXPECT_EQ(0, k4xFileGetInt(K4X_FILE_ROM_EXISTS));
    EXPECT_EQ(1, k4xFileCheckExists("p.txt"));
    EXPECT_EQ(0, k4xFileCheckExists("dir"));
}

TEST_F(FileOps, RenameDeleteAndDirectories)
{
    ASSERT_TRUE(Put("a.txt", "a"));
    ASSERT_TRUE(Put("b.txt", "b"));
    EXPECT_EQ(0, k4xFileRename("a.txt", "A.TXT"));  // onto itself: nothing to do
    // A rename does not replace an existing target, so b.txt keeps its content and a.txt its name.
    EXPECT_EQ(1, k4xFileRename("a.txt", "b.txt"));
    EXPECT_EQ(K4X_FILE_ERR_EXISTS, FileError());
    EXPECT_EQ(1, k4xFileRename("none.txt", "c.txt"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_EQ(0, k4xFileRename("a.txt", "c.txt"));
    EXPECT_FALSE(HostExists(Ram("a.txt")));
    EXPECT_TRUE(HostExists(Ram("c.txt")));
    ASSERT_TRUE(WriteHostFile(Rom("r.txt"), "r"));
    EXPECT_EQ(1, k4xFileRename("rom://r.txt", "ram://r.txt"));
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());
    EXPECT_NE(std::string::npos, FileErrorText().find("Cannot rename across drives"));
    EXPECT_EQ(0, k4xFileMakeDirectory("d"));
    EXPECT_TRUE(HostIsDir(Ram("d")));
    EXPECT_EQ(1, k4xFileMakeDirectory("d"));
    EXPECT_EQ(K4X_FILE_ERR_EXISTS, FileError());
    EXPECT_EQ(1, k4xFileRename("d", "e"));  // directories are not renamed
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_EQ(0, k4xFileDelete("c.txt"));
    EXPECT_EQ(1, k4xFileDelete("c.txt"));
    EXPECT_EQ(1, k4xFileDelete("rom://r.txt"));
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());
    EXPECT_EQ(1, k4xFileDelete("r.txt"));  // unprefixed: only RAM is written, and nothing is copied
    EXPECT_TRUE(HostExists(Rom("r.txt")));
    EXPECT_FALSE(HostExists(Ram("r.txt")));
    EXPECT_EQ(0, k4xFileDeleteDirectory("d"));
    EXPECT_FALSE(HostExists(Ram("d")));
    // Truncate copies a ROM-only file first and cuts the copy.
    ASSERT_TRUE(WriteHostFile(Rom("t.txt"), "123456"));
    // Six bytes in ROM become a two-byte copy in RAM, and the ROM file has to keep all six.
    EXPECT_EQ(0, k4xFileTruncate("t.txt", 2));
    std::string data;
    EXPECT_TRUE(ReadHostFile(Ram("t.txt"), &data));
    EXPECT_EQ("12", data);
    EXPECT_TRUE(ReadHostFile(Rom("t.txt"), &data));
    EXPECT_EQ("123456", data);
    // Truncate fails while the file is held open.
    k4xFile* f = k4xFileOpen("t.txt", "rb");
    EXPECT_EQ(1, k4xFileTruncate("t.txt", 1));
    k4xFileClose(f);
}

}  // namespace
