// The system tests' own harness: what a run stopped at its time-out tells.
#include <gtest/gtest.h>

#include "k4x_systest.h"

using namespace k4xtest;

namespace {

// Starts the program that waits forever in dir, and waits until it runs.
void StartHanging(const TempDir& dir, Process* p)
{
    static int s_count;
    const std::string name =
        "k4xtest-hang-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_count);
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, name.c_str());
    ASSERT_NE(nullptr, ready);
    ASSERT_TRUE(p->Start(JoinPath(BinDir(), "systest_hang.exe"), name, dir.Path()));
    const bool running = WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0;
    CloseHandle(ready);
    ASSERT_TRUE(running);
}

TEST(SysTest, AStoppedRunReportsItsLastTraceLinesAndItsThreadsStacks)
{
    TempDir dir;
    std::string trace;
    for (int i = 1; i <= 100; ++i)
        trace += "trace line " + std::to_string(i) + "\n";
    ASSERT_TRUE(WriteFile(dir / "qztrace.txt", trace));
    Process p;
    ASSERT_NO_FATAL_FAILURE(StartHanging(dir, &p));
    RunResult r = p.Wait(0);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(p.Handle(), 0)) << "stopped after the report";
    // The tail only, the last line included.
    EXPECT_NE(std::string::npos, r.stopReport.find("last 40 of 100 trace lines:\n  trace line 61\n"))
        << r.stopReport;
    EXPECT_NE(std::string::npos, r.stopReport.find("  trace line 100\n")) << r.stopReport;
    EXPECT_EQ(std::string::npos, r.stopReport.find("trace line 60\n")) << r.stopReport;
    // Under Wine its debugger shows both threads where they wait.
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    if (FileExists(JoinPath(system, "winedbg.exe"))) {
        EXPECT_NE(std::string::npos, r.stopReport.find("Backtrace:")) << r.stopReport;
        EXPECT_NE(std::string::npos, r.stopReport.find(" Sleep+")) << r.stopReport;
        EXPECT_NE(std::string::npos, r.stopReport.find(" WaitForSingleObject+")) << r.stopReport;
    }
}

TEST(SysTest, AStoppedRunWithoutATraceFileSaysSo)
{
    TempDir dir;
    Process p;
    ASSERT_NO_FATAL_FAILURE(StartHanging(dir, &p));
    RunResult r = p.Wait(0);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(0u, r.stopReport.find("no trace file in " + dir.Path() + "\n")) << r.stopReport;
}

}  // namespace
