// Every committed fuzz input (the seeds and the crashers found) through
// the parser and the core under the sanitizers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "k4xmdns_fuzz.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs(const char* target)
{
    const char* src = getenv("K4X_SOURCE_DIR");
    std::vector<fs::path> v;
    if (!src)
        return v;
    fs::path dir = fs::path(src) / "tests" / "fuzz" / target;
    for (const fs::path& d : {dir, dir / "regressions"}) {
        if (!fs::is_directory(d))
            continue;
        for (const auto& e : fs::directory_iterator(d))
            if (e.is_regular_file())
                v.push_back(e.path());
    }
    return v;
}

std::vector<uint8_t> readAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void replay(const char* target, void (*run)(const uint8_t*, size_t))
{
    std::vector<fs::path> files = inputs(target);
    ASSERT_FALSE(files.empty()) << "no inputs for " << target << " (K4X_SOURCE_DIR?)";
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        std::vector<uint8_t> data = readAll(f);
        // An exactly sized copy, so that reads past the input are caught.
        uint8_t* copy = (uint8_t*)malloc(data.size() ? data.size() : 1);
        std::copy(data.begin(), data.end(), copy);
        run(copy, data.size());
        free(copy);
    }
}

TEST(MdnsFuzzInputs, ParserCorpusAndRegressions)
{
    replay("mdns_parse", k4xFuzzMdnsParse);
}

TEST(MdnsFuzzInputs, CoreCorpusAndRegressions)
{
    replay("mdns_core", k4xFuzzMdnsCore);
}

}  // namespace
