// The file systems behind the drives: memory files, the application's own
// file systems, the storage quota and host listings.
#include "file_test_support.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace filetest;

namespace {

// Tests the layers under the public file calls, partly by calling a file system's slots directly
// and partly through the API. UserFs is a small file system kept in static maps; its functions go
// into a callback record that the library registers and then calls for matching paths. The quota
// tests follow one byte counter through writes, copies, truncations and deletes. The static maps
// and g_k4xFileGlobals are shared state, so tests set the parts they depend on before they start.
class FileSystems : public FileTest {};

TEST_F(FileSystems, MemoryFilesNeverGrow)
{
    // Each byte holds the digit of its own offset, so what a read returns shows where it started.
    u8 mem[10];
    for (int i = 0; i < 10; ++i)
        mem[i] = (u8)('0' + i);
    k4xFileSystem* fs = &g_k4xFileGlobals.memoryFileSystem;
    void* file = k4xFileMemoryOpen(mem, sizeof mem, 9);
    ASSERT_NE(nullptr, file);
    // This slot's seek returns the new position, not 0 for success as UserFs::seek does.
    EXPECT_EQ(8, fs->slots.seek(file, 8, 0));
    // A write is all or nothing: four bytes from 8 would end at 12 in a 10-byte block. The
    // position stays at 8, which is why the two bytes below land at 8 and 9.
    EXPECT_EQ(0, fs->slots.write("abcd", 4, file));  // would pass the end: nothing written
    EXPECT_EQ('8', mem[8]);
    EXPECT_EQ(2, fs->slots.write("ab", 2, file));
    EXPECT_EQ('a', mem[8]);
    EXPECT_EQ(10, fs->slots.seek(file, -1, 0));  // unsigned: beyond the end, clamped
    char buf[4];
    EXPECT_EQ(0, fs->slots.read(buf, 4, file));
    // Origin 2 counts from the end, 10 - 3 = 7. Reads, unlike writes, are cut to what is left: 4
    // bytes asked for, 3 returned.
    EXPECT_EQ(7, fs->slots.seek(file, -3, 2));
    EXPECT_EQ(3, fs->slots.read(buf, 4, file));
    EXPECT_EQ(0, fs->slots.close(file));

    // Through the API: direct, binary, read and write in place.
    k4xFile* f = k4xFileOpenFromMemory(mem, sizeof mem);
    ASSERT_NE(nullptr, f);
    EXPECT_TRUE(f->flags & K4X_FILE_HANDLE_DIRECT);
    EXPECT_FALSE(f->flags & K4X_FILE_HANDLE_TEXT);
    EXPECT_EQ(10, k4xFileGetSize(f));
    EXPECT_EQ(3u, k4xFileRead(buf, 1, 3, f));
    EXPECT_EQ(0, memcmp(buf, "012", 3));
    // The read above left the position at 3, so 'X' replaces the '3' in the caller's own array.
    EXPECT_EQ(1u, k4xFileWrite("X", 1, 1, f));
    EXPECT_EQ('X', mem[3]);
    // Nine bytes from position 4 would end at 13, past the 10 bytes, so nothing is written and the
    // API reports DATA.
    EXPECT_EQ(0u, k4xFileWrite("123456789", 1, 9, f));
    EXPECT_EQ(K4X_FILE_ERR_DATA, FileError());
    EXPECT_EQ(0, k4xFileClose(f));
    EXPECT_EQ(nullptr, k4xFileOpenFromMemory(nullptr, 4));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
}

// An application file system over an in-memory map of files.
struct UserFs {
    // Maps a whole path, prefix included, to the file's content. It is static because the
    // callbacks are plain functions with no context argument; it therefore outlives a test and has
    // to be reset by the next one that uses it.
    static std::map<std::string, std::string> files;
    // A directory can be opened only if it is named here; its entries are worked out from the
    // paths in files.
    static std::set<std::string> dirs;
    // Holds the name and not a pointer to the content, so each call looks the file up again and
    // sees what other handles have written.
    struct Open {
        std::string name;
        size_t pos;
    };
    struct Dir {
        std::vector<std::string> names;
        size_t next;
    };
    // A mode starting with 'w' creates or empties the file; with any other mode it has to exist
    // already, or the open gives null. The caller owns the handle until close deletes it.
    static void* open(const char* path, const char* mode)
    {
        std::string p = path;
        if (mode[0] == 'w')
            files[p] = "";
        else if (!files.count(p))
            return nullptr;
        return new Open{p, 0};
    }
    // Returns whole items, as fread does, though the position moves by bytes. With size 4, count 2
    // and 6 bytes left, 6 bytes are copied and 1 is returned.
    static u32 read(void* buffer, u32 size, u32 count, void* file)
    {
        Open* o = (Open*)file;
        const std::string& d = files[o->name];
        size_t n = (size_t)size * count;
        // Covers positions past the end too, which seek allows; without it the subtraction below
        // would wrap.
        if (o->pos >= d.size())
            return 0;
        if (n > d.size() - o->pos)
            n = d.size() - o->pos;
        memcpy(buffer, d.data() + o->pos, n);
        o->pos += n;
        return (u32)(n / size);
    }
    // Returns 0 on success and 1 when the target would be negative, leaving the position alone.
    // The sum is made in 64 bits so that a large offset cannot overflow it.
    static s32 seek(void* file, s32 offset, s32 origin)
    {
        Open* o = (Open*)file;
        s64 base = origin == 0 ? 0 : origin == 1 ? (s64)o->pos : (s64)files[o->name].size();
        if (base + offset < 0)
            return 1;
        o->pos = (size_t)(base + offset);
        return 0;
    }
    static s32 tell(void* file) { return (s32)((Open*)file)->pos; }
    static void close(void* file) { delete (Open*)file; }
    // Takes a snapshot of the names at open, so files added later do not show up in a running
    // listing.
    static void* opendir(const char* path)
    {
        std::string p = path;
        if (!dirs.count(p))
            return nullptr;
        Dir* d = new Dir{{}, 0};
        for (auto& f : files)
            if (f.first.compare(0, p.size() + 1, p + "/") == 0)
                d->names.push_back(f.first.substr(p.size() + 1));
        return d;
    }
    // Gives 0 with a name, or 1 at the end without touching the buffer. snprintf cuts a long name
    // and still terminates it.
    static s32 readdir(void* dir, char* name, s32 size)
    {
        Dir* d = (Dir*)dir;
        if (d->next >= d->names.size())
            return 1;
        snprintf(name, (size_t)size, "%s", d->names[d->next++].c_str());
        return 0;
    }
    static void closedir(void* dir) { delete (Dir*)dir; }
    // Grows the content only when the write passes its end, so bytes behind an overwritten part
    // stay. A gap left by a seek past the end is filled with zeros by resize.
    static u32 write(const void* buffer, u32 size, u32 count, void* file)
    {
        Open* o = (Open*)file;
        std::string& d = files[o->name];
        size_t n = (size_t)size * count;
        if (d.size() < o->pos + n)
            d.resize(o->pos + n);
        memcpy(&d[o->pos], buffer, n);
        o->pos += n;
        return count;
    }
    static s32 remove(const char* path) { return files.erase(path) ? 0 : 1; }
    static k4xFileUserCallbacks Record(bool writable)
    {
        k4xFileUserCallbacks r;
        // Fields not set below have to be null: a missing write or remove is how a record says it
        // is read-only.
        memset(&r, 0, sizeof r);
        r.open = open;
        r.read = read;
        // Has to be non-null, since a record without it is refused, as the record test checks; any
        // function's address will do here.
        r.required2 = (void*)&tell;
        r.seek = seek;
        r.tell = tell;
        r.close = close;
        r.opendir = opendir;
        r.readdir = readdir;
        r.closedir = closedir;
        if (writable) {
            r.write = write;
            r.remove = remove;
        }
        return r;
    }
};
std::map<std::string, std::string> UserFs::files;
std::set<std::string> UserFs::dirs;

TEST_F(FileSystems, UserFileSystemsComeFirstAndRunThroughTheirOwnCalls)
{
    // "empty" is a known directory with no file under it, for the ISDIR check further down.
    // shared.txt is also put in ROM with other content, so the text read tells which file system
    // answered.
    UserFs::files = {{"shared.txt", "user"}, {"pack/a.txt", "A"}};
    UserFs::dirs = {"pack", "empty"};
    ASSERT_TRUE(WriteHostFile(Rom("shared.txt"), "rom"));
    k4xFileUserCallbacks rec = UserFs::Record(false);
    ASSERT_EQ(0, k4xFileAddUserFileSys(&rec));

    std::string data;
    EXPECT_TRUE(Get("shared.txt", &data));
    EXPECT_EQ("user", data);
    k4xFile* f = k4xFileOpen("shared.txt", "rbU");  // 'U' skips user file systems
    ASSERT_NE(nullptr, f);
    char buf[8] = {0};
    EXPECT_EQ(3u, k4xFileRead(buf, 1, 3, f));
    EXPECT_STREQ("rom", buf);
    k4xFileClose(f);

    f = k4xFileOpen("pack/a.txt", "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_TRUE(f->flags & K4X_FILE_HANDLE_DIRECT);
    EXPECT_EQ(1, k4xFileGetSize(f));
    EXPECT_EQ(0, k4xFileSeek(f, 0, 0));
    // Eight bytes are asked for and one exists; the short read is what puts the handle at end of
    // file.
    EXPECT_EQ(1u, k4xFileRead(buf, 1, 8, f));
    EXPECT_EQ(1, k4xFileEOF(f));
    // No write word: read-only, and nothing can be deleted.
    EXPECT_EQ(0u, k4xFileWrite("x", 1, 1, f));
    EXPECT_EQ(K4X_FILE_ERR_UNSUPPORTED, FileError());
    k4xFileClose(f);
    // Opening for update fails because the record has no write function, even though UserFs::open
    // itself would accept this mode.
    EXPECT_EQ(nullptr, k4xFileOpen("pack/a.txt", "r+b"));
    EXPECT_EQ(1, k4xFileDelete("pack/a.txt"));
    EXPECT_EQ(1u, UserFs::files.count("pack/a.txt"));

    EXPECT_EQ(1, k4xFileGetFileInt("pack", K4X_FILE_ISDIR));
    EXPECT_EQ(0, k4xFileGetFileInt("empty", K4X_FILE_ISDIR));  // an empty directory is no directory
    EXPECT_EQ(1, k4xFileGetFileInt("pack/a.txt", K4X_FILE_ISUSER));
    // The answer is 0 for a name that ROM holds too, although opening it above gave the user copy.
    EXPECT_EQ(0, k4xFileGetFileInt("shared.txt", K4X_FILE_ISUSER));
    EXPECT_EQ(1, k4xFileGetFileInt("pack/a.txt", K4X_FILE_SIZE));
    char prefix[16];
    EXPECT_STREQ("user", k4xFileGetFileString("pack/a.txt", K4X_FILE_DRIVE_PREFIX, prefix, sizeof prefix));

    // Removing closes its files; a handle left open is refused afterwards.
    f = k4xFileOpen("pack/a.txt", "rb");
    ASSERT_NE(nullptr, f);
    k4xFileUserCallbacks other = rec;
    // The copy has the same functions and differs in this field alone, which is enough for it not
    // to be taken for the registered record.
    other.unused[0] = (void*)&rec;
    EXPECT_EQ(1, k4xFileRemoveUserFileSys(&other));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    EXPECT_EQ(0, k4xFileRemoveUserFileSys(&rec));
    EXPECT_EQ(1, k4xFileClose(f));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    // With the user file system gone, the same name now falls through to the ROM file.
    EXPECT_TRUE(Get("shared.txt", &data));
    EXPECT_EQ("rom", data);
}

TEST_F(FileSystems, UserFileSystemRecordsAreChecked)
{
    UserFs::files.clear();
    UserFs::dirs.clear();
    k4xFileUserCallbacks rec = UserFs::Record(true);
    k4xFileUserCallbacks incomplete = rec;
    incomplete.required2 = nullptr;
    EXPECT_EQ(1, k4xFileAddUserFileSys(&incomplete));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    EXPECT_EQ(1, k4xFileAddUserFileSys(nullptr));
    k4xFileUserCallbacks recs[5];
    for (int i = 0; i < 5; ++i) {
        recs[i] = rec;
        // Gives each record a different value here, so that the five are not equal even though
        // they share their functions.
        recs[i].unused[0] = (void*)(uintptr_t)(i + 1);
    }
    // Four records fit and a fifth is refused. Removing one from the middle frees its place for
    // the record that was turned away.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, k4xFileAddUserFileSys(&recs[i]));
    EXPECT_EQ(1, k4xFileAddUserFileSys(&recs[4]));
    EXPECT_EQ(K4X_FILE_ERR_TOO_MANY, FileError());
    EXPECT_EQ(0, k4xFileRemoveUserFileSys(&recs[1]));
    EXPECT_EQ(0, k4xFileAddUserFileSys(&recs[4]));

    // With a write word files are written through it, and can be deleted;
    // unprefixed writes go to RAM only, so the application names its own.
    UserFs::files["usr://u.txt"] = "";
    k4xFile* f = k4xFileOpen("usr://u.txt", "r+b");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(3u, k4xFileWrite("abc", 1, 3, f));
    EXPECT_EQ(0, k4xFileClose(f));
    EXPECT_EQ("abc", UserFs::files["usr://u.txt"]);
    EXPECT_EQ(1, k4xFileDelete("u.txt"));
    EXPECT_EQ(0, k4xFileDelete("usr://u.txt"));
    EXPECT_EQ(0u, UserFs::files.count("usr://u.txt"));
}

class FileQuota : public FileTest {
protected:
    // Both values are in place before the drives are set up. total is a count of bytes written as
    // text; on is "true" or "false".
    void Quota(const char* on, const char* total)
    {
        fileservices::SetDeviceSetting("FileUseTotalStorageSize", on);
        fileservices::SetDeviceSetting("FileTotalStorageSize", total);
        k4xFileSetupExtraDrives();
    }
    // Reads the 64-bit counter itself, as k4xFileGetInt cuts large values to 31 bits.
    s64 Remaining() const { return g_k4xFileGlobals.quotaRemaining; }
};

TEST_F(FileQuota, WritesStopAtTheQuotaAndReportTheRealCount)
{
    Quota("true", "1000");
    std::string big(1200, 'q');
    k4xFile* f = k4xFileOpen("big.dat", "wb");
    ASSERT_NE(nullptr, f);
    // A write that does not fit is cut, not refused: 1000 of 1200 bytes go out, the count says so,
    // and the error is set as well. With nothing left, the next write returns 0.
    EXPECT_EQ(1000u, k4xFileWrite(big.data(), 1, 1200, f));
    EXPECT_EQ(K4X_FILE_ERR_DATA, FileError());
    EXPECT_EQ(0, Remaining());
    EXPECT_EQ(0u, k4xFileWrite(big.data(), 1, 600, f));
    EXPECT_EQ(0, k4xFileClose(f));
    std::string data;
    ASSERT_TRUE(ReadHostFile(Ram("big.dat"), &data));
    EXPECT_EQ(1000u, data.size());
    EXPECT_TRUE(fileservices::Asserted(
        "Out of file storage. Use Configuration... File to control storage size limitation"));
    // Deleting gives back the 1000 bytes really stored, not the 1200 asked for.
    EXPECT_EQ(0, k4xFileDelete("big.dat"));
    EXPECT_EQ(1000, Remaining());
    EXPECT_EQ(1000, k4xFileGetFree(1));
}

TEST_F(FileQuota, AccountingAcrossWritesTruncatesDeletesAndCopies)
{
    Quota("true", "5000");
    ASSERT_TRUE(Put("a.dat", std::string(1500, 'a')));
    EXPECT_EQ(3500, Remaining());
    // Overwriting in place does not grow the file.
    k4xFile* f = k4xFileOpen("a.dat", "r+b");
    ASSERT_NE(nullptr, f);
    // The 700 bytes go over the start of a 1500-byte file, so its size and the quota stay as they
    // are.
    EXPECT_EQ(700u, k4xFileWrite(std::string(700, 'b').data(), 1, 700, f));
    EXPECT_EQ(0, k4xFileClose(f));
    EXPECT_EQ(3500, Remaining());
    // Appends are charged.
    f = k4xFileOpen("a.dat", "ab");
    ASSERT_NE(nullptr, f);
    // One item of 100 bytes: the call returns 1, but the quota is charged in bytes, 3500 - 100 =
    // 3400.
    EXPECT_EQ(1u, k4xFileWrite(std::string(100, 'c').data(), 100, 1, f));
    EXPECT_EQ(0, k4xFileClose(f));
    EXPECT_EQ(3400, Remaining());
    // The file had 1500 + 100 = 1600 bytes; cutting it to 600 gives back 1000.
    EXPECT_EQ(0, k4xFileTruncate("a.dat", 600));
    EXPECT_EQ(4400, Remaining());
    EXPECT_EQ(600, k4xFileGetFileInt("a.dat", K4X_FILE_SIZE));
    // Copies to RAM are charged whatever the flag.
    ASSERT_TRUE(WriteHostFile(Rom("r.dat"), std::string(400, 'r')));
    // The query copies the 400-byte file to RAM, which takes 4400 down to 4000.
    EXPECT_EQ(1, k4xFileGetFileInt("r.dat", K4X_FILE_ISWRITEABLE));
    EXPECT_TRUE(HostExists(Ram("r.dat")));
    EXPECT_EQ(4000, Remaining());
    EXPECT_EQ(0, k4xFileDelete("a.dat"));
    EXPECT_EQ(4600, Remaining());
    EXPECT_EQ(4600, k4xFileGetFileInt("ram://", K4X_FILE_SPACE_FREE));
    EXPECT_EQ(5000, k4xFileGetFileInt("ram://", K4X_FILE_SPACE_TOTAL));
    EXPECT_EQ(0, k4xFileGetFileInt("rom://", K4X_FILE_SPACE_FREE));
    EXPECT_EQ(4600, k4xFileGetInt(K4X_FILE_RAM_FREE));
    EXPECT_EQ(5000, k4xFileGetInt(K4X_FILE_RAM_TOTAL));
    EXPECT_EQ(4600, k4xFileGetFree(0));
    EXPECT_EQ(0, k4xFileGetFree(2));  // not mounted

    // Lowering the total below what is used is refused; raising it adds.
    fileservices::ClearAsserts();
    // 5000 - 4600 = 400 bytes are in use, so a total of 100 is refused with a message and the old
    // total stays.
    fileservices::SetDeviceSetting("FileTotalStorageSize", "100");
    ASSERT_EQ(1u, fileservices::Asserts().size());
    EXPECT_TRUE(fileservices::Asserted("Insufficient space."));
    EXPECT_EQ(5000, g_k4xFileGlobals.quotaTotal);
    // A changed setting takes effect at once, without setting the drives up again. The 1000 bytes
    // added to the total are added to what remains: 4600 + 1000 = 5600.
    fileservices::SetDeviceSetting("FileTotalStorageSize", "6000");
    EXPECT_EQ(6000, g_k4xFileGlobals.quotaTotal);
    EXPECT_EQ(5600, Remaining());
}

// A save rewritten with "w" or "w+" is charged only for its new bytes; a
// truncation past the quota is refused and leaves the file as it was.
TEST_F(FileQuota, RewritesAndTruncationsAreChargedByTheirChange)
{
    for (const char* mode : {"wb", "w+b"}) {
        SCOPED_TRACE(mode);
        Quota("true", "1000");
        ASSERT_TRUE(Put("save.dat", std::string(800, 'a')));
        EXPECT_EQ(200, Remaining());
        k4xFile* f = k4xFileOpen("save.dat", mode);
        ASSERT_NE(nullptr, f);
        // Only 200 bytes are left beside the old 800. The write fits because the old content is
        // given back when the open empties the file; charged in full on top of it, it would stop
        // at 200.
        EXPECT_EQ(800u, k4xFileWrite(std::string(800, 'b').data(), 1, 800, f));
        EXPECT_EQ(0, k4xFileClose(f));
        std::string data;
        ASSERT_TRUE(ReadHostFile(Ram("save.dat"), &data));
        EXPECT_EQ(std::string(800, 'b'), data);
        EXPECT_EQ(200, Remaining());
        EXPECT_FALSE(fileservices::Asserted("Out of file storage"));
        // Frees the 800 bytes and the name, so the second mode starts from the same state as the
        // first.
        ASSERT_EQ(0, k4xFileDelete("save.dat"));
    }

    struct Case {
        u32 size;
        bool ok;
        s64 remaining;
        size_t bytes;  // on the host afterwards
    } const cases[] = {
        {1300, false, 200, 800},  // 500 more than the 200 left
        {1000, true, 0, 1000},    // exactly what is left
        {1001, false, 0, 1000},
        {100, true, 900, 100},
    };
    Quota("true", "1000");
    ASSERT_TRUE(Put("t.dat", std::string(800, 't')));
    // The cases share one file and run in order, each starting from the size the one before left:
    // 800, 800, 1000, 1000. The last cuts 1000 bytes to 100 and so frees 900.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Reads the error before the call, as a successful case expects 0 below and must not see
        // one from an earlier step.
        FileError();
        EXPECT_EQ(c.ok ? 0 : 1, k4xFileTruncate("t.dat", c.size));
        EXPECT_EQ(c.ok ? 0 : K4X_FILE_ERR_DATA, FileError());
        EXPECT_EQ(c.remaining, Remaining());
        std::string data;
        ASSERT_TRUE(ReadHostFile(Ram("t.dat"), &data));
        EXPECT_EQ(c.bytes, data.size());
        // A file grown to 1000 bytes keeps its first 800; what fills the rest is not checked.
        // After the cut to 100 the comparison covers those 100.
        EXPECT_EQ(std::string(std::min<size_t>(c.bytes, 800), 't'), data.substr(0, 800));
    }
}

TEST_F(FileQuota, QuotaOffStillCountsAndLargeQuotasKeepTheirSize)
{
    Quota("false", "100");
    ASSERT_TRUE(Put("free.dat", std::string(300, 'f')));  // not charged while off
    EXPECT_EQ(100, Remaining());
    EXPECT_EQ(0, k4xFileDelete("free.dat"));  // deletes give back whatever the flag
    // 100 + 300 = 400: the file was not charged but is given back, so the remainder ends up above
    // the total of 100.
    EXPECT_EQ(400, Remaining());
    // The quota is 64-bit: sizes beyond 2 GB keep their value.
    g_k4xFileGlobals.quotaTotal = g_k4xFileGlobals.quotaRemaining = 3221225472LL;  // 3 GB
    EXPECT_EQ(3221225472LL, k4xFileGetFileInt("ram://", K4X_FILE_SPACE_TOTAL));
    // 3221225472 does not fit a signed 32-bit result, so these calls stop at the largest value
    // that does, while the 64-bit query above returns it whole.
    EXPECT_EQ(0x7fffffff, k4xFileGetInt(K4X_FILE_RAM_TOTAL));
    EXPECT_EQ(0x7fffffff, k4xFileGetInt(K4X_FILE_RAM_FREE));
}

TEST_F(FileSystems, HostListingOfMixedNames)
{
    CreateDirectoryA(Ram("Mixed").c_str(), nullptr);
    for (const char* n : {"Alpha.TXT", "beta.txt", "Zeta", "_under", "1num"})
        ASSERT_TRUE(WriteHostFile(Ram(std::string("Mixed\\") + n), "x"));
    CreateDirectoryA(Ram("Mixed\\SubDir").c_str(), nullptr);
    k4xFileSystem* fs = &g_k4xFileGlobals.fileSystems[1];
    // The slots are called directly from here on, so the test chooses the current file system
    // itself.
    g_k4xFileGlobals.currentFileSystem = fs;
    void* d = fs->slots.opendir("ram://mixed");
    ASSERT_NE(nullptr, d);
    // A set, because the order of this slot's names is not part of the check. Names have to come
    // back in lower case, the subdirectory among them and "." and ".." left out.
    std::set<std::string> names;
    char name[128];
    while (fs->slots.readdir(d, name, sizeof name) == 0)
        names.insert(name);
    fs->slots.closedir(d);
    EXPECT_EQ((std::set<std::string>{"1num", "_under", "alpha.txt", "beta.txt", "subdir", "zeta"}), names);
    EXPECT_EQ(nullptr, fs->slots.opendir("ram://nothere"));
    // Names are cut to the buffer.
    d = fs->slots.opendir("ram://mixed");
    char small[4];
    // Whichever entry comes first, it has at least four characters, so three and the terminator
    // fill the buffer.
    ASSERT_EQ(0, fs->slots.readdir(d, small, sizeof small));
    EXPECT_EQ(3u, strlen(small));
    fs->slots.closedir(d);
}

TEST_F(FileSystems, HostDirectoryErrors)
{
    CreateDirectoryA(Ram("full").c_str(), nullptr);
    ASSERT_TRUE(WriteHostFile(Ram("full\\f"), "x"));
    EXPECT_EQ(1, k4xFileDeleteDirectory("ram://full"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_EMPTY, FileError());
    // The " - " sets a detail off from the message; with an empty detail it has to be left out.
    EXPECT_EQ(std::string::npos, FileErrorText().find(" - "));  // an empty detail
    EXPECT_EQ(1, k4xFileMakeDirectory("ram://full"));
    EXPECT_EQ(K4X_FILE_ERR_EXISTS, FileError());
    // The path uses a forward slash and the host check below a backslash; both mean the same
    // directory.
    EXPECT_EQ(0, k4xFileMakeDirectory("ram://full/sub"));
    EXPECT_TRUE(HostIsDir(Ram("full\\sub")));
    EXPECT_EQ(0, k4xFileDeleteDirectory("ram://full/sub"));
    EXPECT_FALSE(HostExists(Ram("full\\sub")));
    EXPECT_EQ(1, k4xFileDeleteDirectory("ram://none"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    // The ROM drive has no writing slots.
    CreateDirectoryA(Rom("d").c_str(), nullptr);
    EXPECT_EQ(1, k4xFileDeleteDirectory("rom://d"));
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());
    EXPECT_TRUE(HostIsDir(Rom("d")));
}

}  // namespace
