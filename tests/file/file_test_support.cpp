/*
 * Gives each test its own host folders and a FILE service mapped onto them. SetUp creates the
 * folders, starts the surrounding services, then the FILE service, and last sets the two drives;
 * TearDown goes the other way. Put and Get go through the device API while the host helpers go
 * straight to the disk, so a test can write by one way and check by the other. A marker file
 * beside the drive folders shows whether a device path changed something outside them.
 */
#include "file_test_support.h"

#include <stdio.h>

#include "k4x_systest.h"

namespace filetest {

std::string MakeFreshDir()
{
    // Short names: the tests' data folder may already be deep, and the
    // tests' own device paths go up to 127 characters below this folder.
    static int s_counter = 0;
    char leaf[32];
    // The third call in process 4120 gives "4120-2". The process id keeps programs running side by
    // side apart, the counter the tests within one.
    snprintf(leaf, sizeof leaf, "%lu-%d", (unsigned long)GetCurrentProcessId(), s_counter++);
    std::string base = k4xtest::JoinPath(k4xtest::TestDataDir(), "files");
    CreateDirectoryA(base.c_str(), nullptr);
    std::string dir = k4xtest::JoinPath(base, leaf);
    // Process ids are reused, so a folder kept by an earlier run may already have this name.
    RemoveTree(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &e);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // Following these two entries would recurse into the same folder again and climb into
            // its parent.
            std::string name = e.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            // DeleteFileA refuses read-only files, so the attribute is cleared first.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &e));
        // The search handle must be closed before RemoveDirectoryA, since an open one keeps the
        // folder from going away.
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

bool WriteHostFile(const std::string& path, const std::string& data)
{
    return k4xtest::WriteFile(path, data);
}

bool ReadHostFile(const std::string& path, std::string* data)
{
    return k4xtest::ReadFile(path, data);
}

bool HostExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HostIsDir(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void FileTest::SetUp()
{
    root_ = MakeFreshDir();
    rom_ = root_ + "\\rom";
    ram_ = root_ + "\\ram";
    CreateDirectoryA(rom_.c_str(), nullptr);
    CreateDirectoryA(ram_.c_str(), nullptr);
    WriteHostFile(Root("parent.txt"), "outside");
    fileservices::Reset(Root("profiles"));
    ASSERT_EQ(0, k4xFileInit());
    ASSERT_EQ(0, k4xFileSetDrive("rom://", rom_.c_str()));
    ASSERT_EQ(0, k4xFileSetDrive("ram://", ram_.c_str()));
}

void FileTest::TearDown()
{
    // The FILE service ends while the services it relies on are still up.
    k4xFileTerminate();
    fileservices::End();
    std::string data;
    EXPECT_TRUE(ReadHostFile(Root("parent.txt"), &data));
    EXPECT_EQ("outside", data) << "a device path reached outside the drive folders";
    if (!getenv("K4X_KEEP_TEST_DIRS"))
        RemoveTree(root_);
}

bool FileTest::Put(const char* path, const std::string& data)
{
    k4xFile* f = k4xFileOpen(path, "wb");
    if (f == nullptr)
        return false;
    // Empty data skips the write, but opening with "wb" still creates the file or empties an
    // existing one. The 1 is only a filler that the return line ignores.
    u32 n = data.empty() ? 1 : k4xFileWrite(data.data(), 1, (u32)data.size(), f);
    s32 closed = k4xFileClose(f);
    return (data.empty() || n == data.size()) && closed == 0;
}

bool FileTest::Get(const char* path, std::string* data)
{
    data->clear();
    k4xFile* f = k4xFileOpen(path, "rb");
    if (f == nullptr)
        return false;
    char buf[4096];
    u32 n;
    while ((n = k4xFileRead(buf, 1, sizeof buf, f)) > 0)
        data->append(buf, n);
    k4xFileClose(f);
    return true;
}

}  // namespace filetest
