// A settings store, a line sink and scripted boxes for the core's tests.
#ifndef CORE_FIXTURE_H
#define CORE_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace coretest {

// [group]name = value, read through the trace core's reader.
void SetSetting(const std::string& group, const std::string& name, int value);
void ClearSettings();

// Every line handed to the sink, in order.
std::vector<std::string>& Lines();
// Lines that contain text.
std::vector<std::string> LinesWith(const std::string& text);

struct Box {
    int type;
    std::string text;
};
// Boxes shown (assert boxes and error boxes), and the answer the next ones
// give.
std::vector<Box>& AssertBoxes();
std::vector<Box>& ErrorBoxes();
void SetBoxAnswer(int answer);

// Exit codes the assert sites asked the loader to leave with.
std::vector<int>& Exits();

// Installs the fakes and starts from empty trace and assert state.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace coretest

#endif
