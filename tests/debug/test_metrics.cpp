// The metrics store: int, string and callback metrics, frame resets,
// peaks, removal of subtrees, refused names and the enable preference.
#include <gtest/gtest.h>

#include <string>

#include "debug_fakes.h"
#include "k4xmetrics.h"

namespace {

// The tests call the metrics store by name, then take the metric's record from k4xMetricsFind to
// check the fields that the getters don't show. Every test starts with an empty store whose
// changed flag has already been read, and complaints about misuse are collected in fakes::asserts.
// A record pointer is good only while its metric and store exist, so tests that remove either look
// the name up again.
class Metrics : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes::Reset();
        // Also runs when no store exists, as after the previous test's TearDown, so destroying
        // must tolerate that.
        k4xMetricsDestroyStore();
        k4xMetricsCreateStore();
        // Reading the flag clears it, so a later true comes from the test's own calls.
        k4xMetricsCheckChanged();
    }
    void TearDown() override { k4xMetricsDestroyStore(); }
};

TEST_F(Metrics, AddedCountsMoveToPreviousEachFrameAndSnapshotShowsThem)
{
    k4xMetricsAddInt("a/b", 3);
    k4xMetricsAddInt("a/b", 3);
    k4xMetric* m = k4xMetricsFind("a/b");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, METRIC_INT);
    EXPECT_EQ(m->frameReset, 1);
    EXPECT_EQ(m->peak, 6);
    // The frame moves the sum 3 + 3 = 6 into previous and starts current at 0.
    k4xMetricsNewFrame();
    EXPECT_EQ(m->previous, 6);
    EXPECT_EQ(m->current, 0);
    // With the peak cleared and current at 0, the 6 that the snapshot writes can only come from
    // previous.
    m->peak = 0;
    k4xMetricsSnapshot();
    EXPECT_EQ(m->peak, 6);
}

TEST_F(Metrics, SetIntCreatesAMetricThatFramesLeaveAlone)
{
    k4xMetricsSetInt("Quorvex System/File/Num Files Open", 4);
    k4xMetricsNewFrame();
    EXPECT_EQ(k4xMetricsGetInt("Quorvex System/File/Num Files Open"), 4);
    k4xMetricsSetInt("Quorvex System/File/Num Files Open", 2);
    k4xMetric* m = k4xMetricsFind("Quorvex System/File/Num Files Open");
    // The value fell from 4 to 2 but the peak holds the highest. The snapshot then replaces it
    // with the present value, 2, even though that is lower.
    EXPECT_EQ(m->peak, 4);
    k4xMetricsSnapshot();
    EXPECT_EQ(m->peak, 2);
    // Switching frame reset on makes it a per-frame count.
    k4xMetricsSetFrameReset("Quorvex System/File/Num Files Open", true);
    k4xMetricsNewFrame();
    EXPECT_EQ(m->previous, 2);
    EXPECT_EQ(m->current, 0);
    EXPECT_TRUE(fakes::asserts.empty());
}

TEST_F(Metrics, NamesDifferingInCaseAreOneMetric)
{
    k4xMetricsAddInt("Net/Sent", 5);
    k4xMetricsAddInt("NET/SENT", 7);
    EXPECT_EQ(k4xMetricsGetInt("net/sent"), 12);
    EXPECT_EQ(k4xMetricsGetList()->count, 1u);
    EXPECT_EQ(k4xMetricsHashName("Net/Sent", 8), k4xMetricsHashName("NET/SENT", 8));
    EXPECT_NE(k4xMetricsHashName("Net/Sent", 8), k4xMetricsHashName("Net/Sens", 8));
    // Every remainder length reaches every byte.
    EXPECT_NE(k4xMetricsHashName("abcde", 5), k4xMetricsHashName("abcdf", 5));
    // Taken four bytes at a time, lengths 5, 6 and 7 leave 1, 2 and 3 bytes over. Each pair
    // differs only in its last byte, which must still alter the hash.
    EXPECT_NE(k4xMetricsHashName("abcdef", 6), k4xMetricsHashName("abcdeg", 6));
    EXPECT_NE(k4xMetricsHashName("abcdefg", 7), k4xMetricsHashName("abcdefh", 7));
    EXPECT_EQ(k4xMetricsFindByHash(k4xMetricsHashName("Net/Sent", 8)), k4xMetricsFind("Net/Sent"));
}

TEST_F(Metrics, RemoveTakesTheSubtreeButNotLongerNames)
{
    // Both slash directions separate levels, so "a\c" belongs to the subtree of "a", while "ab"
    // merely shares its first letter.
    for (const char* n : {"a", "a/b", "a\\c", "ab", "a/b/c"})
        k4xMetricsSetInt(n, 1);
    // Uses up the change from the five creations, so the next true is due to the removal.
    k4xMetricsCheckChanged();
    k4xMetricsRemove("a");
    EXPECT_TRUE(k4xMetricsCheckChanged());
    const k4xMetricsList* list = k4xMetricsGetList();
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(list->head->name, "ab");
    // Metrics on both sides of "ab" are gone, so the list's two ends must have been relinked to
    // the one survivor.
    EXPECT_EQ(list->tail, list->head);
    EXPECT_EQ(k4xMetricsFind("a/b"), nullptr);
    // Removed metrics left their buckets: recreating them works.
    k4xMetricsAddInt("a/b", 2);
    // A leftover metric would give 1 + 2 = 3.
    EXPECT_EQ(k4xMetricsGetInt("a/b"), 2);
}

TEST_F(Metrics, RefusedNamesCreateNothingAndTouchNothing)
{
    // 255 characters is the shortest length refused here and 254 is still accepted.
    std::string longName(255, 'x');
    std::string longest(254, 'y');
    k4xMetricsAddInt(longName.c_str(), 1);
    k4xMetricsSetInt("", 1);
    k4xMetricsSetString(longName.c_str(), "t");
    k4xMetricsRegisterCallback(
        "", [](s64* out, void*) { *out = 1; }, nullptr);
    EXPECT_EQ(k4xMetricsGetList()->count, 0u);
    // One assert for each of the four refused calls.
    ASSERT_EQ(fakes::asserts.size(), 4u);
    for (const auto& a : fakes::asserts) {
        EXPECT_EQ(a.channel, "K4X");
        EXPECT_EQ(a.message, "Invalid metric name");
    }
    EXPECT_FALSE(k4xMetricsCheckChanged());
    k4xMetricsSetInt(longest.c_str(), 9);
    EXPECT_EQ(k4xMetricsGetInt(longest.c_str()), 9);
}

TEST_F(Metrics, CheckChangedAnswersOnceAfterACreation)
{
    EXPECT_FALSE(k4xMetricsCheckChanged());
    k4xMetricsAddInt("x", 1);
    EXPECT_TRUE(k4xMetricsCheckChanged());
    EXPECT_FALSE(k4xMetricsCheckChanged());
    // Adding to a metric that exists alters its value, not the set of metrics, so the flag stays
    // down.
    k4xMetricsAddInt("x", 1);
    EXPECT_FALSE(k4xMetricsCheckChanged());
}

TEST_F(Metrics, StringMetrics)
{
    k4xMetricsSetString("Quorvex System/Sound/K4X_SOUND_USED_CHANNELS", "0x00000003");
    EXPECT_STREQ(k4xMetricsGetString("Quorvex System/Sound/K4X_SOUND_USED_CHANNELS"), "0x00000003");
    // A null text is stored as an empty one.
    k4xMetricsSetString("s", nullptr);
    EXPECT_STREQ(k4xMetricsGetString("s"), "");
    EXPECT_EQ(k4xMetricsFind("s")->frameReset, 0);
    // An integer metric turned into a text asserts and changes all the same.
    k4xMetricsSetInt("i", 5);
    k4xMetricsSetString("i", "five");
    ASSERT_EQ(fakes::asserts.size(), 1u);
    EXPECT_EQ(fakes::asserts[0].expression, "m->m_Type == METRIC_STRING");
    EXPECT_EQ(fakes::asserts[0].message, "Setting integer metric to string value!");
    EXPECT_EQ(k4xMetricsFind("i")->type, METRIC_STRING);
    EXPECT_STREQ(k4xMetricsGetString("i"), "five");
    k4xMetricsAddInt("i", 1);
    EXPECT_EQ(fakes::asserts.back().message, "Adding integer value to non-integer metric!");
}

TEST_F(Metrics, CallbackMetricsArePolledAndRaiseThePeak)
{
    // Static because a lambda passed as a plain function pointer can't capture. It is zeroed by
    // hand since it outlives a repeated run of the test.
    static int calls;
    calls = 0;
    // The pointer is kept in userData and handed to the callback on each poll, so the test can
    // change the value through it. The test owns the integer.
    k4xMetricsRegisterCallback(
        "cb",
        [](s64* out, void* data) {
            calls++;
            *out = *(s64*)data;
        },
        new s64(41));
    k4xMetric* m = k4xMetricsFind("cb");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, METRIC_CALLBACK);
    EXPECT_EQ(k4xMetricsGetInt("cb"), 41);
    *(s64*)m->userData = 77;
    EXPECT_EQ(k4xMetricsGetInt("cb"), 77);
    *(s64*)m->userData = 3;
    EXPECT_EQ(k4xMetricsGetInt("cb"), 3);
    // Three reads make three polls; registering and finding the metric make none.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(m->peak, 77);
    // Snapshot leaves callback metrics alone.
    k4xMetricsSnapshot();
    EXPECT_EQ(m->peak, 77);
    // The metric still holds this pointer, so "cb" must not be polled from here on.
    delete (s64*)m->userData;
    // A second registration on the same name changes nothing.
    k4xMetricsRegisterCallback(
        "cb", [](s64* out, void*) { *out = 1; }, nullptr);
    EXPECT_EQ(fakes::asserts.back().message, "Setting callback for existing metric");
}

TEST_F(Metrics, ACallbackMayRemoveItsOwnMetricOrTheWholeTree)
{
    // Under the sanitizers a peak written after the removal is a
    // use-after-free.
    k4xMetricsRegisterCallback(
        "self",
        [](s64* out, void*) {
            // The metric is removed while its own poll is running, yet the value written to out
            // must still reach the caller.
            k4xMetricsRemove("self");
            *out = 5;
        },
        nullptr);
    k4xMetricsSetInt("tree/keep", 1);
    k4xMetricsRegisterCallback(
        "tree/cb",
        [](s64* out, void*) {
            k4xMetricsRemove("tree");
            *out = 6;
        },
        nullptr);
    EXPECT_EQ(k4xMetricsGetInt("self"), 5);
    EXPECT_EQ(k4xMetricsFind("self"), nullptr);
    EXPECT_EQ(k4xMetricsGetInt("tree/cb"), 6);
    EXPECT_EQ(k4xMetricsFind("tree/keep"), nullptr);
    EXPECT_EQ(k4xMetricsGetList()->count, 0u);
}

TEST_F(Metrics, MisuseOfMissingMetricsAssertsAndAnswersEmpty)
{
    EXPECT_EQ(k4xMetricsGetInt("none"), 0);
    EXPECT_STREQ(k4xMetricsGetString("none"), "");
    k4xMetricsSetFrameReset("none", true);
    // Each of the three calls asserts once, and none of them creates the metric.
    ASSERT_EQ(fakes::asserts.size(), 3u);
    EXPECT_EQ(fakes::asserts[0].message, "Getting value of non-existant metric");
    EXPECT_EQ(fakes::asserts[2].message, "Setting FrameReset property on non-existant metric");
    EXPECT_EQ(fakes::asserts[2].expression, "m");
    EXPECT_EQ(k4xMetricsGetList()->count, 0u);
}

TEST_F(Metrics, WithoutAStoreEveryCallIsANoOp)
{
    k4xMetricsAddInt("a", 1);
    k4xMetricsDestroyStore();
    EXPECT_EQ(k4xMetricsGetList(), nullptr);
    k4xMetricsAddInt("a", 1);
    k4xMetricsSetString("b", "x");
    k4xMetricsRemove("a");
    k4xMetricsNewFrame();
    // Without a store a read answers 0 silently, whereas a missing name in a live store asserts.
    EXPECT_EQ(k4xMetricsGetInt("a"), 0);
    EXPECT_STREQ(k4xMetricsGetString("b"), "");
    EXPECT_EQ(k4xMetricsFind("a"), nullptr);
    EXPECT_TRUE(fakes::asserts.empty());
}

TEST_F(Metrics, TheEnablePreferenceCreatesAndDestroysTheStore)
{
    k4xMetricsAddInt("kept", 1);
    // Setup reads the 0 and destroys the store that the fixture made.
    fakes::prefs["MetricsEnable"] = 0;
    k4xMetricsSetup();
    EXPECT_FALSE(k4xMetricsIsEnabled());
    EXPECT_EQ(k4xMetricsGetList(), nullptr);
    ASSERT_NE(fakes::prefHandlers["MetricsEnable"], nullptr);
    fakes::prefs["MetricsEnable"] = 1;
    // The handler that Setup registered is called by hand with the preference's name, after the
    // new value is in place.
    fakes::prefHandlers["MetricsEnable"]("MetricsEnable");
    EXPECT_TRUE(k4xMetricsIsEnabled());
    ASSERT_NE(k4xMetricsGetList(), nullptr);
    // The store is a new one, so "kept" did not survive.
    EXPECT_EQ(k4xMetricsGetList()->count, 0u);
}

}  // namespace
