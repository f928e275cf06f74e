// Drives, device-path checking, host paths and resolution over the drives.
#include "file_test_support.h"

#include <string.h>

#include <algorithm>

#include "k4x_systest.h"

using namespace filetest;

namespace {

class FileDrives : public FileTest {};

TEST_F(FileDrives, PathsAreNormalisedBeforeUse)
{
    CreateDirectoryA(Rom("data").c_str(), nullptr);
    ASSERT_TRUE(WriteHostFile(Rom("data\\file.txt"), "x"));
    char out[K4X_FILE_DEVICE_PATH_SIZE];
    EXPECT_FALSE(k4xFileCheckPath(out, "ROM://Data\\File.TXT", K4X_DEVICE_FILE));
    EXPECT_STREQ("rom://data/file.txt", out);
    EXPECT_EQ(&g_k4xFileGlobals.fileSystems[K4X_FILE_DRIVE_ROM],
              k4xFileResolve("ROM://Data\\File.TXT", 0, K4X_DEVICE_FILE));
    EXPECT_FALSE(k4xFileCheckPath(out, "//a//b/", K4X_DEVICE_FILE));
    EXPECT_STREQ("a/b", out);
    EXPECT_FALSE(k4xFileCheckPath(out, "/", K4X_DEVICE_FILE));
    EXPECT_STREQ("/", out);
}

TEST_F(FileDrives, PathLengthLimits)
{
    char out[K4X_FILE_DEVICE_PATH_SIZE];
    std::string ok = "rom://" + std::string(121, 'a');  // 127 characters
    std::string tooLong = ok + "a";
    EXPECT_FALSE(k4xFileCheckPath(out, ok.c_str(), K4X_DEVICE_FILE));
    EXPECT_TRUE(k4xFileCheckPath(out, tooLong.c_str(), K4X_DEVICE_FILE));
    EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
    EXPECT_NE(std::string::npos, FileErrorText().find("Path too long"));
    // raw:// takes any host path Windows opens: up to MAX_PATH - 1 after the prefix.
    std::string raw = "raw://" + std::string(259, 'a');  // 265 characters
    EXPECT_FALSE(k4xFileCheckPath(out, raw.c_str(), K4X_DEVICE_FILE));
    EXPECT_TRUE(k4xFileCheckPath(out, (raw + "a").c_str(), K4X_DEVICE_FILE));
    EXPECT_TRUE(k4xFileCheckPath(out, nullptr, K4X_DEVICE_FILE));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
}

TEST_F(FileDrives, DrivePrefixesAndIndices)
{
    EXPECT_EQ(1, k4xFileSetDrive("rom:/", rom_.c_str()));
    EXPECT_EQ(1, k4xFileSetDrive("rom://x", rom_.c_str()));
    EXPECT_EQ(1, k4xFileSetDrive("ext://", rom_.c_str()));
    EXPECT_EQ(0, k4xFileGetDriveIndex("rom://a"));
    EXPECT_EQ(1, k4xFileGetDriveIndex("RAM://a"));
    EXPECT_EQ(3, k4xFileGetDriveIndex("raw://c:/x"));
    EXPECT_EQ(-1, k4xFileGetDriveIndex("rst://a"));  // not mounted
    EXPECT_EQ(-1, k4xFileGetDriveIndex("a/b"));
    EXPECT_EQ(-1, k4xFileGetDriveIndex(nullptr));
    EXPECT_STREQ("", k4xFileGetDrivePrefix(3));
    EXPECT_EQ(rom_.c_str(), k4xFileGetDrivePrefix(0));  // the caller's text, not a copy
    EXPECT_EQ(nullptr, k4xFileGetDrivePrefix(4));
    EXPECT_EQ(0, k4xFileSetDrive("rom://", nullptr));
    EXPECT_EQ(nullptr, k4xFileGetDrivePrefix(0));
    EXPECT_FALSE(g_k4xFileGlobals.fileSystems[0].valid);
}

TEST_F(FileDrives, SystemPathManual)
{
    char out[K4X_FILE_HOST_PATH_SIZE];
    EXPECT_EQ(0, k4xFileGetSystemPathManual(out, "rom://Sub/File.txt", 0, sizeof out, K4X_DEVICE_FILE));
    EXPECT_EQ(rom_ + "\\sub\\file.txt", out);
    EXPECT_EQ(0, k4xFileGetSystemPathManual(out, "rom://", 0, sizeof out, K4X_DEVICE_FILE));
    EXPECT_EQ(rom_, out);
    EXPECT_EQ(0, k4xFileGetSystemPathManual(out, "raw://C:/Any/Thing", 3, sizeof out, K4X_DEVICE_FILE));
    EXPECT_STREQ("C:/Any/Thing", out);
    EXPECT_EQ(1, k4xFileGetSystemPathManual(out, "rom://a/../../x", 0, sizeof out, K4X_DEVICE_FILE));
    EXPECT_STREQ(" <invalid path>", out);
    EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
    EXPECT_EQ(1, k4xFileGetSystemPathManual(out, "rom://c:/x", 0, sizeof out, K4X_DEVICE_FILE));
    EXPECT_STREQ(" <invalid path>", out);
    EXPECT_EQ(1, k4xFileGetSystemPathManual(out, "rom://..", 0, sizeof out, K4X_DEVICE_FILE));
    EXPECT_STREQ(" <invalid path>", out);
    // No host path for a device or a stream, whoever asks.
    for (const char* p : {"ram://sub/NUL.txt", "ram://x.txt:s"}) {
        EXPECT_EQ(1, k4xFileGetSystemPathManual(out, p, 1, sizeof out, K4X_DEVICE_FILE)) << p;
        EXPECT_STREQ("", out);
        EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
    }
    EXPECT_EQ(1, k4xFileGetSystemPathManual(out, "", 0, sizeof out, K4X_DEVICE_FILE));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    EXPECT_EQ(1, k4xFileGetSystemPathManual(out, "rst://x", 2, sizeof out, K4X_DEVICE_FILE));
    EXPECT_EQ(K4X_FILE_ERR_INVALID_DRIVE, FileError());
    // The root is a folder below both ROM and RAM.
    EXPECT_FALSE(k4xFileSetRoot("Game"));
    EXPECT_EQ(0, k4xFileGetSystemPathManual(out, "ram://a", 1, sizeof out, K4X_DEVICE_FILE));
    EXPECT_EQ(ram_ + "\\game\\a", out);
    EXPECT_TRUE(k4xFileSetRoot(std::string(128, 'r').c_str()));
    // A host path that does not fit the caller's buffer is refused, never cut.
    char small[8];
    EXPECT_EQ(0, k4xFileGetSystemPathManual(small, "raw://abcdefg", 3, sizeof small, K4X_DEVICE_FILE));
    EXPECT_STREQ("abcdefg", small);
    EXPECT_EQ(1, k4xFileGetSystemPathManual(small, "raw://abcdefgh", 3, sizeof small, K4X_DEVICE_FILE));
    EXPECT_STREQ("", small);
    EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
    EXPECT_NE(std::string::npos, FileErrorText().find("is 8 characters long (at most 7)")) << FileErrorText();
    EXPECT_EQ(1, k4xFileGetSystemPathManual(small, "ram://abc", 1, sizeof small, K4X_DEVICE_FILE));
    EXPECT_STREQ("", small);
    EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
}

// None of these may touch anything outside the drive folders: the
// fixture checks parent.txt after every test, and here nothing new may
// appear beside the folders.
TEST_F(FileDrives, HostilePathsStayInsideTheirDrive)
{
    // Windows devices (any case, with or without an extension, in any
    // element) and streams: the host would open a device or a stream, not
    // a file in the drive's folder.
    const char* const devices[] = {
        "ram://nul",          "ram://NUL.txt", "rom://aux.tar.gz", "ram://sub/con", "ram://Con/x.txt",
        "ram://prn.",         "ram://com1",    "ram://COM9.log",   "ram://lpt1",    "ram://LPT9.dat",
        "ram://nul .txt",     "nul",           "con.txt",          "sub/aux/x",     "ram://x.txt:s",
        "ram://x.txt::$DATA", "x.txt:s",       "ram://sub:s/x",    "ram://c:x",
    };
    const char* hostile[] = {
        "rom://..",
        "rom://../parent.txt",
        "ram://a/../../parent.txt",
        "rom://./../parent.txt",
        "ram://..\\parent.txt",
        "RAM://A/..\\..\\Parent.TXT",
        "..",
        "../parent.txt",
        "a/../../parent.txt",
        "ram://../ram/../parent.txt",
        "ram://c:/parent.txt",
        "ram://../x/new.txt",
        "ram://../../../../../../../../../../../../../../../../../../../../windows/win.ini",
        "ram://.../parent.txt",
        "ram://.. /parent.txt",
        "ram://../ /parent.txt",
        "ram://a/.../../parent.txt",
        "ram://..../parent.txt",
        "ram://.. ./parent.txt",
        "ram://%2e%2e/parent.txt",
        "ram://\\\\?\\c:\\x",
        // Blanks after a last ".." go after it has been folded away.
        "ram:///.. ",
        "rom:///..\f",
        "ram:///a/../.. ",
        "ram://x/../../.. ",
        devices[0],
        devices[1],
        devices[2],
        devices[3],
        devices[4],
        devices[5],
        devices[6],
        devices[7],
        devices[8],
        devices[9],
        devices[10],
        devices[11],
        devices[12],
        devices[13],
        devices[14],
        devices[15],
        devices[16],
        devices[17],
        devices[18],
    };
    static_assert(sizeof devices / sizeof devices[0] == 19, "every device path is in the hostile table");
    std::string overlong = "ram://" + std::string(150, 'a') + "/../../parent.txt";
    for (const char* p : hostile) {
        SCOPED_TRACE(p);
        EXPECT_EQ(nullptr, k4xFileOpen(p, "rb"));
        EXPECT_EQ(nullptr, k4xFileOpen(p, "r+b"));
        EXPECT_EQ(nullptr, k4xFileOpen(p, "wb"));
        EXPECT_EQ(nullptr, k4xFileOpen(p, "ab"));
        EXPECT_EQ(0, k4xFileCheckExists(p));
        EXPECT_EQ(1, k4xFileDelete(p));
        EXPECT_EQ(1, k4xFileTruncate(p, 0));
        EXPECT_EQ(1, k4xFileMakeDirectory(p));
        EXPECT_EQ(1, k4xFileDeleteDirectory(p));
        EXPECT_EQ(1, k4xFileRename(p, "ram://moved.txt"));
        EXPECT_EQ(nullptr, k4xFileListDirectory(p));
        EXPECT_EQ(0, k4xFileGetFileInt(p, K4X_FILE_ISFILE));
        EXPECT_EQ(-1, k4xFileGetFileInt(p, K4X_FILE_SIZE));
        // A host path handed out (to the library loader, media) stays in a drive folder.
        for (int code : {9, 20}) {
            char host[K4X_FILE_HOST_PATH_SIZE];
            if (k4xFileResolveSystemPath(host, p, code, sizeof host, K4X_DEVICE_FILE) == 0) {
                char full[MAX_PATH];
                GetFullPathNameA(host, sizeof full, full, nullptr);
                EXPECT_TRUE(_strnicmp(full, rom_.c_str(), rom_.size()) == 0 ||
                            _strnicmp(full, ram_.c_str(), ram_.size()) == 0)
                    << full;
            }
        }
    }
    // The climbing forms are refused as invalid paths, not merely missing.
    for (const char* p :
         {"rom://..", "rom://../parent.txt", "ram://a/../../parent.txt", "..\\parent.txt", "ram:///.. "}) {
        SCOPED_TRACE(p);
        FileError();
        EXPECT_EQ(nullptr, k4xFileOpen(p, "rb"));
        EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
    }
    for (const char* p : devices) {
        SCOPED_TRACE(p);
        FileError();
        EXPECT_EQ(nullptr, k4xFileOpen(p, "wb"));
        EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
    }
    EXPECT_EQ(nullptr, k4xFileOpen(overlong.c_str(), "wb"));
    EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
    EXPECT_FALSE(HostExists(Root("x")));
    EXPECT_FALSE(HostExists(Root("moved.txt")));
    // A name that merely starts with two dots is an ordinary file; so are
    // names that only begin like a device.
    EXPECT_TRUE(Put("ram://..data", "ok"));
    EXPECT_TRUE(HostExists(Ram("..data")));
    for (const char* name : {"nulls.txt", "com10", "lpt0.log", "console", "auxiliary.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Put((std::string("ram://") + name).c_str(), "ok"));
        EXPECT_TRUE(HostExists(Ram(name)));
    }

    // A folder that exists only in the process's current folder is no
    // drive's: writing below it is not found, and nothing appears there.
    ASSERT_TRUE(k4xtest::MakeFolders(Root("cwd\\cwdonly")));
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(Root("cwd").c_str()));
    FileError();
    EXPECT_EQ(nullptr, k4xFileOpen("cwdonly/new.txt", "wb"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_EQ(1, k4xFileMakeDirectory("cwdonly/sub"));
    SetCurrentDirectoryA(previous);
    EXPECT_FALSE(HostExists(Ram("cwdonly")));
    EXPECT_FALSE(HostExists(Root("cwd\\cwdonly\\new.txt")));
    EXPECT_FALSE(HostExists(Root("cwd\\cwdonly\\sub")));

    // A RAM folder of 255 and more characters: what fits MAX_PATH works,
    // longer host paths are refused with their length, never cut into a
    // shorter name (which two device paths would then share).
    struct Deep {
        size_t folderLength;
        const char* path;
        bool fits;
        const char* cutName;  // what a cut at 255 characters would have named
    } const deep[] = {
        {255, "ram://ab", true, nullptr},         {255, "ram://abcd", false, nullptr},
        {259, "ram://a", false, nullptr},         {250, "ram://abcdef.txt", false, "abcd"},
        {250, "ram://abcdXY.txt", false, "abcd"},
    };
    for (const Deep& d : deep) {
        SCOPED_TRACE(std::string(d.path) + " below " + std::to_string(d.folderLength));
        std::string folder = Root("deep");
        while (folder.size() < d.folderLength)
            folder += "\\" + std::string(std::min<size_t>(60, d.folderLength - folder.size() - 1), 'f');
        ASSERT_EQ(d.folderLength, folder.size());
        ASSERT_TRUE(k4xtest::MakeFolders(folder));
        static std::string s_folder;
        s_folder = folder;
        ASSERT_EQ(0, k4xFileSetDrive("ram://", s_folder.c_str()));
        FileError();
        EXPECT_EQ(d.fits, Put(d.path, "d"));
        if (!d.fits) {
            EXPECT_EQ(K4X_FILE_ERR_INVALID_PATH, FileError());
            EXPECT_NE(std::string::npos, FileErrorText().find(" characters long (at most 259)"))
                << FileErrorText();
        }
        if (d.cutName != nullptr) {
            EXPECT_FALSE(HostExists(folder + "\\" + d.cutName));
        }
    }
    ASSERT_EQ(0, k4xFileSetDrive("ram://", ram_.c_str()));
    // raw:// names host paths by design.
    std::string raw = "raw://" + Root("parent.txt");
    std::string data;
    EXPECT_TRUE(Get(raw.c_str(), &data));
    EXPECT_EQ("outside", data);
}

TEST_F(FileDrives, ResolutionOrderFromUserFileSystemsDownToRom)
{
    ASSERT_TRUE(WriteHostFile(Rom("both.txt"), "rom"));
    ASSERT_TRUE(WriteHostFile(Ram("both.txt"), "ram"));
    ASSERT_TRUE(WriteHostFile(Rom("romonly.txt"), "rom"));
    k4xFileSystem* rom = &g_k4xFileGlobals.fileSystems[0];
    k4xFileSystem* ram = &g_k4xFileGlobals.fileSystems[1];
    EXPECT_EQ(ram, k4xFileResolve("both.txt", 0, K4X_DEVICE_FILE));
    EXPECT_EQ(rom, k4xFileResolve("romonly.txt", 0, K4X_DEVICE_FILE));
    EXPECT_EQ(rom, k4xFileResolve("rom://both.txt", 0, K4X_DEVICE_FILE));
    EXPECT_EQ(nullptr, k4xFileResolve("ram://romonly.txt", 0, K4X_DEVICE_FILE));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_EQ(nullptr, k4xFileResolve("nowhere.txt", K4X_FILE_RESOLVE_QUIET, K4X_DEVICE_FILE));
    EXPECT_EQ(0, FileError());
    std::string data;
    EXPECT_TRUE(Get("both.txt", &data));
    EXPECT_EQ("ram", data);
    // With DIR, a raw:// path that is no host directory resolves to null, silently.
    std::string rawFile = "raw://" + Rom("both.txt");
    FileError();
    EXPECT_EQ(nullptr, k4xFileResolve(rawFile.c_str(), K4X_FILE_RESOLVE_DIR, K4X_DEVICE_FILE));
    EXPECT_EQ(0, FileError());
    std::string rawDir = "raw://" + rom_;
    EXPECT_EQ(&g_k4xFileGlobals.fileSystems[3],
              k4xFileResolve(rawDir.c_str(), K4X_FILE_RESOLVE_DIR, K4X_DEVICE_FILE));
    // A raw:// file opens whatever drives are mounted.
    k4xFileSetDrive("rom://", nullptr);
    k4xFileSetDrive("ram://", nullptr);
    EXPECT_TRUE(Get(rawFile.c_str(), &data));
    EXPECT_EQ("rom", data);
}

TEST_F(FileDrives, UnprefixedWritesGoToRamAndCopyRomFilesFirst)
{
    // save.dat with a parent test lands on RAM: its parent "/" is the RAM folder.
    EXPECT_EQ(&g_k4xFileGlobals.fileSystems[1],
              k4xFileResolve("save.dat", K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_PARENT, K4X_DEVICE_FILE));
    ASSERT_TRUE(Put("save.dat", "s"));
    EXPECT_TRUE(HostExists(Ram("save.dat")));
    EXPECT_FALSE(HostExists(Rom("save.dat")));

    CreateDirectoryA(Rom("levels").c_str(), nullptr);
    ASSERT_TRUE(WriteHostFile(Rom("levels\\One.dat"), "original"));
    SetFileAttributesA(Rom("levels\\One.dat").c_str(), FILE_ATTRIBUTE_READONLY);
    k4xFile* f = k4xFileOpen("levels/one.dat", "r+b");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(&g_k4xFileGlobals.fileSystems[1], f->fileSystem);
    EXPECT_EQ(1u, k4xFileWrite("O", 1, 1, f));
    EXPECT_EQ(0, k4xFileClose(f));
    std::string data;
    EXPECT_TRUE(ReadHostFile(Ram("levels\\One.dat"), &data));  // the host's own spelling of the leaf
    EXPECT_EQ("Original", data);
    EXPECT_TRUE(ReadHostFile(Rom("levels\\One.dat"), &data));
    EXPECT_EQ("original", data);
    EXPECT_EQ(0u, GetFileAttributesA(Ram("levels\\One.dat").c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(Rom("levels\\One.dat").c_str(), FILE_ATTRIBUTE_NORMAL);

    // A prefixed ROM path cannot be written.
    ASSERT_TRUE(WriteHostFile(Rom("x"), "x"));
    EXPECT_EQ(nullptr, k4xFileOpen("rom://x", "r+b"));
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());
    EXPECT_EQ(nullptr, k4xFileResolve("rom://x", K4X_FILE_RESOLVE_WRITE, K4X_DEVICE_FILE));
    EXPECT_NE(std::string::npos, FileErrorText().find("Attempt to open read-only file rom://x for writing"));
    // NO_COPY leaves RAM alone.
    ASSERT_TRUE(WriteHostFile(Rom("keep.txt"), "k"));
    EXPECT_EQ(
        nullptr,
        k4xFileResolve("keep.txt", K4X_FILE_RESOLVE_WRITE | K4X_FILE_RESOLVE_NO_COPY | K4X_FILE_RESOLVE_QUIET,
                       K4X_DEVICE_FILE));
    EXPECT_FALSE(HostExists(Ram("keep.txt")));
}

TEST_F(FileDrives, WritingIntoARomOnlyFolderCreatesItOnRam)
{
    CreateDirectoryA(Rom("a").c_str(), nullptr);
    CreateDirectoryA(Rom("a\\b").c_str(), nullptr);
    ASSERT_TRUE(Put("a/b/new.txt", "n"));
    EXPECT_TRUE(HostExists(Ram("a\\b\\new.txt")));
    EXPECT_EQ(nullptr, k4xFileOpen("nodir/new.txt", "wb"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
}

TEST_F(FileDrives, ExtraDrivesFromSettings)
{
    std::string extra = Root("extra");
    CreateDirectoryA(extra.c_str(), nullptr);
    ASSERT_TRUE(WriteHostFile(extra + "\\e.txt", "e"));
    // The ID is the device prefix, the "prefix" the host folder.
    fileservices::SetK4xSetting("ExtraDrive0_ID", "Ext://");
    fileservices::SetK4xSetting("ExtraDrive0_prefix", extra.c_str());
    k4xFileSetupExtraDrives();
    EXPECT_TRUE(fileservices::Asserts().empty());
    EXPECT_EQ(4, k4xFileGetDriveIndex("ext://e.txt"));
    EXPECT_EQ(4, k4xFileGetDriveIndex("EXT://e.txt"));
    std::string data;
    EXPECT_TRUE(Get("ext://e.txt", &data));
    EXPECT_EQ("e", data);
    EXPECT_EQ(nullptr, k4xFileOpen("e.txt", "rb"));  // extra drives answer only their own prefix
    EXPECT_TRUE(Put("ext://w.txt", "w"));
    EXPECT_TRUE(HostExists(extra + "\\w.txt"));
    EXPECT_STREQ(rom_.c_str(), k4xMetricsGetString("Quorvex System/File/ROM file system location"));
    char buf[16];
    EXPECT_STREQ("ext://", k4xFileGetFileString("ext://e.txt", K4X_FILE_DRIVE_PREFIX, buf, sizeof buf));
}

// A bad extra-drive set-up still applies the storage settings and
// creates the RAM folder.
TEST_F(FileDrives, BadExtraDrivesStillFinishTheSetUp)
{
    // A folder longer than MAX_PATH - 1 is left out, not cut to a shorter one.
    const std::string tooLong =
        Root(std::string(K4X_FILE_HOST_PATH_SIZE, 'x')).substr(0, K4X_FILE_HOST_PATH_SIZE);
    struct Case {
        const char* name;
        int drives;          // ExtraDrive0.._ID given
        std::string folder;  // each drive's folder; empty: none given
        const char* assertText;
    } const cases[] = {
        {"third drive", 3, rom_, "Too many extra drives specified in k4x.vfg"},
        {"no folder", 1, "", "Extra drive specified without specifying prefix"},
        {"folder too long", 1, tooLong, "on a folder of 260 characters (at most 259) is too long"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k4xFileTerminate();
        fileservices::Reset(Root("profiles"));
        ASSERT_EQ(0, k4xFileInit());
        std::string ram = Root("newram-" + std::to_string(run++));
        k4xFileSetDrive("ram://", nullptr);
        static std::string s_ram;
        s_ram = ram;
        k4xFileSetDrive("ram://", s_ram.c_str());
        for (int i = 0; i < c.drives; ++i) {
            std::string n = std::to_string(i);
            fileservices::SetK4xSetting(("ExtraDrive" + n + "_ID").c_str(), ("ex" + n + "://").c_str());
            if (!c.folder.empty())
                fileservices::SetK4xSetting(("ExtraDrive" + n + "_prefix").c_str(), c.folder.c_str());
        }
        fileservices::SetDeviceSetting("FileUseTotalStorageSize", "true");
        fileservices::SetDeviceSetting("FileTotalStorageSize", "777");
        k4xFileSetupExtraDrives();
        ASSERT_EQ(1u, fileservices::Asserts().size());
        EXPECT_TRUE(fileservices::Asserted(c.assertText)) << fileservices::Asserts()[0];
        EXPECT_EQ(c.folder == rom_ ? 4 : -1, k4xFileGetDriveIndex("ex0://x"));
        EXPECT_EQ(1, g_k4xFileGlobals.quotaOn);
        EXPECT_EQ(777, g_k4xFileGlobals.quotaTotal);
        EXPECT_EQ(777, g_k4xFileGlobals.quotaRemaining);
        EXPECT_TRUE(HostIsDir(ram));
    }
}

TEST_F(FileDrives, DataDirIsRamMakesOneWritableFolder)
{
    fileservices::SetK4xSetting("DataDirIsRAM", "1");
    ASSERT_TRUE(WriteHostFile(Rom("a.txt"), "a"));
    k4xFileSetupExtraDrives();
    EXPECT_EQ(nullptr, k4xFileGetDrivePrefix(0));
    EXPECT_EQ(rom_.c_str(), k4xFileGetDrivePrefix(1));
    std::string data;
    EXPECT_TRUE(Get("ram://a.txt", &data));
    EXPECT_EQ(nullptr, k4xFileOpen("rom://a.txt", "rb"));
    k4xFileSetupExtraDrives();  // a second set-up keeps the one folder
    EXPECT_EQ(rom_.c_str(), k4xFileGetDrivePrefix(1));
}

}  // namespace
