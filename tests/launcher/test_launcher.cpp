#include <gtest/gtest.h>

#include <string.h>

#include "k4x_systest.h"
#include "launcher_path.h"

using namespace k4xtest;

namespace {

struct PathCase {
    const char* in;
    size_t size;
    bool ok;
    const char* out;
};

TEST(LauncherPath, ReplacesTheLeafOrRefuses)
{
    const PathCase cases[] = {
        {"C:\\k4x\\bin\\QuorvexSystem.exe", 512, true, "C:\\k4x\\bin\\QuorvexSystem.dll"},
        {"C:\\a.exe", 512, true, "C:\\QuorvexSystem.dll"},
        {"\\\\server\\share\\x", 512, true, "\\\\server\\share\\QuorvexSystem.dll"},
        {"nobackslash.exe", 512, true, "nobackslash.exe"},
        // 3 kept + 17 name + terminator = 21: fits exactly, one less does not.
        {"C:\\launcher-with-long-name.exe", 21, true, "C:\\QuorvexSystem.dll"},
        {"C:\\launcher-with-long-name.exe", 20, false, "C:\\launcher-with-long-name.exe"},
    };
    for (const PathCase& c : cases) {
        // The buffer has 512 bytes whatever size the case states, so the case with size 20
        // exercises the refusal without the input itself overrunning anything.
        char buf[512];
        strcpy(buf, c.in);
        EXPECT_EQ(c.ok, LauncherRuntimePath(buf, c.size)) << c.in;
        EXPECT_STREQ(c.out, buf) << c.in;
    }
}

TEST(LauncherPath, RefusesWhenTheNameWouldOverflowA512ByteBuffer)
{
    char buf[512];
    memset(buf, 'd', sizeof buf);
    buf[0] = 'C';
    buf[1] = ':';
    buf[500] = '\\';
    // The part to keep is 501 characters long, so the 17-character name and its terminator would
    // need 519 bytes. A refusal must leave the old leaf untouched.
    strcpy(buf + 501, "a.exe");
    EXPECT_FALSE(LauncherRuntimePath(buf, sizeof buf));
    EXPECT_STREQ("a.exe", buf + 501);
}

std::string Record(const TempDir& dir)
{
    std::string s;
    ReadFile(dir / "main-record.txt", &s);
    return s;
}

TEST(Launcher, HandsTheExactArgumentTextAndShowFlagToMain)
{
    TempDir dir;
    ASSERT_TRUE(InstallLauncher(dir, "standin_runtime.dll"));
    // The double blank and the quotes would not survive splitting and rejoining the arguments, so
    // they show that the text is passed on as it is.
    const std::string args = "--dll=app.k86  \"two words\" -trace:FILE=1";
    Process p;
    ASSERT_TRUE(p.Start(dir / "QuorvexSystem.exe", args, dir.Path(), SW_SHOWMINNOACTIVE));
    RunResult r = p.Wait(20000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(0u, r.exitCode);  // Main returned 1234: ignored
    // SW_SHOWMINNOACTIVE is 7, which a launcher passing a fixed 1 would not give.
    EXPECT_EQ("handle=self\nreserved=0\nshow=7\nargs=" + args, Record(dir));
}

TEST(Launcher, EmptyArgumentText)
{
    TempDir dir;
    ASSERT_TRUE(InstallLauncher(dir, "standin_runtime.dll"));
    RunResult r = RunLauncher(dir, "", 20000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ("handle=self\nreserved=0\nshow=1\nargs=", Record(dir));
}

TEST(Launcher, EndsSilentlyWithoutTheRuntimeOrItsMain)
{
    const char* variants[] = {"", "standin_nomain.dll"};
    for (const char* dll : variants) {
        TempDir dir;
        ASSERT_TRUE(InstallLauncher(dir, dll));
        Process p;
        ASSERT_TRUE(p.Start(dir / "QuorvexSystem.exe", "x", dir.Path()));
        // Searched while the process may still be running, since a window is gone once its process
        // has ended.
        EXPECT_EQ(NULL, FindProcessWindow(p.Id(), NULL, 300)) << dll;
        RunResult r = p.Wait(20000);
        ASSERT_TRUE(r.finished) << dll;
        EXPECT_EQ(0u, r.exitCode) << dll;
        EXPECT_FALSE(FileExists(dir / "main-record.txt")) << dll;
    }
}

TEST(Launcher, RunsTheRealRuntimeToTheEndOfItsRun)
{
    // No application anywhere: the runtime reports it (answered without a
    // box here) and ends its run.
    TempDir dir;
    ASSERT_TRUE(InstallLauncher(dir));
    RunResult r = RunLauncher(dir, "--k4x:ErrorDontStop=1 --k4x:AssertDontStop=1", 30000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(0u, r.exitCode);
    // What the run left: its trace, with the report and the set-up's end.
    std::string trace = ReadTrace(dir);
    EXPECT_NE(
        std::string::npos,
        trace.find("k4xDebugErrorShow 0x00000000 type=0 'Can't get application executable from command line"))
        << trace;
    EXPECT_NE(std::string::npos, trace.find("Message: Setting data paths failed")) << trace;
}

}  // namespace
