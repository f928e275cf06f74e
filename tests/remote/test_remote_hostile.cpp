// The remote-control client against a handset that misbehaves over time:
// a link dropped and made again from the pump inside a wait, a handset
// that stops answering, and one that trickles wrong replies.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "k4xremote.h"
#include "k4xremote_client.h"
#include "k4xsurface.h"
#include "remote_fakes.h"

namespace {

class RemoteHostile : public ::testing::Test {
protected:
    void SetUp() override { FakeReset(); }
    void TearDown() override { FakeEnd(); }
};

// What the pump does to the link while an outer wait is under way.
enum class Nested { Reconnect, Disconnect };

void Redo(Nested n)
{
    if (n == Nested::Reconnect)
        ASSERT_EQ(0, k4xRemoteConnect("handset", 1099, false));
    else
        k4xRemoteDisconnect();
}

TEST_F(RemoteHostile, ALinkRemadeInsideAWaitingReadLeavesTheOldBufferAlone)
{
    for (Nested n : {Nested::Reconnect, Nested::Disconnect}) {
        SCOPED_TRACE(n == Nested::Reconnect ? "reconnect" : "disconnect");
        FakeReset();
        ASSERT_EQ(0, k4xRemoteConnect("handset", 1099, false));
        // The reply arrives in two parts: the wait for the second pumps.
        const std::string reply = remote::Reply(10, 99);
        g_handset.instead["k4xSurfacePtr"] = {reply.substr(0, 10)};
        g_world.onPump = [&] {
            if (g_world.pumps == 1) {
                Redo(n);
                g_handset.incoming = reply.substr(10);
            }
        };
        int failed = -1;
        EXPECT_EQ(0u, k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed));
        EXPECT_EQ(1, failed);
        g_world.onPump = nullptr;
        if (n == Nested::Disconnect)
            continue;
        // The new link is untouched by the old call and works.
        EXPECT_EQ(0, k4xRemoteGetClientError());
        EXPECT_EQ(0u, g_k4xRemoteClient.pending.num_p);
        g_handset.incoming.clear();
        g_handset.values["k4xSurfacePtr"] = 42;
        EXPECT_EQ(42u, k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed));
        EXPECT_EQ(0, failed);
    }
}

TEST_F(RemoteHostile, ALinkRemadeInsideABlockedFlushSendsOnlyTheNewBatch)
{
    for (Nested n : {Nested::Reconnect, Nested::Disconnect}) {
        SCOPED_TRACE(n == Nested::Reconnect ? "reconnect" : "disconnect");
        FakeReset();
        ASSERT_EQ(0, k4xRemoteConnect("handset", 1099, false));
        for (int i = 0; i < 50; ++i)
            k4xRemoteCall("k4xAccelerometerGetX", nullptr, 0, nullptr, 0);
        g_handset.sendBlocks = true;
        g_world.onPump = [&] {
            if (g_world.pumps == 3) {
                Redo(n);
                k4xRemoteCall("k4xKeyboardUpdate", nullptr, 0, nullptr, 0);
                g_handset.sendBlocks = false;
            }
        };
        EXPECT_EQ(-1, k4xRemoteFlush());
        g_world.onPump = nullptr;
        EXPECT_TRUE(g_handset.requests.empty());
        if (n == Nested::Disconnect)
            continue;
        EXPECT_EQ(0, k4xRemoteGetClientError());
        EXPECT_EQ(1u, g_k4xRemoteClient.pending.num_p);
        EXPECT_GT(k4xRemoteFlush(), 0);
        EXPECT_EQ((std::vector<std::string>{"k4xKeyboardUpdate", "flush"}), g_handset.Names());
        EXPECT_EQ(0u, g_k4xRemoteClient.sendBuffer.num_p);
    }
}


// A 2 x 2 RGB888 device surface for the link's frames.
uint32_t g_frame[4];

class RemoteHostileLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeReset();
        k4xRemoteDisallow();
        memset(&g_k4xRemoteLink, 0, sizeof g_k4xRemoteLink);
        g_k4xSurfaceGlobals.deviceSurface = {2, 2, 8, K4X_PIXELTYPE_RGB888, g_frame};
        k4xRemoteAllow();
    }
    void TearDown() override
    {
        FakeEnd();
        memset(&g_k4xSurfaceGlobals, 0, sizeof g_k4xSurfaceGlobals);
    }
};

TEST_F(RemoteHostileLink, AProcessingTimeOutOfRangeIsClampedBeforeItPacesTheFrames)
{
    struct Case {
        uint32_t reported;
        const char* trace;
        float settled;  // the smoothed time after the frames, at least
        float most;
    } cases[] = {
        {0x7fffffffu, "handset processing time 2147483647 ms taken as 1000", 990, 1000},
        {0x80000000u, "handset processing time -2147483648 ms taken as 0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        SetUp();
        g_handset.values["k4xRemoteGetProcessingTime"] = c.reported;
        uint64_t longest = 0;
        for (int i = 0; i < 100; ++i) {
            const uint64_t before = g_world.now;
            k4xRemoteUpdateFrame();
            longest = std::max(longest, g_world.now - before);
        }
        EXPECT_EQ(K4X_REMOTE_STATUS_CONNECTED, k4xRemoteGetStatus());
        EXPECT_TRUE(g_world.Traced(c.trace));
        EXPECT_GE(g_k4xRemoteLink.remoteProcessingTime, c.settled);
        EXPECT_LE(g_k4xRemoteLink.remoteProcessingTime, c.most);
        // The frame target is the processing time plus at most 30 ms.
        EXPECT_LE(longest, (uint64_t)c.most + 31);
    }
}

TEST_F(RemoteHostile, CallsBeyondThePendingLimitAreRefusedAndDropTheLink)
{
    ASSERT_EQ(0, k4xRemoteConnect("handset", 1099, false));
    for (int i = 0; i < K4X_REMOTE_MAX_PENDING; ++i)
        ASSERT_EQ(0, k4xRemoteCall("k4xKeyboardUpdate", nullptr, 0, nullptr, 0));
    const uint32_t sequence = g_k4xRemoteClient.requestSequence;
    EXPECT_EQ(1, k4xRemoteCall("k4xKeyboardUpdate", nullptr, 0, nullptr, 0));
    int failed = 0;
    EXPECT_EQ(0u, k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed));
    EXPECT_EQ(1, failed);
    EXPECT_EQ((uint32_t)K4X_REMOTE_MAX_PENDING, g_k4xRemoteClient.pending.num_p);
    EXPECT_EQ(sequence, g_k4xRemoteClient.requestSequence);  // nothing written for them
    EXPECT_EQ(-1, k4xRemoteGetClientError());
    EXPECT_TRUE(g_world.Traced("4096 requests waiting for a reply: link dropped"));
}

TEST_F(RemoteHostileLink, AHandsetThatStopsAnsweringIsDroppedAfterTheTimeOutAndReconnected)
{
    k4xRemoteUpdateFrame();  // connects and starts the link
    ASSERT_EQ(K4X_REMOTE_STATUS_CONNECTED, k4xRemoteGetStatus());
    g_handset.answer = false;
    const uint64_t silent = g_world.now;
    uint32_t mostPending = 0;
    for (int i = 0; i < 10000 && k4xRemoteGetStatus() == K4X_REMOTE_STATUS_CONNECTED; ++i) {
        k4xRemoteUpdateFrame();
        mostPending = std::max(mostPending, g_k4xRemoteClient.pending.num_p);
    }
    EXPECT_NE(K4X_REMOTE_STATUS_CONNECTED, k4xRemoteGetStatus());
    EXPECT_TRUE(g_world.Traced("no reply to 'k4xSurfaceShow' for 20"));
    // Dropped within a frame or two of the time-out.
    EXPECT_LE(g_world.now - silent, 2000u + 100u);
    EXPECT_LE(mostPending, 7u * 2100u / 5u);
    // The handset answers again: the next steps connect anew.
    g_handset.answer = true;
    for (int i = 0; i < 3 && k4xRemoteGetStatus() != K4X_REMOTE_STATUS_CONNECTED; ++i)
        k4xRemoteUpdateFrame();
    EXPECT_EQ(K4X_REMOTE_STATUS_CONNECTED, k4xRemoteGetStatus());
    EXPECT_EQ(2, g_handset.opens);
}

TEST_F(RemoteHostile, ATricklingHandsetGetsOneReportAndTheCallReturnsByItsDeadline)
{
    ASSERT_EQ(0, k4xRemoteConnect("handset", 1099, false));
    g_handset.answer = false;
    // A wrong-sequence reply every 500 ms, for two minutes at most.
    const uint64_t start = g_world.now;
    g_world.onPump = [&] {
        if (g_world.now - start < 120000 && (g_world.now - start) % 500 == 0)
            g_handset.incoming += remote::Reply(99, 1);
    };
    int failed = 0;
    EXPECT_EQ(0u, k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed));
    EXPECT_EQ(1, failed);
    EXPECT_LE(g_world.now - start, 2000u + 10u);
    EXPECT_EQ((std::vector<std::string>{"got wrong seqence number in reply: 99"}), g_world.boxes);
    EXPECT_TRUE(g_world.Traced("Timeout waiting for response from target"));
    EXPECT_EQ(-1, k4xRemoteGetClientError());
    // A new link shows the next one again.
    ASSERT_EQ(0, k4xRemoteConnect("handset", 1099, false));
    EXPECT_EQ(0u, k4xRemoteCallSync("k4xSurfacePtr", nullptr, 0, &failed));
    EXPECT_EQ(2u, g_world.boxes.size());
}

}  // namespace
