// Fakes of the services the execution core calls that are not in the tree
// yet, a line sink and scripted boxes, and a fixture that starts the
// callback, timer and fibre services with stack switching set up.
#ifndef EXEC_FIXTURE_H
#define EXEC_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "k4xdevice_lifecycle.h"
#include "k4xfibre.h"

namespace exectest {

// Lines handed to the trace sink, and those that contain text.
std::vector<std::string>& Lines();
std::vector<std::string> LinesWith(const std::string& text);
// Texts of the assert and error boxes shown.
std::vector<std::string>& AssertBoxes();
std::vector<std::string>& ErrorBoxes();

// The API names the fake API table knows.
void SetApiName(const void* function, const char* name);
void ClearApiNames();
// Wake-ups of a waiting yield.
int NotifyEvents();
int UnYields();

// The metrics store: on or off, and what was counted.
void SetMetricsOn(bool on);
int MetricValue(const std::string& name);  // -1 when never counted
bool MetricResetsPerFrame(const std::string& name);

// [device] TimerLocaltimeOffsetHours.
void SetLocaltimeOffsetHours(int hours);

// Whether address lies in the fibre's stack.
bool OnStackOf(const k4xFibre* fibre, const void* address);

// Runs body on an application fibre of stackSize bytes, with the runtime's
// stack set as the loader starts it; returns when the body has returned.
void RunOnAppFibre(const std::function<void()>& body, int stackSize = 0x10000);

class ExecTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void SetStackSwitch(bool on);
};

}  // namespace exectest

#endif
