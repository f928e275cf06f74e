/*
 * Keeps the settings, trace lines, boxes and exit codes in file-level variables and gives the
 * trace core fakes that read or fill them. SetUp empties all of it and initialises the trace state
 * before installing the fakes; TearDown takes the fakes out and then terminates the state. A test
 * scripts settings and the box answer first, runs the code, then reads the recordings. The
 * accessors return references to the live vectors, so clearing one in a test clears the store
 * itself.
 */
#include "core_fixture.h"

#include <mutex>

#include "qztrace.h"

namespace coretest {
namespace {

std::mutex g_lock;
std::map<std::pair<std::string, std::string>, int> g_settings;
std::vector<std::string> g_lines;
std::vector<Box> g_assertBoxes;
std::vector<Box> g_errorBoxes;
std::vector<int> g_exits;
int g_answer = 0;

// Returns 1 and leaves *out untouched for a name that was not set, which keeps an absent setting
// distinct from a stored 0.
int ReadSetting(const char* group, const char* name, int* out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_settings.find({group, name});
    if (it == g_settings.end())
        return 1;
    *out = it->second;
    return 0;
}

void Sink(const char* line)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.push_back(line);
}

int AssertBox(int type, const char* text)
{
    g_assertBoxes.push_back({type, text});
    return g_answer;
}

int ErrorBox(int type, const char* text)
{
    g_errorBoxes.push_back({type, text});
    return g_answer;
}

void Exit(int code)
{
    g_exits.push_back(code);
}

}  // namespace

void SetSetting(const std::string& group, const std::string& name, int value)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings[{group, name}] = value;
}

void ClearSettings()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.clear();
}

std::vector<std::string>& Lines()
{
    return g_lines;
}

std::vector<std::string> LinesWith(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& l : g_lines)
        if (l.find(text) != std::string::npos)
            out.push_back(l);
    return out;
}

std::vector<Box>& AssertBoxes()
{
    return g_assertBoxes;
}
std::vector<Box>& ErrorBoxes()
{
    return g_errorBoxes;
}
void SetBoxAnswer(int answer)
{
    g_answer = answer;
}
std::vector<int>& Exits()
{
    return g_exits;
}

void CoreTest::SetUp()
{
    ClearSettings();
    g_lines.clear();
    g_assertBoxes.clear();
    g_errorBoxes.clear();
    g_exits.clear();
    g_answer = 0;
    QzTraceStateInit();
    QzTraceSetConfigReader(ReadSetting);
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    QzAssertSetExitLoader(Exit);
}

void CoreTest::TearDown()
{
    QzTraceSetConfigReader(nullptr);
    QzTraceSetLineSink(nullptr);
    QzTraceSetBoxes(nullptr, nullptr);
    QzAssertSetExitLoader(nullptr);
    QzTraceStateTerminate();
}

}  // namespace coretest
