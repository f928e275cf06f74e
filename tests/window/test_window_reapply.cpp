// Settings re-applied while the window is up keep what the user sees:
// the window's size, its zoom and the picture.
#include "window_test.h"

// Under pixel doubling the window shows the real storage (twice the
// device record); a re-apply, such as any change of a watched setting,
// reads the size back from the settings and halves it once, so the zoom
// the window's size gives stays 1.
TEST_F(WindowTest, ReappliesUnderPixelDoublingKeepTheWindowAndItsZoom)
{
    world().k4x["SurfacePixelDouble"] = "true";
    world().config["SurfaceWidth"] = "320";
    world().config["SurfaceHeight"] = "480";
    ASSERT_TRUE(Start());
    const char* const timeouts[] = {"5000", "6000", "7000"};
    for (const char* timeout : timeouts) {
        SCOPED_TRACE(timeout);
        SetConfig("BacklightTimeout", timeout);
        EXPECT_EQ(0, k4xSurfaceShow());  // the re-apply
        Pump();
        EXPECT_EQ(160, k4xSurfaceGetInt(4));
        EXPECT_EQ(240, k4xSurfaceGetInt(5));
        EXPECT_EQ("1", world().prefs["SurfaceZoomX"]);
        EXPECT_EQ("1", world().prefs["SurfaceZoomY"]);
        Fill(0x001F);
        Plot(159, 239, 0xF800);
        k4xtest::Image image;
        ASSERT_TRUE(ShowAndCapture(&image));
        ASSERT_EQ(320, image.width);
        ASSERT_EQ(480, image.height);
        EXPECT_EQ(0xF80000u, image.At(318, 478) & 0xFFFFFF);
        EXPECT_EQ(0xF80000u, image.At(319, 479) & 0xFFFFFF);
        EXPECT_EQ(0x0000F8u, image.At(317, 477) & 0xFFFFFF);
    }
}
