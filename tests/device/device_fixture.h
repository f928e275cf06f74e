// The device tests' surroundings: the real trace core (a line sink,
// boxes recorded and answered "continue"), errors, memory, callbacks,
// timers, the configuration stores with a device-configuration schema of
// the device settings, the file service with a temporary writable drive,
// and a window standing in for the main window. Stand-ins record what was
// asked of the loader (exit, push) and of the main window's presentation.
#ifndef DEVICE_FIXTURE_H
#define DEVICE_FIXTURE_H

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"

namespace devicetest {

struct Record {
    std::vector<std::string> lines;       // trace lines
    std::vector<std::string> asserts;     // assert reports
    std::vector<std::string> errorBoxes;  // QzErrorShow texts
    std::vector<int> exits;               // k4xDeviceExit codes
    int pushes = 0;                       // k4xDeviceExecPushNext(NULL, ...)
    int updates = 0;                      // per-yield updates run
    int renders = 0;
    int presents = 0;
    std::function<void(UINT)> onMessage;  // the window's handler of WM_APP + n
};
Record& Rec();
// Empties the surface globals and sets their main window.
void SetSurfaceWindow(HWND window);
bool Traced(const std::string& text);

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A device setting, as the user would set it.
    static void SetDevice(const char* name, const char* value);
    static void SetK4x(const char* name, const char* value);
    static u64 Now();
    // Unmounts ram://, so that nothing can be written.
    static void RemoveRamDrive();
    HWND window() const;
    std::string ram_;  // host folder of ram://
};

}  // namespace devicetest

#endif
