// The GL device: the modes' library names, versions and offered functions,
// the name overrides, the load and resolve of the recording double's
// libraries (plain and decorated names, missing symbols, missing
// libraries, the release of the previous load), the reports, and the API
// table's GL slots.
#include <windows.h>

#include <string.h>

#include <string>

#include "gl_fixture.h"
#include "k4x/k4x_errors.h"
#include "k4xapi_table.h"
#include "k4xdevice_lifecycle.h"
#include "k4xegl.h"
#include "k4xegl_slots.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xgl_device.h"
#include "k4xgl_thunks.h"

namespace gltest {
namespace {

// Counts by asking k4xGLModeOffers about each mask in turn. For K4X_GLAPI_BY_GLESVERSION the
// answer also depends on the GLESVersion setting, so that has to be set before the call: the same
// mode counts 170 with version 1 and 171 with version 2.
int OfferedCount(k4xGLAPIMode mode)
{
    int n = 0;
    for (int i = 0; i < K4X_GL_FUNCTION_COUNT; ++i)
        n += k4xGLModeOffers(mode, g_k4xGLFunctionMasks[i]) ? 1 : 0;
    return n;
}

// The name must be one from the function table: the index is used unchecked, and
// k4xGLFunctionIndex can answer a negative one for a name it doesn't have.
bool Offered(k4xGLAPIMode mode, const char* name)
{
    return k4xGLModeOffers(mode, g_k4xGLFunctionMasks[k4xGLFunctionIndex(name)]);
}

// Gives null both for a module that isn't loaded and for a name it doesn't export. Comparing a
// cell with this alone would therefore also pass when both are null.
void* Export(const char* module, const char* name)
{
    HMODULE h = GetModuleHandleA(module);
    return h ? (void*)GetProcAddress(h, name) : nullptr;
}

// What the function's thunk calls at this moment. Loads rewrite the cells, so read it again after
// each load instead of keeping the pointer.
void* Cell(const char* name)
{
    return g_k4xGLEntryCells[k4xGLFunctionIndex(name)];
}

// F must be the function's exact signature, because the cast alone decides how the arguments are
// passed to the thunk. Not every function has a thunk: glSampleCoverage's entry is null and can't
// be called this way.
template <typename F>
F Thunk(const char* name)
{
    return (F)g_k4xGLEntryThunks[k4xGLFunctionIndex(name)];
}

using GLDevice = GLTest;

TEST_F(GLDevice, ModesNameTheirLibrariesVersionsAndFunctions)
{
    struct Case {
        int mode;
        int glesVersion;
        const char* names[3];
        // Versions carry the major number in the high byte and the minor in the low one: 0x101 is
        // 1.1, 0x200 is 2.0. This one is read through k4xGLGetInt(0), the EGL one below through
        // k4xGLGetInt(1).
        s32 gles;
        s32 egl;
        // How many table functions the mode's masks let through. Adding a function or changing a
        // mask moves these totals.
        int offered;
    } const kCases[] = {
        {0, 1, {"libgles_cm.dll", "libEGL.dll", "libGLESv2.dll"}, 0, 0, 0},
        {1, 1, {"libgles_cm.dll", "libEGL.dll", "libGLESv2.dll"}, 0x100, 0x100, 107},
        {2, 1, {"libgles_cm.dll", "libEGL.dll", "libGLESv2.dll"}, 0x101, 0x104, 136},
        {3, 1, {"libgles_cm.dll", "libEGL.dll", "libGLESv2.dll"}, 0x100, 0x100, 131},
        {4, 1, {"libgles_cm.dll", "libEGL.dll", "libGLESv2.dll"}, 0x101, 0x104, 170},
        {5, 1, {"libGLESv2.dll", "libEGL.dll", "libgles_cm.dll"}, 0x200, 0x104, 171},
        {6, 1, {"libgles_cm.dll", "libEGL.dll", "libGLESv2.dll"}, 0x101, 0x104, 170},
        {6, 2, {"libGLESv2.dll", "libEGL.dll", "libgles_cm.dll"}, 0x200, 0x104, 171},
        {7,
         1,
         {"qualcomm\\libgles_cm.dll", "qualcomm\\libEGL.dll", "qualcomm\\libGLESv2.dll"},
         0x101,
         0x101,
         170},
        {8,
         1,
         {"qualcomm\\libGLESv2.dll", "qualcomm\\libEGL.dll", "qualcomm\\libgles_cm.dll"},
         0x200,
         0x104,
         171},
    };
    // One start serves all the cases, since mode and version are looked up at each query. Without
    // it both versions would read as 0. No library is found here, and none is needed.
    StartGL();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " GLESVersion " << c.glesVersion);
        SetMode(c.mode);
        SetConfig("GLESVersion", std::to_string(c.glesVersion).c_str());
        const k4xGLAPIMode mode = (k4xGLAPIMode)c.mode;
        char names[3][K4X_GL_LIBRARY_NAME_SIZE];
        k4xGLDefaultLibraryNames(mode, names);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(c.names[i], names[i]) << i;
        EXPECT_EQ(c.gles, k4xGLGetInt(0));
        EXPECT_EQ(c.egl, k4xGLGetInt(1));
        EXPECT_EQ(K4X_GL_ERR_NONE, k4xGLGetError());
        EXPECT_EQ(c.offered, OfferedCount(mode));
        // Only mode 0 has version 0, so it alone counts as not present although the service is
        // running.
        EXPECT_EQ(c.gles != 0, k4xGLIsPresent());
    }
    // The ES 2.0 set is exactly the functions with bit 3.
    SetConfig("GLESVersion", "2");
    // Mode 6 now follows version 2, so a mask of 9 (8 + 1) must be offered and a mask of 7 must
    // not.
    for (int i = 0; i < K4X_GL_FUNCTION_COUNT; ++i)
        EXPECT_EQ((g_k4xGLFunctionMasks[i] & 8) != 0,
                  k4xGLModeOffers(K4X_GLAPI_BY_GLESVERSION, g_k4xGLFunctionMasks[i]))
            << g_k4xGLFunctionNames[i];
    // Mode 2 has the 1.1 functions but not the Common ones; mode 3 the other way.
    EXPECT_TRUE(Offered(K4X_GLAPI_ES11_COMMON_LITE, "glTexEnvi"));
    EXPECT_FALSE(Offered(K4X_GLAPI_ES11_COMMON_LITE, "glColor4f"));
    EXPECT_TRUE(Offered(K4X_GLAPI_ES10_COMMON, "glColor4f"));
    EXPECT_FALSE(Offered(K4X_GLAPI_ES10_COMMON, "glTexEnvi"));
    EXPECT_TRUE(Offered(K4X_GLAPI_ES20, "glSampleCoverage"));
    EXPECT_FALSE(Offered(K4X_GLAPI_ES20, "glCopyTexImage2D"));
    // The modes end at 8, so 9 must offer nothing at all.
    EXPECT_EQ(0, OfferedCount((k4xGLAPIMode)9));
}

TEST_F(GLDevice, GetIntRefusesOtherPropertiesAndIsZeroWithTheServiceOff)
{
    // A mode with a real version is chosen first, so the zeros below come from the service being
    // off and not from the mode.
    SetMode(4);
    EXPECT_EQ(0, k4xGLGetInt(0));
    EXPECT_EQ(0, k4xGLGetInt(1));
    EXPECT_FALSE(k4xGLIsPresent());
    EXPECT_TRUE(Traced("GL not present, resolving all GL symbols to unavailable"));
    // An unknown property gives -1 with an error even while the service is off, which keeps it
    // apart from the 0 that means no GL.
    EXPECT_EQ(-1, k4xGLGetInt(2));
    EXPECT_EQ(K4X_GL_ERR_PARAM, k4xGLGetError());
    StartGL();
    EXPECT_EQ(0x101, k4xGLGetInt(0));
    EXPECT_EQ(-1, k4xGLGetInt(2));
    EXPECT_STREQ("K4X_GL_ERR_PARAM", k4xErrorGetCodeName(K4X_DEVICE_GL, k4xGLGetError()));
    EXPECT_EQ(-1, k4xGLGetInt(-1));
    // By GLESVersion, which is not set: 1.1 Common, and no error of the
    // configuration's for the caller.
    SetMode(6);
    EXPECT_EQ(0x101, k4xGLGetInt(0));
    EXPECT_EQ(K4X_CONFIG_ERR_NONE, k4xConfigGetError());
    StopGL();
    EXPECT_EQ(nullptr, k4xGLGetNativeWindow());
    EXPECT_EQ(K4X_GL_ERR_UNAVAIL, k4xGLGetError());
}

TEST_F(GLDevice, OverridesReplaceTheNamesAndLongOnesAreCut)
{
    SetMode(1);
    SetConfig("OGLES_Lib_1", "custom_gl.dll");
    // This name has 39 characters. The first 31 are kept, which cuts it in the middle of
    // "characters" and loses the extension.
    SetConfig("OGLES_Lib_2", "a_library_name_of_forty_characters_.dll");
    SetConfig("OGLES_Lib_3", "");
    StartGL();
    // The fixture leaves an empty folder as the search path, so the load fails. StartGL itself
    // still succeeds: a failed load doesn't fail the service's start.
    EXPECT_FALSE(k4xGLLoaded());
    EXPECT_STREQ("custom_gl.dll", k4xGLLibraryName(0));
    EXPECT_STREQ("a_library_name_of_forty_charact", k4xGLLibraryName(1));
    EXPECT_STREQ("", k4xGLLibraryName(2));
    EXPECT_TRUE(Traced("OGLES_Lib_2 is longer than 31 characters: cut to a_library_name_of_forty_charact"));
    // The first library that fails is named, once: only the first load asks.
    const std::vector<std::string> boxes = ErrorBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Couldn't load GL dll custom_gl.dll. Please place this dll next to the k4x executable",
              boxes[0]);
    // A load answers 1 on failure and 0 on success. The counter counts attempts, failed ones too,
    // so it goes from 1 to 2 while the number of boxes stays at 1.
    EXPECT_EQ(1, k4xGLLoad());
    EXPECT_EQ(2, k4xGLLoadCounter());
    EXPECT_EQ(1u, ErrorBoxes().size());
    EXPECT_FALSE(k4xGLLoaded());
}

TEST_F(GLDevice, LoadFillsOfferedCellsFromTheirLibrariesAndTheRestWithStubs)
{
    UseDouble("base");
    SetMode(1);
    StartGL();
    ASSERT_TRUE(k4xGLLoaded());
    EXPECT_EQ(1, k4xGLLoadCounter());
    EXPECT_TRUE(ErrorBoxes().empty()) << testing::PrintToString(ErrorBoxes());
    // The third library is loaded beside the two, and searched for nothing.
    EXPECT_NE(nullptr, GetModuleHandleA("libGLESv2.dll"));
    for (int i = 0; i < K4X_GL_FUNCTION_COUNT; ++i) {
        const char* name = g_k4xGLFunctionNames[i];
        SCOPED_TRACE(name);
        // Three cases: a function outside the mode gets its own stub, an offered one whose name
        // begins with 'e' comes from the EGL library, and the other offered ones come from the GL
        // library.
        if (!k4xGLModeOffers(K4X_GLAPI_ES10_COMMON_LITE, g_k4xGLFunctionMasks[i]))
            EXPECT_EQ(g_k4xGLStubs[i], g_k4xGLEntryCells[i]);
        else if (name[0] == 'e')
            EXPECT_EQ(Export("libEGL.dll", name), g_k4xGLEntryCells[i]);
        else
            EXPECT_EQ(Export("libgles_cm.dll", name), g_k4xGLEntryCells[i]);
    }
    // The loop compares pointers that would also be equal if both were null, so one cell is
    // checked to be really filled.
    EXPECT_NE(nullptr, Cell("glClear"));
    const std::vector<std::string> log = DoubleLog();
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: attach"));
    EXPECT_EQ(1, CountContaining(log, "libEGL.dll: attach"));
}

TEST_F(GLDevice, DecoratedNamesAreTriedInOrderOnBothLibraries)
{
    UseDouble("decorated");
    SetMode(1);
    StartGL();
    ASSERT_TRUE(k4xGLLoaded());
    EXPECT_TRUE(ErrorBoxes().empty());
    // The EGL library's _glClear@0 comes before the GL library's
    // _glClear@4: each decoration is tried on both libraries in turn.
    EXPECT_EQ(Export("libEGL.dll", "_glClear@0"), Cell("glClear"));
    EXPECT_NE(Export("libgles_cm.dll", "_glClear@4"), Cell("glClear"));
    // The number after @ is the stdcall size of the arguments in bytes, four for each: 4 for one
    // argument, 36 for the nine of glTexImage2D, 20 for the five of eglChooseConfig.
    EXPECT_EQ(Export("libgles_cm.dll", "_glActiveTexture@4"), Cell("glActiveTexture"));
    EXPECT_EQ(Export("libgles_cm.dll", "_glTexImage2D@36"), Cell("glTexImage2D"));
    EXPECT_EQ(Export("libEGL.dll", "_eglGetError@0"), Cell("eglGetError"));
    EXPECT_EQ(Export("libEGL.dll", "_eglChooseConfig@20"), Cell("eglChooseConfig"));
    // The call shows the chosen export at work: 0x4000 arrives as 16384 in the EGL library's log,
    // not in the GL library's.
    Thunk<void (*)(GLbitfield)>("glClear")(0x4000);
    EXPECT_EQ(1, CountContaining(DoubleLog(), "libEGL.dll: glClear(16384)"));
}

TEST_F(GLDevice, MissingSymbolIsReportedAndItsCallsReportWithoutLoadingAgain)
{
    UseDouble("missing");
    SetMode(1);
    StartGL();
    // One missing function doesn't fail the load. It costs one box, and the other cells are filled
    // as usual.
    ASSERT_TRUE(k4xGLLoaded());
    ASSERT_EQ(1u, ErrorBoxes().size());
    EXPECT_EQ("Could not find function glHint in GL libraries libgles_cm.dll or libEGL.dll: ",
              ErrorBoxes()[0]);
    // The cell stays null instead of getting a stub. A null cell normally makes the thunk load, so
    // the calls below must find that a load has already been done and only report.
    EXPECT_EQ(nullptr, Cell("glHint"));
    // Two calls, because the assert is raised per call (two in all) while the counter and the
    // boxes stay at 1.
    for (int call = 0; call < 2; ++call)
        Thunk<void (*)(GLenum, GLenum)>("glHint")(0x0C50, 0x1102);
    EXPECT_EQ(1, k4xGLLoadCounter());
    EXPECT_EQ(1u, ErrorBoxes().size());
    EXPECT_EQ(2, CountContaining(Asserts(),
                                 "GL function glHint is unsupported under GL configuration: "
                                 "OpenGL ES 1.0 Common-Lite"));
    EXPECT_EQ(0, CountContaining(DoubleLog(), "glHint("));
    // Its neighbours work.
    Thunk<void (*)(GLbitfield)>("glClear")(1);
    EXPECT_EQ(1, CountContaining(DoubleLog(), "libgles_cm.dll: glClear(1)"));
}

TEST_F(GLDevice, EmptyCellLoadsAtTheFirstCallAfterTerminate)
{
    UseDouble("base");
    SetMode(4);
    StartGL();
    ASSERT_TRUE(k4xGLLoaded());
    // Stopping sets the load counter back to 0 but leaves cells and libraries as they are, which
    // is what the next calls rely on.
    StopGL();
    EXPECT_EQ(0, k4xGLLoadCounter());
    // A filled cell calls the still-loaded library; an empty one loads, and
    // the call's arguments (floats in registers here) survive the load.
    Thunk<void (*)(GLbitfield)>("glClear")(2);
    EXPECT_EQ(0, k4xGLLoadCounter());
    // Emptied by hand, since the stop doesn't do it. Only a null cell takes the thunk through the
    // load.
    g_k4xGLEntryCells[K4X_GL_INDEX_glClearColor] = nullptr;
    // These values are exact in binary, so the log can be compared as text without rounding.
    Thunk<void (*)(GLclampf, GLclampf, GLclampf, GLclampf)>("glClearColor")(0.125f, 0.25f, 0.5f, 1.0f);
    EXPECT_EQ(1, k4xGLLoadCounter());
    EXPECT_TRUE(k4xGLLoaded());
    // Nine arguments, five of them on the stack.
    StartGL();
    // The start and stop bring the counter back to 0, so the 1 expected below belongs to the
    // glTexImage2D call alone.
    StopGL();
    g_k4xGLEntryCells[K4X_GL_INDEX_glTexImage2D] = nullptr;
    // Each argument has a different value, so one that is lost or swapped while the load runs
    // shows up in the logged line.
    Thunk<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*)>(
        "glTexImage2D")(1, 2, 3, 4, 5, 6, 7, 8, (const GLvoid*)0x1234);
    EXPECT_EQ(1, k4xGLLoadCounter());
    const std::vector<std::string> log = DoubleLog();
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: glClear(2)"));
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: glClearColor(0.125,0.25,0.5,1)"));
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: glTexImage2D(1,2,3,4,5,6,7,8,0x1234)"));
}

TEST_F(GLDevice, AReloadReleasesEachLibraryOnceSoOtherHoldersKeepIt)
{
    UseDouble("base");
    SetMode(1);
    StartGL();
    ASSERT_TRUE(k4xGLLoaded());
    // Leaves the first load's attach lines out, so the counts below are those of the reloads only.
    MarkLog();
    // Without another holder the reload really releases and loads again.
    ASSERT_EQ(0, k4xGLLoad());
    std::vector<std::string> log = DoubleLog();
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: attach"));
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: detach"));
    EXPECT_EQ(1, CountContaining(log, "libEGL.dll: detach"));
    // A module someone else holds stays loaded over the reload.
    HMODULE held = LoadLibraryA("libEGL.dll");
    ASSERT_NE(nullptr, held);
    ASSERT_EQ(0, k4xGLLoad());
    ASSERT_EQ(0, k4xGLLoad());
    log = DoubleLog();
    // The log still runs from the mark. The one detach is from the first reload; a load that
    // released the library twice would use up the held reference and add another. The GL library,
    // which nobody holds, attaches once in each of the three reloads.
    EXPECT_EQ(1, CountContaining(log, "libEGL.dll: detach"));
    EXPECT_EQ(3, CountContaining(log, "libgles_cm.dll: attach"));
    EXPECT_EQ(held, GetModuleHandleA("libEGL.dll"));
    FreeLibrary(held);
}

TEST_F(GLDevice, ReportsOfUnsupportedAndUnavailableFunctions)
{
    // The service is never started here: the reports depend on the configured mode alone, and mode
    // 0 changes the text from unsupported to not enabled.
    SetMode(2);
    k4xGLReportUnsupported("glColor4f");
    SetMode(0);
    k4xGLReportUnsupported("glColor4f");
    // Callers of an unavailable function get 0 back, and the assert it raises is the third one
    // below.
    EXPECT_EQ(0, k4xGLUnavailable());
    const std::vector<std::string> asserts = Asserts();
    ASSERT_EQ(3u, asserts.size()) << testing::PrintToString(asserts);
    EXPECT_NE(std::string::npos,
              asserts[0].find("Expression: false\nMessage: GL function glColor4f is unsupported under GL "
                              "configuration: OpenGL ES 1.1 Common-Lite\nUse Configuration->GL... to "
                              "change GL configuration\n"))
        << asserts[0];
    EXPECT_NE(std::string::npos,
              asserts[1].find("Message: GL function glColor4f was called, but GL is not enabled\nUse "
                              "Configuration->GL... to enable GL\n"))
        << asserts[1];
    EXPECT_NE(std::string::npos, asserts[2].find("Channel: K4X\n")) << asserts[2];
    EXPECT_NE(std::string::npos, asserts[2].find("Message: Unavailable GLES function called\n"))
        << asserts[2];
}

TEST_F(GLDevice, PowerVRControlWindowFollowsTheSetting)
{
    UseDouble("base");
    SetMode(1);
    // The setting takes effect when the service starts, so each value gets its own start and stop.
    // Both calls collect in one log, where the argument tells them apart.
    for (const char* on : {"false", "true"}) {
        SCOPED_TRACE(on);
        ASSERT_EQ(0, k4xEmulatorConfigSet("GLUsePVRVFrame", on, false));
        StartGL();
        StopGL();
    }
    const std::vector<std::string> log = DoubleLog();
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: PVRVFrameEnableControlWindow(0)"));
    EXPECT_EQ(1, CountContaining(log, "libgles_cm.dll: PVRVFrameEnableControlWindow(1)"));
}

// The EGL wrapper's function for a slot it implements itself, or null.
void* WrapperOf(const char* name)
{
// Expands to one comparison per wrapped function, each returning that wrapper's address. The list
// in K4X_EGL_WRAPPED is thus the only place to add a function; a name that matches none falls
// through to null.
#define K4X_EGL_WRAPPER_OF(fn)  \
    if (strcmp(name, #fn) == 0) \
        return (void*)&k4xEGLWrap_##fn;
    K4X_EGL_WRAPPED(K4X_EGL_WRAPPER_OF)
#undef K4X_EGL_WRAPPER_OF
    return nullptr;
}

TEST_F(GLDevice, GLSlotsHoldEntryThunksWhenPresentAndTheReportWhenNot)
{
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        k4xApiTable table{};
        ASSERT_EQ(0, k4xApiTableBuildFrom(&table, g_k4xApiImplementations, present));
        // k4xApiTableGetName below looks in the current table, so this one must be current while
        // it is checked.
        k4xApiTableSetCurrent(&table);
        int thunks = 0;
        for (int i = 0; i < K4X_API_SLOT_COUNT; ++i) {
            if (!(table.flags[i] & K4X_API_FLAG_GL))
                continue;
            const int fn = k4xGLFunctionIndex(table.names[i]);
            // Wrappers are asked for first: a wrapped function can also have an index in the GL
            // table, and its slot must hold the wrapper and not the plain entry thunk.
            if (present && WrapperOf(table.names[i]) != nullptr) {
                ASSERT_EQ(WrapperOf(table.names[i]), table.unwrapped[i]) << table.names[i];
                ++thunks;
            } else if (present && fn >= 0) {
                ASSERT_EQ(g_k4xGLEntryThunks[fn], table.unwrapped[i]) << table.names[i];
                EXPECT_STREQ(table.names[i], k4xApiTableGetName(table.unwrapped[i]));
                ++thunks;
            } else {
                // Reached by every GL slot when GL is absent, and when it is present by names that
                // have neither a wrapper nor an index.
                ASSERT_EQ((void*)&k4xGLUnavailable, table.unwrapped[i]) << table.names[i];
            }
        }
        // Wrappers and entry thunks together. The total guards against a loop that passes because
        // it met no GL slots.
        EXPECT_EQ(present ? 258 : 0, thunks);
        // The table is local and about to be freed, so it must stop being the current one first.
        k4xApiTableSetCurrent(nullptr);
        k4xApiTableFree(&table);
    }
    // Loaded, never called: no slot, no thunk.
    EXPECT_EQ(nullptr, g_k4xGLEntryThunks[K4X_GL_INDEX_glSampleCoverage]);
    EXPECT_NE(nullptr, g_k4xGLEntryThunks[K4X_GL_INDEX_glSampleCoveragex]);
}

}  // namespace
}  // namespace gltest
