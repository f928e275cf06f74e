// Trace channels: settings, the per-address cache, switching, the line.
#include <stdio.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "qztrace.h"

using namespace coretest;

namespace {

class TraceTest : public CoreTest {};

// One channel name per case at an address of its own.
struct ChannelCase {
    char name[16];
    bool hasSetting;
    int setting;
    bool defaultOn;
    bool expectOn;
};

TEST_F(TraceTest, ChannelAnswersSettingOrDefault)
{
    // Static storage gives each name one address that outlives the test, and the cache tells
    // channels apart by that address.
    static ChannelCase cases[] = {
        {"ABSENT_ON", false, 0, true, true}, {"ABSENT_OFF", false, 0, false, false},
        {"ZERO", true, 0, true, false},      {"ONE", true, 1, false, true},
        {"TWO", true, 2, false, true},       {"SEVEN", true, 7, false, false},  // out of range: the default
        {"NEGATIVE", true, -1, true, true},
    };
    for (ChannelCase& c : cases)
        if (c.hasSetting)
            SetSetting("trace", c.name, c.setting);
    QzTraceReset();
    for (ChannelCase& c : cases)
        EXPECT_EQ(c.expectOn, QzTraceChannelOn(c.name, c.defaultOn)) << c.name;
}

TEST_F(TraceTest, ANullChannelIsOffAndNeverCached)
{
    EXPECT_FALSE(QzTraceChannelSwitch(nullptr, true));
    EXPECT_FALSE(QzTraceChannelOn(nullptr, true));
    EXPECT_FALSE(QzTraceChannelSwitch(nullptr, true));
    // Enough new channels to take every ring slot twice: a cached null key
    // would sit in two chains and a later look-up would never return.
    static char names[300][8];
    // With 128 slots, 300 insertions go round the ring twice and 44 slots further.
    for (int i = 0; i < 300; ++i) {
        snprintf(names[i], sizeof names[i], "N%d", i);
        ASSERT_TRUE(QzTraceChannelOn(names[i], true)) << i;
    }
    EXPECT_FALSE(QzTraceChannelOn(nullptr, true));
}

TEST_F(TraceTest, CachedUntilReset)
{
    static char channel[] = "CACHED";
    SetSetting("trace", channel, 0);
    EXPECT_FALSE(QzTraceChannelOn(channel, true));
    SetSetting("trace", channel, 1);
    EXPECT_FALSE(QzTraceChannelOn(channel, true)) << "answered from the cache";
    QzTraceReset();
    EXPECT_TRUE(QzTraceChannelOn(channel, true));
}

TEST_F(TraceTest, SwitchReturnsPreviousAndHoldsUntilReset)
{
    static char channel[] = "SWITCHED";
    EXPECT_TRUE(QzTraceChannelOn(channel, true));
    EXPECT_TRUE(QzTraceChannelSwitch(channel, false));
    EXPECT_FALSE(QzTraceChannelOn(channel, true));
    // The return value is the state before the call: the switch above left the channel off, so
    // this one answers false and the next one true.
    EXPECT_FALSE(QzTraceChannelSwitch(channel, true));
    EXPECT_TRUE(QzTraceChannelSwitch(channel, false));
    QzTraceReset();
    EXPECT_TRUE(QzTraceChannelOn(channel, true));

    // Not cached yet: the switch inserts it with the new state.
    static char fresh[] = "FRESH";
    // A channel not in the cache reports false as its earlier state. The look-up below passes true
    // as its default, so its false can only come from the inserted entry.
    EXPECT_FALSE(QzTraceChannelSwitch(fresh, false));
    EXPECT_FALSE(QzTraceChannelOn(fresh, true));
}

TEST_F(TraceTest, SameTextAtTwoAddressesIsTwoChannels)
{
    static char a[] = "TWIN";
    static char b[] = "TWIN";
    // Equal string literals may share one address; two arrays cannot, and the test rests on that.
    ASSERT_NE(static_cast<void*>(a), static_cast<void*>(b));
    QzTraceChannelSwitch(a, false);
    EXPECT_FALSE(QzTraceChannelOn(a, true));
    EXPECT_TRUE(QzTraceChannelOn(b, true));
}

TEST_F(TraceTest, OldestEntryEvictedAfter128Channels)
{
    static char first[] = "FIRST";
    static char others[128][16];
    for (int i = 0; i < 128; i++)
        snprintf(others[i], sizeof others[i], "OTHER%d", i);

    // Off goes into the cache while the setting moves on to 1, so false later means still cached
    // and true means read again.
    SetSetting("trace", first, 0);
    EXPECT_FALSE(QzTraceChannelOn(first, true));
    SetSetting("trace", first, 1);
    // FIRST and 127 others make 128 entries, which just fill the ring. The look-up of FIRST that
    // follows does not renew its place: entries leave in order of insertion, so the next new
    // channel pushes it out.
    for (int i = 0; i < 127; i++)
        QzTraceChannelOn(others[i], true);
    EXPECT_FALSE(QzTraceChannelOn(first, true)) << "127 more still fit";
    QzTraceChannelOn(others[127], true);
    EXPECT_TRUE(QzTraceChannelOn(first, true)) << "evicted, read again";
}

TEST_F(TraceTest, AllSettingTurnsEveryChannelOn)
{
    static char quiet[] = "QUIET_VERBOSE";
    SetSetting("trace", "all", 1);
    SetSetting("trace", quiet, 0);
    QzTraceReset();
    EXPECT_TRUE(QzTraceChannelOn(quiet, false));

    SetSetting("trace", "all", 0);
    QzTraceReset();
    EXPECT_FALSE(QzTraceChannelOn(quiet, true));
}

TEST_F(TraceTest, LineHasStampChannelAndText)
{
    static char channel[] = "FILE";
    QzTraceSetChannel(channel);
    QzTracePrintf("opened %s (%d)", "a.txt", 3);
    QzTracePrintf("no channel");
    QzTracePrintf(nullptr);
    ASSERT_EQ(3u, Lines().size());
    // The stamp takes 8 characters of date, a space, 12 of time and a space, 22 in all, which is
    // where the substr calls below begin.
    const std::regex stamp("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
    EXPECT_TRUE(std::regex_search(Lines()[0], stamp)) << Lines()[0];
    EXPECT_EQ("FILE: opened a.txt (3)", Lines()[0].substr(22));
    EXPECT_EQ("no channel", Lines()[1].substr(22)) << "the channel is used once";
    EXPECT_EQ(22u, Lines()[2].size()) << "a stamp alone is still a line";
}

TEST_F(TraceTest, LongLineIsCutAt255)
{
    std::string text(400, 'x');
    QzTracePrintf("%s", text.c_str());
    ASSERT_EQ(1u, Lines().size());
    // The limit includes the stamp: 22 + 400 characters are cut to 255, which leaves 233 of the
    // text.
    EXPECT_EQ(255u, Lines()[0].size());
}

TEST_F(TraceTest, ShorthandPrintsOnlyWhenOn)
{
    static char on[] = "ON_CH";
    static char off[] = "OFF_CH";
    QZ_TRACE_TO(on, true, ("shown %d", 1));
    QZ_TRACE_TO(off, false, ("hidden %d", 2));
    ASSERT_EQ(1u, Lines().size());
    EXPECT_EQ("ON_CH: shown 1", Lines()[0].substr(22));
}

// Threads that trace look up, insert, evict and switch channels at once;
// the chains must stay intact (no hang, no stray answers afterwards).
TEST_F(TraceTest, ConcurrentLookupsKeepChainsIntact)
{
    QzTraceSetLineSink(nullptr);
    static char names[300][16];
    for (int i = 0; i < 300; i++) {
        snprintf(names[i], sizeof names[i], "C%d", i);
        // Odd names are on and even ones off, so the right answer follows from the index whether
        // it is cached or read again.
        SetSetting("trace", names[i], i % 2);
    }
    QzTraceReset();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, &wrong] {
            for (int n = 0; n < 20000; n++) {
                // 7 has no common factor with 300, so a thread visits all 300 names in 300 steps,
                // more than the 128 the cache holds, and keeps evicting.
                int i = (n * 7 + t * 13) % 300;
                if (t == 3 && n % 1000 == 0)
                    QzTraceReset();
                // Names from 200 up change state with the threads' timing, so their answers are
                // not checked; those below 200 are only looked up and must match their setting
                // even across a reset.
                if (i >= 200) {
                    QzTraceChannelSwitch(names[i], (n & 1) != 0);
                } else if (QzTraceChannelOn(names[i], false) != (i % 2 == 1)) {
                    wrong++;
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(0, wrong.load());
    QzTraceReset();
    for (int i = 0; i < 200; i++)
        EXPECT_EQ(i % 2 == 1, QzTraceChannelOn(names[i], false)) << names[i];
}

}  // namespace
