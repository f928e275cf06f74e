// Every committed fuzz input (the seeds and the crashers found) through
// the parser and the core under the sanitizers.
#include <gtest/gtest.h>

#include "k4xfuzz_replay.h"
#include "k4xmdns_fuzz.h"

namespace {

TEST(MdnsFuzzInputs, ParserCorpusAndRegressions)
{
    k4xFuzzReplay("mdns_parse", k4xFuzzMdnsParse);
}

TEST(MdnsFuzzInputs, CoreCorpusAndRegressions)
{
    k4xFuzzReplay("mdns_core", k4xFuzzMdnsCore);
}

}  // namespace
