// The socket service end to end: the launcher runs the socket test
// application (socket_apps.cpp) against peers on 127.0.0.1 written here,
// socat's echoes and python3's HTTP server, in both stack modes; the test
// reads the lines the application left on its writable drive and the
// trace of the run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e_run.h"
#include "socket_peers.h"

using namespace k4xtest;
using e2e::InBothModes;
using e2e::SplitLines;
using namespace sockettest;

namespace {

// Each test names a case, passes the ports of its peers as command line settings, and compares the
// text lines the application leaves behind. RunApp makes one run; ExpectLines wraps it where both
// modes must give one fixed list, and tests with timings, extra files or several runs call RunApp
// inside InBothModes themselves. Peers and servers are set up before the runs and outlive them, so
// one set serves both modes. The trace is mostly the failure message, but some tests also search
// it.
typedef std::vector<std::string> Lines;

struct AppResult {
    Lines lines;
    std::string trace;
};

// Runs the socket application (name) with the case and settings until it
// ends, calling during() while it runs when given.
AppResult RunApp(e2e::AppRun& app, const std::string& which, const std::string& settings,
                 const char* stackSwitch, const std::function<void(e2e::AppRun&)>& during = nullptr,
                 const char* name = "sock_app")
{
    AppResult r;
    std::string args = " --test:case=" + which + " --k4x:StackSwitch=" + stackSwitch + " " + settings;
    // EXPECT, not ASSERT: ASSERT returns without a value, which a function returning AppResult
    // cannot do. After a failed start the code therefore runs on, and the caller's comparison
    // fails too.
    EXPECT_TRUE(app.Start(name, args, "sockapps"));
    // Runs on this thread, and Finish is called only once it returns, so during() has to limit its
    // own waits. A failed ASSERT in it leaves only during(), not RunApp.
    if (during)
        during(app);
    RunResult result = app.Finish(60000, 10000);
    EXPECT_TRUE(result.finished) << "the application did not end";
    std::string text;
    // The result of the read is not checked here; a missing file shows up as lines that differ
    // from those the caller expects.
    ReadFile(app.RamFile("socket.txt"), &text);
    r.lines = SplitLines(text);
    r.trace = app.Trace();
    return r;
}

// Runs the case in both modes; each run leaves exactly these lines.
void ExpectLines(const std::string& which, const std::string& settings, const Lines& expected,
                 const char* name = "sock_app")
{
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        AppResult r = RunApp(app, which, settings, mode, nullptr, name);
        // The lists are compared whole, so an extra, missing or reordered line fails as well as a
        // wrong one.
        EXPECT_EQ(expected, r.lines) << r.trace;
    });
}

std::string Port(const char* key, int port)
{
    // The leading space lets results be joined: Port("tcp", 5000) + Port("udp", 5001) gives "
    // --test:tcp=5000 --test:udp=5001".
    return std::string(" --test:") + key + "=" + std::to_string(port);
}

TEST(SocketSystem, PoolRefusalsPropertiesAndOptions)
{
    // No peer is needed, so there are no settings. The 33rd socket is refused while 32 are open,
    // and closing one makes room for another; each option reads 0 before it is set and 1 after.
    ExpectLines("local", "",
                {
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
                });
}

TEST(SocketSystem, AConnectToAClosedPortFailsOnceAndAClosedPendingConnectSaysNothing)
{
    FullBacklog full;
    // Nothing is started on the port from FreePort, so that connect is refused and reported once.
    // The connect to the full backlog stays pending instead: the send fails with 1009, and the
    // count of notifications is 0 both before and after the close.
    ExpectLines("refused", Port("closed", FreePort()) + Port("full", full.Port()),
                {
                    "refused connect=1 err=1001",
                    "refused notified=1 value=1",
                    "backlog connect=1 err=1001",
                    "backlog send=-1 err=1009",
                    "backlog before close notified=0",
                    "backlog after close notified=0",
                    "done",
                });
}

TEST(SocketSystem, SocatEchoesTcpAndUdpExactly)
{
    TempDir dir;
    int tcp = FreePort(), udp = FreePort(true);
    // PIPE sends back what comes in, and fork gives each client its own child, so the one listener
    // outlasts the first mode's run and serves the second.
    ShellServer tcpEcho(
        "socat -T 60 TCP4-LISTEN:" + std::to_string(tcp) + ",bind=127.0.0.1,reuseaddr,fork PIPE", dir);
    ShellServer udpEcho("socat -T 60 UDP4-LISTEN:" + std::to_string(udp) + ",bind=127.0.0.1,fork PIPE", dir);
    ASSERT_TRUE(tcpEcho.Started() && udpEcho.Started());
    // A started server need not be listening yet, and a connect made too early would be refused.
    ASSERT_TRUE(WaitForListener(tcp, 10000));
    const std::string from = "from 127.0.0.1:" + std::to_string(udp);
    // An IPv4 datagram carries at most 65507 bytes of data, so the two larger UDP sizes can only
    // arrive as several datagrams. The address at the end of those lines shows that the replies
    // came from the echo's port.
    ExpectLines("echo", Port("tcp", tcp) + Port("udp", udp),
                {
                    "tcp connected 1",
                    "tcp 1 exact",
                    "tcp 65536 exact",
                    "tcp 1048576 exact",
                    "udp 1 exact " + from,
                    "udp 65536 exact " + from,
                    "udp 1048576 exact " + from,
                    "done",
                });
}

TEST(SocketSystem, AnHttpGetReturnsTheServedFile)
{
    TempDir dir;
    std::string served = dir / "served";
    ASSERT_TRUE(MakeFolders(served));
    std::string body;
    // The lines are numbered so that a lost, repeated or misplaced piece changes the text. The
    // body comes to 56890 bytes: 25 fixed characters in each of 2000 lines plus 6890 digits.
    for (int i = 0; i < 2000; ++i)
        body += "line " + std::to_string(i) + " of the served file\n";
    ASSERT_TRUE(WriteFile(JoinPath(served, "page.txt"), body));
    int port = FreePort();
    ShellServer http("/usr/bin/python3 -m http.server " + std::to_string(port) +
                         " --bind 127.0.0.1 --directory '" + e2e::UnixPath(served) + "'",
                     dir);
    ASSERT_TRUE(http.Started());
    ASSERT_TRUE(WaitForListener(port, 15000));
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        AppResult r = RunApp(app, "http", Port("port", port) + " --test:path=page.txt", mode);
        EXPECT_EQ(Lines({"http status=200", "done"}), r.lines) << r.trace;
        std::string got;
        ReadFile(app.RamFile("http.txt"), &got);
        // EXPECT_TRUE on the comparison, so that a failure prints the two sizes and not both texts
        // in full.
        EXPECT_TRUE(got == body) << got.size() << " bytes, not " << body.size();
    });
}

// Three peers connect to the application once it listens; each sends one
// byte and closes.
void ThreePeersConnect(e2e::AppRun& app)
{
    std::string port;
    // The application writes port.txt itself, so its appearance tells both that it is time to
    // connect and where to.
    ASSERT_TRUE(app.WaitForRamFile("port.txt", 30000, &port));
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
}

TEST(SocketSystem, PeersAcceptedClosedResetAndDataWithinAYield)
{
    Peer half(Peer::kHalfClose), reset(Peer::kReset), delayed(Peer::kDelayed);
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        AppResult r = RunApp(
            app, "peers",
            Port("halfclose", half.Port()) + Port("reset", reset.Port()) + Port("delayed", delayed.Port()),
            mode, ThreePeersConnect);
        // The fixed indexes below need all eight lines; a failure here leaves just this lambda.
        ASSERT_EQ(8u, r.lines.size()) << r.trace;
        EXPECT_EQ("accept notified=3 accepted=3", r.lines[0]);
        // The three peers behave alike, so the order in which they are accepted does not matter.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ("peer got 1 'p' then 0", r.lines[i]);
        EXPECT_EQ("halfclose 3 'bye' then 0", r.lines[4]);
        EXPECT_EQ("reset recv=none send=-1 err=1007", r.lines[5]);
        // The byte that came 100 ms into the 2 s yield was seen within it.
        int fired = 0, after = 0, yield = 0;
        ASSERT_EQ(3, sscanf(r.lines[6].c_str(), "delayed fired=%d after=%d yield=%d", &fired, &after, &yield))
            << r.lines[6];
        EXPECT_EQ(1, fired);
        // The bounds leave 10 ms for timer error below the 100 ms delay. A callback held back
        // until the yield ended would give about 2000 and fail the upper bound, and yield >= 2000
        // shows that the byte did not cut the yield short.
        EXPECT_GE(after, 90);
        EXPECT_LT(after, 1000);
        EXPECT_GE(yield, 2000);
        EXPECT_EQ("done", r.lines[7]);
    });
}

TEST(SocketSystem, NetworkLossSwitchedThroughTheDeviceConfiguration)
{
    Peer echo(Peer::kEcho);
    // The echo peer stays up throughout, so the errors come from the simulated loss alone. The
    // callback count is 0 during the loss and 1 after it, when the byte 'x' is received.
    ExpectLines("loss", Port("echo", echo.Port()),
                {
                    "config ext 0",
                    "loss callbacks=0",
                    "loss recv=-1 err=1000 detail=Simulated network loss",
                    "loss connect=1 err=1006",
                    "loss lookup=1 err=1006 detail=DNS lookup failed: no network",
                    "restored callbacks=1 recv=1 'x'",
                    "done",
                });
}

TEST(SocketSystem, BindWithoutAnAddressTakesQvClientPort)
{
    const int port = FreePort(true);
    InBothModes([&](const char* mode) {
        // One value is a usable port number, the other is text that is no number.
        for (const std::string& value : {std::to_string(port), std::string("port")}) {
            SCOPED_TRACE(value);
            SetEnvironmentVariableA("QV_CLIENT_PORT", value.c_str());
            e2e::AppRun app;
            AppResult r = RunApp(app, "bind", "", mode);
            // Cleared before the first ASSERT, which could otherwise leave the lambda with the
            // variable still set for later runs.
            SetEnvironmentVariableA("QV_CLIENT_PORT", NULL);
            ASSERT_EQ(2u, r.lines.size()) << r.trace;
            int bound = -1, got = -1;
            ASSERT_EQ(2, sscanf(r.lines[0].c_str(), "bind %d port=%d", &bound, &got)) << r.lines[0];
            EXPECT_EQ(0, bound);
            if (value != "port") {
                EXPECT_EQ(port, got);
            } else {
                // With the value ignored the port cannot be known beforehand, only that one was
                // assigned.
                EXPECT_NE(0, got);
                EXPECT_NE(std::string::npos, r.trace.find("QV_CLIENT_PORT ignored")) << r.trace;
            }
        }
    });
}

TEST(SocketSystem, LookupsOfLocalhostTheOwnNameAndARefusedName)
{
    ExpectLines("lookup", " --SocketDNSDelay=300",
                {
                    "sync localhost 0 0100007f",
                    "async localhost 0 count=1 0100007f",
                    "own 0 found=1",
                    "second 1 err=1002",
                    "cancelled count=0",
                    "next 0 count=1 0100007f",
                    "failing sync 1 err=1013",
                    "failing async 0 count=1 data=0 err=0",
                    "done",
                });
}

TEST(SocketSystem, AnApplicationEndingWithOpenSocketsAndALookupEndsCleanly)
{
    Peer echo(Peer::kEcho);
    InBothModes([&](const char* mode) {
        e2e::AppRun app;
        // The delay keeps the lookup unfinished when the first application returns.
        AppResult r = RunApp(app, "end", Port("echo", echo.Port()) + " --SocketDNSDelay=500", mode);
        EXPECT_EQ(Lines({"end connected=1 lookup=0", "done", "after ran", "after done create=1"}), r.lines)
            << r.trace;
        // The first run's lookup ended during the second and reached nobody.
        EXPECT_EQ(std::string::npos, r.trace.find("k4xInetLookup (asynschronous)")) << r.trace;
    });
}

TEST(SocketSystem, AVersionTwoThreeApplicationWritesThePortInHostOrder)
{
    Peer echo(Peer::kEcho);
    // Port 80 is 0x0050; had its bytes been swapped, the text would show 0x5000, which is 20480.
    ExpectLines("port", Port("echo", echo.Port()), {"port echo=2 '23' text=127.0.0.1:80", "done"},
                "sock_app23");
}

}  // namespace
