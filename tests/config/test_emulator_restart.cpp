// The "Restart required" question after a configuration change that needs
// a restart, answered by pressing its buttons.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "emulator_test_util.h"
#include "k4x_wait.h"

// Waits for the box, remembers its text and presses the button.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int button) : button_(button), thread_([this] { Run(); }) {}
    // Setting stop_ ends a wait for a box that never came; otherwise the join waits until Run has
    // pressed the button.
    ~BoxAnswerer()
    {
        stop_ = true;
        thread_.join();
    }
    bool Seen() const { return seen_; }
    std::string Text() const { return text_; }

private:
    void Run()
    {
        HWND box = NULL;
        k4xtest::WaitUntil([&] { return stop_ || (box = FindWindowA("#32770", "Restart required")) != NULL; },
                           "the box \"Restart required\"", 15000);
        // Still null when stop_ ended the wait first: seen_ stays false and the test's check of
        // Seen() fails.
        if (box == NULL)
            return;
        char text[512] = {0};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        text_ = text;
        // Stored after text_, so whoever reads true here can read the finished text_ without a
        // lock.
        seen_ = true;
        // Sent after seen_ is set: the click is what lets the save return, and the test checks
        // Seen() right after that.
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), (LPARAM)GetDlgItem(box, button_));
    }
    int button_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::string text_;
    // Must stay the last member: members are built in declaration order, and Run uses the others
    // as soon as the thread starts.
    std::thread thread_;
};

class RestartTest : public EmulatorTest {
protected:
    void SetUp() override
    {
        EmulatorTest::SetUp();
        Write(profiles / "configdb.vfg", "SurfaceWidth = Type=int, Default=320\n");
        Write(profiles / "preferencesdb.vfg", "WindowTitle = Type=string, Default=\"Sim\"\n");
        ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(P(profiles).c_str()));
        ASSERT_EQ(0, k4xEmulatorConfigLoad());
    }
};

TEST_F(RestartTest, YesRequestsARestart)
{
    k4xEmulatorConfigSet("SurfaceWidth", "240", false);
    k4xEmulatorConfigRequireRestart();
    {
        // Started before the save, since the save holds this thread until the box is answered.
        BoxAnswerer answer(IDYES);
        k4xEmulatorConfigSave(false);
        ASSERT_TRUE(answer.Seen());
        EXPECT_EQ(
            "Configuration changes have been made that require the application to be restarted\nRestart now?",
            answer.Text());
    }
    EXPECT_EQ(1, g_k4xDeviceGlobals.restartRequest);
    EXPECT_FALSE(k4xEmulatorConfigRestartPending());
    EXPECT_TRUE(fs::exists(data / "development.vfg"));  // saved before asking
}

TEST_F(RestartTest, NoLeavesTheRunAlone)
{
    k4xEmulatorConfigRequireRestart();
    {
        BoxAnswerer answer(IDNO);
        k4xEmulatorConfigSave(false);
        ASSERT_TRUE(answer.Seen());
    }
    EXPECT_EQ(0, g_k4xDeviceGlobals.restartRequest);
    // Answering No also settles the request: the pending mark goes while restartRequest stays 0.
    EXPECT_FALSE(k4xEmulatorConfigRestartPending());
    // Nothing pending: the next save asks nothing.
    k4xEmulatorConfigSave(true);
    EXPECT_EQ(0, g_k4xDeviceGlobals.restartRequest);
}
