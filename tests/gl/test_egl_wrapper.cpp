// The EGL wrapper in process on the recording double: the version string
// of each profile, procedure addresses wrapped once per function in both
// stack modes, the hidden window and read-back buffer of a display asked
// for with a native display other than the default, and their resize. And
// the loader on the project's own libraries.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "k4xegl.h"
#include "k4xgl_device.h"
#include "k4xfibre.h"
#include "k4xgl_thunks.h"
#include "k4xstackswitch_arch.h"
#include "k4xsurface.h"
#include "k4x_systest.h"

using namespace gltest;

namespace {

class EGLWrapper : public GLTest {};
class GLWithOwnLibraries : public GLTest {};

// The double's answers for the loads made while it lives (it reads them
// when it is loaded).
struct ScopedScript {
    k4xtest::TempDir dir;
    explicit ScopedScript(const std::string& text)
    {
        k4xtest::WriteFile(dir / "script.txt", text);
        SetEnvironmentVariableA("K4X_GL_DOUBLE_SCRIPT", (dir / "script.txt").c_str());
    }
    ~ScopedScript() { SetEnvironmentVariableA("K4X_GL_DOUBLE_SCRIPT", NULL); }
};

TEST_F(EGLWrapper, VersionStringIsTheProfilesAndNullStaysNull)
{
    struct Case {
        int mode;
        const char* library;  // what the double answers, or null
        GLenum name;
        const char* expected;  // or null
    } const kCases[] = {
        {1, "OpenGL ES-CM 1.1", 0x1F02, "OpenGL ES-CL 1.0"},
        {2, "OpenGL ES-CM 1.1", 0x1F02, "OpenGL ES-CL 1.1"},
        {3, "OpenGL ES-CM 1.1", 0x1F02, "OpenGL ES-CM 1.0"},
        {4, "OpenGL ES-CM 1.1", 0x1F02, "OpenGL ES-CM 1.1"},
        {1, "OpenGL ES-CM 1.1", 0x1F00, "OpenGL ES-CM 1.1"},
        {1, nullptr, 0x1F02, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " name " << c.name);
        ScopedScript script(c.library ? std::string("glGetString=") + c.library + "\n" : "");
        SetMode(c.mode);
        UseDouble("base");
        StartGL();
        const GLubyte* s = k4xEGLWrap_glGetString(c.name);
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, s);
        else
            EXPECT_STREQ(c.expected, (const char*)s);
        StopGL();
    }
}

TEST_F(EGLWrapper, ProcAddressesAreWrappedOncePerFunctionInBothStackModes)
{
    SetMode(4);
    UseDouble("base");
    StartGL();
    const u8* area = g_k4xFibreGlobals.ssGlobs.thunkArea;
    ASSERT_NE(nullptr, area);
    for (bool stackSwitch : {false, true}) {
        SCOPED_TRACE(testing::Message() << "StackSwitch " << stackSwitch);
        SetStackSwitch(stackSwitch);
        RunOnAppFibre([&] {
            auto first = k4xEGLWrap_eglGetProcAddress("glClear");
            ASSERT_NE(nullptr, first);
            EXPECT_EQ(first, k4xEGLWrap_eglGetProcAddress("glClear"));
            EXPECT_NE(first, k4xEGLWrap_eglGetProcAddress("glFlush"));
            EXPECT_NE((void*)first, GetProcAddress(GetModuleHandleA("libgles_cm.dll"), "glClear"));
            EXPECT_EQ(nullptr, k4xEGLWrap_eglGetProcAddress("glNoSuchFunction"));
            // With stack switching an entry thunk of the API's kind (in its
            // area), else a heap thunk of the trampoline's.
            const bool entryThunk = (const u8*)first >= area && (const u8*)first < area + K4X_THUNK_AREA_SIZE;
            EXPECT_EQ(stackSwitch, entryThunk);
            // It calls the library's function with the C convention: on the
            // runtime's stack with stack switching, else on the caller's.
            volatile char here = 0;
            MarkLog();
            ((void (*)(GLbitfield))first)(0x4000);
            std::vector<std::string> calls;
            for (const std::string& line : DoubleLog())
                if (line.find("libgles_cm.dll: glClear(16384) sp=") == 0)
                    calls.push_back(line);
            ASSERT_EQ(1u, calls.size()) << testing::PrintToString(DoubleLog());
            unsigned long long sp = 0;
            ASSERT_EQ(1, sscanf(calls[0].c_str() + calls[0].find(" sp="), " sp=%llx", &sp));
            const unsigned long long caller = (unsigned long long)(uintptr_t)&here;
            EXPECT_EQ(!stackSwitch, sp < caller && caller - sp < 0x10000) << calls[0];
        });
    }
    StopGL();
}

TEST_F(EGLWrapper, AnotherNativeDisplayGivesNoneButTheWindowAndBuffer)
{
    SetMode(4);
    UseDouble("base");
    StartGL();
    g_k4xSurfaceGlobals.deviceSurface.width = 240;
    g_k4xSurfaceGlobals.deviceSurface.height = 320;
    EXPECT_EQ(nullptr, k4xEGLWrap_eglGetDisplay((EGLNativeDisplayType)(uintptr_t)1));
    HWND hidden = (HWND)g_k4xGLGlobals.nativeWindow;
    ASSERT_NE((HWND)NULL, hidden);
    EXPECT_EQ(hidden, FindWindowA("GLWindowClass", "Hidden GL Window"));
    EXPECT_FALSE(IsWindowVisible(hidden));
    RECT client{};
    GetClientRect(hidden, &client);
    EXPECT_EQ(240, client.right);
    EXPECT_EQ(320, client.bottom);
    ASSERT_NE(nullptr, g_k4xGLGlobals.readBack);
    EXPECT_EQ(0u, CountContaining(DoubleLog(), "eglGetDisplay("));
    // The default display is the library's for the window's device context.
    MarkLog();
    k4xEGLWrap_eglGetDisplay(NULL);
    EXPECT_EQ(1, CountContaining(DoubleLog(), "libEGL.dll: eglGetDisplay("));
    k4xEGLWrap_eglTerminate(g_k4xGLGlobals.display);
    EXPECT_EQ((HWND)NULL, FindWindowA("GLWindowClass", "Hidden GL Window"));
    EXPECT_EQ(nullptr, g_k4xGLGlobals.readBack);
    EXPECT_FALSE(k4xEGLIsActive());
    StopGL();
}

// A new device size (the surface's settings applied again) resizes the
// hidden window and its read-back buffer; a display on the main window has
// neither to resize.
TEST_F(EGLWrapper, ANewDeviceSizeResizesTheHiddenWindowAndTheReadBack)
{
    SetMode(4);
    UseDouble("base");
    StartGL();
    g_k4xSurfaceGlobals.deviceSurface.width = 240;
    g_k4xSurfaceGlobals.deviceSurface.height = 320;
    EGLDisplay d = k4xEGLWrap_eglGetDisplay(NULL);
    k4xEGLWrap_eglInitialize(d, NULL, NULL);
    HWND hidden = (HWND)g_k4xGLGlobals.nativeWindow;
    ASSERT_NE((HWND)NULL, hidden);
    k4xEGLResizeWindow(400, 300);
    RECT client{};
    GetClientRect(hidden, &client);
    EXPECT_EQ(400, client.right);
    EXPECT_EQ(300, client.bottom);
    // The buffer holds the new size whole (it is guarded: a smaller one
    // would fault here).
    ASSERT_NE(nullptr, g_k4xGLGlobals.readBack);
    memset(g_k4xGLGlobals.readBack, 0x5A, 400u * 300u * 4u);
    k4xEGLWrap_eglTerminate(d);

    HWND main = CreateWindowA("STATIC", "main", WS_POPUP, 0, 0, 64, 48, NULL, NULL, NULL, NULL);
    g_k4xSurfaceGlobals.mainWindow = main;
    g_k4xGLGlobals.eglInitialised = 1;
    g_k4xGLGlobals.nativeWindow = main;
    k4xEGLResizeWindow(400, 300);
    GetClientRect(main, &client);
    EXPECT_EQ(64, client.right);
    EXPECT_EQ(nullptr, g_k4xGLGlobals.readBack);
    g_k4xGLGlobals.nativeWindow = NULL;
    g_k4xGLGlobals.eglInitialised = 0;
    g_k4xSurfaceGlobals.mainWindow = NULL;
    DestroyWindow(main);
    StopGL();
}

}  // namespace

// The project's own libraries export every function each mode resolves
// from them: no load reports a missing symbol.
TEST_F(GLWithOwnLibraries, EveryModeResolvesEveryFunction)
{
    for (int mode = 1; mode <= 6; ++mode) {
        for (const char* version : {"1", "2"}) {
            if (mode != 6 && version[0] == '2')
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << " GLESVersion " << version);
            SetConfig("GLESVersion", version);
            SetMode(mode);
            SetDllDirectoryA(k4xtest::DistDir().c_str());
            StartGL();
            EXPECT_TRUE(k4xGLLoaded());
            EXPECT_EQ(0, CountContaining(ErrorBoxes(), "Could not find function")) << ErrorBoxes().size();
            StopGL();
        }
    }
}
