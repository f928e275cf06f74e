// The GL tests' surroundings: memory, the services registered as the
// loader does, CONFIG, FILE, ERROR, callbacks, timer and fibres started,
// stack switching set up, the kit's device configuration (so GLAPI and its
// names are the real ones), trace lines and boxes recorded, and the
// recording double's log in a file of its own.
#ifndef GL_FIXTURE_H
#define GL_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_modes.h"

namespace gltest {

class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // GLAPI by mode number.
    static void SetMode(int mode);
    // [k4x] settings.
    static void SetConfig(const char* name, const char* value);
    // Where the libraries are found: a variant of the double (base,
    // missing, decorated, callback, bigstack, reader), or none.
    static void UseDouble(const char* variant);
    static std::string DoubleDir(const char* variant);
    // Starts (and stops) the GL service as the device does.
    static void StartGL();
    static void StopGL();
    static void SetStackSwitch(bool on);

    // What was reported since the test began.
    static bool Traced(const std::string& text);
    static std::vector<std::string> Asserts();
    static std::vector<std::string> ErrorBoxes();
    static int CountContaining(const std::vector<std::string>& texts, const std::string& text);
    // The double's log lines written since the test began (or since
    // MarkLog).
    static std::vector<std::string> DoubleLog();
    static void MarkLog();

    // Runs body on an application fibre, API calls switching to the
    // runtime's stack when StackSwitch is on.
    static void RunOnAppFibre(const std::function<void()>& body, int stackSize = 0x10000);
};

}  // namespace gltest

#endif
