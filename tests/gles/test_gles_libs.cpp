// The project's EGL and OpenGL ES libraries in process, as an application
// would call them: configuration choice, the EGL errors of bad handles and
// attributes, fixed-point calls, GL_FIXED and GL_BYTE arrays and the
// point-size array read back exactly, arrays kept per context,
// framebuffer 0, a window surface following its window's size, a visible
// window's surface behaving as its configuration's buffers, and calls
// without a current context.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "egl_constants.h"
#include "k4x_systest.h"
#include "k4x/k4x_gl_types.h"

using namespace k4xtest;

namespace {

#if defined(__i386__)
// In a 32-bit build the callee pops the arguments, so a pointer type without __stdcall would leave
// the stack wrong after each call. The other branch leaves it empty, as 64-bit Windows has a
// single convention.
#define LIBCALL __stdcall
#else
#define LIBCALL
#endif

const GLenum kRGBA = 0x1908, kUnsignedByte = 0x1401, kColorBufferBit = 0x4000, kTriangles = 4;
const GLenum kFixed = 0x140C, kVertexArray = 0x8074, kCurrentColor = 0x0B00, kFramebuffer = 0x8D40;
const GLenum kFramebufferBinding = 0x8CA6, kVersion = 0x1F02;

// The libraries, loaded from the deliverables' folder.
struct Libraries {
    HMODULE egl = NULL, es1 = NULL, es2 = NULL;
    // The libraries are loaded by full path, and the folder also joins the DLL search for whatever
    // they load in turn. A failed load leaves its handle NULL. Nothing is freed, so the modules
    // stay until the process ends.
    Libraries()
    {
        const std::string dist = DistDir();
        SetDllDirectoryA(dist.c_str());
        egl = LoadLibraryA(JoinPath(dist, "libEGL.dll").c_str());
        es1 = LoadLibraryA(JoinPath(dist, "libgles_cm.dll").c_str());
        es2 = LoadLibraryA(JoinPath(dist, "libGLESv2.dll").c_str());
    }
    // Gives null for a name the module does not export. Several tests therefore assert one pointer
    // before they call through the others.
    template <typename F>
    F Get(HMODULE m, const char* name) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    }
};

// Loaded at the first use and shared by all tests of the process, so state the libraries hold,
// such as an initialised display, carries over from one test to the next.
const Libraries& Libs()
{
    static Libraries libs;
    return libs;
}

// Declares a member and fills it by its own name: EGL(eglGetError, EGLint, (void)) becomes a
// pointer eglGetError of type EGLint(LIBCALL*)(void), initialised with the lookup of
// "eglGetError". The type is written once, so pointer and cast cannot disagree.
#define EGL(name, ret, params) ret(LIBCALL* name) params = Libs().Get<ret(LIBCALL*) params>(Libs().egl, #name)

// Making one of these looks up every call again, loading the libraries if no one has yet. It holds
// just pointers, so copies and several instances at once do no harm.
struct Egl {
    EGL(eglGetDisplay, EGLDisplay, (EGLNativeDisplayType));
    EGL(eglInitialize, EGLBoolean, (EGLDisplay, EGLint*, EGLint*));
    EGL(eglTerminate, EGLBoolean, (EGLDisplay));
    EGL(eglGetError, EGLint, (void));
    EGL(eglChooseConfig, EGLBoolean, (EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*));
    EGL(eglGetConfigAttrib, EGLBoolean, (EGLDisplay, EGLConfig, EGLint, EGLint*));
    EGL(eglCreateWindowSurface, EGLSurface, (EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*));
    EGL(eglCreatePbufferSurface, EGLSurface, (EGLDisplay, EGLConfig, const EGLint*));
    EGL(eglCreatePixmapSurface, EGLSurface, (EGLDisplay, EGLConfig, EGLNativePixmapType, const EGLint*));
    EGL(eglDestroySurface, EGLBoolean, (EGLDisplay, EGLSurface));
    EGL(eglQuerySurface, EGLBoolean, (EGLDisplay, EGLSurface, EGLint, EGLint*));
    EGL(eglCreateContext, EGLContext, (EGLDisplay, EGLConfig, EGLContext, const EGLint*));
    EGL(eglDestroyContext, EGLBoolean, (EGLDisplay, EGLContext));
    EGL(eglMakeCurrent, EGLBoolean, (EGLDisplay, EGLSurface, EGLSurface, EGLContext));
    EGL(eglSwapBuffers, EGLBoolean, (EGLDisplay, EGLSurface));
    EGL(eglQueryString, const char*, (EGLDisplay, EGLint));
    EGL(eglGetProcAddress, void*, (const char*));
};
#undef EGL

// One OpenGL ES library's calls the tests make.
struct Es {
    explicit Es(HMODULE m) : m_(m) {}
    template <typename F>
    F Get(const char* name) const
    {
        return Libs().Get<F>(m_, name);
    }
    HMODULE m_;
};
// GL makes a local variable and GL_MEMBER a struct member. Each takes the real GL name, so a test
// body reads like application code while its calls go through the pointer fetched from the chosen
// module.
#define GL(lib, name, ret, params)        auto name = (lib).Get<ret(LIBCALL*) params>(#name)
#define GL_MEMBER(lib, name, ret, params) ret(LIBCALL* name) params = (lib).Get<ret(LIBCALL*) params>(#name)

// A display, a configuration of the attributes and a context of the
// version made current on a pbuffer of 16 x 16 (or a window surface).
struct Current {
    Egl e;
    EGLDisplay d = NULL;
    EGLConfig config = NULL;
    EGLSurface s = NULL;
    EGLContext c = NULL;
    // No step is checked on its own, as a constructor cannot use ASSERT macros; a failure on the
    // way is meant to show as made staying false. A test has to assert made before it goes on.
    Current(int version, HWND window = NULL)
    {
        d = e.eglGetDisplay(NULL);
        e.eglInitialize(d, NULL, NULL);
        // Red of at least 8 bits is asked for because the tests compare read-back pixels with
        // exactly 0 and 255 and with whole 8-bit channels. The surface type must match the kind of
        // surface created below.
        const EGLint attribs[] = {EGL_SURFACE_TYPE, window ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT, EGL_RED_SIZE,
                                  8, EGL_NONE};
        EGLint n = 0;
        e.eglChooseConfig(d, attribs, &config, 1, &n);
        // The size is used for the pbuffer alone; a window surface takes its size from the window.
        // Es1::Differs reads 16 x 16 pixels and counts on this size.
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        s = window ? e.eglCreateWindowSurface(d, config, window, NULL)
                   : e.eglCreatePbufferSurface(d, config, size);
        const EGLint ctx[] = {EGL_CONTEXT_CLIENT_VERSION, version, EGL_NONE};
        c = e.eglCreateContext(d, config, NULL, ctx);
        made = e.eglMakeCurrent(d, s, s, c) == EGL_TRUE;
    }
    // The context is released first, because EGL puts off destroying a surface or context that is
    // still current. The display stays initialised for later tests.
    ~Current()
    {
        e.eglMakeCurrent(d, NULL, NULL, NULL);
        e.eglDestroySurface(d, s);
        e.eglDestroyContext(d, c);
    }
    // Declared last but still set to false before the constructor's body runs, so the result
    // stored there is not overwritten.
    bool made = false;
};

TEST(GlesLibraries, ConfigurationsAreChosenInEGLOrder)
{
    Egl e;
    ASSERT_NE(nullptr, e.eglGetDisplay);
    EGLDisplay d = e.eglGetDisplay(NULL);
    ASSERT_EQ(EGL_TRUE, e.eglInitialize(d, NULL, NULL));
    // One attribute list, the number of configurations it matches and the sizes of the first.
    // Sizes are minimums: a depth of 1 matches 16 and 24 bits, and the smaller depth sorts first,
    // so 16 is expected. Without a colour request the smallest colour buffer leads, hence red 5
    // and alpha 0. Naming red at all puts deeper colour first, so the row that asks for red 5 gets
    // 8.
    struct Case {
        std::vector<EGLint> attribs;
        EGLint count;
        EGLint red, alpha, depth, stencil;  // of the first
    } const kCases[] = {
        {{EGL_NONE}, 12, 5, 0, 0, 0},
        {{EGL_RED_SIZE, 8, EGL_NONE}, 6, 8, 8, 0, 0},
        {{EGL_DEPTH_SIZE, 1, EGL_NONE}, 8, 5, 0, 16, 0},
        {{EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_RED_SIZE, 5, EGL_NONE}, 2, 8, 8, 24, 8},
        {{EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE},
         12,
         5,
         0,
         0,
         0},
        {{EGL_SURFACE_TYPE, EGL_PIXMAP_BIT, EGL_NONE}, 0, 0, 0, 0, 0},
        {{EGL_ALPHA_SIZE, 1, EGL_DEPTH_SIZE, EGL_DONT_CARE, EGL_NONE}, 6, 8, 8, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.attribs));
        // Room for 16 where the longest match is 12, so the count that comes back is not cut by
        // the array.
        EGLConfig configs[16];
        // Starts at -1 so that a call which leaves the count unwritten is told apart from one that
        // finds no match.
        EGLint n = -1;
        ASSERT_EQ(EGL_TRUE, e.eglChooseConfig(d, c.attribs.data(), configs, 16, &n));
        ASSERT_EQ(c.count, n);
        // No match is still a success in EGL, but then configs[0] was not written and must not be
        // read.
        if (n == 0)
            continue;
        EGLint red = -1, alpha = -1, depth = -1, stencil = -1;
        e.eglGetConfigAttrib(d, configs[0], EGL_RED_SIZE, &red);
        e.eglGetConfigAttrib(d, configs[0], EGL_ALPHA_SIZE, &alpha);
        e.eglGetConfigAttrib(d, configs[0], EGL_DEPTH_SIZE, &depth);
        e.eglGetConfigAttrib(d, configs[0], EGL_STENCIL_SIZE, &stencil);
        EXPECT_EQ(c.red, red);
        EXPECT_EQ(c.alpha, alpha);
        EXPECT_EQ(c.depth, depth);
        EXPECT_EQ(c.stencil, stencil);
    }
}

TEST(GlesLibraries, BadHandlesAndAttributesGiveTheirErrors)
{
    Egl e;
    EGLDisplay d = e.eglGetDisplay(NULL);
    // A second native display value gives a display no test initialises. The default display would
    // not do here, since an earlier test in the same process may have initialised it.
    EGLDisplay fresh = e.eglGetDisplay((EGLNativeDisplayType)(uintptr_t)0x5678);
    EXPECT_EQ(nullptr, e.eglQueryString(fresh, EGL_VERSION));
    EXPECT_EQ(EGL_NOT_INITIALIZED, e.eglGetError());
    ASSERT_EQ(EGL_TRUE, e.eglInitialize(d, NULL, NULL));
    EGLConfig config;
    EGLint n = 0;
    const EGLint none[] = {EGL_NONE};
    ASSERT_EQ(EGL_TRUE, e.eglChooseConfig(d, none, &config, 1, &n));
    const EGLint ctxAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // Created and destroyed at once to have a handle that was valid before. The table uses it to
    // check that a stale handle is refused, not just one that never existed.
    EGLContext gone = e.eglCreateContext(d, config, NULL, ctxAttribs);
    ASSERT_NE(nullptr, gone);
    ASSERT_EQ(EGL_TRUE, e.eglDestroyContext(d, gone));
    // A well-formed list with its value and its end mark, so the attribute's name is the one thing
    // wrong with it.
    const EGLint unknown[] = {0x1234, 1, EGL_NONE};
    const EGLint version3[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    EGLDisplay bad = (EGLDisplay)(uintptr_t)0x77;
    EGLConfig badConfig = (EGLConfig)(uintptr_t)99;
    // The eglMakeCurrent row passes this together with the destroyed context and expects
    // EGL_BAD_CONTEXT, which fixes the order of the checks: the context is looked at before the
    // surfaces.
    EGLSurface badSurface = (EGLSurface)(uintptr_t)0x1000;
    // Each call fails and leaves its error, read once and then cleared.
    struct Case {
        const char* call;
        // The call runs when the loop reaches its row, not while the table is built. Otherwise all
        // the calls would be made first and each would replace the error of the one before.
        std::function<bool()> fails;
        EGLint error;
    } const kCases[] = {
        {"eglInitialize(bad display)", [&] { return e.eglInitialize(bad, NULL, NULL) == EGL_FALSE; },
         EGL_BAD_DISPLAY},
        {"eglChooseConfig(unknown attribute)",
         [&] { return e.eglChooseConfig(d, unknown, &config, 1, &n) == EGL_FALSE; }, EGL_BAD_ATTRIBUTE},
        {"eglCreateContext(bad config)", [&] { return e.eglCreateContext(d, badConfig, NULL, NULL) == NULL; },
         EGL_BAD_CONFIG},
        {"eglCreateContext(version 3)", [&] { return e.eglCreateContext(d, config, NULL, version3) == NULL; },
         EGL_BAD_CONFIG},
        {"eglCreateContext(unknown attribute)",
         [&] { return e.eglCreateContext(d, config, NULL, unknown) == NULL; }, EGL_BAD_ATTRIBUTE},
        {"eglCreateWindowSurface(not a window)",
         [&] {
             return e.eglCreateWindowSurface(d, config, (EGLNativeWindowType)(uintptr_t)0x1234, NULL) == NULL;
         },
         EGL_BAD_NATIVE_WINDOW},
        {"eglCreatePixmapSurface", [&] { return e.eglCreatePixmapSurface(d, config, NULL, NULL) == NULL; },
         EGL_BAD_MATCH},
        {"eglDestroyContext(destroyed)", [&] { return e.eglDestroyContext(d, gone) == EGL_FALSE; },
         EGL_BAD_CONTEXT},
        {"eglMakeCurrent(destroyed context)",
         [&] { return e.eglMakeCurrent(d, badSurface, badSurface, gone) == EGL_FALSE; }, EGL_BAD_CONTEXT},
        {"eglQuerySurface(bad surface)",
         [&] { return e.eglQuerySurface(d, badSurface, EGL_WIDTH, &n) == EGL_FALSE; }, EGL_BAD_SURFACE},
        {"eglSwapBuffers(bad surface)", [&] { return e.eglSwapBuffers(d, badSurface) == EGL_FALSE; },
         EGL_BAD_SURFACE},
    };
    for (const Case& c : kCases) {
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(c.error, e.eglGetError()) << c.call;
        EXPECT_EQ(EGL_SUCCESS, e.eglGetError()) << c.call;
    }
    // A name the library does not have must give null, since programs test the pointer to learn
    // whether a call exists.
    EXPECT_EQ(nullptr, e.eglGetProcAddress("glNoSuchFunction"));
    EXPECT_EQ(nullptr, e.eglGetProcAddress("PVRVFrameEnableControlWindow"));
}

// The OpenGL ES 1.1 calls the array tests make.
struct Es1 {
    // Has to stay the first member: members are initialised in the order they are declared, and
    // each pointer below is looked up through es.
    Es es{Libs().es1};
    GL_MEMBER(es, glColor4x, void, (GLfixed, GLfixed, GLfixed, GLfixed));
    GL_MEMBER(es, glGetFixedv, void, (GLenum, GLfixed*));
    GL_MEMBER(es, glClearColorx, void, (GLfixed, GLfixed, GLfixed, GLfixed));
    GL_MEMBER(es, glClear, void, (GLbitfield));
    GL_MEMBER(es, glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*));
    GL_MEMBER(es, glEnableClientState, void, (GLenum));
    GL_MEMBER(es, glDisableClientState, void, (GLenum));
    GL_MEMBER(es, glIsEnabled, GLboolean, (GLenum));
    GL_MEMBER(es, glVertexPointer, void, (GLint, GLenum, GLsizei, const void*));
    GL_MEMBER(es, glTexCoordPointer, void, (GLint, GLenum, GLsizei, const void*));
    GL_MEMBER(es, glPointSizePointerOES, void, (GLenum, GLsizei, const void*));
    GL_MEMBER(es, glPointSize, void, (GLfloat));
    GL_MEMBER(es, glGetFloatv, void, (GLenum, GLfloat*));
    GL_MEMBER(es, glGetIntegerv, void, (GLenum, GLint*));
    GL_MEMBER(es, glGetPointerv, void, (GLenum, void**));
    GL_MEMBER(es, glDrawArrays, void, (GLenum, GLint, GLsizei));
    GL_MEMBER(es, glDrawElements, void, (GLenum, GLsizei, GLenum, const void*));
    GL_MEMBER(es, glGetString, const GLubyte*, (GLenum));
    GL_MEMBER(es, glGetError, GLenum, (void));

    // The 16 x 16 surface, bottom row first: "" when every pixel is green
    // where green(x, y) and blue elsewhere.
    std::string Differs(const std::function<bool(int, int)>& green) const
    {
        // Rows of 16 RGBA pixels are 64 bytes, a multiple of GL's default pack alignment of 4, so
        // they follow each other without gaps.
        unsigned char pixels[16 * 16 * 4];
        glReadPixels(0, 0, 16, 16, kRGBA, kUnsignedByte, pixels);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Pixel (3, 2), for example, starts at byte (2 * 16 + 3) * 4 = 140.
                const unsigned char* p = pixels + (y * 16 + x) * 4;
                const bool g = green(x, y);
                // Alpha is not compared. The first pixel that differs ends the search and is
                // described in the result, so EXPECT_EQ("", ...) prints where and how the picture
                // is wrong.
                if (p[0] != 0 || p[1] != (g ? 255 : 0) || p[2] != (g ? 0 : 255))
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                           std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
            }
        return "";
    }
    // In 16.16 fixed point 0x10000 is 1.0. This clears to blue and leaves green as the current
    // colour, but draws no shape: the caller draws next, and Differs then expects green where that
    // shape lies.
    void ClearBlueDrawGreen() const
    {
        glClearColorx(0, 0, 0x10000, 0x10000);
        glClear(kColorBufferBit);
        glColor4x(0, 0x10000, 0, 0x10000);
    }
};

const GLenum kByte = 0x1400, kFloat = 0x1406, kPoints = 0, kTexCoordArray = 0x8078;
const GLenum kVertexArrayType = 0x807B, kVertexArrayPointer = 0x808E, kPointSizeArray = 0x8B9C;
const GLenum kPointSizeArrayType = 0x898A, kPointSizeArrayPointer = 0x898C, kPointSize = 0x0B11;

// x in [-1, 0) of clip space is the left 8 of 16 columns, so columns 0 to 7 are green.
bool LeftHalf(int x, int)
{
    return x < 8;
}

TEST(GlesLibraries, FixedPointCallsAndArraysReadBackExactly)
{
    Current cur(1);
    ASSERT_TRUE(cur.made);
    Es1 gl;
    EXPECT_STREQ("OpenGL ES-CM 1.1", (const char*)gl.glGetString(kVersion));
    // The values are 0.5, 0.25, 1.0 and 0.125. A float holds each of them exactly, so the way from
    // fixed point to float and back loses nothing and the test can ask for equality.
    gl.glColor4x(0x8000, 0x4000, 0x10000, 0x2000);
    GLfixed colour[4] = {0, 0, 0, 0};
    gl.glGetFixedv(kCurrentColor, colour);
    EXPECT_EQ(0x8000, colour[0]);
    EXPECT_EQ(0x4000, colour[1]);
    EXPECT_EQ(0x10000, colour[2]);
    EXPECT_EQ(0x2000, colour[3]);

    // The left half green through a strip covering x in [-1, 0): exactly
    // 8 columns of 16, in the two types the desktop has no arrays of.
    const GLfixed fixedStrip[6][2] = {{-0x10000, -0x10000}, {0, -0x10000}, {-0x10000, 0x10000},
                                      {0, -0x10000},        {0, 0x10000},  {-0x10000, 0x10000}};
    // The same six corners as the fixed-point strip. Bytes of a vertex array count as plain
    // numbers, so -1 and 1 are the edges of the surface; a library that scaled them to fractions
    // would draw almost nothing.
    const signed char byteStrip[6][2] = {{-1, -1}, {0, -1}, {-1, 1}, {0, -1}, {0, 1}, {-1, 1}};
    struct Case {
        GLenum type;
        const void* strip;
    } const kCases[] = {{kFixed, fixedStrip}, {kByte, byteStrip}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        gl.ClearBlueDrawGreen();
        gl.glEnableClientState(kVertexArray);
        // Stride 0 means packed vertices: 8 bytes each for the fixed-point strip and 2 for the
        // bytes. The array is read at the draw, so the strip has to live until then.
        gl.glVertexPointer(2, c.type, 0, c.strip);
        gl.glDrawArrays(kTriangles, 0, 6);
        EXPECT_EQ("", gl.Differs(LeftHalf));
        EXPECT_EQ(0u, gl.glGetError());
        // The array as the application gave it, not the floats drawn.
        GLint type = 0;
        void* pointer = nullptr;
        // The type starts at 0, which is neither of the types under test, so a query that writes
        // nothing fails the comparison.
        gl.glGetIntegerv(kVertexArrayType, &type);
        gl.glGetPointerv(kVertexArrayPointer, &pointer);
        EXPECT_EQ((GLint)c.type, type);
        EXPECT_EQ(c.strip, pointer);
    }
    gl.glDisableClientState(kVertexArray);
}

// The desktop has no point-size array: each point is drawn at its own
// size, and the point size set before stays.
TEST(GlesLibraries, PointSizeArrayGivesEachPointItsSize)
{
    Current cur(1);
    ASSERT_TRUE(cur.made);
    Es1 gl;
    // Pixel centres (3, 3) and (11, 11) of the 16 x 16 surface, sizes 1 and
    // 5: one pixel, and the 5 x 5 square [9, 13] around the second.
    const GLfloat points[2][2] = {{3.5f / 8 - 1, 3.5f / 8 - 1}, {11.5f / 8 - 1, 11.5f / 8 - 1}};
    // Sizes 1.0 and 5.0 in 16.16 fixed point, one for each vertex of points.
    const GLfixed sizes[2] = {0x10000, 0x50000};
    // Reversed on purpose: vertex 1 is drawn first and must still be 5 wide. Sizes taken in
    // drawing order would give it 1 and put the large square around (3, 3).
    const GLubyte indices[2] = {1, 0};
    // Size 5 around pixel 11 reaches 2 pixels each way, from 9 to 13; size 1 covers the pixel
    // itself.
    auto covered = [](int x, int y) {
        return (x == 3 && y == 3) || (x >= 9 && x <= 13 && y >= 9 && y <= 13);
    };
    gl.glPointSizePointerOES(kByte, 0, sizes);
    EXPECT_EQ(0x0500u, gl.glGetError()) << "GL_INVALID_ENUM for a type the array does not take";
    // 3 is neither of the array's sizes, so the query after each draw shows whether a size from
    // the array was left behind as the context's point size. It is also the size the last draw of
    // the test uses.
    gl.glPointSize(3.0f);
    gl.glEnableClientState(kVertexArray);
    gl.glVertexPointer(2, kFloat, 0, points);
    gl.glEnableClientState(kPointSizeArray);
    gl.glPointSizePointerOES(kFixed, 0, sizes);
    EXPECT_EQ(1, gl.glIsEnabled(kPointSizeArray));
    GLint type = 0;
    void* pointer = nullptr;
    gl.glGetIntegerv(kPointSizeArrayType, &type);
    gl.glGetPointerv(kPointSizeArrayPointer, &pointer);
    EXPECT_EQ((GLint)kFixed, type);
    EXPECT_EQ((const void*)sizes, pointer);
    // Both ways of drawing must give the same picture, though the indexed one visits the vertices
    // in the opposite order.
    for (bool elements : {false, true}) {
        SCOPED_TRACE(elements ? "glDrawElements" : "glDrawArrays");
        gl.ClearBlueDrawGreen();
        if (elements)
            gl.glDrawElements(kPoints, 2, kUnsignedByte, indices);
        else
            gl.glDrawArrays(kPoints, 0, 2);
        EXPECT_EQ("", gl.Differs(covered));
        EXPECT_EQ(0u, gl.glGetError());
        GLfloat size = 0;
        gl.glGetFloatv(kPointSize, &size);
        EXPECT_EQ(3.0f, size);
    }
    // Disabled, the points take the one size: 3 x 3 around each centre.
    gl.glDisableClientState(kPointSizeArray);
    EXPECT_EQ(0, gl.glIsEnabled(kPointSizeArray));
    gl.ClearBlueDrawGreen();
    gl.glDrawArrays(kPoints, 0, 2);
    // Size 3 reaches 1 pixel each way: 2 to 4 around the first centre and 10 to 12 around the
    // second.
    EXPECT_EQ("", gl.Differs([](int x, int y) {
        return (x >= 2 && x <= 4 && y >= 2 && y <= 4) || (x >= 10 && x <= 12 && y >= 10 && y <= 12);
    }));
    gl.glDisableClientState(kVertexArray);
}

// The layer's arrays belong to the context: a context made after another
// was destroyed on the same thread does not read the first one's arrays
// (whose memory is gone with it).
TEST(GlesLibraries, AFreshContextReadsNoArrayOfAnEarlierOne)
{
    // Whole pages from the system and not heap memory: once VirtualFree has released them, a read
    // faults at once, where freed heap memory might still hold its old bytes and hide the mistake.
    // The six vertices use just 48 of the 4096 bytes.
    void* gone = VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(nullptr, gone);
    const GLfixed fixedStrip[6][2] = {{-0x10000, -0x10000}, {0, -0x10000}, {-0x10000, 0x10000},
                                      {0, -0x10000},        {0, 0x10000},  {-0x10000, 0x10000}};
    {
        Current first(1);
        ASSERT_TRUE(first.made);
        Es1 gl;
        memset(gone, 0, 4096);
        // This array and the vertex array are left enabled when the context goes, which is the
        // state a later context must not inherit.
        gl.glEnableClientState(kTexCoordArray);
        gl.glTexCoordPointer(2, kFixed, 0, gone);
        gl.glEnableClientState(kVertexArray);
        gl.glVertexPointer(2, kFixed, 0, fixedStrip);
        gl.ClearBlueDrawGreen();
        // The first draw happens while the memory is still there, so the context has really used
        // the array before it is destroyed.
        gl.glDrawArrays(kTriangles, 0, 6);
        EXPECT_EQ("", gl.Differs(LeftHalf));
    }
    // Comes after the inner block, whose end destroyed the first context. Released earlier, the
    // memory would be missing while that context could still read it.
    ASSERT_TRUE(VirtualFree(gone, 0, MEM_RELEASE));
    Current second(1);
    ASSERT_TRUE(second.made);
    Es1 gl;
    // Floats this time, and no texture coordinates are enabled. If the earlier context's enabled
    // array were still in effect, the draw below would read the released page.
    const GLfloat floatStrip[6][2] = {{-1, -1}, {0, -1}, {-1, 1}, {0, -1}, {0, 1}, {-1, 1}};
    gl.glEnableClientState(kVertexArray);
    gl.glVertexPointer(2, kFloat, 0, floatStrip);
    gl.ClearBlueDrawGreen();
    gl.glDrawArrays(kTriangles, 0, 6);
    EXPECT_EQ("", gl.Differs(LeftHalf));
    gl.glDisableClientState(kVertexArray);
}

TEST(GlesLibraries, FramebufferZeroIsTheSurface)
{
    Current cur(2);
    ASSERT_TRUE(cur.made);
    Es es(Libs().es2);
    GL(es, glGetIntegerv, void, (GLenum, GLint*));
    GL(es, glGenFramebuffers, void, (GLsizei, GLuint*));
    GL(es, glBindFramebuffer, void, (GLenum, GLuint));
    GL(es, glDeleteFramebuffers, void, (GLsizei, const GLuint*));
    GL(es, glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat));
    GL(es, glClear, void, (GLbitfield));
    GL(es, glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*));
    GL(es, glGetString, const GLubyte*, (GLenum));
    GL(es, glCreateShader, GLuint, (GLenum));
    GL(es, glShaderSource, void, (GLuint, GLsizei, const char* const*, const GLint*));
    GL(es, glCompileShader, void, (GLuint));
    GL(es, glGetShaderiv, void, (GLuint, GLenum, GLint*));
    GL(es, glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, char*));

    EXPECT_STREQ("OpenGL ES 2.0", (const char*)glGetString(kVersion));
    GLint bound = -1;
    // The query must speak in the application's numbers: 0 for the surface, however the library
    // draws it, and the application's own name once it binds one.
    glGetIntegerv(kFramebufferBinding, &bound);
    EXPECT_EQ(0, bound);
    GLuint own = 0;
    glGenFramebuffers(1, &own);
    glBindFramebuffer(kFramebuffer, own);
    glGetIntegerv(kFramebufferBinding, &bound);
    EXPECT_EQ((GLint)own, bound);
    glBindFramebuffer(kFramebuffer, 0);
    // Deleted after framebuffer 0 is bound again, so the clear below goes to the surface and not
    // to an object that is being removed.
    glDeleteFramebuffers(1, &own);
    glClearColor(1, 0, 0, 1);
    glClear(kColorBufferBit);
    unsigned char p[4] = {0, 0, 0, 0};
    // The corner furthest from the origin, at 15 in both directions, shows that the clear reached
    // the whole 16 x 16 surface.
    glReadPixels(15, 15, 1, 1, kRGBA, kUnsignedByte, p);
    EXPECT_EQ(255, p[0]);
    EXPECT_EQ(0, p[1]);

    // A shader without #version compiles as GLSL ES 1.00; an error comes
    // back in the log.
    const char* good = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const char* bad = "void main() { gl_FragColor = undefined_thing; }\n";
    GLuint s = glCreateShader(0x8B30);
    GLint ok = 0;
    glShaderSource(s, 1, &good, NULL);
    glCompileShader(s);
    glGetShaderiv(s, 0x8B81, &ok);
    EXPECT_EQ(1, ok);
    // The same shader object gets the new source. Since ok is 1 from the first compile, the query
    // has to write the 0 expected below; an untouched variable fails.
    glShaderSource(s, 1, &bad, NULL);
    glCompileShader(s);
    glGetShaderiv(s, 0x8B81, &ok);
    EXPECT_EQ(0, ok);
    char log[512] = "";
    glGetShaderInfoLog(s, sizeof log, NULL, log);
    // The log must name the undeclared identifier, so the application learns what is wrong and not
    // just that something is.
    EXPECT_NE(nullptr, strstr(log, "undefined_thing")) << log;
}

TEST(GlesLibraries, AWindowSurfaceFollowsItsWindowsSize)
{
    // A popup has no border, so the client area is the 64 x 48 asked for. It stays hidden, as
    // WS_VISIBLE is not given.
    HWND w = CreateWindowA("STATIC", "gles", WS_POPUP, 0, 0, 64, 48, NULL, NULL, NULL, NULL);
    ASSERT_NE((HWND)NULL, w);
    {
        // Lives in an inner block, so that the surface and the context are gone before
        // DestroyWindow takes their window away.
        Current cur(2, w);
        ASSERT_TRUE(cur.made);
        EGLint width = 0, height = 0;
        cur.e.eglQuerySurface(cur.d, cur.s, EGL_WIDTH, &width);
        cur.e.eglQuerySurface(cur.d, cur.s, EGL_HEIGHT, &height);
        EXPECT_EQ(64, width);
        EXPECT_EQ(48, height);
        SetWindowPos(w, NULL, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The new size is asked for after a swap, because that is the point where an EGL window
        // surface takes on its window's size.
        EXPECT_EQ(EGL_TRUE, cur.e.eglSwapBuffers(cur.d, cur.s));
        cur.e.eglQuerySurface(cur.d, cur.s, EGL_WIDTH, &width);
        EXPECT_EQ(100, width);
        Es es(Libs().es2);
        GL(es, glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat));
        GL(es, glClear, void, (GLbitfield));
        GL(es, glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*));
        glClearColor(0, 1, 0, 1);
        glClear(kColorBufferBit);
        unsigned char p[4] = {0, 0, 0, 0};
        // (99, 79) is the last pixel of 100 x 80 and lies outside the old 64 x 48 both ways, so
        // green here shows that the buffer itself grew in width and height, not just the number
        // the query returns.
        glReadPixels(99, 79, 1, 1, kRGBA, kUnsignedByte, p);
        EXPECT_EQ(255, p[1]) << "the new corner";
    }
    DestroyWindow(w);
}

// A surface on a visible window draws into the window (its swap keeps
// nothing) yet behaves as its configuration's buffers: where the window
// has a depth buffer the configuration lacks, a depth test moves the
// surface into a framebuffer object holding the frame drawn so far, and
// the depth test then passes everything; asked to keep frames, it keeps
// them over swaps. A configuration whose depth the window does not have
// draws into a framebuffer object from the start.
TEST(GlesLibraries, AVisibleWindowSurfaceBehavesAsItsConfigurationsBuffers)
{
    const GLenum kDepthTest = 0x0B71, kDepthBits = 0x0D56, kStencilBits = 0x0D57, kStrip = 5;
    const GLenum kDepthBufferBit = 0x0100, kFloat = 0x1406;
    struct Case {
        const char* name;
        EGLint depth, stencil;
        // What the surface reports before the test asks it for anything. Later in the test all
        // three are switched to preserved and must then behave alike.
        EGLint swapBehavior;
        // What the context must report, asked both before and after the depth test is used. For
        // the colour-only case it stays 0 even if the window underneath has depth.
        GLint depthBits, stencilBits;
        bool behindShows;  // no depth buffer: what is drawn last shows
    } const kCases[] = {
        {"colour only", 0, 0, EGL_BUFFER_DESTROYED, 0, 0, true},
        {"depth 24, stencil 8", 24, 8, EGL_BUFFER_DESTROYED, 24, 8, false},
        {"depth 16", 16, 0, EGL_BUFFER_PRESERVED, 16, 0, false},
    };
    // x in [x0, x1] over the whole height at depth z.
    auto strip = [](float x0, float x1, float z) {
        // Four corners of x, y, z in triangle-strip order: bottom left, bottom right, top left,
        // top right.
        return std::vector<float>{x0, -1, z, x1, -1, z, x0, 1, z, x1, 1, z};
    };
    // With the default matrices z = 0.5 becomes depth 0.75 and z = 0.8 becomes 0.9. The far strip
    // is drawn second, so under the default less-than test it is rejected wherever a depth buffer
    // holds the near one.
    const std::vector<float> left = strip(-1, 0, 0), rightNear = strip(0, 1, 0.5f),
                             rightFar = strip(0, 1, 0.8f);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, because Windows lets a window's pixel format be set just
        // once. Its 16 x 16 client area is what Differs reads.
        HWND w = CreateWindowA("STATIC", "gles", WS_POPUP | WS_VISIBLE, 0, 0, 16, 16, NULL, NULL, NULL, NULL);
        ASSERT_NE((HWND)NULL, w);
        {
            Egl e;
            EGLDisplay d = e.eglGetDisplay(NULL);
            e.eglInitialize(d, NULL, NULL);
            const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE,     8,
                                      EGL_DEPTH_SIZE,   c.depth,        EGL_STENCIL_SIZE, c.stencil,
                                      EGL_NONE};
            EGLConfig config = NULL;
            EGLint n = 0, size = 0;
            ASSERT_EQ(EGL_TRUE, e.eglChooseConfig(d, attribs, &config, 1, &n));
            e.eglGetConfigAttrib(d, config, EGL_DEPTH_SIZE, &size);
            // The requested depth is a minimum, so a deeper configuration would also match. The
            // case makes sense just when the first match has exactly the depth asked for.
            ASSERT_EQ(c.depth, size);
            EGLSurface s = e.eglCreateWindowSurface(d, config, w, NULL);
            const EGLint ctx[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
            EGLContext x = e.eglCreateContext(d, config, NULL, ctx);
            ASSERT_EQ(EGL_TRUE, e.eglMakeCurrent(d, s, s, x));
            EGLint behavior = 0;
            e.eglQuerySurface(d, s, EGL_SWAP_BEHAVIOR, &behavior);
            EXPECT_EQ(c.swapBehavior, behavior);
            Es1 gl;
            // Es1 has no glEnable, so the pointer is fetched here from the same module.
            GL(gl.es, glEnable, void, (GLenum));
            GLint bits = -1;
            gl.glGetIntegerv(kDepthBits, &bits);
            EXPECT_EQ(c.depthBits, bits);
            gl.glGetIntegerv(kStencilBits, &bits);
            EXPECT_EQ(c.stencilBits, bits);

            gl.ClearBlueDrawGreen();
            gl.glClear(kDepthBufferBit);
            gl.glEnableClientState(kVertexArray);
            gl.glVertexPointer(3, kFloat, 0, left.data());
            gl.glDrawArrays(kStrip, 0, 4);
            // Turned on after the left strip is drawn and before the right ones. The left strip
            // must still be there in the read-back, whatever the surface does with its buffers at
            // this call.
            glEnable(kDepthTest);
            gl.glVertexPointer(3, kFloat, 0, rightNear.data());
            gl.glDrawArrays(kStrip, 0, 4);
            gl.glColor4x(0, 0, 0x10000, 0x10000);  // blue, behind
            gl.glVertexPointer(3, kFloat, 0, rightFar.data());
            gl.glDrawArrays(kStrip, 0, 4);
            gl.glDisableClientState(kVertexArray);
            // The left half drawn before the test; on the right the blue
            // behind shows only without a depth buffer.
            EXPECT_EQ("", gl.Differs([&](int x, int) { return x < 8 || !c.behindShows; }));
            // Asked again because the depth test has now been used: the colour-only surface must
            // not start to report a depth buffer its configuration does not have.
            gl.glGetIntegerv(kDepthBits, &bits);
            EXPECT_EQ(c.depthBits, bits);
            EXPECT_EQ(0u, gl.glGetError());

            // Asked to keep its frames, the surface keeps them over swaps.
            typedef EGLBoolean(LIBCALL * SurfaceAttrib)(EGLDisplay, EGLSurface, EGLint, EGLint);
            auto surfaceAttrib = Libs().Get<SurfaceAttrib>(Libs().egl, "eglSurfaceAttrib");
            EXPECT_EQ(EGL_TRUE, surfaceAttrib(d, s, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED));
            gl.glClearColorx(0, 0x10000, 0, 0x10000);
            gl.glClear(kColorBufferBit);
            // Nothing is drawn between the swaps and the read-back, so the green found below has
            // to have been kept over both of them.
            EXPECT_EQ(EGL_TRUE, e.eglSwapBuffers(d, s));
            EXPECT_EQ(EGL_TRUE, e.eglSwapBuffers(d, s));
            EXPECT_EQ("", gl.Differs([](int, int) { return true; }));
            EXPECT_EQ(0u, gl.glGetError());

            // Released before it is destroyed, and all of it before the window goes, in the same
            // order as in Current, which cannot be used here as it takes no depth or stencil
            // sizes.
            e.eglMakeCurrent(d, NULL, NULL, NULL);
            e.eglDestroySurface(d, s);
            e.eglDestroyContext(d, x);
        }
        DestroyWindow(w);
    }
}

// Needs a thread with no current context, so the tests that make one current have to release it
// before they end, as Current's destructor does.
TEST(GlesLibraries, CallsWithoutAContextDoNothing)
{
    Es es1(Libs().es1), es2(Libs().es2);
    GL(es1, glClear, void, (GLbitfield));
    GL(es1, glColor4x, void, (GLfixed, GLfixed, GLfixed, GLfixed));
    GL(es1, glGetError, GLenum, (void));
    GL(es2, glGetString, const GLubyte*, (GLenum));
    GL(es2, glCreateShader, GLuint, (GLenum));
    ASSERT_NE(nullptr, glClear);
    glClear(kColorBufferBit);
    glColor4x(1, 2, 3, 4);
    // The two calls above must leave no error behind either: without a context there is no error
    // state to set.
    EXPECT_EQ(0u, glGetError());
    EXPECT_EQ(nullptr, glGetString(kVersion));
    // 0 is the value glCreateShader returns when it made no shader.
    EXPECT_EQ(0u, glCreateShader(0x8B31));
}

// The texture a paletted image made, level by level, as RGBA bytes: read
// with the desktop's own call in the same context (ES has none).
std::vector<unsigned char> TextureLevel(int level, int w, int h)
{
    typedef void(WINAPI * GetTexImage)(GLenum, GLint, GLenum, GLenum, void*);
    // Looked up once and kept. The call reads the texture bound at that moment, so the caller has
    // to leave the right one bound in the current context.
    static const GetTexImage get =
        (GetTexImage)(void*)GetProcAddress(LoadLibraryA("opengl32.dll"), "glGetTexImage");
    // Filled with 0x77 because the test expects only 0 and 255. If the call is not found, or
    // writes fewer texels than it should, the comparison fails instead of passing on leftovers.
    std::vector<unsigned char> rgba((size_t)w * h * 4, 0x77);
    if (get != nullptr)
        get(0x0DE1, level, kRGBA, kUnsignedByte, rgba.data());
    return rgba;
}

// Each of the ten paletted formats, with a mipmap level below the first,
// decodes to its palette's colours texel by texel (4-bit indices high
// nibble first); the compressed formats listed are exactly these; a short
// image or a positive level is refused.
TEST(GlesLibraries, PalettedTexturesDecodeEveryFormatAndLevel)
{
    Current cur(1);
    ASSERT_TRUE(cur.made);
    Es es(Libs().es1);
    GL(es, glCompressedTexImage2D, void,
       (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*));
    GL(es, glBindTexture, void, (GLenum, GLuint));
    GL(es, glGenTextures, void, (GLsizei, GLuint*));
    GL(es, glGetIntegerv, void, (GLenum, GLint*));
    GL(es, glGetError, GLenum, (void));
    ASSERT_NE(nullptr, glCompressedTexImage2D);
    const GLenum kTexture2D = 0x0DE1;

    // Red, green, blue and white (transparent where the format has alpha).
    const unsigned char rgb8[] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char rgba8[] = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    // The 16-bit palettes hold the same four colours with each channel at zero or at its maximum,
    // so they widen to exactly 0 or 255. In the last table 0xF801 is red 31 with the alpha bit
    // set, and 0xFFFE is white with it clear.
    const unsigned short r5g6b5[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    const unsigned short rgba4[] = {0xF00F, 0x0F0F, 0x00FF, 0xFFF0};
    const unsigned short rgb5a1[] = {0xF801, 0x07C1, 0x003F, 0xFFFE};
    const struct {
        // The size of one index in bits and of one palette entry in bytes; together they give the
        // size of the palette.
        GLenum format;
        int bits, entryBytes;
        const void* entries;
        bool alpha;
    } cases[] = {
        {0x8B90, 4, 3, rgb8, false},  {0x8B91, 4, 4, rgba8, true},   {0x8B92, 4, 2, r5g6b5, false},
        {0x8B93, 4, 2, rgba4, true},  {0x8B94, 4, 2, rgb5a1, true},  {0x8B95, 8, 3, rgb8, false},
        {0x8B96, 8, 4, rgba8, true},  {0x8B97, 8, 2, r5g6b5, false}, {0x8B98, 8, 2, rgba4, true},
        {0x8B99, 8, 2, rgb5a1, true},
    };
    const unsigned char colours[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 0}};
    // A 3 x 2 texture (odd: a 4-bit row ends mid-byte) and its 1 x 1 level.
    const int level0[6] = {0, 1, 2, 3, 3, 1}, level1[1] = {2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The image starts with a full palette of 16 or 256 entries, though just the first four
        // are filled and used; the levels' indices follow directly. For 0x8B90 that is 16 * 3 = 48
        // bytes of palette and 4 of indices, for 0x8B96 it is 1024 and 7.
        std::vector<unsigned char> image((size_t)(1 << c.bits) * c.entryBytes, 0);
        memcpy(image.data(), c.entries, (size_t)4 * c.entryBytes);
        if (c.bits == 8) {
            image.insert(image.end(), level0, level0 + 6);
            image.push_back((unsigned char)level1[0]);
        } else {
            // The six 4-bit indices run on without padding at the end of a row and make 0x01,
            // 0x23, 0x31: the first texel of the second row shares a byte with the last of the
            // first. The 1 x 1 level starts a byte of its own, 0x20.
            image.push_back((unsigned char)(level0[0] << 4 | level0[1]));
            image.push_back((unsigned char)(level0[2] << 4 | level0[3]));
            image.push_back((unsigned char)(level0[4] << 4 | level0[5]));
            image.push_back((unsigned char)(level1[0] << 4));
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(kTexture2D, texture);
        // For paletted formats the level is zero or negative and tells how many levels the data
        // holds: -1 means the base and one more, both taken from this one call. The size has to
        // cover the palette and both levels.
        glCompressedTexImage2D(kTexture2D, -1, c.format, 3, 2, 0, (GLsizei)image.size(), image.data());
        ASSERT_EQ(0u, glGetError());
        const struct {
            int level, w, h;
            const int* indices;
        } levels[] = {{0, 3, 2, level0}, {1, 1, 1, level1}};
        for (const auto& l : levels) {
            const std::vector<unsigned char> got = TextureLevel(l.level, l.w, l.h);
            for (int i = 0; i < l.w * l.h; ++i) {
                const unsigned char* want = colours[l.indices[i]];
                // A format without alpha must read back as opaque, even for the white entry whose
                // expected colour has alpha 0.
                const unsigned char alpha = c.alpha ? want[3] : 255;
                EXPECT_EQ(std::vector<unsigned char>({want[0], want[1], want[2], alpha}),
                          std::vector<unsigned char>(got.begin() + i * 4, got.begin() + i * 4 + 4))
                    << "level " << l.level << " texel " << i;
            }
        }
        // One byte short, and a level above 0.
        glCompressedTexImage2D(kTexture2D, -1, c.format, 3, 2, 0, (GLsizei)image.size() - 1, image.data());
        EXPECT_EQ(0x0501u, glGetError());
        glCompressedTexImage2D(kTexture2D, 1, c.format, 1, 1, 0, (GLsizei)image.size(), image.data());
        EXPECT_EQ(0x0501u, glGetError());
    }
    GLint count = 0;
    glGetIntegerv(0x86A2, &count);
    // Asserted before the list is read, because the next query writes that many values and formats
    // has room for 16.
    ASSERT_EQ(10, count);
    GLint formats[16] = {};
    glGetIntegerv(0x86A3, formats);
    // The order counts as well: the list has to run upwards from 0x8B90 to 0x8B99.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0x8B90 + i, formats[i]);
    // A desktop format is no ES 1.x one.
    const unsigned char block[8] = {};
    glCompressedTexImage2D(kTexture2D, 0, 0x83F0, 4, 4, 0, 8, block);
    EXPECT_EQ(0x0500u, glGetError());
}

// ES 2.0 shaders: compiled as GLSL ES 1.00 without a #version line, with
// the application's line numbers and source; a comment naming #version is
// no directive; versions ES 2.0 does not know do not compile.
TEST(GlesLibraries, ShaderSourcesKeepTheirLinesAndOnlyKnownVersionsCompile)
{
    Current cur(2);
    ASSERT_TRUE(cur.made);
    Es es(Libs().es2);
    GL(es, glCreateShader, GLuint, (GLenum));
    GL(es, glDeleteShader, void, (GLuint));
    GL(es, glShaderSource, void, (GLuint, GLsizei, const char* const*, const GLint*));
    GL(es, glCompileShader, void, (GLuint));
    GL(es, glGetShaderiv, void, (GLuint, GLenum, GLint*));
    GL(es, glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, char*));
    GL(es, glGetShaderSource, void, (GLuint, GLsizei, GLsizei*, char*));
    ASSERT_NE(nullptr, glShaderSource);
    const GLenum kFragment = 0x8B30, kCompileStatus = 0x8B81, kSourceLength = 0x8B88;
    const char* const body = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const struct {
        const char* name;
        std::string source;
        bool compiles;
        const char* inLog;  // text the log holds (null: anything)
    } cases[] = {
        {"no version", body, true, nullptr},
        {"an error on line 3", "precision mediump float;\n\nvoid main() { gl_FragColor = undeclared; }\n",
         false, "0:3("},
        {"a comment naming #version", std::string("// no #version here\n") + body, true, nullptr},
        {"#version 100 after a comment", std::string("/* ES */\n#version 100\n") + body, true, nullptr},
        {"#version 120", std::string("#version 120\n") + body, false, "120"},
        {"#version 300 es", std::string("#version 300 es\n") + body, false, "300 es"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint shader = glCreateShader(kFragment);
        ASSERT_NE(0u, shader);
        // In two pieces, the first with its length.
        const std::string head = c.source.substr(0, 5), tail = c.source.substr(5);
        const char* pieces[] = {head.c_str(), tail.c_str()};
        // A length of -1 means that the piece ends at its null character, while the first one is
        // taken by its count. Both ways are thus used in one call.
        const GLint lengths[] = {(GLint)head.size(), -1};
        glShaderSource(shader, 2, pieces, lengths);
        glCompileShader(shader);
        GLint status = -1, length = -1;
        glGetShaderiv(shader, kCompileStatus, &status);
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, NULL, log);
        EXPECT_EQ(c.compiles ? 1 : 0, status) << log;
        if (c.inLog != nullptr) {
            EXPECT_NE(nullptr, strstr(log, c.inLog)) << log;
        }
        glGetShaderiv(shader, kSourceLength, &length);
        // GL counts the closing null character in this length, hence one more than the source. The
        // text's own length, got, leaves it out.
        EXPECT_EQ((GLint)c.source.size() + 1, length);
        // Larger than needed and filled with '?', so that text or an end mark in the wrong place
        // shows in the comparison below.
        std::vector<char> text(c.source.size() + 16, '?');
        GLsizei got = -1;
        glGetShaderSource(shader, (GLsizei)text.size(), &got, text.data());
        // The source must come back just as the application gave it, joined into one string and
        // without anything the library may add for the compiler.
        EXPECT_EQ(c.source, std::string(text.data()));
        EXPECT_EQ((GLsizei)c.source.size(), got);
        glDeleteShader(shader);
    }
}

// One call of a refusal table and the error it gives (0: none).
struct ErrorRow {
    const char* call;
    // Run by ExpectErrors when it reaches the row, so that the error read next belongs to this
    // call alone.
    std::function<void()> make;
    GLenum error;
};
// The table's length comes from the array type, so rows can be added freely. getError must belong
// to the same library as the rows' calls.
template <size_t N>
void ExpectErrors(const ErrorRow (&rows)[N], GLenum(LIBCALL* getError)(void))
{
    // An error left from the set-up would otherwise be blamed on the first row.
    ASSERT_EQ(0u, getError());
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.call);
        row.make();
        EXPECT_EQ(row.error, getError());
        // A second read must find nothing: the call may leave just one error, and the next row
        // starts with a clean state.
        EXPECT_EQ(0u, getError());
    }
}

// A read in the format and type the library names as its own pair.
template <typename GetIntegerv, typename ReadPixels>
void ReadImplementationPair(GetIntegerv getIntegerv, ReadPixels readPixels, void* pixels)
{
    // The pair comes from the library at run time, so the read has to work with whatever it names.
    // One pixel is read, and both callers pass a buffer of 1024 bytes.
    GLint format = 0, type = 0;
    getIntegerv(0x8B9B, &format);
    getIntegerv(0x8B9A, &type);
    readPixels(0, 0, 1, 1, (GLenum)format, (GLenum)type, pixels);
}

// ES 2.0 refuses the desktop-only values a handset refuses, each with the
// error ES 2.0 gives, and still takes what it has.
TEST(GlesLibraries, ES2RefusesWhatAHandsetRefuses)
{
    Current cur(2);
    ASSERT_TRUE(cur.made);
    Es es(Libs().es2);
    GL(es, glGetError, GLenum, (void));
    GL(es, glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*));
    GL(es, glTexSubImage2D, void,
       (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*));
    GL(es, glTexParameteri, void, (GLenum, GLenum, GLint));
    GL(es, glEnable, void, (GLenum));
    GL(es, glIsEnabled, GLboolean, (GLenum));
    GL(es, glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*));
    GL(es, glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*));
    GL(es, glDrawArrays, void, (GLenum, GLint, GLsizei));
    GL(es, glGetIntegerv, void, (GLenum, GLint*));
    GL(es, glGetFloatv, void, (GLenum, GLfloat*));
    GL(es, glBindTexture, void, (GLenum, GLuint));
    GL(es, glGenTextures, void, (GLsizei, GLuint*));
    GL(es, glGenRenderbuffers, void, (GLsizei, GLuint*));
    GL(es, glBindRenderbuffer, void, (GLenum, GLuint));
    GL(es, glRenderbufferStorage, void, (GLenum, GLenum, GLsizei, GLsizei));
    GL(es, glShaderBinary, void, (GLsizei, const GLuint*, GLenum, const void*, GLsizei));
    // One pointer stands for the rest here: if the library did not load, all of them are null.
    ASSERT_NE(nullptr, glShaderBinary);
    const GLenum kTex = 0x0DE1, kRGB = 0x1907, kFloat = 0x1406, kRed = 0x1903, kRGBA8 = 0x8058, kRB = 0x8D41;
    const GLenum kEnum = 0x0500, kValue = 0x0501, kOperation = 0x0502;
    GLuint texture = 0, renderbuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(kTex, texture);
    glGenRenderbuffers(1, &renderbuffer);
    // glRenderbufferStorage works on the bound renderbuffer. With none bound, both of its rows
    // would give an invalid-operation error whatever the format.
    glBindRenderbuffer(kRB, renderbuffer);
    // Serves as upload source, read-back target and vertex data alike. Its contents do not matter,
    // as the rows check errors and not pictures.
    unsigned char pixels[16 * 16 * 4] = {};
    GLint value = 0;
    GLfloat number = 0;
    // Refused values stand beside close ones that are accepted, such as GL_CLAMP and
    // GL_CLAMP_TO_EDGE, so a library that refused everything would fail too. The rows run in order
    // in one context, and an accepted call's effect stays for those after it. The lambdas hold
    // references to the locals above, which outlive the loop in ExpectErrors.
    const ErrorRow rows[] = {
        {"glTexImage2D GL_FLOAT", [&] { glTexImage2D(kTex, 0, kRGBA, 1, 1, 0, kRGBA, kFloat, pixels); },
         kEnum},
        {"glTexImage2D GL_RED", [&] { glTexImage2D(kTex, 0, kRed, 1, 1, 0, kRed, kUnsignedByte, pixels); },
         kEnum},
        {"glTexImage2D internal 4", [&] { glTexImage2D(kTex, 0, 4, 1, 1, 0, kRGBA, kUnsignedByte, pixels); },
         kValue},
        {"glTexImage2D internal GL_RGBA8",
         [&] { glTexImage2D(kTex, 0, (GLint)kRGBA8, 1, 1, 0, kRGBA, kUnsignedByte, pixels); }, kValue},
        {"glTexImage2D internal != format",
         [&] { glTexImage2D(kTex, 0, (GLint)kRGB, 1, 1, 0, kRGBA, kUnsignedByte, pixels); }, kOperation},
        {"glTexImage2D RGBA",
         [&] { glTexImage2D(kTex, 0, (GLint)kRGBA, 2, 2, 0, kRGBA, kUnsignedByte, pixels); }, 0},
        {"glTexSubImage2D GL_FLOAT", [&] { glTexSubImage2D(kTex, 0, 0, 0, 1, 1, kRGBA, kFloat, pixels); },
         kEnum},
        {"glTexParameteri GL_CLAMP", [&] { glTexParameteri(kTex, 0x2802, 0x2900); }, kEnum},
        {"glTexParameteri GL_CLAMP_TO_BORDER", [&] { glTexParameteri(kTex, 0x2803, 0x812D); }, kEnum},
        {"glTexParameteri GL_CLAMP_TO_EDGE", [&] { glTexParameteri(kTex, 0x2802, 0x812F); }, 0},
        {"glEnable GL_TEXTURE_2D", [&] { glEnable(kTex); }, kEnum},
        {"glEnable GL_LINE_SMOOTH", [&] { glEnable(0x0B20); }, kEnum},
        {"glEnable GL_POINT_SPRITE", [&] { glEnable(0x8861); }, kEnum},
        {"glIsEnabled GL_TEXTURE_2D", [&] { EXPECT_EQ(0, glIsEnabled(kTex)); }, kEnum},
        {"glEnable GL_BLEND", [&] { glEnable(0x0BE2); }, 0},
        {"glReadPixels RGB/UNSIGNED_BYTE", [&] { glReadPixels(0, 0, 1, 1, kRGB, kUnsignedByte, pixels); },
         kOperation},
        {"glReadPixels GL_FLOAT", [&] { glReadPixels(0, 0, 1, 1, kRGBA, kFloat, pixels); }, kEnum},
        {"glReadPixels depth", [&] { glReadPixels(0, 0, 1, 1, 0x1902, kUnsignedByte, pixels); }, kEnum},
        {"glReadPixels RGBA/UNSIGNED_BYTE", [&] { glReadPixels(0, 0, 1, 1, kRGBA, kUnsignedByte, pixels); },
         0},
        {"glReadPixels the implementation's pair",
         [&] { ReadImplementationPair(glGetIntegerv, glReadPixels, pixels); }, 0},
        {"glVertexAttribPointer GL_DOUBLE", [&] { glVertexAttribPointer(0, 2, 0x140A, 0, 0, pixels); },
         kEnum},
        {"glVertexAttribPointer GL_INT", [&] { glVertexAttribPointer(0, 2, 0x1404, 0, 0, pixels); }, kEnum},
        {"glVertexAttribPointer GL_FIXED", [&] { glVertexAttribPointer(0, 2, kFixed, 0, 0, pixels); }, 0},
        {"glDrawArrays GL_QUADS", [&] { glDrawArrays(0x0007, 0, 4); }, kEnum},
        {"glGetIntegerv GL_MATRIX_MODE", [&] { glGetIntegerv(0x0BA0, &value); }, kEnum},
        {"glGetFloatv GL_MODELVIEW_MATRIX", [&] { glGetFloatv(0x0BA6, &number); }, kEnum},
        {"glGetIntegerv GL_VIEWPORT",
         [&] {
             // This query writes four values, so it gets an array of its own; value has room for
             // just one.
             GLint viewport[4] = {};
             glGetIntegerv(0x0BA2, viewport);
         },
         0},
        {"glGetIntegerv GL_NUM_COMPRESSED_TEXTURE_FORMATS",
         [&] {
             // Set to -1 so that the 0 expected below has to be written by the query.
             value = -1;
             glGetIntegerv(0x86A2, &value);
             EXPECT_EQ(0, value);
         },
         0},
        {"glRenderbufferStorage GL_RGBA", [&] { glRenderbufferStorage(kRB, kRGBA, 4, 4); }, kEnum},
        {"glRenderbufferStorage GL_RGBA8_OES", [&] { glRenderbufferStorage(kRB, kRGBA8, 4, 4); }, 0},
        {"glShaderBinary", [&] { glShaderBinary(0, nullptr, 0, pixels, 0); }, kEnum},
    };
    ExpectErrors(rows, glGetError);
}

// ES 1.1 refuses, where it passes calls on, what a handset's ES 1.1
// refuses, and keeps what ES 1.1 has that ES 2.0 lacks.
TEST(GlesLibraries, ES11RefusesWhatAHandsetRefuses)
{
    Current cur(1);
    ASSERT_TRUE(cur.made);
    Es es(Libs().es1);
    GL(es, glGetError, GLenum, (void));
    GL(es, glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*));
    GL(es, glTexParameteri, void, (GLenum, GLenum, GLint));
    GL(es, glEnable, void, (GLenum));
    GL(es, glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*));
    GL(es, glDrawArrays, void, (GLenum, GLint, GLsizei));
    GL(es, glGetIntegerv, void, (GLenum, GLint*));
    GL(es, glBindTexture, void, (GLenum, GLuint));
    GL(es, glGenTextures, void, (GLsizei, GLuint*));
    ASSERT_NE(nullptr, glTexImage2D);
    const GLenum kTex = 0x0DE1, kFloat = 0x1406, kEnum = 0x0500, kValue = 0x0501;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glTexImage2D and glTexParameteri act on the bound texture, so the rows change this one and
    // not the context's default.
    glBindTexture(kTex, texture);
    unsigned char pixels[16 * 16 * 4] = {};
    // The two versions part ways in some rows: enabling GL_TEXTURE_2D is an error in the ES 2.0
    // table and has to work here, as does GL_GENERATE_MIPMAP. The fixed-function names that just
    // the desktop has, such as GL_TEXTURE_GEN_S, are still refused.
    const ErrorRow rows[] = {
        {"glTexImage2D GL_FLOAT", [&] { glTexImage2D(kTex, 0, kRGBA, 1, 1, 0, kRGBA, kFloat, pixels); },
         kEnum},
        {"glTexImage2D internal 4", [&] { glTexImage2D(kTex, 0, 4, 1, 1, 0, kRGBA, kUnsignedByte, pixels); },
         kValue},
        {"glTexImage2D RGBA",
         [&] { glTexImage2D(kTex, 0, (GLint)kRGBA, 2, 2, 0, kRGBA, kUnsignedByte, pixels); }, 0},
        {"glTexParameteri GL_CLAMP", [&] { glTexParameteri(kTex, 0x2802, 0x2900); }, kEnum},
        {"glTexParameteri GL_MIRRORED_REPEAT", [&] { glTexParameteri(kTex, 0x2802, 0x8370); }, kEnum},
        {"glTexParameteri GL_GENERATE_MIPMAP", [&] { glTexParameteri(kTex, 0x8191, 1); }, 0},
        {"glEnable GL_TEXTURE_2D", [&] { glEnable(kTex); }, 0},
        {"glEnable GL_POINT_SPRITE", [&] { glEnable(0x8861); }, kEnum},
        {"glEnable GL_TEXTURE_GEN_S", [&] { glEnable(0x0C60); }, kEnum},
        {"glReadPixels depth", [&] { glReadPixels(0, 0, 1, 1, 0x1902, kUnsignedByte, pixels); }, kEnum},
        {"glReadPixels the implementation's pair",
         [&] { ReadImplementationPair(glGetIntegerv, glReadPixels, pixels); }, 0},
        {"glDrawArrays GL_QUADS", [&] { glDrawArrays(0x0007, 0, 4); }, kEnum},
    };
    ExpectErrors(rows, glGetError);
}

}  // namespace
