// The vibra service (properties, refusals, the shake of the window) and
// the camera service's answers.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "ext_fakes.h"
#include "k4x/k4x_camera.h"
#include "k4x/k4x_vibra.h"
#include "k4xcallback.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xvibra.h"

namespace {

class VibraTest : public ExtTest {
protected:
    unsigned Services() const override { return K4X_DEVICE_INIT_VIBRA | K4X_DEVICE_INIT_CAMERA; }
    // Returns the recorded error and clears it, so that a later check can't pass or fail on an
    // error left by an earlier call.
    static ExtError Take(u32 device)
    {
        ExtError e = ErrorOf(device);
        memset(&g_k4xDeviceGlobals.errors[device], 0, sizeof(k4xErrorInfo));
        return e;
    }
    // Updates every stepMs until ms have passed; the moves they made.
    static size_t Run(u64 ms, u64 stepMs = 10)
    {
        const size_t before = ext().windowMoves.size();
        // The clock moves in whole steps, so the time is rounded up: Run(1) makes one update and
        // advances 10 ms, Run(999) makes 100 updates and advances 1000 ms.
        for (u64 t = 0; t < ms; t += stepMs) {
            Now() += stepMs;
            k4xVibraUpdate();
        }
        return ext().windowMoves.size() - before;
    }
};

TEST_F(VibraTest, PropertiesAndRefusals)
{
    EXPECT_EQ(1, k4xVibraGetInt(K4X_VIBRA_AVAILABLE));
    EXPECT_EQ(1, k4xVibraGetInt(K4X_VIBRA_ENABLED));
    EXPECT_EQ(0, k4xVibraGetInt(K4X_VIBRA_THRESHOLD));
    struct Case {
        const char* what;
        std::function<s32()> call;
        s32 result, code, priority;
        const char* detail;
    };
    // The rows run in order on one service and build on each other: the threshold of 20 set in the
    // third row is what refuses level 10 and still lets level 20 through. Reordering them changes
    // the expected results.
    const Case cases[] = {
        {"unknown property", [] { return k4xVibraGetInt(3); }, -1, K4X_VIBRA_ERR_PARAM, 1, nullptr},
        {"set unknown", [] { return k4xVibraSetInt(0, 1); }, 1, K4X_VIBRA_ERR_PARAM, 1, nullptr},
        {"threshold", [] { return k4xVibraSetInt(K4X_VIBRA_THRESHOLD, 20); }, 0, 0, 0, nullptr},
        {"level below", [] { return k4xVibraVibrate(10, 300); }, 1, K4X_VIBRA_ERR_DISABLED, 0,
         " - Vibra threshold too high for level 10"},
        {"level at", [] { return k4xVibraVibrate(20, 300); }, 0, 0, 0, nullptr},
        {"disable", [] { return k4xVibraSetInt(K4X_VIBRA_ENABLED, 0); }, 0, 0, 0, nullptr},
        {"disabled", [] { return k4xVibraVibrate(200, 300); }, 1, K4X_VIBRA_ERR_DISABLED, 0,
         " - Vibra is set to disabled"},
        {"enable", [] { return k4xVibraSetInt(K4X_VIBRA_ENABLED, 7); }, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, c.call());
        const ExtError e = Take(K4X_DEVICE_VIBRA);
        EXPECT_EQ(c.code, e.code);
        if (c.code != 0) {
            EXPECT_EQ(c.priority, e.priority);
        }
        if (c.detail != nullptr) {
            EXPECT_NE(std::string::npos, e.text.find(c.detail)) << e.text;
        } else if (c.code != 0) {
            // Rows without a detail expect the error text to carry none, recognised by the missing
            // separator.
            EXPECT_EQ(std::string::npos, e.text.find(" - ")) << e.text;
        }
    }
    // The value 7 was written, but the property reads back as 1.
    EXPECT_EQ(1, k4xVibraGetInt(K4X_VIBRA_ENABLED));
    EXPECT_EQ(20, k4xVibraGetInt(K4X_VIBRA_THRESHOLD));
}

TEST_F(VibraTest, TheDeviceSettingTurnsItOffAndOnWhileRunning)
{
    // Changed while the service runs: the next calls already follow the setting, in both
    // directions, without a restart.
    SetConfig("VibraEnabled", "false");
    EXPECT_EQ(0, k4xVibraGetInt(K4X_VIBRA_AVAILABLE));
    EXPECT_EQ(1, k4xVibraSetInt(K4X_VIBRA_ENABLED, 1));
    ExtError e = Take(K4X_DEVICE_VIBRA);
    EXPECT_EQ(K4X_VIBRA_ERR_UNAVAIL, e.code);
    EXPECT_NE(std::string::npos, e.text.find(" - Vibra is unavailable on this platform")) << e.text;
    EXPECT_EQ(1, k4xVibraVibrate(200, 100));
    EXPECT_EQ(K4X_VIBRA_ERR_UNAVAIL, Take(K4X_DEVICE_VIBRA).code);
    SetConfig("VibraEnabled", "true");
    EXPECT_EQ(0, k4xVibraVibrate(200, 100));
}

TEST_F(VibraTest, AStoppedServiceAnswersAsUnavailable)
{
    k4xDeviceTerminate(K4X_DEVICE_INIT_VIBRA);
    EXPECT_EQ(0, k4xVibraGetInt(K4X_VIBRA_AVAILABLE));
    EXPECT_EQ(1, k4xVibraVibrate(200, 100));
    EXPECT_EQ(K4X_VIBRA_ERR_UNAVAIL, Take(K4X_DEVICE_VIBRA).code);
    // Stopping also reports the missing service instead of passing silently.
    k4xVibraStop();
    EXPECT_EQ(K4X_VIBRA_ERR_UNAVAIL, Take(K4X_DEVICE_VIBRA).code);
    EXPECT_EQ(0u, Run(300));
}

TEST_F(VibraTest, TheWindowShakesOneStepPer30msUntilTheEnd)
{
    Run(200);  // idle: no vibration, no move
    EXPECT_TRUE(ext().windowMoves.empty());
    // The first update comes at 10 ms and makes the four catch-up steps. That leaves 990 ms until
    // the end, room for 33 steps of 30 ms, so 37 moves in all.
    ASSERT_EQ(0, k4xVibraVibrate(200, 1000));
    // The first update after a pause catches up four steps at most.
    EXPECT_EQ(4u, Run(1));
    // Then one step per 30 ms passed, until the end time.
    EXPECT_EQ(33u, Run(999));
    EXPECT_EQ(0u, Run(500));
    const std::vector<std::pair<s32, s32>>& moves = ext().windowMoves;
    // One pixel at a time, horizontally; 24 steps leave the window one
    // pixel right of where they began.
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_LE(abs(moves[i].first), 1) << i;
        EXPECT_EQ(0, moves[i].second) << i;
        // The window of 24 slides over the list from each start where it fits, here 14 of them.
        // Equal sums for neighbouring windows mean that move i + 24 repeats move i.
        if (i + 24 <= moves.size()) {
            int sum = 0;
            for (size_t j = i; j < i + 24; ++j)
                sum += moves[j].first;
            EXPECT_EQ(1, sum) << "from step " << i;
        }
    }
}

TEST_F(VibraTest, AStallCatchesUpFourStepsAndLongDurationsDoNotWrap)
{
    Run(200);
    // This duration is 16 ms short of 2^32. Started at 200 ms, a 32-bit end time would wrap to
    // 184, already past, and the vibration would end at once.
    ASSERT_EQ(0, k4xVibraVibrate(200, 0xFFFFFFF0u));
    Run(100);
    // A second holds 33 steps of 30 ms, but one update may make only four; the rest are dropped so
    // that the window doesn't jump about after a stall.
    Now() += 1000;  // the application did not yield for a second
    const size_t before = ext().windowMoves.size();
    k4xVibraUpdate();
    EXPECT_EQ(4u, ext().windowMoves.size() - before);
    // Still vibrating well past 2^32 ms modulo the start.
    EXPECT_GT(Run(100), 0u);
    k4xVibraStop();
    EXPECT_EQ(0u, Run(200));
}

TEST_F(VibraTest, TheCameraNeverStarts)
{
    struct Case {
        s32 type;
        s32 code;
    };
    // Types 0 to 2 are known: the start fails but records no error. Other values fail with a
    // parameter error.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, K4X_CAMERA_ERR_PARAM},
                          Case{5, K4X_CAMERA_ERR_PARAM}, Case{-1, K4X_CAMERA_ERR_PARAM}}) {
        EXPECT_EQ(1, k4xCameraStart(c.type)) << c.type;
        EXPECT_EQ(c.code, Take(K4X_DEVICE_CAMERA).code) << c.type;
    }
    // Stopping succeeds although no start did.
    EXPECT_EQ(0, k4xCameraStop());
    EXPECT_EQ(0, k4xCameraGetInt(0));
    EXPECT_EQ(0, k4xCameraGetInt(1));
    EXPECT_EQ(0, Take(K4X_DEVICE_CAMERA).code);
    EXPECT_EQ(-1, k4xCameraGetInt(2));
    EXPECT_EQ(K4X_CAMERA_ERR_PARAM, Take(K4X_DEVICE_CAMERA).code);
    EXPECT_EQ(1, k4xCameraRegister(2, (void*)&k4xCameraStop, NULL));  // notifications 0 and 1
    EXPECT_EQ(0, k4xCameraRegister(1, (void*)&k4xCameraStop, NULL));
    EXPECT_EQ(0, k4xCameraUnRegister(1, (void*)&k4xCameraStop));

    k4xDeviceTerminate(K4X_DEVICE_INIT_CAMERA);
    // Discards what the refused registration above or the shutdown may have recorded, so the next
    // error read belongs to the calls below.
    Take(K4X_DEVICE_CAMERA);
    EXPECT_EQ(0, k4xCameraGetInt(0));
    // Type 1 failed without an error while the service ran; now the same call reports it as
    // unavailable.
    EXPECT_EQ(1, k4xCameraStart(1));
    EXPECT_EQ(K4X_CAMERA_ERR_UNAVAIL, Take(K4X_DEVICE_CAMERA).code);
    EXPECT_EQ(1, k4xCameraStop());
    EXPECT_EQ(K4X_CAMERA_ERR_UNAVAIL, Take(K4X_DEVICE_CAMERA).code);
}

}  // namespace
