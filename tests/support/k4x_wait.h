// Waiting in tests for something to happen: poll a condition until it
// holds, bounded by a time-out that one factor from the environment
// stretches for slow or loaded machines. No <windows.h>: native tests use
// it too.
//
//   ASSERT_TRUE(k4xtest::WaitUntil([&] { return FileExists(done); }, "the run's done file", 30000));
#ifndef K4X_WAIT_H
#define K4X_WAIT_H

#include <functional>
#include <string>

namespace k4xtest {

// Milliseconds of a monotonic clock (any origin).
long long NowMs();

// K4X_TEST_TIME_SCALE: a factor >= 1 for every time-out and upper time
// bound of the tests (default 1; anything else, or below 1, counts as 1).
double TimeScale();
// ms stretched by TimeScale(): for bounds on how long something may take.
long long Scaled(long long ms);

// Polls holds, with short sleeps that grow a little, until it is true or
// timeoutMs (scaled) have passed; true as soon as it holds. On a time-out
// a line naming what and the time waited goes to stderr, where it shows
// beside the failure of ASSERT_TRUE(WaitUntil(...)).
bool WaitUntil(const std::function<bool()>& holds, const std::string& what, long long timeoutMs);

}  // namespace k4xtest

#endif
