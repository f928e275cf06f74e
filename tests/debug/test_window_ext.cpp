// The window extension through the registry and its front end: the default
// mode from [k4x], the mode list through the platform walk, SetMode and
// ResetMode, the caption, and the table.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "debug_fakes.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xwindow.h"
#include "k4xwindow_platform.h"

namespace {

// The platform half as the tests script it.
struct Platform {
    // When false, the display mode walk returns 1 before it visits anything.
    bool directDraw = true;
    std::vector<k4xWindowMode> modes;  // what the walk visits
    int fullScreenRequests = 0;
    std::vector<std::string> titles;
};
// Shared by the C functions below and the tests. SetUp replaces it with a fresh Platform, so no
// script or count carries over from an earlier test.
Platform g_platform;

std::map<std::string, std::string> g_deviceSettings;
std::vector<std::string> g_surfaceChanges;

}  // namespace

extern "C" {

// Returns 0 after visiting the scripted modes in order, also when the list is empty and nothing is
// visited. 1 means the walk could not start.
int k4xWindowEachDisplayMode_platform(k4xWindowModeVisitFn visit, void* context)
{
    if (!g_platform.directDraw)
        return 1;
    for (const k4xWindowMode& m : g_platform.modes)
        visit(&m, context);
    return 0;
}

void k4xWindowEnterFullScreen_platform(void)
{
    g_platform.fullScreenRequests++;
}

// The text is copied into a std::string, which must not be built from null, so the front end has
// to replace a null title before it gets here.
void k4xWindowSetTitle_platform(const char* text)
{
    g_platform.titles.push_back(text);
}

// The device settings' schema range for the surface size.
int k4xEmulatorConfigValidate(const char* name, const char* value, bool)
{
    // 0 accepts a value and 1 refuses it, so a name other than the two surface sizes is refused
    // too.
    if (strcmp(name, "SurfaceWidth") != 0 && strcmp(name, "SurfaceHeight") != 0)
        return 1;
    // Both ends of the range are included: "16" and "4096" pass, while "8", "5000" and "-1" give
    // 1.
    const int v = atoi(value);
    return v >= 16 && v <= 4096 ? 0 : 1;
}

// Stores without checking the range, so a size written before it was validated would show up in
// the map.
int k4xEmulatorConfigSet(const char* name, const char* value, bool)
{
    g_deviceSettings[name] = value;
    return 0;
}

void k4xSurfaceSettingChanged(const char* name)
{
    g_surfaceChanges.push_back(name);
}

}  // extern "C"

namespace {

// The extension's live data, looked up by the hash of its name. The tests dereference the result
// unchecked, and do so only after k4xWindowLoadDefaults.
k4xWindowGlobals* Data()
{
    return (k4xWindowGlobals*)k4xExtGetGlobalData(k4xExtHashName("Window"));
}

// Compares all bytes, so the fifth field counts as well as size, depth and refresh.
bool SameMode(const k4xWindowMode& a, const k4xWindowMode& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

class WindowExt : public ::testing::Test {
protected:
    // The fakes and recordings are emptied first, so that anything the registration records
    // belongs to this test. The front end is set before k4xExtRegisterAll. Each ASSERT ends SetUp
    // at the first failure.
    void SetUp() override
    {
        fakes::Reset();
        g_platform = Platform();
        g_deviceSettings.clear();
        g_surfaceChanges.clear();
        ASSERT_EQ(0, k4xExtSetFrontEnd("Window", k4xExtGet_Window, k4xWindowInit, NULL));
        ASSERT_EQ(0, k4xExtRegisterAll());
    }
    void TearDown() override { k4xExtTerminateAll(); }
    // True if some recorded trace line contains the text anywhere in it.
    static bool Traced(const std::string& text)
    {
        return std::any_of(fakes::traces.begin(), fakes::traces.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

TEST_F(WindowExt, TheDefaultModeComesFromK4xSettings)
{
    const struct {
        std::map<std::string, int> k4x;
        k4xWindowMode want;
    } cases[] = {
        {{}, {800, 600, 32, 0, 0}},
        {{{"WindowWidth", 1024}, {"WindowHeight", 768}, {"WindowBpp", 16}, {"WindowRefresh", 75}},
         {1024, 768, 16, 75, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.width);
        // SetUp has already registered the extensions, and the first case loads the defaults.
        // Ending and registering again gives each case an extension that is not yet initialised.
        k4xExtTerminateAll();
        ASSERT_EQ(0, k4xExtRegisterAll());
        // Has to be in place before k4xWindowLoadDefaults, which takes the mode from it. The empty
        // map of the first case gives 800x600 at 32 bits with refresh 0.
        fakes::config = c.k4x;
        // Before the defaults are loaded the extension is not in use and
        // no mode is in force.
        EXPECT_FALSE(k4xWindowIsModeSet());
        EXPECT_EQ(0, k4xWindowGetWidth());
        k4xWindowLoadDefaults();
        ASSERT_TRUE(k4xExtIsInitialised(k4xExtHashName("Window")));
        EXPECT_TRUE(SameMode(c.want, Data()->mode));
        EXPECT_EQ(c.want.width, k4xWindowGetWidth());
        EXPECT_EQ(c.want.height, k4xWindowGetHeight());
        // Loading the defaults fills in the mode and its size but does not count as setting one.
        EXPECT_FALSE(k4xWindowIsModeSet());
    }
}

TEST_F(WindowExt, ModesBelow16BitsAreSkippedAndTheCountIsTheWholeList)
{
    // Six modes are visited, and the two of 8 bits and the one of 4 bits drop out, which leaves
    // three.
    g_platform.modes = {{640, 480, 8, 60, 0}, {640, 480, 16, 60, 0},  {320, 240, 8, 0, 0},
                        {800, 600, 32, 0, 0}, {1024, 768, 24, 75, 0}, {1024, 768, 4, 75, 0}};
    // The -7 in the fifth field is the caller's own filling: a stored mode overwrites the first
    // four fields and leaves that one alone.
    const k4xWindowMode wanted[] = {{640, 480, 16, 60, -7}, {800, 600, 32, 0, -7}, {1024, 768, 24, 75, -7}};
    const k4xWindowMode untouched = {-7, -7, -7, -7, -7};
    // With capacity 2 the first two wanted modes are stored, entries 2 to 7 keep their -7 values
    // and the count still comes back as 3. A negative capacity stores nothing, like 0.
    const struct {
        int capacity;
        int stored;
    } cases[] = {{0, 0}, {-3, 0}, {2, 2}, {8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        k4xWindowMode modes[8];
        std::fill(std::begin(modes), std::end(modes), untouched);
        // Goes in as the capacity and comes back as the number of usable modes.
        int count = c.capacity;
        ASSERT_EQ(0, k4xWindowEnumDisplayModes(modes, &count));
        EXPECT_EQ(3, count);
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(SameMode(i < c.stored ? wanted[i] : untouched, modes[i])) << i;
    }

    // No list to fill: only the count.
    int count = 5;
    ASSERT_EQ(0, k4xWindowEnumDisplayModes(NULL, &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(1, k4xWindowEnumDisplayModes(NULL, NULL));
}

TEST_F(WindowExt, WithoutDirectDrawTheListFailsAndTheCountStays)
{
    g_platform.directDraw = false;
    k4xWindowMode modes[2] = {};
    int count = 2;
    EXPECT_EQ(1, k4xWindowEnumDisplayModes(modes, &count));
    // The capacity passed in survives a failed walk, so a caller must look at the return value
    // before reading it as a number of modes.
    EXPECT_EQ(2, count);
    EXPECT_TRUE(Traced("Direct draw is not enabled. Enable it in preferences, or use a deployed loader"));
}

TEST_F(WindowExt, SetModeWritesTheSizeAndGoesFullScreenResetModeKeepsFullScreen)
{
    k4xWindowLoadDefaults();
    // The odd fifth value shows whether that field is carried along with the rest.
    const k4xWindowMode mode = {1024, 768, 16, 60, 12345};
    ASSERT_EQ(0, k4xWindowSetMode(&mode));
    EXPECT_EQ("1024", g_deviceSettings["SurfaceWidth"]);
    EXPECT_EQ("768", g_deviceSettings["SurfaceHeight"]);
    EXPECT_TRUE(SameMode(mode, Data()->mode));
    EXPECT_TRUE(k4xWindowIsModeSet());
    EXPECT_EQ(1024, k4xWindowGetWidth());
    EXPECT_EQ(768, k4xWindowGetHeight());
    EXPECT_EQ(1, g_platform.fullScreenRequests);
    // The surface re-applies its settings at the next Show.
    EXPECT_FALSE(g_surfaceChanges.empty());

    // The result is 1 although the mode does change: the size is taken over, depth becomes 32 and
    // refresh 0, and the fifth field stays 12345 from the mode set before. The full screen count
    // stays at 1.
    EXPECT_EQ(1, k4xWindowResetMode(320, 240));
    EXPECT_FALSE(k4xWindowIsModeSet());
    EXPECT_TRUE(SameMode(k4xWindowMode{320, 240, 32, 0, 12345}, Data()->mode));
    EXPECT_EQ(1, g_platform.fullScreenRequests);

    // Leaving full screen (Alt+Enter) clears the flag.
    ASSERT_EQ(0, k4xWindowSetMode(&mode));
    k4xWindowClearModeSet();
    EXPECT_FALSE(k4xWindowIsModeSet());
}

TEST_F(WindowExt, ASizeTheDeviceSettingsRefuseChangesNothing)
{
    k4xWindowLoadDefaults();
    const k4xWindowMode before = Data()->mode;
    // One width too small, one height too large and one with both negative. In the second the
    // width 800 is acceptable, so both sides must be validated before either is written, or
    // SurfaceWidth would be left in the settings.
    const k4xWindowMode refused[] = {{8, 600, 32, 0, 0}, {800, 5000, 32, 0, 0}, {-1, -1, 32, 0, 0}};
    for (const k4xWindowMode& m : refused) {
        SCOPED_TRACE(m.width);
        EXPECT_EQ(1, k4xWindowSetMode(&m));
    }
    EXPECT_EQ(1, k4xWindowSetMode(NULL));
    EXPECT_TRUE(g_deviceSettings.empty());
    EXPECT_TRUE(SameMode(before, Data()->mode));
    EXPECT_FALSE(k4xWindowIsModeSet());
    EXPECT_EQ(0, g_platform.fullScreenRequests);
    EXPECT_TRUE(g_surfaceChanges.empty());
}

TEST_F(WindowExt, TheTableHoldsTheFiveFunctionsInOrder)
{
    k4xWindowFunctions fns;
    memset(&fns, 0, sizeof fns);
    // The lower case name finds the extension registered as "Window".
    ASSERT_EQ(0, k4xExtGet("window", &fns, sizeof fns));
    EXPECT_EQ(&k4xWindowEnumDisplayModes, fns.enumDisplayModes);
    EXPECT_EQ(&k4xWindowSetMode, fns.setMode);
    EXPECT_EQ(&k4xWindowResetMode, fns.resetMode);
    // The fourth entry can be called like the others and just returns 1.
    EXPECT_EQ(1, fns.unused());
    EXPECT_EQ(&k4xWindowSetTitle, fns.setTitle);

    EXPECT_EQ(0, fns.setTitle("Racer"));
    EXPECT_EQ(0, fns.setTitle(NULL));
    // The null title arrives as the empty text.
    EXPECT_EQ((std::vector<std::string>{"Racer", ""}), g_platform.titles);

    // One pointer more than the five functions: with 8-byte pointers 48 bytes are asked for and 40
    // is the maximum.
    void* table[6] = {};
    EXPECT_EQ(1, k4xExtGet("Window", table, sizeof table));
    const std::string detail = "size " + std::to_string(sizeof table) + " is too large, maximum is " +
                               std::to_string(5 * sizeof(void*));
    std::string text = k4xErrorGetString(K4X_DEVICE_EXT);
    EXPECT_NE(std::string::npos, text.find(detail)) << text;
    // A refused request copies nothing, not even the part that would fit.
    EXPECT_EQ(nullptr, table[0]);
}

}  // namespace
