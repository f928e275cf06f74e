// Polling with a scaled time-out (k4x_wait.h).
#include "k4x_wait.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace k4xtest {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double TimeScale()
{
    // The environment is read once, at the first call; a later change to the variable has no
    // effect in the running process.
    static const double scale = [] {
        const char* text = getenv("K4X_TEST_TIME_SCALE");
        if (text == nullptr || *text == '\0')
            return 1.0;
        char* end = nullptr;
        double value = strtod(text, &end);
        // Text left over after the number makes the value count as 1, so "2x" or a lone blank is
        // refused, as are infinity and NaN.
        if (*end != '\0' || !std::isfinite(value) || value < 1.0) {
            fprintf(stderr, "K4X_TEST_TIME_SCALE=\"%s\" is not a factor of at least 1: 1 is used\n", text);
            return 1.0;
        }
        return value;
    }();
    return scale;
}

long long Scaled(long long ms)
{
    // Adding 0.5 before the cut rounds to the nearest millisecond: 3 ms at scale 1.5 is 4.5 and
    // becomes 5.
    return (long long)((double)ms * TimeScale() + 0.5);
}

bool WaitUntil(const std::function<bool()>& holds, const std::string& what, long long timeoutMs)
{
    const long long start = NowMs();
    const long long bound = Scaled(timeoutMs);
    // From 1 ms up to 50 ms: quick for what comes soon, and a light load
    // on the machine for what takes seconds.
    for (long long pause = 1;; pause = pause * 3 / 2 + 1 < 50 ? pause * 3 / 2 + 1 : 50) {
        // Tested before the clock, so the condition is polled at least once even with a time-out
        // of 0, and once more after the last sleep.
        if (holds())
            return true;
        const long long waited = NowMs() - start;
        if (waited >= bound) {
            fprintf(stderr, "gave up waiting for %s after %lld ms\n", what.c_str(), waited);
            fflush(stderr);
            return false;
        }
        // Pauses run 1, 2, 4, 7, 11, 17, 26, 40, then 50 ms; the last one is cut to the time left.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(pause < bound - waited ? pause : bound - waited));
    }
}

}  // namespace k4xtest
