/*
 * Runs a shell command with the given bytes on its standard input and returns its standard output,
 * through numbered files in one scratch directory that lasts until the process exits.
 */
#include "native_services.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace nsvc {

std::string ScratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/k4x-native.XXXXXX";
        if (mkdtemp(name) == nullptr)
            abort();
        dir = name;
        atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

std::string RunTool(const std::string& command, const std::string& input)
{
    static int n = 0;
    std::string in = ScratchDir() + "/in" + std::to_string(n);
    // Both names use the same number; the increment here gives the next call a fresh pair.
    std::string out = ScratchDir() + "/out" + std::to_string(n++);
    {
        // The inner scope closes the stream, so the bytes are in the file before the shell opens
        // it for reading.
        std::ofstream f(in, std::ios::binary);
        f.write(input.data(), (std::streamsize)input.size());
    }
    std::string line = command + " < " + in + " > " + out;
    int rc = system(line.c_str());
    EXPECT_EQ(0, rc) << line;
    std::string result;
    if (rc == 0) {
        std::ifstream f(out, std::ios::binary);
        result.assign(std::istreambuf_iterator<char>(f), {});
    }
    unlink(in.c_str());
    unlink(out.c_str());
    return result;
}

}  // namespace nsvc
