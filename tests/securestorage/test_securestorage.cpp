// Secure storage: the file it writes, reading the record back, damaged and
// foreign files, sizes, deleting, and file failures.
#include <gtest/gtest.h>

#include <string>

#include "k4xdevice_lifecycle.h"
#include "k4xsecurestorage.h"
#include "native_services.h"

namespace {

// Each test runs with the storage service started over a simulated file system whose files are
// strings in a map, so a test can read the stored bytes, damage them, or set a flag that makes a
// file operation fail. Tests check a call's result first, then the last error or the file itself.
class SecureStorage : public ::testing::Test {
protected:
    void SetUp() override { nsvc::Start(K4X_DEVICE_INIT_STORAGE, false); }
    void TearDown() override
    {
        // Open files are counted while the service still runs, host blocks only after Stop, so
        // blocks the service holds until it stops are not counted.
        EXPECT_EQ(0, nsvc::FileSystem().open);
        nsvc::Stop();
        EXPECT_EQ(0, nsvc::HostBlocksLive());
    }
    static nsvc::Error Last() { return nsvc::LastError(K4X_DEVICE_SECURESTORAGE); }
    // Indexing creates an empty entry when there is no record. A test for absence must use
    // HasFile, which only counts.
    static std::string& File() { return nsvc::FileSystem().data[K4X_SECURESTORAGE_FILE]; }
    static bool HasFile() { return nsvc::FileSystem().data.count(K4X_SECURESTORAGE_FILE) != 0; }
};

TEST_F(SecureStorage, RecordIsItsChecksumThenItsData)
{
    ASSERT_EQ(0, k4xSecureStoragePut("abc", 3));
    // The checksum is Adler-32, low byte first. For "abc" the low half is 1 + 97 + 98 + 99 = 295
    // (0x0127) and the high half is 98 + 196 + 295 = 589 (0x024D). The literal is split because
    // "\x02abc" would be read as one long hex escape.
    EXPECT_EQ(std::string("\x27\x01\x4D\x02"
                          "abc",
                          7),
              File());
    // Room may equal the record's size or exceed it. The zeroed buffer ends the string even when
    // room is exactly 3.
    for (u16 room : {3, 4, 100}) {
        char out[100] = {0};
        EXPECT_EQ(0, k4xSecureStorageGet(out, room)) << room;
        EXPECT_EQ("abc", std::string(out));
    }
    // A second record replaces the first.
    ASSERT_EQ(0, k4xSecureStoragePut("wxyz", 4));
    char out[8] = {0};
    EXPECT_EQ(0, k4xSecureStorageGet(out, sizeof out));
    EXPECT_EQ("wxyz", std::string(out));
}

TEST_F(SecureStorage, TooLittleRoomIsInsufficient)
{
    ASSERT_EQ(0, k4xSecureStoragePut("abc", 3));
    char out[2];
    EXPECT_EQ(1, k4xSecureStorageGet(out, 2));
    EXPECT_EQ(K4X_SECURESTORAGE_ERR_INSUFF, Last().code);
    // Both sizes in the text include the four checksum bytes: 2 + 4 = 6 and 3 + 4 = 7.
    EXPECT_EQ("Size 6 is insufficient for data record size 7", Last().detail);
}

TEST_F(SecureStorage, DamagedOrForeignFilesAreCorrupt)
{
    ASSERT_EQ(0, k4xSecureStoragePut("a record of some length", 23));
    const std::string good = File();
    // One bit is flipped in each of the 27 bytes in turn, the four of the checksum included,
    // starting from the good file each time.
    for (size_t i = 0; i < good.size(); ++i) {
        File() = good;
        File()[i] ^= 0x20;
        char out[64];
        nsvc::ClearErrors();
        EXPECT_EQ(1, k4xSecureStorageGet(out, sizeof out)) << i;
        EXPECT_EQ(K4X_SECURESTORAGE_ERR_CORRUPT, Last().code) << i;
    }
    for (const char* shortFile : {"", "\x01", "\x01\x00", "\x01\x00\x00"}) {
        File() = shortFile;
        char out[64];
        nsvc::ClearErrors();
        EXPECT_EQ(1, k4xSecureStorageGet(out, sizeof out)) << File().size();
        EXPECT_EQ(K4X_SECURESTORAGE_ERR_CORRUPT, Last().code);
    }
    // Four bytes are a record of nothing, with the checksum of nothing.
    File() = std::string("\x01\x00\x00\x00", 4);
    char out[4];
    EXPECT_EQ(0, k4xSecureStorageGet(out, sizeof out));
}

TEST_F(SecureStorage, RecordsOfEverySixteenBitSizeAreStoredWhole)
{
    // With the checksum, 65531 bytes make 65535, the last total that fits 16 bits. 65532 makes
    // 65536, which would wrap to 0, and 65535 is the largest size a u16 can pass.
    for (u32 size : {65531u, 65532u, 65535u}) {
        SCOPED_TRACE(size);
        std::string data(size, '\0');
        // i * 7 alone repeats every 256 bytes. The second term breaks that (byte 0 is 0, byte 256
        // is 1), so a block stored in the wrong place shows.
        for (u32 i = 0; i < size; ++i)
            data[i] = (char)(i * 7 + i / 251);
        ASSERT_EQ(0, k4xSecureStoragePut(data.data(), (u16)size));
        EXPECT_EQ(size + 4, File().size());
        std::string out(size, '\0');
        EXPECT_EQ(0, k4xSecureStorageGet(&out[0], (u16)size));
        EXPECT_TRUE(out == data);
    }
}

TEST_F(SecureStorage, NullDataDeletesTheRecord)
{
    // The null pointer asks for the deletion, not the zero size: Put("abc", 0) is a parameter
    // error.
    EXPECT_EQ(0, k4xSecureStoragePut(nullptr, 0));  // nothing to delete
    char out[8];
    EXPECT_EQ(1, k4xSecureStorageGet(out, sizeof out));
    EXPECT_EQ(K4X_SECURESTORAGE_ERR_NOT_FOUND, Last().code);
    ASSERT_EQ(0, k4xSecureStoragePut("abc", 3));
    EXPECT_EQ(0, k4xSecureStoragePut(nullptr, 0));
    EXPECT_FALSE(HasFile());
    EXPECT_EQ(1, k4xSecureStorageGet(out, sizeof out));
    EXPECT_EQ(K4X_SECURESTORAGE_ERR_NOT_FOUND, Last().code);
}

TEST_F(SecureStorage, ArgumentsAndFileFailures)
{
    char out[8];
    struct Case {
        const char* name;
        // arrange prepares the files and faults, then run makes the one call under test. Both are
        // plain function pointers, so their lambdas capture nothing and the buffer is passed in.
        void (*arrange)();
        k4xResult (*run)(char* out);
        s32 code;
        const char* detail;
    } cases[] = {
        {"put of no bytes", [] {}, [](char*) { return k4xSecureStoragePut("abc", 0); },
         K4X_SECURESTORAGE_ERR_PARAM, ""},
        {"get into nothing", [] { k4xSecureStoragePut("abc", 3); },
         [](char*) { return k4xSecureStorageGet(nullptr, 8); }, K4X_SECURESTORAGE_ERR_PARAM, ""},
        {"get of no room", [] { k4xSecureStoragePut("abc", 3); },
         [](char* o) { return k4xSecureStorageGet(o, 0); }, K4X_SECURESTORAGE_ERR_PARAM, ""},
        {"open for writing fails", [] { nsvc::FileSystem().openFails = true; },
         [](char*) { return k4xSecureStoragePut("abc", 3); }, K4X_SECURESTORAGE_ERR_DEVICE,
         "File open error."},
        {"short write", [] { nsvc::FileSystem().writeShort = true; },
         [](char*) { return k4xSecureStoragePut("abc", 3); }, K4X_SECURESTORAGE_ERR_DEVICE,
         "Write to file error."},
        {"open for reading fails",
         [] {
             // The record is stored before the fault is set, as the same flag would make this Put
             // fail too.
             k4xSecureStoragePut("abc", 3);
             nsvc::FileSystem().openFails = true;
         },
         [](char* o) { return k4xSecureStorageGet(o, 8); }, K4X_SECURESTORAGE_ERR_DEVICE, "File open error."},
        {"delete fails",
         [] {
             // There must be a record here, since deleting nothing succeeds.
             k4xSecureStoragePut("abc", 3);
             nsvc::FileSystem().deleteFails = true;
         },
         [](char*) { return k4xSecureStoragePut(nullptr, 0); }, K4X_SECURESTORAGE_ERR_DEVICE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Files drops the previous case's record and its fault flags.
        nsvc::FileSystem() = nsvc::Files();
        c.arrange();
        // Cleared after arrange, so the error checked below can only come from run.
        nsvc::ClearErrors();
        EXPECT_EQ(1, c.run(out));
        EXPECT_EQ(c.code, Last().code);
        EXPECT_EQ(K4X_ERROR_PRIORITY_NORMAL, Last().priority);
        EXPECT_EQ(c.detail, Last().detail);
    }
}

// A write that fails part way (a full drive) leaves the record that was
// there, however often it is tried; only a whole new record replaces it.
TEST_F(SecureStorage, AFailedPutKeepsTheOldRecord)
{
    ASSERT_EQ(0, k4xSecureStoragePut("old", 3));
    const std::string old = File();
    nsvc::FileSystem().writeShort = true;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(1, k4xSecureStoragePut("newer", 5));
        EXPECT_EQ("Write to file error.", Last().detail);
    }
    nsvc::FileSystem().writeShort = false;
    EXPECT_EQ(old, File());
    // The count covers files under any name, so a leftover temporary file would make it 2.
    EXPECT_EQ(1u, nsvc::FileSystem().data.size()) << "no partial file is left";
    char out[8] = {};
    ASSERT_EQ(0, k4xSecureStorageGet(out, 3));
    EXPECT_EQ("old", std::string(out, 3));

    // A Put stopped after the old record went and before the new one took
    // its name: Get reads the new one, and the next Put tidies up.
    nsvc::FileSystem().renameFails = true;
    EXPECT_EQ(1, k4xSecureStoragePut("newer", 5));
    nsvc::FileSystem().renameFails = false;
    // File() here would create an empty record under the real name and spoil the Get that follows.
    EXPECT_FALSE(HasFile());
    ASSERT_EQ(0, k4xSecureStorageGet(out, 5));
    EXPECT_EQ("newer", std::string(out, 5));
    ASSERT_EQ(0, k4xSecureStoragePut("last", 4));
    EXPECT_EQ(1u, nsvc::FileSystem().data.size());
    ASSERT_EQ(0, k4xSecureStorageGet(out, 4));
    EXPECT_EQ("last", std::string(out, 4));
    // Deleting must leave nothing under any name, or Get could bring an old record back.
    EXPECT_EQ(0, k4xSecureStoragePut(nullptr, 0));
    EXPECT_TRUE(nsvc::FileSystem().data.empty());
}

TEST_F(SecureStorage, CallsFailWhileTheServiceIsDown)
{
    // The service is restarted without the storage flag, which also gives TearDown's Stop
    // something to stop.
    nsvc::Stop();
    nsvc::Start(0, false);
    char out[8];
    EXPECT_EQ(1, k4xSecureStoragePut("abc", 3));
    EXPECT_EQ(1, k4xSecureStorageGet(out, sizeof out));
    EXPECT_FALSE(HasFile());
}

}  // namespace
