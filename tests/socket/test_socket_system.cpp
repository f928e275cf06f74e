// The socket service end to end: the launcher runs the socket test
// application (socket_apps.cpp) against peers on 127.0.0.1 written here,
// socat's echoes and python3's HTTP server, in both stack modes; the test
// reads the lines the application left on its writable drive and the
// trace of the run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_run.h"
#include "socket_peers.h"

using namespace k4xtest;
using namespace sockettest;

namespace {

const char* const kModes[] = {"0", "1"};

struct AppResult {
    std::vector<std::string> lines;
    std::string trace;
    std::string ram;  // host folder of ram://
};

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Runs the socket application with the case and settings until it ends
// (after calling during(), while it runs, when given).
AppResult RunApp(e2e::AppRun& app, const std::string& which, const std::string& settings,
           const char* stackSwitch, const std::function<void(e2e::AppRun&)>& during = nullptr,
           const char* name = "sock_app")
{
    AppResult r;
    std::string args = " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + " " + settings;
    EXPECT_TRUE(app.Start(name, args, "sockapps"));
    if (during)
        during(app);
    RunResult result = app.Finish(60000, 10000);
    EXPECT_TRUE(result.finished) << "the application did not end";
    std::string text;
    ReadFile(app.RamFile("socket.txt"), &text);
    r.lines = SplitLines(text);
    r.trace = app.Trace();
    r.ram = app.RamFile("");
    return r;
}

std::string Port(const char* key, int port)
{
    return std::string(" --test:") + key + "=" + std::to_string(port);
}

TEST(SocketSystem, PoolRefusalsPropertiesAndOptions)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        e2e::AppRun app;
        AppResult r = RunApp(app, "local", "", mode);
        EXPECT_EQ(std::vector<std::string>({
                      "create2 null err=1",
                      "create06 null err=7",
                      "made 32 33rd null err=2",
                      "after close handle",
                      "getint0 32 getint7 -1 err=1",
                      "ext 0",
                      "option nodelay get=0:0 set=0 get=0:1",
                      "option keepalive get=0:0 set=0 get=0:1",
                      "option broadcast get=0:0 set=0 get=0:1",
                      "membership join=0 drop=0 again=1",
                      "option0 1 err=1 detail=Unhandled socket option: 0",
                      "done",
                  }),
                  r.lines)
            << r.trace;
    }
}

TEST(SocketSystem, AConnectToAClosedPortFailsOnceAndAClosedPendingConnectSaysNothing)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        FullBacklog full;
        e2e::AppRun app;
        AppResult r = RunApp(app, "refused", Port("closed", FreePort()) + Port("full", full.Port()), mode);
        EXPECT_EQ(std::vector<std::string>({
                      "refused connect=1 err=1001",
                      "refused notified=1 value=1",
                      "backlog connect=1 err=1001",
                      "backlog send=-1 err=1009",
                      "backlog before close notified=0",
                      "backlog after close notified=0",
                      "done",
                  }),
                  r.lines)
            << r.trace;
    }
}

TEST(SocketSystem, SocatEchoesTcpAndUdpExactly)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        e2e::AppRun app;
        int tcp = FreePort(), udp = FreePort(true);
        ShellServer tcpEcho("socat -T 20 TCP4-LISTEN:" + std::to_string(tcp) +
                                ",bind=127.0.0.1,reuseaddr,fork PIPE",
                            app.Dir());
        ShellServer udpEcho("socat -T 20 UDP4-LISTEN:" + std::to_string(udp) + ",bind=127.0.0.1,fork PIPE",
                            app.Dir());
        ASSERT_TRUE(tcpEcho.Started() && udpEcho.Started());
        ASSERT_TRUE(WaitForListener(tcp, 10000));
        AppResult r = RunApp(app, "echo", Port("tcp", tcp) + Port("udp", udp), mode);
        const std::string from = "from 127.0.0.1:" + std::to_string(udp);
        EXPECT_EQ(std::vector<std::string>({
                      "tcp connected 1",
                      "tcp 1 exact",
                      "tcp 65536 exact",
                      "tcp 1048576 exact",
                      "udp 1 exact " + from,
                      "udp 65536 exact " + from,
                      "udp 1048576 exact " + from,
                      "done",
                  }),
                  r.lines)
            << r.trace;
    }
}

TEST(SocketSystem, AnHttpGetReturnsTheServedFile)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        e2e::AppRun app;
        std::string served = app.Dir() / "served";
        ASSERT_TRUE(MakeFolders(served));
        std::string body;
        for (int i = 0; i < 2000; ++i)
            body += "line " + std::to_string(i) + " of the served file\n";
        ASSERT_TRUE(WriteFile(JoinPath(served, "page.txt"), body));
        int port = FreePort();
        ShellServer http("/usr/bin/python3 -m http.server " + std::to_string(port) +
                             " --bind 127.0.0.1 --directory '" + e2e::UnixPath(served) + "'",
                         app.Dir());
        ASSERT_TRUE(http.Started());
        ASSERT_TRUE(WaitForListener(port, 15000));
        AppResult r = RunApp(app, "http", Port("port", port) + " --test:path=page.txt", mode);
        EXPECT_EQ(std::vector<std::string>({"http status=200", "done"}), r.lines) << r.trace;
        std::string got;
        ReadFile(app.RamFile("http.txt"), &got);
        EXPECT_TRUE(got == body) << got.size() << " bytes, not " << body.size();
    }
}

TEST(SocketSystem, PeersAcceptedClosedResetAndDataWithinAYield)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        Peer half(Peer::kHalfClose), reset(Peer::kReset), delayed(Peer::kDelayed);
        e2e::AppRun app;
        // Three peers connect to the application once it listens; each
        // sends one byte and closes.
        auto peers = [](e2e::AppRun& a) {
            std::string port;
            ASSERT_TRUE(a.WaitForRamFile("port.txt", 30000, &port));
            for (int i = 0; i < 3; ++i) {
                SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to = {};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons((u_short)atoi(port.c_str()));
                ASSERT_EQ(0, connect(s, (sockaddr*)&to, sizeof to));
                send(s, "p", 1, 0);
                closesocket(s);
                Sleep(100);
            }
        };
        AppResult r = RunApp(app, "peers",
                       Port("halfclose", half.Port()) + Port("reset", reset.Port()) +
                           Port("delayed", delayed.Port()),
                       mode, peers);
        ASSERT_EQ(8u, r.lines.size()) << r.trace;
        EXPECT_EQ("accept notified=3 accepted=3", r.lines[0]);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ("peer got 1 'p' then 0", r.lines[i]);
        EXPECT_EQ("halfclose 3 'bye' then 0", r.lines[4]);
        EXPECT_EQ("reset recv=none send=-1 err=1007", r.lines[5]);
        // The byte that came 100 ms into the 2 s yield was seen within it.
        int fired = 0, after = 0, yield = 0;
        ASSERT_EQ(3, sscanf(r.lines[6].c_str(), "delayed fired=%d after=%d yield=%d", &fired, &after, &yield))
            << r.lines[6];
        EXPECT_EQ(1, fired);
        EXPECT_GE(after, 90);
        EXPECT_LT(after, 1000);
        EXPECT_GE(yield, 2000);
        EXPECT_EQ("done", r.lines[7]);
    }
}

TEST(SocketSystem, NetworkLossSwitchedThroughTheDeviceConfiguration)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        Peer echo(Peer::kEcho);
        e2e::AppRun app;
        AppResult r = RunApp(app, "loss", Port("echo", echo.Port()), mode);
        ASSERT_EQ(7u, r.lines.size()) << r.trace;
        EXPECT_EQ("config ext 0", r.lines[0]);
        EXPECT_EQ("loss callbacks=0", r.lines[1]);
        EXPECT_EQ("loss recv=-1 err=1000 detail=Simulated network loss", r.lines[2]);
        EXPECT_EQ("loss connect=1 err=1006", r.lines[3]);
        EXPECT_EQ("loss lookup=1 err=1006 detail=DNS lookup failed: no network", r.lines[4]);
        EXPECT_EQ("restored callbacks=1 recv=1 'x'", r.lines[5]);
        EXPECT_EQ("done", r.lines[6]);
    }
}

TEST(SocketSystem, BindWithoutAnAddressTakesQvClientPort)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        int port = FreePort(true);
        struct Case {
            std::string value;
            bool taken;
        };
        for (const Case& c : {Case{std::to_string(port), true}, Case{"port", false}}) {
            SCOPED_TRACE(c.value);
            SetEnvironmentVariableA("QV_CLIENT_PORT", c.value.c_str());
            e2e::AppRun app;
            AppResult r = RunApp(app, "bind", "", mode);
            SetEnvironmentVariableA("QV_CLIENT_PORT", NULL);
            ASSERT_EQ(2u, r.lines.size()) << r.trace;
            int bound = -1, got = -1;
            ASSERT_EQ(2, sscanf(r.lines[0].c_str(), "bind %d port=%d", &bound, &got)) << r.lines[0];
            EXPECT_EQ(0, bound);
            if (c.taken) {
                EXPECT_EQ(port, got);
            } else {
                EXPECT_NE(0, got);
                EXPECT_NE(std::string::npos, r.trace.find("QV_CLIENT_PORT ignored")) << r.trace;
            }
        }
    }
}

TEST(SocketSystem, LookupsOfLocalhostTheOwnNameAndARefusedName)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        e2e::AppRun app;
        AppResult r = RunApp(app, "lookup", " --SocketDNSDelay=300", mode);
        EXPECT_EQ(std::vector<std::string>({
                      "sync localhost 0 0100007f",
                      "async localhost 0 count=1 0100007f",
                      "own 0 found=1",
                      "second 1 err=1002",
                      "cancelled count=0",
                      "next 0 count=1 0100007f",
                      "failing sync 1 err=1013",
                      "failing async 0 count=1 data=0 err=0",
                      "done",
                  }),
                  r.lines)
            << r.trace;
    }
}

TEST(SocketSystem, AnApplicationEndingWithOpenSocketsAndALookupEndsCleanly)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        Peer echo(Peer::kEcho);
        e2e::AppRun app;
        AppResult r = RunApp(app, "end", Port("echo", echo.Port()) + " --SocketDNSDelay=500", mode);
        EXPECT_EQ(std::vector<std::string>({
                      "end connected=1 lookup=0",
                      "done",
                      "after ran",
                      "after done create=1",
                  }),
                  r.lines)
            << r.trace;
        EXPECT_EQ(std::string::npos, r.trace.find("k4xInetLookup (asynschronous)")) << r.trace;
        EXPECT_EQ(std::string::npos, r.trace.find("Exception")) << r.trace;
    }
}

TEST(SocketSystem, AVersionTwoThreeApplicationWritesThePortInHostOrder)
{
    for (const char* mode : kModes) {
        SCOPED_TRACE(std::string("StackSwitch ") + mode);
        Peer echo(Peer::kEcho);
        e2e::AppRun app;
        AppResult r = RunApp(app, "port", Port("echo", echo.Port()), mode, nullptr, "sock_app23");
        EXPECT_EQ(std::vector<std::string>({"port echo=2 '23' text=127.0.0.1:80", "done"}), r.lines)
            << r.trace;
    }
}

}  // namespace
