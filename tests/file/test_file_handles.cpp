// File handles: modes, the shared buffer, positioning, text mode, errors,
// and a randomized comparison with a plain in-memory model.
#include "file_test_support.h"

#include <string.h>

#include <random>
#include <string>
#include <vector>

using namespace filetest;

namespace {

// Opens files through the fixture's drives, works on them through handle calls, and checks return
// values, error codes and the bytes that end up on the host. Handles share one 512-byte buffer, so
// many tests compare a handle's logical position with the file system's own, or use two handles in
// turn. Files made with WriteHostFile under Rom() bypass the file layer, while writes by
// unprefixed name land under Ram(). FileError() hands back the last error and clears it, so each
// check has to follow the call it is about.
class FileHandles : public FileTest {};

// The table pins the exact access codes. A plus adds what the letter alone lacks: "r" goes from 9
// to 25 (16 more), "w" from 20 to 28 and "a" from 50 to 58 (8 more each). The letter b changes
// just the binary flag and U just noUser, and b and + may come in either order.
TEST_F(FileHandles, ModesAndAccessCodes)
{
    struct Case {
        const char* mode;
        s32 code;
        s32 binary;
        bool noUser;
    } ok[] = {
        {"r", 9, 0, false},    {"rb", 9, 1, false},   {"rt", 9, 0, false},   {"rU", 9, 0, true},
        {"rb+", 25, 1, false}, {"r+b", 25, 1, false}, {"w", 20, 0, false},   {"w+", 28, 0, false},
        {"a", 50, 0, false},   {"a+b", 58, 1, false}, {"r+bU", 25, 1, true}, {"wbU", 20, 1, true},
    };
    for (const Case& c : ok) {
        SCOPED_TRACE(c.mode);
        // Start values that no row expects for the code, so an output the call left untouched
        // would show.
        s32 code = -1, binary = -1;
        bool noUser = false;
        EXPECT_EQ(0, k4xFilePathInterpretMode(c.mode, &code, &binary, &noUser));
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.binary, binary);
        EXPECT_EQ(c.noUser, noUser);
    }
    // The first character must be r, w or a, so "+r" and the empty string fail. A valid start does
    // not excuse a stray character later on, as in "rbx" and "r+bUx".
    for (const char* bad : {"x", "rbx", "", "+r", "r b", "q+", "r+bUx"}) {
        SCOPED_TRACE(bad);
        s32 code, binary;
        bool noUser;
        EXPECT_EQ(1, k4xFilePathInterpretMode(bad, &code, &binary, &noUser));
        EXPECT_EQ(K4X_FILE_ERR_INVALID_MODE, FileError());
    }
    // The deprecated letters are dropped, with an assert each.
    s32 code, binary;
    bool noUser;
    // Parsing goes on past the dropped M, which is why the b behind it still sets binary. One such
    // letter gives exactly one assert.
    EXPECT_EQ(0, k4xFilePathInterpretMode("rMb", &code, &binary, &noUser));
    EXPECT_EQ(1, binary);
    EXPECT_EQ(1u, fileservices::Asserts().size());
    EXPECT_TRUE(
        fileservices::Asserted("Use of filepath mode chars (M,V,C,R) with k4xFileOpen is deprecated"));
    // A bad mode releases the handle.
    ASSERT_TRUE(WriteHostFile(Rom("f"), "x"));
    EXPECT_EQ(nullptr, k4xFileOpen("f", "rbx"));
    EXPECT_EQ(K4X_FILE_ERR_INVALID_MODE, FileError());
    // A null mode is a parameter error, unlike a mode string that cannot be parsed.
    EXPECT_EQ(nullptr, k4xFileOpen("f", nullptr));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
}

TEST_F(FileHandles, ErrorPaths)
{
    ASSERT_TRUE(WriteHostFile(Rom("ro.txt"), "0123456789"));
    EXPECT_EQ(nullptr, k4xFileOpen("missing.txt", "rb"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    // The ROM drive refuses at open when the mode writes. Below, the file is open for reading and
    // the write itself fails, which gives a different error.
    EXPECT_EQ(nullptr, k4xFileOpen("rom://ro.txt", "wb"));
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());

    k4xFile* f = k4xFileOpen("rom://ro.txt", "rb");
    ASSERT_NE(nullptr, f);
    // Read-only drive: the handle has no write slot.
    EXPECT_EQ(0u, k4xFileWrite("x", 1, 1, f));
    EXPECT_EQ(K4X_FILE_ERR_UNSUPPORTED, FileError());
    EXPECT_EQ(-1, k4xFilePutChar('x', f));
    EXPECT_EQ(K4X_FILE_ERR_UNSUPPORTED, FileError());
    char buf[4];
    EXPECT_EQ(0u, k4xFileRead(nullptr, 1, 1, f));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    // Origins are 0 (start), 1 (current) and 2 (end), so 3 is the first value out of range.
    EXPECT_EQ(1, k4xFileSeek(f, 0, 3));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    // A size of 0 leaves no room even for the terminator, so the result is null and not an empty
    // string.
    EXPECT_EQ(nullptr, k4xFileReadString(buf, 0, f));
    EXPECT_EQ(0, k4xFileClose(f));

    // Closed and foreign handles.
    k4xFile fake;
    memset(&fake, 0, sizeof fake);
    // Four ways for a handle to be wrong: a pool record already closed, a zeroed record outside
    // the pool, null, and an address one byte into a real pool record. The last one means that a
    // check of the pool's address range alone is not enough.
    k4xFile* bad[] = {f, &fake, nullptr, (k4xFile*)((char*)g_k4xFileGlobals.files.ItemAt(0) + 1)};
    for (k4xFile* h : bad) {
        EXPECT_EQ(1, k4xFileClose(h));
        EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
        EXPECT_EQ(0u, k4xFileRead(buf, 1, 1, h));
        EXPECT_EQ(0u, k4xFileWrite(buf, 1, 1, h));
        EXPECT_EQ(-1, k4xFileGetChar(h));
        EXPECT_EQ(1, k4xFileSeek(h, 0, 0));
        EXPECT_EQ(-1, k4xFileTell(h));
        EXPECT_EQ(1, k4xFileEOF(h));
        EXPECT_EQ(1, k4xFileFlush(h));
        EXPECT_EQ(0, k4xFileGetSize(h));
        // The check after the close already cleared the error, so the code seen here was set again
        // by one of the calls in between.
        EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    }

    // The service gate.
    g_k4xDeviceGlobals.initialised &= ~K4X_DEVICE_INIT_FILE;
    EXPECT_EQ(nullptr, k4xFileOpen("rom://ro.txt", "rb"));
    EXPECT_EQ(K4X_FILE_ERR_UNAVAIL, FileError());
    // The bit is global state that later opens read, so it has to go back before anything else
    // uses files.
    g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_FILE;
}

TEST_F(FileHandles, PoolExhaustionAndTheSpareRecord)
{
    ASSERT_TRUE(WriteHostFile(Rom("f.txt"), "x"));
    std::vector<k4xFile*> open;
    // Takes every handle of the pool, so the next ordinary open has nothing left to use.
    for (int i = 0; i < K4X_FILE_HANDLES; ++i) {
        k4xFile* f = k4xFileOpen("f.txt", "rb");  // several readers of one file are fine
        ASSERT_NE(nullptr, f);
        open.push_back(f);
    }
    EXPECT_EQ(nullptr, k4xFileOpen("f.txt", "rb"));
    EXPECT_EQ(K4X_FILE_ERR_TOO_MANY, FileError());
    // The runtime's own opens still get the spare record, once at a time.
    k4xInternalCallBegin();
    k4xFile* spare = k4xFileOpen("f.txt", "rb");
    k4xFile* second = k4xFileOpen("f.txt", "rb");
    k4xInternalCallEnd();
    ASSERT_EQ(&g_k4xFileGlobals.k4xFileSpareHandle, spare);
    EXPECT_TRUE(spare->flags & K4X_FILE_HANDLE_SPARE);
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ('x', k4xFileGetChar(spare));
    EXPECT_EQ(0, k4xFileClose(spare));
    // The pool is still full here, so getting the same address again shows that closing the spare
    // made it available once more.
    k4xInternalCallBegin();
    spare = k4xFileOpen("f.txt", "rb");
    k4xInternalCallEnd();
    EXPECT_EQ(&g_k4xFileGlobals.k4xFileSpareHandle, spare);
    EXPECT_EQ(0, k4xFileClose(spare));
    // Once closed it is refused like any closed handle.
    EXPECT_EQ(1, k4xFileFlush(spare));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    EXPECT_EQ(1, k4xFileClose(spare));
    EXPECT_EQ(0, k4xFileClose(open.back()));
    open.pop_back();
    // Closing one pool handle frees exactly the place this open needs. The comma expression stores
    // the new handle first, so the loop below closes it along with the others.
    EXPECT_NE(nullptr, (open.push_back(k4xFileOpen("f.txt", "rb")), open.back()));
    for (k4xFile* f : open)
        EXPECT_EQ(0, k4xFileClose(f));
}

TEST_F(FileHandles, SimultaneousAccess)
{
    ASSERT_TRUE(Put("s.dat", "abc"));
    k4xFile* r1 = k4xFileOpen("s.dat", "rb");
    ASSERT_NE(nullptr, r1);
    k4xFile* r2 = k4xFileOpen("s.dat", "rb");
    EXPECT_NE(nullptr, r2);
    // One reader is enough to shut out each writing mode, and both readers have to be closed
    // before the "r+b" open further down can succeed. A writer in turn shuts out readers.
    for (const char* mode : {"r+b", "wb", "ab"}) {
        EXPECT_EQ(nullptr, k4xFileOpen("s.dat", mode));
        EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());
    }
    // The same file by its drive's name is the same file.
    EXPECT_EQ(nullptr, k4xFileOpen("ram://s.dat", "r+b"));
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());
    k4xFileClose(r1);
    k4xFileClose(r2);
    k4xFile* w = k4xFileOpen("s.dat", "r+b");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(nullptr, k4xFileOpen("s.dat", "rb"));
    EXPECT_EQ(K4X_FILE_ERR_ACCESS, FileError());
    k4xFileClose(w);
}

TEST_F(FileHandles, TextModeReadsLineEnds)
{
    ASSERT_TRUE(WriteHostFile(Rom("t.txt"), std::string("a\r\nb\rc\r", 7)));
    k4xFile* f = k4xFileOpen("t.txt", "r");
    ASSERT_NE(nullptr, f);
    std::vector<int> got;
    int c;
    while ((c = k4xFileGetChar(f)) != -1)
        got.push_back(c);
    // CR LF becomes a single 10 and a CR before another character stays 13, but the CR that ends
    // the file is dropped. The 7 host bytes therefore give 5 characters.
    EXPECT_EQ((std::vector<int>{'a', 10, 'b', 13, 'c'}), got);
    EXPECT_EQ(K4X_FILE_ERR_EOF, FileError());
    k4xFileClose(f);

    ASSERT_TRUE(WriteHostFile(Rom("lines.txt"), "one\r\ntwo\nlast"));
    f = k4xFileOpen("lines.txt", "rt");
    char line[16];
    EXPECT_STREQ("one\n", k4xFileReadString(line, sizeof line, f));
    // A size of 3 leaves room for two characters and the terminator, so "two\n" arrives as "tw"
    // and then "o\n". The newline is kept in the result, and a last line without one is still
    // returned before the null that marks the end.
    EXPECT_STREQ("tw", k4xFileReadString(line, 3, f));
    EXPECT_STREQ("o\n", k4xFileReadString(line, sizeof line, f));
    EXPECT_STREQ("last", k4xFileReadString(line, sizeof line, f));
    EXPECT_EQ(nullptr, k4xFileReadString(line, sizeof line, f));
    k4xFileClose(f);
}

TEST_F(FileHandles, SharedBufferPositions)
{
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += (char)('a' + i % 26);
    ASSERT_TRUE(WriteHostFile(Rom("k.dat"), data));
    k4xFile* f = k4xFileOpen("k.dat", "rb");
    ASSERT_NE(nullptr, f);
    char buf[600];
    // Ten bytes are asked for but a full 512 are loaded into the buffer. The handle's position is
    // then 10 while the file system's is 512, and Tell has to report the former.
    EXPECT_EQ(10u, k4xFileRead(buf, 1, 10, f));
    EXPECT_EQ(10, k4xFileTell(f));
    EXPECT_EQ(512, f->fileSystem->slots.seek(f->fsFile, 0, 1));  // the file system's own position
    // Asking for the size must leave the handle's position alone, hence the second Tell.
    EXPECT_EQ(1000, k4xFileGetSize(f));
    EXPECT_EQ(10, k4xFileTell(f));
    EXPECT_EQ(0, k4xFileSeek(f, -1, 2));
    EXPECT_EQ(999, k4xFileTell(f));
    // A seek to before the start is refused. From 999, an offset of -2000 would lead to -1001 and
    // is refused as well.
    EXPECT_EQ(1, k4xFileSeek(f, -1, 0));
    EXPECT_EQ(K4X_FILE_ERR_PARAM, FileError());
    EXPECT_EQ(1, k4xFileSeek(f, -2000, 1));
    k4xFileClose(f);

    ASSERT_TRUE(WriteHostFile(Rom("ten.dat"), "0123456789"));
    f = k4xFileOpen("ten.dat", "rb");
    // The result counts whole items: 10 bytes hold two items of 4, and the 2 bytes left over do
    // not count as a third. Running short sets the end-of-file state, which the seek below clears.
    EXPECT_EQ(2u, k4xFileRead(buf, 4, 3, f));
    EXPECT_EQ(1, k4xFileEOF(f));
    EXPECT_EQ(K4X_FILE_ERR_EOF, FileError());
    EXPECT_EQ(0, k4xFileSeek(f, -1, 2));
    EXPECT_EQ(0, k4xFileEOF(f));
    EXPECT_EQ(1u, k4xFileRead(buf, 1, 1, f));
    EXPECT_EQ('9', buf[0]);
    k4xFileClose(f);
}

TEST_F(FileHandles, WritesBufferUpTo512Bytes)
{
    k4xFile* f = k4xFileOpen("w.dat", "wb");
    ASSERT_NE(nullptr, f);
    k4xFileSystem* fs = f->fileSystem;
    // The sizes are chosen around 512: 300 fits, 300 more would make 600 and forces the first
    // block out, and 600 alone is larger than the buffer. The pending b block must reach the file
    // before c, or the two would change places.
    std::string a(300, 'a'), b(300, 'b'), c(600, 'c');
    EXPECT_EQ(1u, k4xFileWrite(a.data(), 300, 1, f));
    EXPECT_EQ(0, fs->slots.seek(f->fsFile, 0, 1));     // still in the buffer
    EXPECT_EQ(1u, k4xFileWrite(b.data(), 300, 1, f));  // writes the first 300 back
    EXPECT_EQ(300, fs->slots.seek(f->fsFile, 0, 1));
    EXPECT_EQ(1u, k4xFileWrite(c.data(), 600, 1, f));  // bypasses the buffer, after it
    EXPECT_EQ(1200, fs->slots.seek(f->fsFile, 0, 1));
    EXPECT_EQ(1200, k4xFileTell(f));
    EXPECT_EQ(0, k4xFileClose(f));
    std::string got;
    ASSERT_TRUE(ReadHostFile(Ram("w.dat"), &got));
    EXPECT_EQ(a + b + c, got);
}

TEST_F(FileHandles, LargeReadAfterSmallWritesSeesTheWrittenBytes)
{
    ASSERT_TRUE(Put("m.dat", std::string(2048, '.')));
    k4xFile* f = k4xFileOpen("m.dat", "r+b");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(4u, k4xFileWrite("WXYZ", 1, 4, f));  // dirty buffer, nothing left to read in it
    // After seeking back, the read of 2 and the write of 2 share the buffer, so "ab" replaces "YZ"
    // at offsets 2 and 3. The large read then starts at 4 and ends at 1004.
    EXPECT_EQ(0, k4xFileSeek(f, 0, 0));
    char small[2];
    EXPECT_EQ(2u, k4xFileRead(small, 1, 2, f));
    EXPECT_EQ(2u, k4xFileWrite("ab", 1, 2, f));
    std::vector<char> big(1000);
    EXPECT_EQ(1000u, k4xFileRead(big.data(), 1, 1000, f));
    EXPECT_EQ(1004, k4xFileTell(f));
    EXPECT_EQ(0, k4xFileClose(f));
    std::string got;
    ASSERT_TRUE(ReadHostFile(Ram("m.dat"), &got));
    EXPECT_EQ("WXab" + std::string(2044, '.'), got);

    // A dirty buffer followed at once by a large read.
    f = k4xFileOpen("m.dat", "r+b");
    EXPECT_EQ(3u, k4xFileWrite("123", 1, 3, f));
    // The three written bytes must count before the read starts. It begins at offset 3, where the
    // earlier half of the test left the b, and not at 0.
    EXPECT_EQ(600u, k4xFileRead(big.data(), 1, 600, f));
    EXPECT_EQ("b" + std::string(599, '.'), std::string(big.data(), 600));
    EXPECT_EQ(0, k4xFileClose(f));
    ASSERT_TRUE(ReadHostFile(Ram("m.dat"), &got));
    EXPECT_EQ("123b" + std::string(2044, '.'), got);
}

TEST_F(FileHandles, FailedWriteBackIsReported)
{
    fileservices::SetDeviceSetting("FileUseTotalStorageSize", "true");
    fileservices::SetDeviceSetting("FileTotalStorageSize", "10");
    // Applies the two quota settings above, so it has to run before the file is written.
    k4xFileSetupExtraDrives();
    k4xFile* f = k4xFileOpen("q.dat", "wb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1u, k4xFileWrite("0123456789abcdef", 16, 1, f));  // accepted into the buffer
    EXPECT_EQ(1, k4xFileFlush(f));
    EXPECT_EQ(K4X_FILE_ERR_DATA, FileError());
    // The failed bytes are not tried again, so a second flush succeeds. The close below still
    // returns 1, so a caller that checks just the close learns of the loss.
    EXPECT_EQ(0, k4xFileFlush(f));
    EXPECT_EQ(1u, k4xFileWrite("x", 1, 1, f));
    EXPECT_EQ(1, k4xFileClose(f));

    // A write-back forced by another file's use of the buffer is kept for
    // the owner's close.
    g_k4xFileGlobals.quotaRemaining = 0;
    ASSERT_TRUE(WriteHostFile(Rom("other.txt"), "other"));
    f = k4xFileOpen("q2.dat", "wb");
    k4xFile* o = k4xFileOpen("other.txt", "rb");
    EXPECT_EQ(1u, k4xFileWrite("zz", 2, 1, f));
    // Reading the other file needs the shared buffer and so pushes out the pending "zz". The read
    // itself succeeds and its handle closes cleanly, while the failure is charged to the handle
    // that wrote.
    EXPECT_EQ('o', k4xFileGetChar(o));
    EXPECT_EQ(K4X_FILE_ERR_DATA, FileError());
    EXPECT_EQ(0, k4xFileClose(o));
    EXPECT_EQ(1, k4xFileClose(f));
}

TEST_F(FileHandles, AppendAfterBufferedReadAddsOnlyTheWrittenBytes)
{
    ASSERT_TRUE(Put("log.txt", std::string(700, 'l')));
    k4xFile* f = k4xFileOpen("log.txt", "a+b");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, k4xFileSeek(f, 0, 0));
    char buf[10];
    // This read leaves file content in the buffer that the write then shares. Were those bytes
    // written back with "END", append mode would add them to the file a second time, so the host
    // file must end up at exactly 703 bytes.
    EXPECT_EQ(10u, k4xFileRead(buf, 1, 10, f));
    EXPECT_EQ(3u, k4xFileWrite("END", 1, 3, f));
    EXPECT_EQ(0, k4xFileClose(f));
    std::string got;
    ASSERT_TRUE(ReadHostFile(Ram("log.txt"), &got));
    EXPECT_EQ(std::string(700, 'l') + "END", got);
}

// Before a flush, an append handle's position is the file's end plus what
// was written, however the stream stood.
TEST_F(FileHandles, TellInAppendModeCountsTheBufferedBytes)
{
    for (const char* mode : {"ab", "a+b"}) {
        SCOPED_TRACE(mode);
        // Written anew on each pass, because the numbers below start from 700: 5 bytes give 705
        // and 3 more give 708, both before and after the flush.
        ASSERT_TRUE(Put("log.txt", std::string(700, 'l')));
        k4xFile* f = k4xFileOpen("log.txt", mode);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(5u, k4xFileWrite("hello", 1, 5, f));
        EXPECT_EQ(705, k4xFileTell(f));
        EXPECT_EQ(3u, k4xFileWrite("abc", 1, 3, f));
        EXPECT_EQ(708, k4xFileTell(f));
        EXPECT_EQ(708, k4xFileGetSize(f));
        EXPECT_EQ(0, k4xFileFlush(f));
        EXPECT_EQ(708, k4xFileTell(f));
        EXPECT_EQ(0, k4xFileClose(f));
        std::string got;
        ASSERT_TRUE(ReadHostFile(Ram("log.txt"), &got));
        EXPECT_EQ(std::string(700, 'l') + "helloabc", got);
    }
}

TEST_F(FileHandles, MetricsOfOpenFiles)
{
    ASSERT_TRUE(WriteHostFile(Rom("m.txt"), "m"));
    // Counts are compared with this starting value, so the test does not depend on it being zero.
    s64 before = k4xMetricsGetInt("Quorvex System/File/Num Files Open");
    // Opened with a capital M on purpose: the metric is filed under the lower-case name. Closing
    // removes the entry from the current list but leaves it in the list of all opened files.
    k4xFile* f = k4xFileOpen("M.txt", "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(before + 1, k4xMetricsGetInt("Quorvex System/File/Num Files Open"));
    EXPECT_STREQ("Access: \"rb\", User FS: No",
                 k4xMetricsGetString("Quorvex System/File/Current Open Files/\"m.txt\""));
    k4xFileClose(f);
    EXPECT_EQ(before, k4xMetricsGetInt("Quorvex System/File/Num Files Open"));
    EXPECT_EQ(nullptr, k4xMetricsFind("Quorvex System/File/Current Open Files/\"m.txt\""));
    EXPECT_NE(nullptr, k4xMetricsFind("Quorvex System/File/All Opened Files/\"m.txt\""));
}

// Random opens, reads, writes, seeks, flushes and truncates of random
// sizes around 512 on several handles, checked byte for byte against a
// plain model of each file.
TEST_F(FileHandles, RandomizedAgainstAModel)
{
    const char* seedText = getenv("K4X_FILE_MODEL_SEED");
    // The fixed default seed makes a failing run repeatable, and the environment variable lets
    // another sequence be tried.
    std::mt19937 rng(seedText ? (unsigned)atoi(seedText) : 20261216u);
    const int kFiles = 3;
    struct Model {
        std::string data;
        k4xFile* f = nullptr;
        // May lie beyond the end of data after a seek. The model grows only when something is
        // written there.
        size_t pos = 0;
    } m[kFiles];
    auto name = [](int i) { return "model" + std::to_string(i) + ".dat"; };
    auto sizeAround512 = [&]() -> size_t {
        static const size_t picks[] = {0, 1, 2, 7, 100, 300, 510, 511, 512, 513, 600, 1024, 1500};
        return picks[rng() % (sizeof picks / sizeof picks[0])];
    };
    for (int i = 0; i < kFiles; ++i) {
        m[i].f = k4xFileOpen(name(i).c_str(), "w+b");
        ASSERT_NE(nullptr, m[i].f);
    }
    for (int step = 0; step < 3000; ++step) {
        int i = (int)(rng() % kFiles);
        Model& md = m[i];
        int op = (int)(rng() % 100);
        SCOPED_TRACE("step " + std::to_string(step) + " file " + std::to_string(i) + " op " +
                     std::to_string(op));
        if (op < 30) {  // write
            size_t n = sizeAround512();
            std::string bytes(n, 0);
            for (char& c : bytes)
                c = (char)('A' + rng() % 26);
            u32 wrote = n ? k4xFileWrite(bytes.data(), 1, (u32)n, md.f) : 0;
            ASSERT_EQ(n, wrote);
            // A write of nothing must not fill a gap, so the model skips the growth below.
            if (n == 0)
                continue;
            // Writing past the end fills the gap with zeros. With 100 bytes of data and a position
            // of 150, writing 7 bytes first grows the model to 150 and then to 157.
            if (md.pos > md.data.size())
                md.data.resize(md.pos, 0);
            if (md.data.size() < md.pos + n)
                md.data.resize(md.pos + n);
            md.data.replace(md.pos, n, bytes);
            md.pos += n;
        } else if (op < 60) {  // read
            size_t n = sizeAround512();
            std::vector<char> buf(n + 1);
            u32 got = n ? k4xFileRead(buf.data(), 1, (u32)n, md.f) : 0;
            // The comparison comes first because the subtraction is unsigned and would wrap for a
            // position past the end.
            size_t avail = md.pos < md.data.size() ? md.data.size() - md.pos : 0;
            size_t expect = n < avail ? n : avail;
            ASSERT_EQ(expect, got);
            if (expect) {
                ASSERT_EQ(md.data.substr(md.pos, expect), std::string(buf.data(), got));
            }
            md.pos += got;
        } else if (op < 75) {  // seek
            int origin = (int)(rng() % 3);
            s64 size = (s64)md.data.size();
            s64 target = (s64)(rng() % (size + 600));
            // The same target is expressed for each origin. With size 1000, position 300 and
            // target 1200, the offset is 1200 from the start, 900 from the current position or 200
            // from the end. The target is never negative, so the seek must succeed.
            s32 offset = (s32)(origin == 0 ? target : origin == 1 ? target - (s64)md.pos : target - size);
            ASSERT_EQ(0, k4xFileSeek(md.f, offset, origin));
            md.pos = (size_t)target;
        } else if (op < 85) {  // tell and size
            ASSERT_EQ((s32)md.pos, k4xFileTell(md.f));
            ASSERT_EQ((s32)md.data.size(), k4xFileGetSize(md.f));
            ASSERT_EQ((s32)md.pos, k4xFileTell(md.f));
        } else if (op < 90) {  // flush
            ASSERT_EQ(0, k4xFileFlush(md.f));
            std::string host;
            ASSERT_TRUE(ReadHostFile(Ram(name(i)), &host));
            ASSERT_EQ(md.data, host);
        } else if (op < 95) {  // close, truncate, reopen
            ASSERT_EQ(0, k4xFileClose(md.f));
            size_t size = md.data.empty() ? 0 : rng() % (md.data.size() + 1);
            // The handle is closed first and then reopened with "r+b", since "w+b" would empty the
            // file. The new size runs from 0 up to the present size, so this step never makes the
            // file longer.
            ASSERT_EQ(0, k4xFileTruncate(name(i).c_str(), (u32)size));
            md.data.resize(size);
            md.f = k4xFileOpen(name(i).c_str(), "r+b");
            ASSERT_NE(nullptr, md.f);
            md.pos = 0;
        } else {  // bytes one at a time
            int c = k4xFileGetChar(md.f);
            if (md.pos < md.data.size()) {
                ASSERT_EQ((u8)md.data[md.pos], c);
                ++md.pos;
            } else {
                ASSERT_EQ(-1, c);
            }
            // Follows the read with no seek or flush between them, so the handle has to change
            // direction by itself. With "AB" at position 0, the read takes A and the put turns the
            // data into "A#".
            ASSERT_EQ('#', k4xFilePutChar('#', md.f));
            if (md.pos > md.data.size())
                md.data.resize(md.pos, 0);
            if (md.pos == md.data.size())
                md.data += '#';
            else
                md.data[md.pos] = '#';
            ++md.pos;
        }
    }
    for (int i = 0; i < kFiles; ++i) {
        // Closing writes back whatever is still buffered, so the host files are compared only
        // afterwards.
        ASSERT_EQ(0, k4xFileClose(m[i].f));
        std::string host;
        ASSERT_TRUE(ReadHostFile(Ram(name(i)), &host));
        EXPECT_EQ(m[i].data, host) << name(i);
    }
}

}  // namespace
