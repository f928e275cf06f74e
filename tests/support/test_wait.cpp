// The tests' waiting helper: it returns as soon as the condition holds and
// gives up no earlier than its (scaled) time-out, polling meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "k4x_wait.h"

using namespace k4xtest;

TEST(Wait, EndsWhenTheConditionHoldsAndGivesUpOnlyAfterTheTimeOut)
{
    EXPECT_GE(TimeScale(), 1.0);
    EXPECT_EQ((long long)(250 * TimeScale() + 0.5), Scaled(250));

    int polls = 0;
    EXPECT_TRUE(WaitUntil([&] { return ++polls == 1; }, "the first poll", 0));
    EXPECT_EQ(1, polls);

    std::atomic<bool> set{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        set = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return set.load(); }, "the other thread's flag", 60000));
    setter.join();

    polls = 0;
    const long long start = NowMs();
    EXPECT_FALSE(WaitUntil([&] { return ++polls, false; }, "a condition that never holds", 200));
    const long long waited = NowMs() - start;
    EXPECT_GE(waited, Scaled(200));
    EXPECT_GT(polls, 2) << "polled again and again, not once at each end";
}
