#ifndef EMULATOR_TEST_UTIL_H
#define EMULATOR_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config_fakes.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xemulator_settings.h"

namespace fs = std::filesystem;

// A temporary folder with a profiles folder and a data folder.
class EmulatorTest : public ::testing::Test {
protected:
    fs::path root, profiles, data;

    void SetUp() override
    {
        fakeReset();
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps concurrent runs of the same test apart.
        root = fs::temp_directory_path() / ("k4xemu_" + std::to_string((long)getpid()) + "_" +
                                            std::string(t->test_suite_name()) + "_" + t->name());
        fs::remove_all(root);
        profiles = root / "profiles";
        data = root / "data";
        fs::create_directories(profiles);
        fs::create_directories(data);
        fake().romFolder = data.string();
    }
    void TearDown() override
    {
        k4xEmulatorConfigTerminate();
        fs::remove_all(root);
    }

    static void Write(const fs::path& p, const std::string& text)
    {
        std::ofstream f(p, std::ios::binary);
        f << text;
    }
    static std::string ReadText(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The text with CR LF read as LF (the store writes text files).
    static std::string ReadLines(const fs::path& p)
    {
        std::string t = ReadText(p), out;
        for (size_t i = 0; i < t.size(); ++i)
            if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n'))
                out += t[i];
        return out;
    }
    std::string P(const fs::path& p) { return p.string(); }
};

#endif
