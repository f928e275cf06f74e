// The .vfg reader and the configuration checker reading host files through
// the file service, on the real services around them.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "k4x/k4x_file.h"
#include "k4xconfig.h"
#include "k4xconfig_checker.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xfile.h"
#include "k4xmemory.h"
#include "k4xmetrics.h"
#include "qztrace.h"

// Parts of the loader this build does not have yet.
extern "C" {
const char* k4xApiTableGetName(const void*)
{
    return nullptr;
}
void k4xDeviceNotifyEvent(void)
{}
void k4xDeviceUnYield(void)
{}
s32 k4xDeviceGetInt(s32)
{
    return 0;
}
const char* k4xDeviceGetString(s32)
{
    return "";
}
}

static std::vector<std::string> s_reports;
// Serves as both the assert and the error box, so s_reports mixes the two in order of arrival.
// Null text is stored as an empty string, since std::string cannot be built from null.
static int Box(int, const char* text)
{
    s_reports.push_back(text ? text : "");
    return QZ_ASSERT_CONTINUE;
}

class ConfigFilesTest : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        // SetUp runs before each test, but the memory and metrics set-up here happens once per
        // process.
        static bool s_started;
        if (!s_started) {
            k4xMemoryBootstrap();
            k4xMetricsCreateStore();
            s_started = true;
        }
        QzTraceStateInit();
        // Installed before the services start, so reports raised during their initialisation are
        // also recorded.
        QzTraceSetBoxes(Box, Box);
        s_reports.clear();
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // GetTempPathA ends its result with a backslash, so no separator is added.
        folder = std::string(temp) + "k4xcfgfiles";
        CreateDirectoryA(folder.c_str(), nullptr);
        for (char& c : folder)
            if (c == '\\')
                c = '/';
        // A failed ASSERT here leaves SetUp early; the test body is then skipped, but TearDown
        // still runs.
        ASSERT_EQ(0, k4xFileInit());
        ASSERT_EQ(0, k4xConfigInit());
        g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_CONFIG;
    }
    void TearDown() override
    {
        // Shuts down in the reverse order of SetUp, configuration before the file service.
        k4xConfigTerminate();
        k4xFileTerminate();
        g_k4xDeviceGlobals.initialised &= ~(K4X_DEVICE_INIT_FILE | K4X_DEVICE_INIT_CONFIG);
        QzTraceSetBoxes(nullptr, nullptr);
    }
    std::string WriteHost(const char* name, const char* text)
    {
        std::string path = folder + "/" + name;
        // Binary mode keeps the line endings exactly as given; text mode on Windows would turn
        // each LF into CR LF.
        FILE* f = fopen(path.c_str(), "wb");
        fputs(text, f);
        fclose(f);
        return path;
    }
    std::string Get(const char* group, const char* name)
    {
        char out[K4X_CONFIG_VALUE_SIZE];
        return k4xConfigGetString(group, name, out) == 0 ? out : "<absent>";
    }
};

TEST_F(ConfigFilesTest, ReadsAHostFileToItsEnd)
{
    // Mixes CR LF and LF endings, a comment line and a quoted value, and leaves the last line
    // without a newline, so Last is found only if the reader finishes a line at end of file.
    std::string path =
        WriteHost("app.vfg", "[k4x]\r\nMemSize = 0x100\r\n// c\r\n[Surface]\nName = \"a b\"\nLast=1");
    k4xFile* f = k4xFileOpen(("raw://" + path).c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, k4xConfigReadFile(f, "windows", "windows_generic", 1, path.c_str()));
    k4xFileClose(f);
    int v = 0;
    EXPECT_EQ(0, k4xConfigGetInt("K4X", "memsize", &v));
    EXPECT_EQ(256, v);
    EXPECT_EQ("a b", Get("surface", "name"));
    EXPECT_EQ("1", Get("surface", "last"));
    EXPECT_TRUE(s_reports.empty());
}

TEST_F(ConfigFilesTest, CheckerReadsDocumentationThroughTheFileService)
{
    std::string doc = WriteHost("a.config.txt", "[k4x]\nMemSize bytes of the heap\n");
    k4xConfigSetString("commandline", "config-txt1", doc.c_str(), 1);
    k4xConfigCheckerStart();
    s_reports.clear();
    std::string path = WriteHost("b.vfg", "[k4x]\nMemSize = 1\nOther = 2\n");
    k4xFile* f = k4xFileOpen(("raw://" + path).c_str(), "rb");
    ASSERT_NE(nullptr, f);
    k4xConfigReadFile(f, "windows", "windows_generic", 1, path.c_str());
    k4xFileClose(f);
    // MemSize is documented and passes, so Other accounts for the single report.
    ASSERT_EQ(1u, s_reports.size());
    EXPECT_NE(std::string::npos, s_reports[0].find("Config setting [K4X] Other is not documented"));
    EXPECT_NE(std::string::npos, s_reports[0].find(doc));
    EXPECT_NE(std::string::npos, s_reports[0].find("In vfg file: " + path + "\nLine: 2"));
}
