/*
 * Collects a target's input files from the source tree named by K4X_SOURCE_DIR, then runs the
 * handler on them one by one inside the calling GoogleTest test.
 */
#include "k4xfuzz_replay.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An unset variable and missing folders both give an empty list, which the caller reports as a
// failure.
std::vector<fs::path> Inputs(const char* target)
{
    const char* src = getenv("K4X_SOURCE_DIR");
    std::vector<fs::path> v;
    if (!src)
        return v;
    fs::path dir = fs::path(src) / "tests" / "fuzz" / target;
    for (const fs::path& d : {dir, dir / "regressions"}) {
        // directory_iterator throws on a missing folder, and it does not descend, hence
        // regressions as its own entry.
        if (!fs::is_directory(d))
            continue;
        for (const auto& e : fs::directory_iterator(d))
            if (e.is_regular_file())
                v.push_back(e.path());
    }
    return v;
}

std::vector<uint8_t> ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

void k4xFuzzReplay(const char* target, void (*run)(const uint8_t*, size_t))
{
    std::vector<fs::path> files = Inputs(target);
    ASSERT_FALSE(files.empty()) << "no inputs for " << target << " (K4X_SOURCE_DIR?)";
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        std::vector<uint8_t> data = ReadAll(f);
        // malloc(0) may return null, so an empty input gets one byte but is still passed with size
        // 0.
        uint8_t* copy = (uint8_t*)malloc(data.size() ? data.size() : 1);
        std::copy(data.begin(), data.end(), copy);
        run(copy, data.size());
        free(copy);
    }
}
