// The fixture of the window tests: the surface service with the main
// window installed, started from the fake settings, and helpers to pump the
// window's messages and capture what it shows.
#ifndef WINDOW_TEST_H
#define WINDOW_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "k4x_systest.h"
#include "k4xsurface.h"
#include "k4xsurface_window.h"
#include "window_fakes.h"

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Init and apply; false (with a test failure) when either fails.
    bool Start();
    void Pump(int rounds = 5);
    HWND Window() const { return k4xSurfaceMainWindow(); }
    // Shows the current frame a few times (the first blit after a new
    // primary surface may not appear) and captures the client area.
    bool ShowAndCapture(k4xtest::Image* image);
    // Fills the application's surface with one pixel value.
    void Fill(u32 value);
    void Plot(s32 x, s32 y, u32 value);
    // Starts, shows a patterned frame (captured into full), then a
    // rectangle of it changed and invalidated (captured into changed), and
    // stops; false when a step fails.
    bool Run(k4xtest::Image* full, k4xtest::Image* changed);
    bool started_ = false;
};

#endif
