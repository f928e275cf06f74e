// A fresh FILE service over real data folders for each test: <root>\rom
// and <root>\ram below the tests' data folder, with a "parent.txt" beside them
// that no device path may reach.
#ifndef FILE_TEST_SUPPORT_H
#define FILE_TEST_SUPPORT_H

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "file_services.h"
#include "k4xfile.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmetrics.h"

namespace filetest {

// A fresh folder of its own below the tests' data folder.
std::string MakeFreshDir();
void RemoveTree(const std::string& path);
bool WriteHostFile(const std::string& path, const std::string& data);
bool ReadHostFile(const std::string& path, std::string* data);
bool HostExists(const std::string& path);
bool HostIsDir(const std::string& path);

// The last FILE error code, cleared by the read.
inline s32 FileError()
{
    return k4xErrorGet(K4X_DEVICE_FILE);
}
inline std::string FileErrorText()
{
    return k4xErrorGetString(K4X_DEVICE_FILE);
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Host paths below the folders.
    std::string Rom(const std::string& rel) const { return rom_ + "\\" + rel; }
    std::string Ram(const std::string& rel) const { return ram_ + "\\" + rel; }
    std::string Root(const std::string& rel) const { return root_ + "\\" + rel; }
    // Writes a whole device file through the API; true when all was written.
    bool Put(const char* path, const std::string& data);
    // Reads a whole device file through the API ("" and false when it fails).
    bool Get(const char* path, std::string* data);

    std::string root_, rom_, ram_;
};

}  // namespace filetest

#endif
