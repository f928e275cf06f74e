// The extension through the launcher when dnssd.dll cannot serve it: none
// beside the launcher, or a library of that name without the DNS-SD calls.
// In both stack modes the application is refused the extension (twice,
// with one error box, answered by the unattended run), and the run ends.
#include <gtest/gtest.h>

#include "zc_run.h"

using namespace zctest;

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ZeroConfSystem, WithoutAUsableDnssdTheExtensionIsRefusedAndTheRunEnds)
{
    struct Case {
        const char* name;
        Dnssd dnssd;
        const char* box;
    };
    const Case cases[] = {
        {"no dnssd.dll", Dnssd::kNone,
         "Failed to load dnssd.dll! This is part of Bonjour(ZeroConf) and is installed by Quicktime and "
         "iTunes"},
        {"dnssd.dll without the calls", Dnssd::kNotDnssd,
         "Failed to resolve one or more required functions in dnssd.dll!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InBothModes([&](const char* mode) {
            ZcRun run;
            ASSERT_TRUE(run.Start("missing", mode, c.dnssd));
            EXPECT_TRUE(run.Finish(false, 30000)) << "the application did not end";
            std::string trace = run.Trace();
            EXPECT_EQ((Lines{"ext 1", "again 1", "done"}), run.Seen()) << trace;
            EXPECT_EQ(1u, Count(trace, c.box)) << trace;
            EXPECT_NE(std::string::npos, trace.find("k4xZeroConfInit")) << trace;
        });
    }
}

}  // namespace
