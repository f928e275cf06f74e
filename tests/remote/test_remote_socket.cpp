// The remote-control client over WinSock on loopback against the test
// handset on a free port: connecting, a batch and a synchronous call,
// a refused connection and a handset that stops answering.
#include <gtest/gtest.h>

#include "k4x_wait.h"
#include "k4xremote_client.h"
#include "remote_peer.h"

using remote::Fault;
using remote::Logged;
using remote::Peer;

namespace {

bool Connect(int port, DWORD timeoutMs)
{
    if (k4xRemoteConnect("127.0.0.1", port, true) != 0)
        return false;
    int failed = 0;
    bool connected = false;
    k4xtest::WaitUntil([&] { return (connected = k4xRemotePollConnect(&failed) != 0) || failed; },
                       "the connection to port " + std::to_string(port), timeoutMs);
    return connected;
}

int g_replies;
void Count(const void*, int bytes, int)
{
    g_replies += bytes == 8;
}

TEST(RemoteSocket, ABatchAndASyncCallRoundTrip)
{
    Peer peer;
    ASSERT_TRUE(peer.Start(0));
    peer.SetValue("k4xSurfacePtr", 0x123456789Aull);
    ASSERT_TRUE(Connect(peer.Port(), 5000));
    g_replies = 0;
    k4xRemoteCall("k4xKeyboardUpdate", nullptr, 0, Count, 0);
    k4xRemoteCall("k4xPointerUpdate", nullptr, 0, Count, 0);
    k4xRemoteCall("k4xAccelerometerGetX", nullptr, 0, Count, 0);
    int failed = -1;
    EXPECT_EQ(0x123456789Aull, k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed));
    EXPECT_EQ(0, failed);
    EXPECT_EQ(3, g_replies);
    EXPECT_EQ(0u, g_k4xRemoteClient.pending.num_p);
    // The flush that follows the call's reply reaches the handset's log on
    // its own thread, maybe a little later.
    peer.WaitFor([](Peer& p) { return p.Log().size() >= 5; }, 5000);
    std::vector<std::string> names;
    for (const Logged& l : peer.Log())
        names.push_back(l.request.name + " " + std::to_string(l.request.sequence));
    EXPECT_EQ((std::vector<std::string>{"k4xKeyboardUpdate 10", "k4xPointerUpdate 11",
                                        "k4xAccelerometerGetX 12", "k4xSurfacePtr 13", "flush 14"}),
              names);
    k4xRemoteDisconnect();
}

TEST(RemoteSocket, ARefusedConnectionFails)
{
    // A port that was just free: nothing listens there.
    Peer probe;
    ASSERT_TRUE(probe.Start(0));
    const int port = probe.Port();
    probe.Stop();
    EXPECT_FALSE(Connect(port, 5000));
    EXPECT_NE(0, k4xRemoteGetClientError());
    k4xRemoteDisconnect();
}

TEST(RemoteSocket, AHandsetThatStopsAnsweringFailsTheCallAfterTwoSeconds)
{
    Peer peer;
    ASSERT_TRUE(peer.Start(0));
    peer.SetFault(Fault::Silence);
    ASSERT_TRUE(Connect(peer.Port(), 5000));
    DWORD start = GetTickCount();
    int failed = 0;
    EXPECT_EQ(0u, k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed));
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(1, failed);
    EXPECT_EQ(-1, k4xRemoteGetClientError());
    EXPECT_GE(took, 1900u);
    EXPECT_LT(took, (DWORD)k4xtest::Scaled(4000));
    k4xRemoteDisconnect();
}

}  // namespace
