// The real DirectInput keyboard: keys typed through X (XTEST, with the
// window focused) reach the poll as scan codes and leave as handset keys.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string>

#include "input_fakes.h"
#include "k4x_wait.h"
#include "k4xdevice_lifecycle.h"
#include "k4xkeyboard.h"
#include "k4xkeymap.h"
#include "k4xsurface.h"

namespace {

const char kTitle[] = "k4x input platform test";

// Runs xdotool (a host program) to its end. A host process started from
// here has no handle to wait on: a shell around it leaves its exit code in
// a file, which is waited for.
bool Xdotool(const std::string& arguments)
{
    static int s_calls;
    const std::string done =
        "/tmp/k4x_input_xdotool_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++s_calls);
    std::string line = "sh -c \"xdotool " + arguments + " >/dev/null 2>&1; echo $? >" + done + ".tmp; mv " +
                       done + ".tmp " + done + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA("Z:\\bin\\sh", &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string windowsPath = "Z:" + done;
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    int code = -1;
    if (!k4xtest::WaitUntil(
            [&] {
                FILE* f = fopen(windowsPath.c_str(), "r");
                if (f == NULL)
                    return false;
                if (fscanf(f, "%d", &code) != 1)
                    code = -1;
                fclose(f);
                return true;
            },
            "xdotool " + arguments, 20000))
        return false;
    DeleteFileA(windowsPath.c_str());
    return code == 0;
}

void Pump(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    } while ((LONG)(end - GetTickCount()) > 0);
}

class InputPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorldReset();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "K4xInputTest";
        RegisterClassA(&wc);
        window_ = CreateWindowA("K4xInputTest", kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 240, 320,
                                NULL, NULL, wc.hInstance, NULL);
        ASSERT_NE(nullptr, window_);
        g_k4xSurfaceGlobals.mainWindow = window_;
        // The X window behind it, as the host's display driver records it.
        uintptr_t xid = 0;
        ASSERT_TRUE(k4xtest::WaitUntil(
            [&] {
                Pump(5);
                return (xid = (uintptr_t)GetPropA(window_, "__wine_x11_whole_window")) != 0;
            },
            "the window's X window", 10000));
        ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(xid)));
        ASSERT_TRUE(k4xtest::WaitUntil(
            [&] {
                Pump(5);
                return GetForegroundWindow() == window_;
            },
            "the window in the foreground", 10000));
        ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_KEYBOARD));
        ASSERT_TRUE(k4xKeyboardDirectInputPresent_platform());
        Drain();
    }
    void TearDown() override
    {
        WorldEnd();
        g_k4xSurfaceGlobals.mainWindow = NULL;
        DestroyWindow(window_);
    }
    // Polls (and pumps) until at least atLeast keys have come and then
    // nothing more for a while; the keys.
    std::vector<std::pair<u32, u32>> Drain(size_t atLeast = 0)
    {
        std::vector<std::pair<u32, u32>> keys;
        long long quietSince = k4xtest::NowMs();
        k4xtest::WaitUntil(
            [&] {
                Pump(20);
                k4xKeyboardPollInput();
                for (const auto& k : TakeKeys()) {
                    keys.push_back(k);
                    quietSince = k4xtest::NowMs();
                }
                return keys.size() >= atLeast && k4xtest::NowMs() - quietSince >= 400;
            },
            std::to_string(atLeast) + " keys", 20000);
        return keys;
    }
    HWND window_ = NULL;
};

TEST_F(InputPlatformTest, TypedKeysArriveAsHandsetKeys)
{
    ASSERT_TRUE(Xdotool("key --delay 30 a 5 Return"));
    std::vector<std::pair<u32, u32>> keys = Drain(6);
    std::vector<std::pair<u32, u32>> device;
    for (const auto& k : keys)
        if (k.first < 200)
            device.push_back(k);
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{23, 1}, {23, 0}, {18, 1}, {18, 0}, {4, 1}, {4, 0}}), device);
    // The digit 5 is AbsGameA's key: its notification follows the key's.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ((std::pair<u32, u32>{18, 1}), keys[2]);
    EXPECT_EQ((std::pair<u32, u32>{200, 1}), keys[3]);
}

TEST_F(InputPlatformTest, NothingIsReadWhileAMenuIsOpen)
{
    k4xKeyboardSetInputEnabled(false);
    u32 scanCode = 0;
    u8 pressed = 0;
    ASSERT_TRUE(Xdotool("key b"));
    Pump(300);
    EXPECT_EQ(1, k4xKeyboardReadScanCode_platform(&scanCode, &pressed));
    k4xKeyboardSetInputEnabled(true);
    // Once the menu has gone the next poll acquires the keyboard again and
    // what is typed then arrives.
    k4xKeyboardPollInput();
    ASSERT_TRUE(Xdotool("key c"));
    std::vector<std::pair<u32, u32>> keys = Drain(2);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ((std::pair<u32, u32>{25, 0}), keys.back());
}

TEST_F(InputPlatformTest, BoundToAnotherWindowAndBack)
{
    EXPECT_EQ(0, k4xKeyboardSetInputWindow(window_));
    EXPECT_TRUE(k4xKeyboardDirectInputPresent_platform());
    ASSERT_TRUE(Xdotool("key d"));
    std::vector<std::pair<u32, u32>> keys = Drain();
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{26, 1}, {26, 0}}), keys);
    k4xDeviceTerminate(K4X_DEVICE_INIT_KEYBOARD);
    EXPECT_FALSE(k4xKeyboardDirectInputPresent_platform());
    EXPECT_EQ(1, k4xKeyboardReadScanCode_platform(nullptr, nullptr));
}

}  // namespace
