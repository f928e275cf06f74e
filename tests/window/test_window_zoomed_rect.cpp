// A dirty rectangle shown at a zoom that is no whole number: DirectDraw,
// which scales into its own surface, leaves the same picture as the DIB
// path, which scales the whole frame when it draws.
#include <string>

#include "window_test.h"

// A frame, then a rectangle of it changed and shown alone; the
// rectangle's edges lie on odd pixels, so at zoom 1.5 they fall inside
// output pixels.
bool WindowTest::Run(k4xtest::Image* full, k4xtest::Image* changed)
{
    if (!Start())
        return false;
    const k4xSurfaceBuffer& u = g_k4xSurfaceGlobals.userSurface;
    for (u32 y = 0; y < u.height; ++y)
        for (u32 x = 0; x < u.width; ++x)
            Plot((s32)x, (s32)y, ((x * 7 + y * 3) & 31) | (((x ^ y) & 63) << 5));
    if (!ShowAndCapture(full))
        return false;
    const s32 x0 = 33, y0 = 41, w = 37, h = 51;
    for (s32 y = y0; y < y0 + h; ++y)
        for (s32 x = x0; x < x0 + w; ++x)
            Plot(x, y, 0xF800 | (u32)((x + y) & 31));
    k4xSurfaceInvalidate(x0, y0, w, h);
    EXPECT_EQ(0, k4xSurfaceShow());
    Pump(3);
    const bool captured = k4xtest::CaptureClient(Window(), changed);
    k4xSurfaceTerminate();
    started_ = false;
    Pump(1);
    return captured;
}

TEST_F(WindowTest, ADirtyRectangleAtANonIntegerZoomThroughDirectDrawEqualsTheDibPath)
{
    for (const char* zoom : {"1.5", "2"}) {
        SCOPED_TRACE(std::string("zoom ") + zoom);
        world().prefs["SurfaceZoomX"] = zoom;
        world().prefs["SurfaceZoomY"] = zoom;
        k4xtest::Image dibFull, dibChanged, ddFull, ddChanged;
        world().prefs["SurfaceUseDirectDraw"] = "false";
        ASSERT_TRUE(Run(&dibFull, &dibChanged));
        world().prefs["SurfaceUseDirectDraw"] = "true";
        ASSERT_TRUE(Run(&ddFull, &ddChanged));
        ASSERT_EQ(dibFull.width, ddFull.width);
        ASSERT_EQ(dibFull.height, ddFull.height);
        ASSERT_EQ(dibChanged.width, ddChanged.width);
        ASSERT_EQ(dibChanged.height, ddChanged.height);
        int fullDiffer = 0, changedDiffer = 0;
        std::string first;
        for (int y = 0; y < ddChanged.height; ++y)
            for (int x = 0; x < ddChanged.width; ++x) {
                fullDiffer += (dibFull.At(x, y) & 0xFFFFFF) != (ddFull.At(x, y) & 0xFFFFFF);
                if ((dibChanged.At(x, y) & 0xFFFFFF) != (ddChanged.At(x, y) & 0xFFFFFF)) {
                    if (changedDiffer++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y);
                }
            }
        EXPECT_EQ(0, fullDiffer);
        EXPECT_EQ(0, changedDiffer) << "first at " << first;
    }
}
