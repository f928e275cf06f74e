// The loader tests' surroundings: memory, the services registered as the
// loader does, CONFIG, FILE and ERROR started, errors recorded as while
// application code runs, a device configuration with one device setting
// and one preference, and rom:// on a fresh temporary folder.
#ifndef LOADER_FIXTURE_H
#define LOADER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "k4x_systest.h"

namespace loadertest {

// The result size of each slot's function (reserved slots left out), for
// the API table's flags.
struct SlotResult {
    int index;
    const char* name;
    int size;
};
std::vector<SlotResult> ExpectedResultSizes();

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // [group]name as stored (not cut to the getters' 255 characters); false
    // when absent.
    static bool Setting(const char* group, const char* name, std::string* value);
    static std::string SettingOr(const char* group, const char* name, const char* absent = "<absent>");
    static void ClearTrace();
    static bool Traced(const std::string& text);
    static bool Asserted(const std::string& text);
    static bool ErrorShown(const std::string& text);
    // Writes a file below the rom:// folder (creating its folders).
    void WriteRom(const std::string& relative, const std::string& data = "x");
    const std::string& Rom() const { return rom_->Path(); }

    std::unique_ptr<k4xtest::TempDir> rom_;
    // rom:// below the host's temporary folder even when the tests' data
    // folder is deep (set before SetUp by tests of 127-character names).
    bool shallowRom_ = false;
};

}  // namespace loadertest

#endif
