// A skin that cannot be loaded is not shown at all: the window, its fit
// and the screen are as without a skin, after the one report.
#include <windows.h>

#include "window_test.h"

TEST_F(WindowTest, ASkinThatDoesNotLoadLeavesTheWindowAsWithoutASkin)
{
    k4xtest::TempDir kit;
    ASSERT_TRUE(CreateDirectoryA((kit / "emulator").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((kit / "emulator/skins").c_str(), NULL));
    ASSERT_TRUE(
        k4xtest::WriteFile(kit / "emulator/skins/bad.bmp", "BM not a bitmap, only its first two bytes"));
    const struct {
        const char* name;
        const char* folder;  // K4X_DIR, NULL: the deliverables'
        const char* file;
    } cases[] = {
        {"missing", NULL, "no_such_skin.bmp"},
        {"malformed", kit.Path().c_str(), "bad.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder != NULL)
            SetEnvironmentVariableA("K4X_DIR", c.folder);
        world().prefs["DisplaySkin"] = "true";
        world().prefs["SkinImage"] = c.file;
        world().prefs["SkinImageWidth"] = "203";
        world().prefs["SkinImageHeight"] = "261";
        ASSERT_TRUE(Start());
        EXPECT_TRUE(world().Boxed("Couldn't load skin bitmap"));
        RECT screen, client;
        GetClientRect(Window(), &client);
        EXPECT_EQ(176, client.right);
        EXPECT_EQ(208, client.bottom);
        k4xSurfaceGetScreenRect(&screen, 0);
        EXPECT_TRUE(EqualRect(&screen, &client));
        // The picture fills the client one to one, as without a skin.
        Fill(0x001F);
        Plot(175, 207, 0xF800);
        k4xtest::Image image;
        ASSERT_TRUE(ShowAndCapture(&image));
        ASSERT_EQ(176, image.width);
        ASSERT_EQ(208, image.height);
        EXPECT_EQ(0xF80000u, image.At(175, 207) & 0xFFFFFF);
        EXPECT_EQ(0x0000F8u, image.At(174, 207) & 0xFFFFFF);
        EXPECT_EQ(0x0000F8u, image.At(0, 0) & 0xFFFFFF);
        // A zoom change fits the window as without a skin too.
        SetPref("SurfaceZoomX", "2");
        SetPref("SurfaceZoomY", "2");
        Pump();
        GetClientRect(Window(), &client);
        EXPECT_EQ(352, client.right);
        EXPECT_EQ(416, client.bottom);
        EXPECT_EQ("176", world().config["SurfaceWidth"]);
        EXPECT_EQ("208", world().config["SurfaceHeight"]);
        k4xSurfaceTerminate();
        started_ = false;
        WorldReset();
        k4xSurfaceWindowInstall();
    }
}
