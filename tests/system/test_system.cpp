// End to end: the launcher starts the runtime, which finds, loads and runs
// test applications in a data folder and shuts down after them. Faulting
// and malformed applications end with their report and never take the run
// with them: every run must end on its own, without a box, within its
// time-out. Runs that do not depend on each other are started together.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "k4x_systest.h"

using namespace k4xtest;

namespace {

const char* const kAllApps[] = {"sys_write", "sys_chain",    "sys_second", "sys_third",   "sys_newer",
                                "sys_v5",    "sys_crash",    "sys_after",  "sys_noentry", "sys_noversion",
                                "sys_text",  "sys_needsdep", "sys_i686"};

std::string AppFile(const std::string& app)
{
    return JoinPath(JoinPath(BinDir(), "sysapps"), app + ".k86");
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One run: the launcher in <temp>, started in <temp>\work with the data
// folder <temp>\data; a crash dump goes to <temp>\MiniDump.dmp. <temp> is
// below the tests' deep data folder, or with shallow below the host's
// temporary folder: for checks of box texts that hold a path and more
// behind it, which the trace (its lines cut at 255 characters) keeps whole
// only for a short path.
struct AppRun {
    AppRun() = default;
    explicit AppRun(bool shallow) : dir(shallow) {}

    // What the data folder holds and how the run starts.
    std::string app;                                         // --dll=<data>\<app>.k86; empty: no --dll
    std::string extra;                                       // further arguments
    std::string vfg;                                         // app.vfg after "[k4x]"
    std::vector<std::string> apps;                           // .k86 files copied in (empty: all; {"-"}: none)
    std::vector<std::pair<std::string, std::string>> files;  // further data files
    bool blockDump = true;                                   // a folder where the dump file would go
    bool unattended = true;                                  // ErrorDontStop and AssertDontStop
    std::string install;                                     // where the launcher goes (empty: <temp>)
    bool kit = true;                                         // the kit with it (else found through K4X_DIR)

    TempDir dir;
    Process process;
    RunResult result;
    std::string trace;
    std::string order;
    std::vector<std::string> crashLogs;

    std::string Data() const { return dir / "data"; }
    std::string Ram() const { return dir / "data-ram"; }

    bool Launch()
    {
        CreateDirectoryA((dir / "work").c_str(), NULL);
        if (blockDump)
            CreateDirectoryA((dir / "MiniDump.dmp").c_str(), NULL);
        std::string installDir = install.empty() ? dir.Path() : install;
        if (!InstallLauncher(installDir, "QuorvexSystem.dll", kit))
            return false;
        CreateDirectoryA(Data().c_str(), NULL);
        std::vector<std::string> names = apps;
        if (names.empty())
            names.assign(std::begin(kAllApps), std::end(kAllApps));
        else if (names.size() == 1 && names[0] == "-")
            names.clear();
        for (const std::string& name : names)
            if (!CopyFileTo(AppFile(name), JoinPath(Data(), name + ".k86")))
                return false;
        if (!WriteFile(JoinPath(Data(), "app.vfg"), "[k4x]\n" + vfg))
            return false;
        for (const auto& f : files)
            if (!WriteFile(JoinPath(Data(), f.first), f.second))
                return false;
        std::string args = "--data=" + Data();
        if (!app.empty())
            args = "--dll=" + JoinPath(Data(), app + ".k86") + " " + args;
        if (unattended)
            args += " --k4x:ErrorDontStop=1 --k4x:AssertDontStop=1";
        if (!extra.empty())
            args += " " + extra;
        return process.Start(JoinPath(installDir, "QuorvexSystem.exe"), args, dir / "work");
    }

    void Finish(DWORD timeoutMs = 90000)
    {
        result = process.Wait(timeoutMs);
        ReadFile(JoinPath(dir / "work", "qztrace.txt"), &trace);
        ReadFile(JoinPath(Ram(), "order.txt"), &order);
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(JoinPath(Ram(), "crashlog-*.txt").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string log;
                ReadFile(JoinPath(Ram(), fd.cFileName), &log);
                crashLogs.push_back(log);
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
    }

    // The text of an error box the run answered without showing it.
    bool ErrorShown(const std::string& text) const
    {
        return Contains(trace, "k4xDebugErrorShow 0x00000000 type=0 '" + text);
    }
};

// Starts every run, then waits for each.
void RunAll(const std::vector<AppRun*>& runs)
{
    for (AppRun* r : runs)
        ASSERT_TRUE(r->Launch()) << r->app;
    for (AppRun* r : runs)
        r->Finish();
}

void RunOne(AppRun& r)
{
    RunAll({&r});
}

const char* const kStackSwitch[] = {"--k4x:StackSwitch=0", "--k4x:StackSwitch=1"};

// The same application and arguments, once in each stack mode.
void RunInBothModes(AppRun (&runs)[2], const std::string& app, const std::string& extra = "")
{
    for (int ss = 0; ss < 2; ++ss) {
        runs[ss].app = app;
        runs[ss].extra = kStackSwitch[ss] + (extra.empty() ? "" : " " + extra);
    }
    RunAll({&runs[0], &runs[1]});
}

// Every case of a table, once in each stack mode, all started together:
// make(case) gives a run set up for it (its stack mode is added), and
// check(case, run) looks at what each left once all have ended.
template <class Cases, class Make, class Check>
void RunEachCaseInBothModes(const Cases& cases, Make make, Check check)
{
    std::vector<std::unique_ptr<AppRun>> runs;
    std::vector<AppRun*> all;
    for (const auto& c : cases) {
        for (const char* ss : kStackSwitch) {
            runs.push_back(make(c));
            std::string& extra = runs.back()->extra;
            extra = ss + (extra.empty() ? "" : " " + extra);
            all.push_back(runs.back().get());
        }
    }
    RunAll(all);
    size_t i = 0;
    for (const auto& c : cases) {
        for (const char* ss : kStackSwitch) {
            SCOPED_TRACE(ss);
            check(c, *runs[i++]);
        }
    }
}

TEST(System, RunsTheApplicationAndKeepsItsExitCode)
{
    AppRun runs[2];
    RunInBothModes(runs, "sys_write");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        EXPECT_EQ("write prev=0 sig=0\n", r.order) << r.extra;
        EXPECT_TRUE(Contains(r.trace, "rtn=42")) << r.trace;
        EXPECT_TRUE(r.crashLogs.empty());
        // This build's applications and device are the runtime's own
        // architecture: no mismatch to report.
        EXPECT_TRUE(Contains(r.trace, "App arch       : AMD64")) << r.trace;
        EXPECT_TRUE(Contains(r.trace, "Arch           : AMD64")) << r.trace;
        EXPECT_FALSE(Contains(r.trace, "is not compatible")) << r.trace;
    }
}

// A runtime installed in a folder whose path is 250 characters long, so
// that its library's own path is longer than MAX_PATH: it starts, reads the
// k4x.vfg beside it and runs the application.
TEST(System, RunsFromAFolder250CharactersLong)
{
    AppRun runs[2];
    for (AppRun& r : runs) {
        std::string deep = r.dir / "install";
        ASSERT_LT(deep.size(), 240u);
        while (deep.size() < 250)
            deep += "\\" + std::string(std::min<size_t>(40, 250 - deep.size() - 1), 'd');
        ASSERT_EQ(250u, deep.size());
        ASSERT_TRUE(MakeFolders(deep));
        r.install = deep;
        // The kit's own paths would pass their limits below such a folder:
        // the runtime takes the deliverables' kit (K4X_DIR).
        r.kit = false;
    }
    RunInBothModes(runs, "sys_write");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        EXPECT_EQ("write prev=0 sig=0\n", r.order) << r.trace;
        // The trace cuts its lines: the deep folder's start names the file.
        EXPECT_TRUE(Contains(r.trace, "Loading config from: " + r.install.substr(0, 200))) << r.trace;
        EXPECT_FALSE(Contains(r.trace, "Couldn't read k4x.vfg")) << r.trace;
    }
}

TEST(System, QueuedApplicationsRunLastInFirstOutAndSeeTheExitCode)
{
    AppRun runs[2];
    RunInBothModes(runs, "sys_chain");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        // The chain set 300: the next application reads its low byte, 44.
        EXPECT_EQ(
            "chain prev=0 sig=0\n"
            "push4=1 err=2 K4X_DEVICE_ERR_TOO_MANY in k4xDeviceExecPushNext - Exec Stack is Full.\n"
            "second prev=44 sig=0\n"
            "third prev=7 sig=0\n"
            "second prev=9 sig=0\n",
            r.order)
            << r.trace;
    }
}

TEST(System, ArchitectureOverridesAreComparedWithTheApplications)
{
    // AMD64 (11) is what this build's applications are; ARM4T (0) is not.
    AppRun same[2], other[2];
    for (int ss = 0; ss < 2; ++ss) {
        same[ss].app = other[ss].app = "sys_write";
        same[ss].extra = std::string(kStackSwitch[ss]) + " --k4x:OverrideArch=11";
        other[ss].extra = std::string(kStackSwitch[ss]) + " --k4x:OverrideArch=0";
    }
    RunAll({&same[0], &same[1], &other[0], &other[1]});
    for (int ss = 0; ss < 2; ++ss) {
        SCOPED_TRACE(kStackSwitch[ss]);
        ASSERT_TRUE(same[ss].result.finished && other[ss].result.finished);
        EXPECT_FALSE(Contains(same[ss].trace, "is not compatible")) << same[ss].trace;
        EXPECT_TRUE(
            other[ss].ErrorShown("Architecture AMD64 used by this application is not compatible with "
                                 "this device's architecture(ARM4T). This application is likely to crash."))
            << other[ss].trace;
        EXPECT_EQ("write prev=0 sig=0\n", same[ss].order);
        EXPECT_EQ("write prev=0 sig=0\n", other[ss].order);  // it still runs
    }
}

TEST(System, SmallStackSizesAreRaisedToTheLeastTheRuntimeNeeds)
{
    // A file-writing application: the runtime's file and trace code runs
    // on its stack (StackSwitch 0), and the exit path on its fibre
    // (StackSwitch 1).
    const int sizes[] = {0, 5000, 16384};
    RunEachCaseInBothModes(
        sizes,
        [](int size) {
            std::unique_ptr<AppRun> r(new AppRun);
            r->app = "sys_write";
            r->extra = "--k4x:StackSize=" + std::to_string(size);
            return r;
        },
        [](int size, const AppRun& r) {
            SCOPED_TRACE(size);
            ASSERT_TRUE(r.result.finished);
            EXPECT_EQ("write prev=0 sig=0\n", r.order) << r.trace;
            EXPECT_TRUE(Contains(r.trace, "rtn=42")) << r.trace;
            EXPECT_TRUE(r.crashLogs.empty());
            std::string raised = "StackSize " + std::to_string(size) + " raised to 16384";
            EXPECT_EQ(size < 16384, Contains(r.trace, raised)) << r.trace;
        });
}

// What a user copies is the deliverables' folder: copied whole to a folder
// of its own and run without K4X_DIR, the runtime finds its k4x.vfg, its
// kit's schemas and profiles and its skins there.
TEST(System, TheDeliverablesFolderRunsWhereverItIsCopied)
{
    for (const char* stackSwitch : {"0", "1"}) {
        SCOPED_TRACE(stackSwitch);
        AppRun r(true);  // shallow: the trace line naming the folder must not be cut
        r.install = r.dir / "copy";
        ASSERT_TRUE(CopyTree(DistDir(), r.install));
        r.app = "sys_write";
        r.extra = std::string("--DisplaySkin=true --k4x:StackSwitch=") + stackSwitch;
        r.blockDump = false;
        RunOne(r);
        ASSERT_TRUE(r.result.finished);
        EXPECT_EQ("write prev=0 sig=0\n", r.order) << r.trace;
        EXPECT_NE(std::string::npos, r.trace.find("Loading config from: " + r.install + "/k4x.vfg"))
            << r.trace;
        for (const char* failure :
             {"Couldn't load skin bitmap", "Couldn't read", "Couldn't load configuration"})
            EXPECT_FALSE(Contains(r.trace, failure)) << r.trace;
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
            r.app = "sys_write";
            r.extra = "--data=" + data + " --k4x:StackSwitch=" + stackSwitch;
            RunOne(r);
            ASSERT_TRUE(r.result.finished);
            EXPECT_EQ(std::string::npos, r.trace.find("rtn=")) << r.trace;
            EXPECT_EQ("", r.order);
            if (tooLong) {
                EXPECT_NE(std::string::npos,
                          r.trace.find("The data setting of " + std::to_string(data.size()) +
                                       " characters (at most 259) is not a host path"))
                    << r.trace;
            }
        }
    }
}

TEST(System, MissingDataFolderEndsTheRunNamingTheFolder)
{
    AppRun runs[2];
    for (AppRun& r : runs)
        r.apps = {"-"};
    RunInBothModes(runs, "sys_write", "--data=" + (runs[0].dir / "nothere"));
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished);
        // The message the user would have seen, whole, then the assertion.
        EXPECT_TRUE(
            r.ErrorShown("Data directory " + (runs[0].dir / "nothere") +
                         " does not exist (setting --data).\nCreate this directory, or give the folder "
                         "that holds the application's data with --data=<folder>.'"))
            << r.trace;
        EXPECT_TRUE(Contains(r.trace, "Message: Setting data paths failed")) << r.trace;
        EXPECT_FALSE(Contains(r.trace, "Executing K4X")) << r.trace;
        EXPECT_EQ("", r.order);
    }
}

// A StackSize that is not a number (a typo) is reported with the setting's
// name and the application runs on the default stack.
TEST(System, UnparsableStackSizeIsReportedAndIgnored)
{
    AppRun runs[2];
    RunInBothModes(runs, "sys_write", "--k4x:StackSize=0x1OOOO");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        EXPECT_EQ("write prev=0 sig=0\n", r.order) << r.trace;
        EXPECT_TRUE(
            r.ErrorShown("Setting [k4x]StackSize (0x1OOOO) is not a number and is ignored: the stack is "
                         "32768 bytes"))
            << r.trace;
    }
}

// ---------------------------------------------------------------- unattended

TEST(SystemUnattended, AnUnreadableViaFileIsReportedWithoutABox)
{
    // With ErrorDontStop the message box of the via file becomes an error
    // box answered "continue": the run goes on without its arguments.
    AppRun runs[2] = {AppRun(true), AppRun(true)};
    TempDir via(true);
    RunInBothModes(runs, "sys_write", "--via=" + (via / "no-such-via.txt"));
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << "a box waited: " << r.extra;
        EXPECT_TRUE(r.ErrorShown("Can't open via file file: '" + (via / "no-such-via.txt") + "'\n"))
            << r.trace;
        EXPECT_EQ("write prev=0 sig=0\n", r.order) << r.trace;
    }
}

TEST(SystemUnattended, AutoStopZeroAnswersTheFirstBoxStopWithoutShowingIt)
{
    // AutoStop is active from 0: every box, the via file's message box
    // included, answers "stop", which ends the run there.
    AppRun r;
    r.app = "sys_write";
    r.unattended = false;
    r.extra = "--k4x:AutoStop=0 --via=" + (r.dir / "no-such-via.txt");
    RunOne(r);
    ASSERT_TRUE(r.result.finished) << "a box waited";
    EXPECT_TRUE(r.ErrorShown("Can't open via file file: '")) << r.trace;
    EXPECT_TRUE(Contains(r.trace, "exiting in k4xDebugErrorShow")) << r.trace;
    EXPECT_EQ("", r.order);
}

// ---------------------------------------------------------------- faults

struct FaultCase {
    const char* crash;    // [k4x] Crash of sys_crash
    const char* message;  // in the crash log
    int exitCode;         // the kind
    int signal;
};

const FaultCase kFaults[] = {
    {"null", "Memory exception (11) attempting to access: 0000000000000010 [ip=", 1, 11},
    {"ud2", "App caused an llegal instruction exception (4) at ", 3, 4},
    {"divide", "App caused a floating point exception (8) at ", 2, 8},
    {"overflow-small", "Memory exception (11) attempting to access", 1, 11},
    {"overflow-large", "Memory exception (11) attempting to access", 1, 11},
    {"timer", "Memory exception (11) attempting to access: 0000000000000010 [ip=", 1, 11},
    // In a window procedure the message pump dispatches.
    {"window-fault", "Memory exception (11) attempting to access: 0000000000000010 [ip=", 1, 11},
};

TEST(SystemFaults, EachFaultEndsTheApplicationWithItsCrashLogAndTheNextOneRuns)
{
    RunEachCaseInBothModes(
        kFaults,
        [](const FaultCase& c) {
            std::unique_ptr<AppRun> r(new AppRun);
            r->app = "sys_crash";
            r->extra = std::string("--k4x:Crash=") + c.crash;
            return r;
        },
        [](const FaultCase& c, const AppRun& r) {
            SCOPED_TRACE(c.crash);
            ASSERT_TRUE(r.result.finished);
            EXPECT_EQ("crash " + std::string(c.crash) + " prev=0 sig=0\n" + "after prev=" +
                          std::to_string(c.exitCode) + " sig=" + std::to_string(c.signal) + "\n",
                      r.order)
                << r.trace;
            ASSERT_EQ(1u, r.crashLogs.size()) << r.trace;
            const std::string& log = r.crashLogs[0];
            EXPECT_EQ(0u, log.find("Quorvex Crashlog\n----------------\n\nSystem Information:\n\n")) << log;
            EXPECT_TRUE(Contains(log, "\nCrash Information:\n\n")) << log;
            EXPECT_TRUE(Contains(log, c.message)) << log;
            if (strncmp(c.crash, "overflow", 8) == 0) {
                EXPECT_TRUE(Contains(log, "which in or around guarded region 'Stack'")) << log;
            }
            // The dump was tried and its failure answered without a box.
            EXPECT_TRUE(
                r.ErrorShown("Unhandled exception occurred. Couldn't open dump file ..\\MiniDump.dmp"))
                << r.trace;
        });
}

TEST(SystemFaults, AnApplicationThatHandlesItsOwnAccessViolationsRunsOn)
{
    AppRun runs[2];
    RunInBothModes(runs, "sys_crash", "--k4x:Crash=handled");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        EXPECT_EQ("crash handled prev=0 sig=0\nhandled read=1 write=1\nafter prev=5 sig=0\n", r.order)
            << r.trace;
        EXPECT_TRUE(r.crashLogs.empty());
        EXPECT_FALSE(Contains(r.trace, "k4xDeviceHandleException")) << r.trace;
    }
}

// The runtime's window work (its pump and what that dispatches) runs on a
// stack of the host's size even where the application's own is 32 KB; an
// exit asked for there ends the application as anywhere else.
TEST(SystemFaults, TheMessagePumpRunsADeepWindowProcedureOnTheHostsStack)
{
    struct Case {
        const char* crash;
        const char* order;
    };
    const Case cases[] = {
        {"deep-window", "crash deep-window prev=0 sig=0\ndeep window ran\nafter prev=5 sig=0\n"},
        {"window-exit", "crash window-exit prev=0 sig=0\nafter prev=6 sig=0\n"},
    };
    for (const Case& c : cases) {
        AppRun runs[2];
        RunInBothModes(runs, "sys_crash", std::string("--k4x:Crash=") + c.crash);
        for (AppRun& r : runs) {
            ASSERT_TRUE(r.result.finished) << r.extra;
            EXPECT_EQ(c.order, r.order) << r.trace;
            EXPECT_TRUE(r.crashLogs.empty()) << r.extra;
        }
    }
}

TEST(SystemFaults, ADeviceThreadEndedUnderTheRuntimeEndsTheRunWithATrace)
{
    AppRun runs[2];
    RunInBothModes(runs, "sys_crash", "--k4x:Crash=exit-thread");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        EXPECT_EQ("crash exit-thread prev=0 sig=0\n", r.order);
        EXPECT_TRUE(Contains(r.trace, "device thread ended before the end of the run")) << r.trace;
    }
}

// A full-memory dump stands the run still for minutes under Wine: the trace
// says where it goes before it starts, and names the place it could not
// create.
TEST(SystemFaults, TheDumpsPlaceIsTracedInFullBeforeItStartsAndWhenItCannotBeCreated)
{
    AppRun runs[2] = {AppRun(true), AppRun(true)};
    RunInBothModes(runs, "sys_crash", "--k4x:Crash=null");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        std::string dump = r.dir / "MiniDump.dmp";
        size_t before = r.trace.find("Writing the crash dump to " + dump +
                                     ": a full-memory dump can take minutes (HandleCPUExceptions=0 runs "
                                     "without it)");
        size_t failed = r.trace.find("Couldn't create the crash dump " + dump + ": error ");
        EXPECT_NE(std::string::npos, before) << r.trace;
        EXPECT_NE(std::string::npos, failed) << r.trace;
        EXPECT_LT(before, failed) << r.trace;
        EXPECT_EQ("crash null prev=0 sig=0\nafter prev=1 sig=11\n", r.order) << r.trace;
    }
}

TEST(SystemFaults, OneRealFullMemoryDump)
{
    // About a minute and half a gigabyte under Wine: one run only.
    AppRun r;
    r.app = "sys_crash";
    r.extra = "--k4x:Crash=null";
    r.blockDump = false;
    ASSERT_TRUE(r.Launch());
    // A loaded machine takes minutes over it.
    r.Finish(300000);
    ASSERT_TRUE(r.result.finished);
    EXPECT_TRUE(Contains(r.trace, "Minidump created.")) << r.trace;
    EXPECT_TRUE(Contains(r.trace, "Unhandled exception occurred. Dump written to ..\\MiniDump.dmp"))
        << r.trace;
    std::string dump;
    ASSERT_TRUE(ReadFile(r.dir / "MiniDump.dmp", &dump));
    EXPECT_EQ(0u, dump.compare(0, 4, "MDMP"));
    EXPECT_GT(dump.size(), 1000000u);
    EXPECT_EQ("crash null prev=0 sig=0\nafter prev=1 sig=11\n", r.order);
}

// ---------------------------------------------------------------- malformed

struct MalformedCase {
    const char* name;
    const char* app;                // --dll (empty: none)
    std::vector<std::string> apps;  // .k86 files copied in ({"-"}: none)
    const char* file;               // a data file written by the test
    std::string content;
    bool loadFails;                     // "Error loading app: <path>: <reason>"
    std::vector<std::string> shown;     // error box texts (beginnings)
    std::vector<std::string> asserted;  // assertion texts
    std::vector<std::string> orders;    // what may have run (one of them)
};

std::string Truncated()
{
    std::string whole;
    ReadFile(AppFile("sys_write"), &whole);
    return whole.substr(0, 1024);
}

// The text of the error box that begins with prefix ("" when none).
std::string ShownText(const AppRun& r, const std::string& prefix)
{
    const std::string lead = "k4xDebugErrorShow 0x00000000 type=0 '";
    size_t at = r.trace.find(lead + prefix);
    if (at == std::string::npos)
        return std::string();
    at += lead.size();
    size_t end = r.trace.find("'\n", at);
    return r.trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(SystemMalformed, EachMalformedApplicationIsReportedAndTheRunEnds)
{
    const std::string truncated = Truncated();
    ASSERT_EQ(1024u, truncated.size());
    const std::string none = "";
    const MalformedCase cases[] = {
        {"no application",
         "",
         {"-"},
         nullptr,
         "",
         false,
         {"No executable to load. Place an executable (.k86) file in your data directory or use the VFG "
          "file setting [K4X] GameExecutable=x"},
         {},
         {""}},
        {"two .k86",
         "",
         {"sys_write", "sys_after"},
         nullptr,
         "",
         false,
         {"Multiple executable files found.\nPlease use VFG file setting [K4X] GameExecutable=x in app.vfg"},
         {},
         {"write prev=0 sig=0\n", "after prev=0 sig=0\n"}},
        {"not a PE", "bad", {"-"}, "bad.k86", "not a library at all\n", true, {}, {}, {""}},
        {"truncated", "cut", {"-"}, "cut.k86", truncated, true, {}, {}, {""}},
        {"wrong architecture", "sys_i686", {"sys_i686"}, nullptr, "", true, {}, {}, {""}},
        {"missing dependency", "sys_needsdep", {"sys_needsdep"}, nullptr, "", true, {}, {}, {""}},
        {"no entry point",
         "sys_noentry",
         {"sys_noentry"},
         nullptr,
         "",
         false,
         {"Entry point (_QzMain/QzMain) in K4X X86 DLL not found\nPlease check your build environment for "
          "this application\n"},
         {},
         {""}},
        {"no version symbols",
         "sys_noversion",
         {"sys_noversion"},
         nullptr,
         "",
         false,
         {"Game K4X version 0.0.0 is incompatible with loader K4X version 4.25.1\n(Major versions are "
          "different)\nThere may be unexpected behaviour\n"},
         {"Message: unable to locate symbols g_GameVersionMajor and g_GameVersionMinor"},
         {"write prev=0 sig=0\n"}},
        {"version 4.26",
         "sys_newer",
         {"sys_newer"},
         nullptr,
         "",
         false,
         {"Game K4X version 4.26.0 is incompatible with loader K4X version 4.25.1\n(Game minor version "
          "number is greater)\nThere may be unexpected behaviour\n"},
         {},
         {"write prev=0 sig=0\n"}},
        {"version 5.0",
         "sys_v5",
         {"sys_v5"},
         nullptr,
         "",
         false,
         {"Game K4X version 5.0.0 is incompatible with loader K4X version 4.25.1\n(Major versions are "
          "different)\nThere may be unexpected behaviour\n"},
         {},
         {"write prev=0 sig=0\n"}},
        {"first-call text",
         "sys_text",
         {"sys_text"},
         nullptr,
         "",
         false,
         {"sys_text: a text from the first call"},
         {},
         {"text prev=0 sig=0\n"}},
    };
    RunEachCaseInBothModes(
        cases,
        [](const MalformedCase& c) {
            // The host's reason follows the application's path.
            std::unique_ptr<AppRun> r(new AppRun(c.loadFails));
            r->app = c.app;
            r->apps = c.apps;
            if (c.file != nullptr)
                r->files.push_back({c.file, c.content});
            return r;
        },
        [](const MalformedCase& c, const AppRun& r) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(r.result.finished);
            for (const std::string& text : c.shown)
                EXPECT_TRUE(r.ErrorShown(text)) << text << "\n" << r.trace;
            for (const std::string& text : c.asserted)
                EXPECT_TRUE(Contains(r.trace, "k4xDebugAssertShow") && Contains(r.trace, text))
                    << text << "\n"
                    << r.trace;
            if (c.loadFails) {
                // "Error loading app: <path>: <the host's reason>".
                std::string path = JoinPath(r.Data(), std::string(c.app) + ".k86");
                std::string text = ShownText(r, "Error loading app: ");
                EXPECT_EQ(0u, text.find("Error loading app: " + path + ": ")) << text << "\n" << r.trace;
                EXPECT_GT(text.size(), ("Error loading app: " + path + ": ").size() + 3) << text;
                EXPECT_EQ(std::string::npos, text.find("%1")) << text;
                EXPECT_TRUE(r.ErrorShown("Couldn't load .k86 file: " + path)) << r.trace;
            }
            bool ranAsExpected = false;
            for (const std::string& order : c.orders)
                ranAsExpected = ranAsExpected || order == r.order;
            EXPECT_TRUE(ranAsExpected) << r.order << "\n" << r.trace;
            EXPECT_TRUE(r.crashLogs.empty());
        });
}

// The host's text for an application of the other architecture says only
// that it is no valid image: the trace adds both machine types.
TEST(SystemMalformed, AnApplicationOfTheOtherArchitectureIsTracedWithBothMachineTypes)
{
    AppRun runs[2] = {AppRun(true), AppRun(true)};
    for (AppRun& r : runs)
        r.apps = {"sys_i686"};
    RunInBothModes(runs, "sys_i686");
    for (AppRun& r : runs) {
        ASSERT_TRUE(r.result.finished) << r.extra;
        std::string path = JoinPath(r.Data(), "sys_i686.k86");
        EXPECT_TRUE(Contains(r.trace, path + " is built for machine type 0x014c (i386); this runtime loads "
                                             "0x8664 (x86-64)"))
            << r.trace;
        EXPECT_TRUE(r.ErrorShown("Couldn't load .k86 file: " + path)) << r.trace;
    }
}

}  // namespace
