// The extension through the launcher on the real dnssd.dll, beside avahi
// in the network namespace of scripts/netns-run (label "discovery"): the
// test application finds what avahi-publish publishes, avahi-browse sees
// what the application publishes, names in conflict are renamed on either
// side, and the application finds its own service. In both stack modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "socket_peers.h"
#include "zc_run.h"

using namespace k4xtest;
using namespace zctest;

namespace {

const char kType[] = "_k4xtest._tcp";

std::string AvahiHost()
{
    char host[256] = "";
    GetEnvironmentVariableA("K4X_AVAHI_HOST", host, sizeof host);
    return host;
}

// One resolved service as avahi-browse -p tells it.
struct Entry {
    std::string name, host, address, port, txt;  // txt: strings sorted, '|'-joined
};

// avahi-browse writes \DDD for spaces and other bytes of names.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && isdigit((unsigned char)s[i + 1]) &&
            isdigit((unsigned char)s[i + 2]) && isdigit((unsigned char)s[i + 3])) {
            out += (char)atoi(s.substr(i + 1, 3).c_str());
            i += 3;
        } else if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string SortedTxt(const std::string& field)
{
    std::vector<std::string> strings;
    std::istringstream in(field);
    for (std::string t; in >> t;)
        strings.push_back(t.size() >= 2 && t.front() == '"' ? t.substr(1, t.size() - 2) : t);
    std::sort(strings.begin(), strings.end());
    std::string s;
    for (const std::string& t : strings)
        s += (s.empty() ? "" : "|") + t;
    return s;
}

// One `avahi-browse -r -t -p` of the test's type.
std::vector<Entry> Browse(const TempDir& dir)
{
    std::string out;
    e2e::RunShell(std::string("timeout 20 avahi-browse -r -t -p ") + kType, dir, 30000, &out);
    std::vector<Entry> entries;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 2, "=;") != 0)
            continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ';');)
            f.push_back(x);
        // A service without TXT strings ends in an empty field, which
        // getline leaves out.
        if (f.size() >= 9)
            entries.push_back({Unescape(f[3]), f[6], f[7], f[8], SortedTxt(f.size() > 9 ? f[9] : "")});
    }
    return entries;
}

// The entry of that name on that port: avahi may go on listing a service
// of the name from the other side for a while after its withdrawal.
const Entry* Named(const std::vector<Entry>& entries, const std::string& name, const std::string& port)
{
    for (const Entry& e : entries)
        if (e.name == name && e.port == port)
            return &e;
    return nullptr;
}

// Browses until test holds for what avahi sees; false after ms.
bool AvahiSees(const TempDir& dir, const std::function<bool(const std::vector<Entry>&)>& test, DWORD ms,
               std::vector<Entry>* last = nullptr)
{
    std::vector<Entry> seen;
    bool ok = WaitUntil(
        [&] {
            seen = Browse(dir);
            return test(seen);
        },
        "what avahi sees", ms);
    if (last != nullptr)
        *last = seen;
    return ok;
}

std::string Described(const std::vector<Entry>& entries)
{
    std::string s;
    for (const Entry& e : entries)
        s += "[" + e.name + " " + e.host + " " + e.address + " " + e.port + " " + e.txt + "] ";
    return s;
}

// avahi-publish of a service of the test's type, running until reset.
std::unique_ptr<sockettest::ShellServer> AvahiPublish(const TempDir& dir, const std::string& name,
                                                      const std::string& portAndTxt)
{
    auto p = std::make_unique<sockettest::ShellServer>(
        "avahi-publish -s " + name + " " + kType + " " + portAndTxt, dir);
    EXPECT_TRUE(p->Started());
    EXPECT_TRUE(WaitUntil([&] { return p->Log().find("Established under name") != std::string::npos; },
                          "avahi-publish of " + name, 15000))
        << p->Log();
    return p;
}

class ZeroConfNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AvahiHost().empty()) << "runs inside scripts/netns-run (avahi in a network namespace)";
    }
    TempDir dir_;  // the shell's and avahi-publish's files
};

TEST_F(ZeroConfNetwork, AServiceAvahiPublishesIsFoundOnceAndItsRemovalTold)
{
    InBothModes([&](const char* mode) {
        auto avahi = AvahiPublish(dir_, "AvahiSvc", "9090 k=v a=1");
        ZcRun run;
        ASSERT_TRUE(run.Start("browse", mode));
        EXPECT_EQ("found AvahiSvc _k4xtest._tcp. local. " + AvahiHost() + ".local. 9090 a=1|k=v 127.0.0.1",
                  run.WaitForLine("found ", 20000));
        Sleep(2000);  // later queries and announcements find nothing new
        avahi.reset();
        EXPECT_EQ("removed AvahiSvc", run.WaitForLine("removed ", 15000));
        EXPECT_TRUE(run.Finish());
        EXPECT_EQ((Lines{"ext 0", "search ok", Starting(run.Seen(), "found ").front(), "removed AvahiSvc",
                         "stop 0", "done"}),
                  run.Seen())
            << run.Trace();
    });
}

TEST_F(ZeroConfNetwork, TheApplicationsServiceIsSeenByAvahiWithItsUpdateAndGoneAfterUnpublishOrExit)
{
    for (bool unpublish : {true, false}) {
        SCOPED_TRACE(unpublish ? "unpublished" : "the application ends");
        InBothModes([&](const char* mode) {
            ZcRun run;
            ASSERT_TRUE(run.Start("publish", mode));
            ASSERT_EQ("published ok", run.WaitForLine("published", 20000));
            std::vector<Entry> seen;
            // Until avahi has flushed what it may still hold of an earlier
            // service of that name.
            ASSERT_TRUE(AvahiSees(
                dir_,
                [](const std::vector<Entry>& e) {
                    const Entry* s = Named(e, "SimSvc", "8080");
                    return s != nullptr && s->txt == "a=1|k=v";
                },
                15000, &seen))
                << Described(seen);
            const Entry& e = *Named(seen, "SimSvc", "8080");
            EXPECT_NE(AvahiHost() + ".local", e.host);
            EXPECT_EQ(".local", e.host.substr(e.host.size() > 6 ? e.host.size() - 6 : 0));
            EXPECT_EQ("127.0.0.1", e.address);

            run.Tell("update");
            EXPECT_EQ("updated 0", run.WaitForLine("updated", 10000));
            EXPECT_TRUE(AvahiSees(
                dir_,
                [](const std::vector<Entry>& e) {
                    const Entry* s = Named(e, "SimSvc", "8080");
                    return s != nullptr && s->txt == "b=2|k=w";
                },
                10000, &seen))
                << Described(seen);

            if (unpublish) {
                run.Tell("unpublish");
                EXPECT_EQ("unpublished 0", run.WaitForLine("unpublished", 10000));
            } else {
                EXPECT_TRUE(run.Finish());
            }
            // Its goodbyes: gone at once, not when the records expire.
            EXPECT_TRUE(AvahiSees(
                dir_, [](const std::vector<Entry>& e) { return Named(e, "SimSvc", "8080") == nullptr; },
                10000, &seen))
                << Described(seen);
            if (unpublish) {
                EXPECT_TRUE(run.Finish());
            }
        });
    }
}

TEST_F(ZeroConfNetwork, ANameInUseIsRenamedOnTheSideThatCameSecond)
{
    InBothModes([&](const char* mode) {
        std::vector<Entry> seen;
        {
            // avahi's first: the application's becomes "SimSvc (2)".
            auto avahi = AvahiPublish(dir_, "SimSvc", "7000");
            ZcRun run;
            ASSERT_TRUE(run.Start("publish", mode));
            EXPECT_TRUE(AvahiSees(
                dir_,
                [](const std::vector<Entry>& e) {
                    return Named(e, "SimSvc (2)", "8080") && Named(e, "SimSvc", "7000");
                },
                15000, &seen))
                << Described(seen);
            EXPECT_TRUE(run.Finish());
            EXPECT_NE(std::string::npos, run.Trace().find("k4xZeroConfPublish: registered as SimSvc (2)"))
                << run.Trace();
        }
        {
            // The application's first: avahi's is renamed.
            ZcRun run;
            ASSERT_TRUE(run.Start("publish", mode));
            ASSERT_TRUE(AvahiSees(
                dir_, [](const std::vector<Entry>& e) { return Named(e, "SimSvc", "8080") != nullptr; },
                15000, &seen))
                << Described(seen);
            auto avahi = AvahiPublish(dir_, "SimSvc", "7000");
            EXPECT_EQ(std::string::npos, avahi->Log().find("Established under name 'SimSvc'"))
                << avahi->Log();
            EXPECT_TRUE(AvahiSees(
                dir_,
                [](const std::vector<Entry>& e) {
                    int theirs = 0;
                    for (const Entry& x : e)
                        theirs += x.port == "7000" && x.name != "SimSvc";
                    return Named(e, "SimSvc", "8080") && theirs == 1;
                },
                15000, &seen))
                << Described(seen);
            EXPECT_TRUE(run.Finish());
            const std::string trace = run.Trace();
            const std::string registered = "k4xZeroConfPublish: registered as SimSvc";
            size_t at = trace.find(registered);
            ASSERT_NE(std::string::npos, at) << trace;
            EXPECT_NE(" (", trace.substr(at + registered.size(), 2)) << "kept its name";
        }
    });
}

TEST_F(ZeroConfNetwork, TheApplicationFindsItsOwnServiceItsUpdateAndItsUnpublish)
{
    InBothModes([&](const char* mode) {
        ZcRun run;
        ASSERT_TRUE(run.Start("own", mode));
        EXPECT_TRUE(run.Finish(false, 90000)) << "the application did not end";
        Lines lines = run.Seen();
        ASSERT_EQ(9u, lines.size()) << run.Trace();
        // The search waited for the registration: probes take 750 ms.
        unsigned waited = 0;
        EXPECT_EQ(1, sscanf(lines[1].c_str(), "search after publish ok %u ms", &waited)) << lines[1];
        EXPECT_GE(waited, 400u);
        EXPECT_LT(waited, 5000u);
        std::string found = lines[2];
        EXPECT_EQ(0u, found.find("found SimSvc _k4xtest._tcp. local. ")) << found;
        EXPECT_EQ(std::string::npos, found.find(AvahiHost())) << found;
        EXPECT_NE(std::string::npos, found.find(".local. 8080 a=1|k=v 127.0.0.1")) << found;
        EXPECT_EQ((Lines{"ext 0", lines[1], found, "update 0", "txt SimSvc b=2|k=w", "unpublish 0",
                         "removed SimSvc", "stop 0", "done"}),
                  lines);
    });
}

}  // namespace
