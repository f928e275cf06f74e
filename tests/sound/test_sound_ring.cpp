// The command ring between the device thread and the output thread:
// commands across the end of the ring, the room test, two threads, the
// wait of a full ring and what follows when it gives up, bad commands.
#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "sound_fakes.h"

namespace {

const char k_notResponding[] = "sound device is not responding";

class SoundRing : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorldReset();
        m = StartMixer();
        ASSERT_NE(m, nullptr);
        m->ExecuteCommands();
    }
    void TearDown() override { WorldEnd(); }

    // Moves both ring indices to index with commands the consumer takes
    // at once (pauses of channel 0, two and three words long).
    void MoveRingTo(s32 index)
    {
        while (m->WriteIndex() != index) {
            s32 gap = (index - m->WriteIndex() + K4X_SOUND_RING_WORDS) % K4X_SOUND_RING_WORDS;
            if (gap == 3 || gap > 4)
                ASSERT_TRUE(m->Push1(AUDIO_CMD_UNUSED_5, 0, 0) || true);
            else
                ASSERT_TRUE(m->Push0(AUDIO_CMD_PAUSE, 0));
            m->ExecuteCommands();
        }
        ASSERT_EQ(m->ReadIndex(), index);
    }

    CAudioMixer* m = nullptr;
};

TEST_F(SoundRing, CommandsAcrossTheEndOfTheRingArriveWhole)
{
    static const s16 sample[40] = {};
    // Every operand position of a play command falls on the wrap once.
    for (s32 start = 250; start < 256; ++start) {
        MoveRingTo(start);
        ASSERT_EQ(7, m->PlaySample(sample, sample + 40, 3, 7, 12));
        ASSERT_TRUE(m->Push1(AUDIO_CMD_RATE, 7, 16000));
        m->ExecuteCommands();
        CAudioChannel* c = m->Channel(7);
        EXPECT_EQ(sample, c->m_current.load());
        EXPECT_EQ(sample + 40, c->m_end);
        EXPECT_EQ(sample + 12, c->m_loopFrom);
        EXPECT_EQ(3, c->m_repeatsRemaining);
        EXPECT_EQ(16000, c->m_rate.load());
        EXPECT_EQ(m->WriteIndex(), m->ReadIndex());
        ASSERT_TRUE(m->Push0(AUDIO_CMD_STOP, 7));
        m->ExecuteCommands();
    }
}

TEST_F(SoundRing, RoomEndsAtTheEdgeOfTheFullTest)
{
    struct Case {
        s32 words;  // header and operands
        s32 start;  // both indices
        int fit;    // commands that fit before the next waits
    };
    const Case cases[] = {
        {1, 0, 127}, {1, 100, 127}, {1, 255, 127}, {5, 0, 42}, {5, 253, 42}, {2, 7, 85},
    };
    // The consumer never runs (the output is running) and the clock moves
    // on 200 ms per pump, so the first push that finds no room gives up.
    world().onPump = [] { world().now += 200; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "words " << c.words << " from " << c.start);
        g_k4xSoundGlobals.notResponding = 0;
        MoveRingTo(c.start);
        int pumps = world().pumps;
        for (int i = 0; i < c.fit; ++i) {
            bool pushed = c.words == 1   ? m->Push0(AUDIO_CMD_PAUSE, 1)
                          : c.words == 2 ? m->Push1(AUDIO_CMD_VOLUME, 1, 100)
                                         : m->Push4(AUDIO_CMD_PLAY, 30, 0, 0, 0, 0);
            ASSERT_TRUE(pushed) << i;
        }
        EXPECT_EQ(pumps, world().pumps);
        EXPECT_FALSE(c.words == 1   ? m->Push0(AUDIO_CMD_PAUSE, 1)
                     : c.words == 2 ? m->Push1(AUDIO_CMD_VOLUME, 1, 100)
                                    : m->Push4(AUDIO_CMD_PLAY, 30, 0, 0, 0, 0));
        EXPECT_GT(world().pumps, pumps);
        m->ExecuteCommands();
    }
}

// A stop callback that notes (channel, user data) of every stop.
std::vector<std::pair<s32, uintptr_t>> g_stops;
s32 NoteStop(void* data, void* user)
{
    g_stops.push_back({static_cast<k4xSoundChannelStopData*>(data)->channel, (uintptr_t)user});
    return 0;
}

TEST_F(SoundRing, TwoThreadsPassEveryCommandOnceInOrder)
{
    g_stops.clear();
    const int n = 20000;
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        while (!done.load())
            m->ExecuteCommands();
        m->ExecuteCommands();
    });
    // The producer waits on a full ring; the clock stands still, so it
    // never gives up.
    for (int i = 0; i < n; ++i) {
        s32 channel = i % K4X_SOUND_CHANNEL_COUNT;
        ASSERT_TRUE(m->Push2(AUDIO_CMD_SET_STOP, channel, (CAudioMixerWord)NoteStop, (CAudioMixerWord)i));
        ASSERT_TRUE(m->Push0(AUDIO_CMD_STOP, channel));
    }
    done = true;
    consumer.join();
    ASSERT_EQ((size_t)n, g_stops.size());
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(i % K4X_SOUND_CHANNEL_COUNT, g_stops[i].first) << i;
        ASSERT_EQ((uintptr_t)i, g_stops[i].second) << i;
    }
    EXPECT_EQ(0, world().AssertCount(k_notResponding));
}

TEST_F(SoundRing, PausedStepDrainsAFullRingWithTheClockStill)
{
    // No output device: the output is stopped and only the paused step
    // consumes. The clock does not move, and no channel plays.
    WorldEnd();
    WorldReset();
    world().config["SoundEnabled"] = "0";
    m = StartMixer();
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(m->Push0(AUDIO_CMD_PAUSE, i % K4X_SOUND_CHANNEL_COUNT)) << i;
    EXPECT_GT(world().pumps, 0);
    EXPECT_TRUE(world().Traced("sound cmd buffer full.  blocking.."));
    EXPECT_TRUE(world().Traced("sound buffer was full.  PushCommand blocked for 0 ms"));
    EXPECT_EQ(0, world().AssertCount(k_notResponding));
    EXPECT_EQ(0, g_k4xSoundGlobals.notResponding);
}

TEST_F(SoundRing, FullRingGivesUpAfterASecondOnceThenFailsAtOnce)
{
    world().onPump = [] { world().now += 100; };
    while (m->WriteIndex() != 254)
        ASSERT_TRUE(m->Push0(AUDIO_CMD_PAUSE, 0));
    const u64 start = world().now;
    static const s16 sample[8] = {};
    // The play is dropped: no channel is taken for it.
    EXPECT_EQ(-1, m->PlaySample(sample, sample + 8, 1, 3, 0));
    EXPECT_EQ(0u, m->GetInUseMask());
    EXPECT_EQ(0, m->GetFreeChannel());
    EXPECT_GT(world().now - start, 1000u);
    EXPECT_LE(world().now - start, 1200u);
    EXPECT_EQ(1, world().AssertCount(k_notResponding));
    EXPECT_EQ(1, g_k4xSoundGlobals.notResponding);

    const int pumps = world().pumps;
    EXPECT_FALSE(m->Push0(AUDIO_CMD_PAUSE, 0));
    EXPECT_EQ(pumps, world().pumps);
    EXPECT_EQ(1, world().AssertCount(k_notResponding));

    // With room again, commands go through.
    m->ExecuteCommands();
    EXPECT_EQ(3, m->PlaySample(sample, sample + 8, 1, 3, 0));
    EXPECT_EQ(1u << 3, m->GetInUseMask());
}

TEST_F(SoundRing, BadChannelsAndCodesAreReportedAndIgnored)
{
    const struct {
        s32 code, channel;
        const char* report;
    } cases[] = {
        {AUDIO_CMD_PAUSE, 24, "invalid sound channel: 24"},
        {AUDIO_CMD_PAUSE, -1, "invalid sound channel: -1"},
        {AUDIO_CMD_PAUSE, 256 + 3, "invalid sound channel: 259"},  // not channel 3
        {19, 3, "invalid sound command: 19"},
        {-2, 3, "invalid sound command: -2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        world().asserts.clear();
        EXPECT_TRUE(m->Push1((CAudioMixerCommand)c.code, c.channel, 77));
        EXPECT_EQ(1, world().AssertCount(c.report));
        // The ring stays in step: the next command is executed.
        EXPECT_TRUE(m->Push1(AUDIO_CMD_VOLUME, 3, 99));
        m->ExecuteCommands();
        EXPECT_EQ(0, m->Channel(3)->m_paused.load());
        EXPECT_EQ(99, m->Channel(3)->m_mixVolume);
        EXPECT_EQ(m->WriteIndex(), m->ReadIndex());
    }
    // Stereo before mono is reported once at render time.
    static const s16 sample[64] = {};
    EXPECT_TRUE(m->Push2(AUDIO_CMD_SET_GENERATE_STEREO, 2, (CAudioMixerWord)NoteStop, 0));
    ASSERT_EQ(2, m->PlaySample(sample, sample + 64, 0, 2, 0));
    s16 block[32];
    m->Fill(block, 16);
    m->Fill(block, 16);
    EXPECT_EQ(1, world().AssertCount(
                     "if you register a stereo callback function you must also provide a mono one"));
}

}  // namespace
