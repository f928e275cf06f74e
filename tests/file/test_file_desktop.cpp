// Host paths and library loading.
#include "file_test_support.h"

#include "k4x_systest.h"
#include "k4xdesktop_platform.h"

#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace filetest;

namespace {

class FileDesktop : public FileTest {};

TEST_F(FileDesktop, CurrentModuleIsTheOneHoldingTheCode)
{
    char path[K4X_DESKTOP_MODULE_PATH_SIZE];
    int n = k4xDesktopGetCurrentModulePath_platform(path);
    ASSERT_GT(n, 1);
    EXPECT_EQ((size_t)n, strlen(path) + 1);
    char self[K4X_DESKTOP_MODULE_PATH_SIZE];
    GetModuleFileNameA(nullptr, self, sizeof self);  // linked into this test program
    EXPECT_EQ(0, _stricmp(self, path));
    // Bounded by the caller's size: exactly fitting, or refused (empty), never cut.
    char again[K4X_DESKTOP_MODULE_PATH_SIZE];
    EXPECT_EQ(n, k4xDesktopGetNameOfCurrentDll_platform(again, n));
    EXPECT_STREQ(path, again);
    memset(again, 'x', sizeof again);
    EXPECT_EQ(0, k4xDesktopGetNameOfCurrentDll_platform(again, n - 1));
    EXPECT_STREQ("", again);
    EXPECT_EQ('x', again[n - 1]);
}

TEST_F(FileDesktop, ModuleOfAnAddressIsFoundWhileOtherThreadsLoadAndFreeLibraries)
{
    char self[K4X_DESKTOP_MODULE_PATH_SIZE];
    GetModuleFileNameA(nullptr, self, sizeof self);
    char kernel[K4X_DESKTOP_MODULE_PATH_SIZE];
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    GetModuleFileNameA(k32, kernel, sizeof kernel);
    const void* inKernel = (const void*)GetProcAddress(k32, "GetTickCount");
    static int s_here;
    char path[K4X_DESKTOP_MODULE_PATH_SIZE];
    // Not in any module: nothing, and out empty.
    memset(path, 'x', sizeof path);
    EXPECT_EQ(0, k4xDesktopGetModulePath_platform(&path[0], path, sizeof path));
    EXPECT_STREQ("", path);

    std::atomic<bool> stop{false};
    std::atomic<unsigned> churned{0};
    std::vector<std::thread> churn;
    for (int t = 0; t < 2; ++t)
        churn.emplace_back([&] {
            const char* const kLibs[] = {"dbghelp.dll", "winmm.dll", "ws2_32.dll", "opengl32.dll"};
            for (unsigned i = 0; !stop; ++i) {
                HMODULE h = LoadLibraryA(kLibs[i % 4]);
                if (h != nullptr)
                    FreeLibrary(h);
                ++churned;
            }
        });
    // Until the churn has gone through its libraries a few times, and at
    // least a few thousand lookups: each answer whole and right.
    int wrong = 0;
    for (int i = 0; i < 3000 || churned < 40; ++i) {
        const bool own = i % 2 == 0;
        int n = k4xDesktopGetModulePath_platform(own ? (const void*)&s_here : inKernel, path, sizeof path);
        if (n != (int)strlen(path) + 1 || _stricmp(path, own ? self : kernel) != 0)
            ++wrong;
    }
    stop = true;
    for (std::thread& t : churn)
        t.join();
    EXPECT_EQ(0, wrong) << "last: " << path;
}

TEST_F(FileDesktop, K4xFolderIsFoundAboveTheLibraryOrFromTheEnvironment)
{
    // No kit above a library in an empty folder: K4X_DIR decides.
    char out[256];
    std::string lonely = "C:\\k4x-no-kit-here\\bin\\QuorvexSystem.dll";
    SetEnvironmentVariableA("K4X_DIR", nullptr);
    EXPECT_EQ(1, k4xDesktopFindK4XDir_platform(lonely.c_str(), out, sizeof out));
    SetEnvironmentVariableA("K4X_DIR", "Z:\\Kit\\As\\Is");
    EXPECT_EQ(0, k4xDesktopFindK4XDir_platform(lonely.c_str(), out, sizeof out));
    EXPECT_STREQ("Z:\\Kit\\As\\Is", out);
    SetEnvironmentVariableA("K4X_DIR", nullptr);

    // A kit layout: <root>\sdk\k4x\h\QuorvexVersion.h with the library in
    // <root>\sdk\k4x\bin\x.
    for (const char* d : {"sdk", "sdk\\k4x", "sdk\\k4x\\h", "sdk\\k4x\\bin", "sdk\\k4x\\bin\\x"})
        CreateDirectoryA(Root(d).c_str(), nullptr);
    ASSERT_TRUE(WriteHostFile(Root("sdk\\k4x\\h\\QuorvexVersion.h"), "#define V 1\n"));
    std::string lib = Root("sdk\\k4x\\bin\\x\\QuorvexSystem.dll");
    EXPECT_EQ(0, k4xDesktopFindK4XDir_platform(lib.c_str(), out, sizeof out));
    std::string expect = Root("sdk/k4x");
    for (char& c : expect)
        c = c == '\\' ? '/' : (char)tolower((unsigned char)c);
    EXPECT_EQ(expect, out);
}

// A runtime built inside the source tree never takes the tree's own kit
// sources for its kit (they are no kit until delivered): it finds the
// deliverables' copy beside itself, and nothing from a build folder.
TEST_F(FileDesktop, TheSourceTreeIsNoKitTheDeliverablesFolderIs)
{
    char out[256];
    SetEnvironmentVariableA("K4X_DIR", nullptr);
    auto normalised = [](std::string path) {
        for (char& c : path)
            c = c == '\\' ? '/' : (char)tolower((unsigned char)c);
        return path;
    };
    const std::string dist = k4xtest::DistDir();
    const std::string sourceKit = normalised(k4xtest::JoinPath(k4xtest::SourceDir(), "k4x"));
    ASSERT_FALSE(dist.empty());
    for (const std::string& lib : {k4xtest::JoinPath(k4xtest::SourceDir(), "QuorvexSystem.dll"),
                                   k4xtest::JoinPath(k4xtest::BinDir(), "QuorvexSystem.dll")}) {
        SCOPED_TRACE(lib);
        out[0] = 0;
        int found = k4xDesktopFindK4XDir_platform(lib.c_str(), out, sizeof out);
        EXPECT_TRUE(found == 1 || out != sourceKit) << out;
    }
    EXPECT_EQ(0, k4xDesktopFindK4XDir_platform(k4xtest::JoinPath(dist, "QuorvexSystem.dll").c_str(), out,
                                               sizeof out));
    EXPECT_EQ(normalised(k4xtest::JoinPath(dist, "k4x")), out);
}

TEST_F(FileDesktop, CommandLineArgumentsSkipTheProgram)
{
    char out[128];
    k4xDesktopSkipProgramName_platform("\"C:\\Program Files\\QuorvexSystem.exe\"   -x y", out);
    EXPECT_STREQ("-x y", out);
    k4xDesktopSkipProgramName_platform("C:\\QuorvexSystem.exe -x", out);
    EXPECT_STREQ("-x", out);
    k4xDesktopSkipProgramName_platform("\"unterminated", out);
    EXPECT_STREQ("", out);
    k4xDesktopGetCommandLineArgs_platform(out);  // no Main ran: nothing was kept
    EXPECT_STREQ("", out);
}

TEST_F(FileDesktop, EnvironmentAndFolders)
{
    char out[64];
    SetEnvironmentVariableA("K4X_FILE_TEST_VAR", "value");
    EXPECT_EQ(0, k4xDesktopGetEnv_platform("K4X_FILE_TEST_VAR", out, sizeof out));
    EXPECT_STREQ("value", out);
    EXPECT_EQ(1, k4xDesktopGetEnv_platform("K4X_FILE_TEST_NO_SUCH_VAR", out, sizeof out));
    char cwd[MAX_PATH];
    EXPECT_EQ(cwd, k4xDesktopGetCwd_platform(cwd, sizeof cwd));
    char user[MAX_PATH];
    ASSERT_EQ(0, k4xDesktopGetUserDataFolder_platform(user, sizeof user));
    EXPECT_NE(nullptr, strstr(user, "Tallowind Guild"));
    EXPECT_TRUE(HostIsDir(user));
    // Asking again finds every level there already.
    ASSERT_EQ(0, k4xDesktopGetUserDataFolder_platform(user, sizeof user));
    EXPECT_EQ(K4X_FILE_ERR_EXISTS, FileError());
}

TEST_F(FileDesktop, LibrariesLoadByHostOrDevicePath)
{
    ASSERT_TRUE(
        k4xtest::CopyFileTo(k4xtest::JoinPath(k4xtest::BinDir(), "file_probe.dll"), Rom("romprobe.dll")));
    void* m = k4xLibraryLoad("romprobe.dll");  // only in the ROM data folder
    ASSERT_NE(nullptr, m);
    typedef int (*AnswerFn)(void);
    AnswerFn answer = (AnswerFn)k4xLibraryGetSymbol(m, "FileProbeAnswer");
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    EXPECT_EQ(nullptr, k4xLibraryGetSymbol(m, "NoSuchExport"));
    EXPECT_EQ(0, k4xLibraryUnload(m));
    m = k4xLibraryLoad("rom://romprobe.dll");
    EXPECT_NE(nullptr, m);
    EXPECT_STREQ("", k4xLibraryGetError());  // a load that worked leaves no reason
    EXPECT_EQ(0, k4xLibraryUnload(m));
    EXPECT_EQ(nullptr, k4xLibraryLoad("nowhere_at_all.dll"));
    EXPECT_EQ(K4X_FILE_ERR_NOT_FOUND, FileError());
    // A failed load says why, in the host's words.
    std::string why = k4xLibraryGetError();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(std::string::npos, why.find('\n')) << why;
    // A file that is no library: the host's text names it.
    ASSERT_TRUE(k4xtest::WriteFile(Rom("notalibrary.dll"), "just text\n"));
    EXPECT_EQ(nullptr, k4xLibraryLoad("rom://notalibrary.dll"));
    why = k4xLibraryGetError();
    EXPECT_NE(std::string::npos, why.find("notalibrary.dll")) << why;
    EXPECT_EQ(std::string::npos, why.find("%1")) << "an insert left unfilled: " << why;
    EXPECT_EQ(nullptr, k4xLibraryLoad("rom://../parent.txt"));
    EXPECT_EQ(1, k4xLibraryUnload(nullptr));
}

}  // namespace
