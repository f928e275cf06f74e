// The socket service on the real host under Wine: WinSock on 127.0.0.1, a
// window standing in for the main window, a datagram from a thread of the
// test and socat's echo.
#include <gtest/gtest.h>

#include "socket_peers.h"

#include <string.h>

#include <thread>

#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xmainwnd.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "k4xsocket.h"
#include "k4xsurface.h"
#include "qztrace.h"

using namespace sockettest;

namespace {

// Raised by Window when Pump dispatches a socket event; shows that the host really posted to the
// main window.
int g_socketMessages;
std::vector<std::string> g_boxes;

// The trace output of the current test, joined by Lines to explain a failed check.
std::vector<std::string> g_lines;

void Sink(const char* line)
{
    g_lines.push_back(line);
}

std::string Lines()
{
    std::string all;
    for (const std::string& l : g_lines)
        all += l;
    return all;
}

// Replaces the assert dialogs, which would hang an unattended run. It answers "continue" and keeps
// the text, so that TearDown can fail the test over it.
int Box(int, const char* text)
{
    g_boxes.push_back(text != NULL ? text : "");
    return QZ_ASSERT_CONTINUE;
}

// The device settings the service reads.
const char kSchema[] =
    "SocketDNSDelay = Type=int, Min=0, Max=60000, Default=\"0\"\n"
    "SocketHostName = Type=string, Default=\"\"\n"
    "SocketHTTPProxy = Type=string, Default=\"\"\n"
    "SocketNetworkAvailable = Type=bool, Default=\"true\"\n"
    "SocketNetworkLoss = Type=bool, Default=\"false\"\n";

// Counts the socket events and leaves everything else to the default handling.
LRESULT CALLBACK Window(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == K4X_WM_SOCKET_EVENT) {
        ++g_socketMessages;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Created on first use and kept for all tests, as the class can be registered just once per
// process. Windows delivers a window's messages to the thread that made it, so Pump has to run on
// that same thread.
HWND MainWindow()
{
    static HWND window = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Window;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "k4xSocketTestWindow";
        RegisterClassA(&wc);
        return CreateWindowA(wc.lpszClassName, "socket test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, NULL, NULL,
                             wc.hInstance, NULL);
    }();
    return window;
}

// Empties the message queue without waiting. Posted socket events are not counted until they are
// dispatched here.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

// Starts the real service on the real host for each test. Order matters: the settings files must
// exist before the configuration is read, and both the configuration and the main window must be
// there before the socket service starts.
class SocketHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Memory and the metrics store are set up once per process, so the byte counters carry
        // over from test to test.
        static bool once = [] {
            k4xMemoryBootstrap();
            k4xMetricsCreateStore();
            return true;
        }();
        (void)once;
        QzTraceStateInit();
        QzTraceSetBoxes(Box, Box);
        QzTraceSetLineSink(Sink);
        g_boxes.clear();
        g_lines.clear();
        ASSERT_TRUE(k4xtest::WriteFile(dir_ / "configdb.vfg", kSchema));
        ASSERT_TRUE(k4xtest::WriteFile(dir_ / "preferencesdb.vfg", ""));
        ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(dir_.Path().c_str()));
        // Keeps the run from writing settings back.
        k4xEmulatorConfigDisableSave(true);
        memset(&g_k4xSurfaceGlobals, 0, sizeof g_k4xSurfaceGlobals);
        g_k4xSurfaceGlobals.mainWindow = MainWindow();
        k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->init = k4xCallbacksInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_CALLBACKS)->terminate = k4xCallbacksTerminate;
        k4xDeviceFindService(K4X_DEVICE_INIT_SOCKET)->init = k4xSocketInit;
        k4xDeviceFindService(K4X_DEVICE_INIT_SOCKET)->terminate = k4xSocketTerminate;
        ASSERT_EQ(0,
                  k4xDeviceInit(K4X_DEVICE_INIT_CALLBACKS | K4X_DEVICE_INIT_ERROR | K4X_DEVICE_INIT_SOCKET));
        ASSERT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOCKET));
        g_k4xDeviceGlobals.appRunning = 1;
        k4xErrorEnable();
    }
    void TearDown() override
    {
        k4xErrorDisable();
        g_k4xDeviceGlobals.appRunning = 0;
        k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
        g_k4xSurfaceGlobals.mainWindow = NULL;
        k4xEmulatorConfigTerminate();
        // Checked after the service has gone down, so that asserts raised during shutdown count as
        // well.
        EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
        QzTraceSetBoxes(NULL, NULL);
        QzTraceSetLineSink(NULL);
        QzTraceStateTerminate();
    }
    k4xtest::TempDir dir_;  // the schemas, the echo server's log
};

// Unlike At in the fake-host tests, this converts the address too. Port 0 lets the system choose
// one when binding.
k4xInetAddress Loopback(int port)
{
    k4xInetAddress a;
    memset(&a, 0, sizeof a);
    a.address = k4xInetHtonl(0x7F000001);
    a.port = k4xInetHtons((u16)port);
    return a;
}

TEST_F(SocketHostTest, PollWaitsAsLongAsItIsAsked)
{
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_UDP, 0);
    k4xInetAddress any = Loopback(0);
    ASSERT_EQ(0, k4xSocketBind(s, &any, 0));
    k4xInetAddress local;
    // The bind asked for port 0, so the real port has to be read back before the thread can send
    // to it.
    ASSERT_EQ(0, k4xSocketGetLocalName(s, &local));
    struct Case {
        s32 timeout;
        DWORD least, most;
    };
    // The upper bounds only catch a wait far longer than asked.
    for (const Case& c : {Case{0, 0, 500}, Case{50, 45, 1000}}) {
        SCOPED_TRACE(c.timeout);
        u8 flags = K4X_SOCKET_POLL_READ;
        DWORD start = GetTickCount();
        // Running out of time returns 1 and clears the flags, which go in as the question and come
        // out as the answer.
        EXPECT_EQ(1, k4xSocketPoll(&s, &flags, 1, c.timeout));
        DWORD took = GetTickCount() - start;
        // For the 50 ms case this accepts 40 ms or more, since GetTickCount moves in coarse steps.
        EXPECT_GE(took + 5, c.least);  // the tick's own grain
        EXPECT_LE(took, (DWORD)k4xtest::Scaled(c.most));
        EXPECT_EQ(0, flags);
    }
    // Without a limit it waits for the datagram a thread sends 150 ms on.
    std::thread sender([&] {
        // Gives the poll below time to start waiting, so that it is the datagram that wakes it.
        Sleep(150);
        SOCKET u = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = local.address;
        to.sin_port = local.port;
        sendto(u, "d", 1, 0, (sockaddr*)&to, sizeof to);
        closesocket(u);
    });
    u8 flags = K4X_SOCKET_POLL_READ | K4X_SOCKET_POLL_WRITE;
    u8 onlyRead = K4X_SOCKET_POLL_READ;
    DWORD start = GetTickCount();
    EXPECT_EQ(0, k4xSocketPoll(&s, &onlyRead, 1, -1));
    DWORD took = GetTickCount() - start;
    sender.join();
    EXPECT_EQ(K4X_SOCKET_POLL_READ, onlyRead);
    // Stays 20 ms under the sender's delay to allow for the tick and the start of the thread.
    EXPECT_GE(took, 130u);
    // Read and write asked: a UDP socket is writable at once.
    EXPECT_EQ(0, k4xSocketPoll(&s, &flags, 1, -1));
    EXPECT_EQ(K4X_SOCKET_POLL_READ | K4X_SOCKET_POLL_WRITE, flags);
}

// Copies the connect result into the caller's s32, which must therefore outlive the pending
// connect.
s32 Connected(k4xSocket*, void* data, void* user)
{
    *(s32*)user = *(s32*)data;
    return 0;
}

// Connects to a local echo server, sends 64 KiB and compares what comes back, over as many partial
// transfers as the sockets need.
TEST_F(SocketHostTest, AnEchoedTransferPostsSocketMessagesAndCountsItsBytes)
{
    const int port = FreePort();
    ShellServer echo(
        "socat -T 60 TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork PIPE", dir_);
    ASSERT_TRUE(echo.Started());
    // A connect before the server listens would be refused.
    ASSERT_TRUE(WaitForListener(port, 10000));
    const char* sent = "Quorvex System/Socket/Bytes sent";
    const char* received = "Quorvex System/Socket/Bytes received";
    // A counter that does not exist yet is read as 0.
    auto value = [](const char* name) { return k4xMetricsFind(name) ? k4xMetricsGetInt(name) : 0; };
    const s64 sent0 = value(sent), received0 = value(received);
    k4xSocket* s = k4xSocketCreate(K4X_SOCKET_TCP, 0);
    k4xInetAddress to = Loopback(port);
    // -1 marks that no answer has come; the callback stores 0 for a connection.
    s32 result = -1;
    g_socketMessages = 0;
    EXPECT_EQ(1, k4xSocketConnect(s, &to, Connected, &result));
    EXPECT_EQ(K4X_SOCKET_ERR_INPROGRESS, k4xSocketGetError()) << Lines();
    k4xtest::WaitUntil(
        [&] {
            Pump();
            k4xSocketUpdate();
            return result != -1;
        },
        "the connection", 5000);
    ASSERT_EQ(0, result) << Lines();
    std::vector<char> out(65536), in(65536);
    // The pattern repeats only after 256 bytes, so a lost or swapped byte shows in the comparison.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (char)(i * 13);
    s32 done = 0, got = 0;
    // Sending and receiving take turns. Sending everything first could stall, as the unread echo
    // fills the buffers in both directions. A failed call adds nothing to the totals and is simply
    // tried again on the next round.
    k4xtest::WaitUntil(
        [&] {
            if (done < (s32)out.size()) {
                s32 n = k4xSocketSend(s, out.data() + done, (s32)out.size() - done, 0);
                done += n > 0 ? n : 0;
            }
            s32 n = k4xSocketRecv(s, in.data() + got, (s32)in.size() - got, 0);
            got += n > 0 ? n : 0;
            Pump();
            return got >= (s32)in.size();
        },
        "the echo of 64 KiB", 10000);
    ASSERT_EQ((s32)in.size(), got);
    EXPECT_TRUE(in == out);
    // However the data was split, each byte counts once in each direction.
    EXPECT_EQ(65536, k4xMetricsGetInt(sent) - sent0);
    EXPECT_EQ(65536, k4xMetricsGetInt(received) - received0);
    EXPECT_GT(g_socketMessages, 0);
    k4xSocketClose(s);
}

}  // namespace
