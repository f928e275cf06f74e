// End to end: the launcher starts the runtime, which finds, loads and runs
// test applications in a data folder and shuts down after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "k4x_systest.h"

using namespace k4xtest;

namespace {

struct AppRun {
    TempDir dir;
    RunResult result;
    std::string trace;
    std::string order;

    // Runs app (a .k86 of the test applications) in <temp>\work with the
    // data folder <temp>\data holding every test application and an
    // app.vfg. A crash dump goes to the folder above the working one.
    // The launcher and runtime go to installDir, by default the run's folder.
    void Start(const std::string& app, const std::string& extra = "", const std::string& vfg = "",
               bool blockDump = false, const std::string& installDir = "")
    {
        CreateDirectoryA((dir / "work").c_str(), NULL);
        if (blockDump)
            CreateDirectoryA((dir / "MiniDump.dmp").c_str(), NULL);
        std::string install = installDir.empty() ? dir.Path() : installDir;
        ASSERT_TRUE(InstallLauncher(install));
        std::string data = dir / "data";
        CreateDirectoryA(data.c_str(), NULL);
        for (const char* name : {"sys_write", "sys_chain", "sys_second", "sys_third", "sys_newer", "sys_fault"})
            ASSERT_TRUE(CopyFileTo(JoinPath(JoinPath(BinDir(), "sysapps"), std::string(name) + ".k86"),
                                   JoinPath(data, std::string(name) + ".k86")));
        ASSERT_TRUE(WriteFile(JoinPath(data, "app.vfg"), "[k4x]\n" + vfg));
        std::string args = "--dll=" + JoinPath(data, app + ".k86") + " --data=" + data +
                           " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1 " + extra;
        Process p;
        ASSERT_TRUE(p.Start(JoinPath(install, "QuorvexSystem.exe"), args, dir / "work"));
        result = p.Wait(60000);
        ReadFile(JoinPath(dir / "work", "qztrace.txt"), &trace);
        ReadFile(JoinPath(dir / "data-ram", "order.txt"), &order);
    }
};

TEST(System, RunsTheApplicationAndKeepsItsExitCode)
{
    AppRun r;
    r.Start("sys_write");
    ASSERT_TRUE(r.result.finished);
    EXPECT_EQ(0u, r.result.exitCode);  // the launcher always answers 0
    EXPECT_EQ("write prev=0\n", r.order);
    EXPECT_NE(std::string::npos, r.trace.find("rtn=42")) << r.trace;
}

TEST(System, QueuedApplicationsRunLastInFirstOutAndSeeTheExitCode)
{
    AppRun r;
    r.Start("sys_chain");
    ASSERT_TRUE(r.result.finished);
    // The chain set 300: the next application reads its low byte, 44.
    EXPECT_EQ("chain prev=0\n"
              "push4=1 err=2 K4X_DEVICE_ERR_TOO_MANY in k4xDeviceExecPushNext - Exec Stack is Full.\n"
              "second prev=44\n"
              "third prev=7\n"
              "second prev=9\n",
              r.order)
        << r.trace;
}

TEST(System, NewerMinorVersionIsReportedAndStillRuns)
{
    AppRun r;
    r.Start("sys_newer");
    ASSERT_TRUE(r.result.finished);
    EXPECT_NE(std::string::npos, r.trace.find("Game minor version number is greater")) << r.trace;
    EXPECT_EQ("write prev=0\n", r.order);
}

TEST(System, FaultEndsTheApplicationWithACrashLog)
{
    // A full-memory dump of a process under Wine takes about a minute and
    // half a gigabyte: the dump file is blocked, which the run reports and
    // goes on. The application queued after the faulting one still runs.
    for (const char* stackSwitch : {"0", "1"}) {
        SCOPED_TRACE(std::string("StackSwitch ") + stackSwitch);
        AppRun r;
        r.Start("sys_fault", std::string("--k4x:StackSwitch=") + stackSwitch, "", true);
        ASSERT_TRUE(r.result.finished);
        EXPECT_EQ("fault prev=0\nsecond prev=1\n", r.order) << r.trace;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(JoinPath(r.dir / "data-ram", "crashlog-*.txt").c_str(), &fd);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << r.trace;
        FindClose(h);
        std::string log;
        ReadFile(JoinPath(r.dir / "data-ram", fd.cFileName), &log);
        EXPECT_NE(std::string::npos, log.find("Quorvex Crashlog")) << log;
        EXPECT_NE(std::string::npos, log.find("Memory exception (11) attempting to access")) << log;
        EXPECT_NE(std::string::npos, r.trace.find("Couldn't open dump file ..\\MiniDump.dmp")) << r.trace;
    }
}

// A runtime installed in a folder whose path is 250 characters long, so
// that its library's own path is longer than MAX_PATH: it starts, reads the
// k4x.vfg beside it and runs the application.
TEST(System, RunsFromAFolder250CharactersLong)
{
    for (const char* stackSwitch : {"0", "1"}) {
        SCOPED_TRACE(stackSwitch);
        AppRun r;
        std::string deep = r.dir / "install";
        ASSERT_LT(deep.size(), 240u);
        while (deep.size() < 250)
            deep += "\\" + std::string(std::min<size_t>(40, 250 - deep.size() - 1), 'd');
        ASSERT_EQ(250u, deep.size());
        ASSERT_TRUE(MakeFolders(deep));
        r.Start("sys_write", std::string("--k4x:StackSwitch=") + stackSwitch, "", false, deep);
        ASSERT_TRUE(r.result.finished);
        EXPECT_EQ("write prev=0\n", r.order) << r.trace;
        // The trace cuts its lines: the deep folder's start names the file.
        EXPECT_NE(std::string::npos, r.trace.find("Loading config from: " + deep.substr(0, 200))) << r.trace;
        EXPECT_EQ(std::string::npos, r.trace.find("Couldn't read k4x.vfg")) << r.trace;
    }
}

// What a user copies is the deliverables' folder: copied whole to a folder
// of its own and run without K4X_DIR, the runtime finds its k4x.vfg, its
// kit's schemas and profiles and its skins there.
TEST(System, TheDeliverablesFolderRunsWhereverItIsCopied)
{
    for (const char* stackSwitch : {"0", "1"}) {
        SCOPED_TRACE(stackSwitch);
        AppRun r;
        std::string install = r.dir / "copy";
        ASSERT_TRUE(CopyTree(DistDir(), install));
        r.Start("sys_write", std::string("--DisplaySkin=true --k4x:StackSwitch=") + stackSwitch, "", false, install);
        ASSERT_TRUE(r.result.finished);
        EXPECT_EQ("write prev=0\n", r.order) << r.trace;
        EXPECT_NE(std::string::npos, r.trace.find("Loading config from: " + install + "/k4x.vfg")) << r.trace;
        for (const char* failure : {"Couldn't load skin bitmap", "Couldn't read", "Couldn't load configuration"})
            EXPECT_EQ(std::string::npos, r.trace.find(failure)) << r.trace;
    }
}

// A data setting too long for a host path is refused, not cut at 255
// characters: here the cut text names a folder that exists, which the run
// would otherwise have taken as its data folder and run the application
// from. A data folder that does not exist ends the run the same way.
TEST(System, AnUnusableDataFolderEndsTheRunBeforeTheApplication)
{
    for (const char* stackSwitch : {"0", "1"}) {
        for (bool tooLong : {false, true}) {
            SCOPED_TRACE(std::string(stackSwitch) + (tooLong ? " too long" : " missing"));
            AppRun r;
            std::string data = r.dir / "missing";
            if (tooLong) {
                std::string cut = r.dir / "cut";
                while (cut.size() < 255)
                    cut += "\\" + std::string(std::min<size_t>(40, 255 - cut.size() - 1), 'c');
                ASSERT_EQ(255u, cut.size());
                ASSERT_TRUE(MakeFolders(cut));
                data = cut + "\\" + std::string(40, 'x');
            }
            r.Start("sys_write", "--data=" + data + " --k4x:StackSwitch=" + stackSwitch);
            ASSERT_TRUE(r.result.finished);
            EXPECT_EQ(std::string::npos, r.trace.find("rtn=")) << r.trace;
            EXPECT_EQ("", r.order);
            if (tooLong) {
                EXPECT_NE(std::string::npos, r.trace.find("The data setting of " + std::to_string(data.size()) +
                                                          " characters (at most 259) is not a host path"))
                    << r.trace;
            }
        }
    }
}

TEST(System, MissingDataFolderEndsTheRun)
{
    TempDir dir;
    ASSERT_TRUE(InstallLauncher(dir));
    RunResult r = RunLauncher(dir, "--dll=x.k86 --data=" + (dir / "nothere") +
                                       " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1", 60000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(0u, r.exitCode);
}

}  // namespace
