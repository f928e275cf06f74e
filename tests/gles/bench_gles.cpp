// Frame time of a simple OpenGL ES 2.0 scene (1,000 triangles in a buffer,
// one shader, 480 x 800) drawn, swapped and finished: through the project's
// EGL and ES 2.0 libraries, and through WGL and desktop OpenGL directly, in
// the same window in the same run. Through the libraries twice: with a
// configuration of colour only (the window's pixel format has more
// buffers, so the surface draws into a framebuffer object copied to the
// window) and with the window's 24-bit depth and 8-bit stencil (it draws
// into the window). A program to run by hand
// (K4X_DIST_DIR=build/x86_64/QuorvexSystem scripts/headless scripts/wine-run
// build/x86_64/tests/gles/bench_gles.exe), not a test.
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>

#include <vector>

#include "egl_constants.h"
#include "k4x/k4x_gl_types.h"
#include "k4x_systest.h"

namespace {

// Prepare lays the triangles out as 40 columns by 25 rows, which is exactly 1000, so more of them
// would leave the visible square. FrameMs draws kTriangles * 3 vertices from that buffer and
// divides the time by kFrames.
const int kWidth = 480, kHeight = 800, kTriangles = 1000, kFrames = 300;

#define GLFN(type, name) type name = nullptr
struct Calls {
    GLFN(PFNGLCREATESHADERPROC, createShader);
    GLFN(PFNGLSHADERSOURCEPROC, shaderSource);
    GLFN(PFNGLCOMPILESHADERPROC, compileShader);
    GLFN(PFNGLCREATEPROGRAMPROC, createProgram);
    GLFN(PFNGLATTACHSHADERPROC, attachShader);
    GLFN(PFNGLBINDATTRIBLOCATIONPROC, bindAttribLocation);
    GLFN(PFNGLLINKPROGRAMPROC, linkProgram);
    GLFN(PFNGLUSEPROGRAMPROC, useProgram);
    GLFN(PFNGLGENBUFFERSPROC, genBuffers);
    GLFN(PFNGLBINDBUFFERPROC, bindBuffer);
    GLFN(PFNGLBUFFERDATAPROC, bufferData);
    GLFN(PFNGLENABLEVERTEXATTRIBARRAYPROC, enableVertexAttribArray);
    GLFN(PFNGLVERTEXATTRIBPOINTERPROC, vertexAttribPointer);
    void(APIENTRY* clear)(GLbitfield) = nullptr;
    void(APIENTRY* clearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY* drawArrays)(GLenum, GLint, GLsizei) = nullptr;
    void(APIENTRY* finish)(void) = nullptr;
};

// F is deduced from the field, so the cast yields the type the field was declared with. A name the
// lookup does not know leaves null there.
template <typename F>
void Look(F* out, void* (*lookup)(const char*), const char* name)
{
    *out = reinterpret_cast<F>(lookup(name));
}

// Both kinds of run fill the same table, so Prepare and FrameMs are the same code for either
// library and just the pointers differ. With FromDesktop a context must be current first, since
// wglGetProcAddress needs one.
void LoadCalls(Calls* c, void* (*lookup)(const char*))
{
    Look(&c->createShader, lookup, "glCreateShader");
    Look(&c->shaderSource, lookup, "glShaderSource");
    Look(&c->compileShader, lookup, "glCompileShader");
    Look(&c->createProgram, lookup, "glCreateProgram");
    Look(&c->attachShader, lookup, "glAttachShader");
    Look(&c->bindAttribLocation, lookup, "glBindAttribLocation");
    Look(&c->linkProgram, lookup, "glLinkProgram");
    Look(&c->useProgram, lookup, "glUseProgram");
    Look(&c->genBuffers, lookup, "glGenBuffers");
    Look(&c->bindBuffer, lookup, "glBindBuffer");
    Look(&c->bufferData, lookup, "glBufferData");
    Look(&c->enableVertexAttribArray, lookup, "glEnableVertexAttribArray");
    Look(&c->vertexAttribPointer, lookup, "glVertexAttribPointer");
    Look(&c->clear, lookup, "glClear");
    Look(&c->clearColor, lookup, "glClearColor");
    Look(&c->drawArrays, lookup, "glDrawArrays");
    Look(&c->finish, lookup, "glFinish");
}

// Leaves the program in use, the buffer bound and attribute 0 set up in the current context, so
// FrameMs needs just to clear and draw. The version text goes in front of both shaders: empty for
// ES, a #version 100 line for the desktop. Nothing is deleted here; the objects go when the caller
// destroys the context.
void Prepare(const Calls& c, const char* version)
{
    char vs[256], fs[256];
    snprintf(vs, sizeof vs, "%sattribute vec2 pos;\nvoid main() { gl_Position = vec4(pos, 0.0, 1.0); }\n",
             version);
    snprintf(fs, sizeof fs,
             "%sprecision mediump float;\nvoid main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n",
             version);
    const char* v = vs;
    const char* f = fs;
    GLuint vsh = c.createShader(GL_VERTEX_SHADER), fsh = c.createShader(GL_FRAGMENT_SHADER);
    c.shaderSource(vsh, 1, &v, NULL);
    c.shaderSource(fsh, 1, &f, NULL);
    c.compileShader(vsh);
    c.compileShader(fsh);
    GLuint p = c.createProgram();
    c.attachShader(p, vsh);
    c.attachShader(p, fsh);
    // A binding takes effect at the next link, so this comes before linkProgram; after it, pos
    // could sit at a location other than the 0 used below.
    c.bindAttribLocation(p, 0, "pos");
    c.linkProgram(p);
    c.useProgram(p);
    std::vector<float> v2;
    for (int i = 0; i < kTriangles; ++i) {
        // One triangle per grid cell, its legs being the cell's sides, 0.05 by 0.08. For i = 41,
        // column 1 and row 1 give x = -0.95 and y = -0.92; the last, i = 999, starts at 0.95, 0.92
        // and ends at 1.0 both ways.
        float x = -1.0f + 2.0f * (float)(i % 40) / 40.0f, y = -1.0f + 2.0f * (float)(i / 40) / 25.0f;
        const float t[6] = {x, y, x + 0.05f, y, x, y + 0.08f};
        v2.insert(v2.end(), t, t + 6);
    }
    GLuint b = 0;
    c.genBuffers(1, &b);
    c.bindBuffer(GL_ARRAY_BUFFER, b);
    // 1000 triangles of 6 floats make 24,000 bytes, which GL copies, so v2 may go when the
    // function returns.
    c.bufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v2.size() * sizeof(float)), v2.data(), GL_STATIC_DRAW);
    c.enableVertexAttribArray(0);
    c.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, NULL);
}

double Seconds(void)
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

template <typename Swap>
double FrameMs(const Calls& c, Swap swap)
{
    for (int i = 0; i < 20; ++i) {  // warm up
        c.clear(GL_COLOR_BUFFER_BIT);
        c.drawArrays(GL_TRIANGLES, 0, kTriangles * 3);
        swap();
        c.finish();
    }
    double start = Seconds();
    for (int i = 0; i < kFrames; ++i) {
        // Blue switches between 0 and 1, so that each frame differs from the one before.
        c.clearColor(0.0f, 0.0f, (float)(i % 2), 1.0f);
        c.clear(GL_COLOR_BUFFER_BIT);
        c.drawArrays(GL_TRIANGLES, 0, kTriangles * 3);
        swap();
        // Waits until the GL work is done, so the time covers the drawing itself and not just the
        // queueing of calls.
        c.finish();
    }
    return (Seconds() - start) * 1000.0 / kFrames;
}

// A global because the lookup is a plain function pointer and can carry no state; main sets it
// before FromEs2 is used.
HMODULE g_es2;
void* FromEs2(const char* name)
{
    return (void*)GetProcAddress(g_es2, name);
}
// opengl32.dll exports the OpenGL 1.1 calls such as glClear, and wglGetProcAddress hands out later
// ones such as glCreateShader, so the two are asked in turn.
void* FromDesktop(const char* name)
{
    static HMODULE gl = GetModuleHandleA("opengl32.dll");
    void* p = (void*)GetProcAddress(gl, name);
    return p != NULL ? p : (void*)wglGetProcAddress(name);
}

}  // namespace

int main()
{
    HWND w = CreateWindowA("STATIC", "bench_gles", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, NULL, NULL,
                           NULL, NULL);
    const std::string dist = k4xtest::DistDir();
    SetDllDirectoryA(dist.c_str());
    HMODULE egl = LoadLibraryA("libEGL.dll");
    g_es2 = LoadLibraryA("libGLESv2.dll");
    if (w == NULL || egl == NULL || g_es2 == NULL) {
        printf("set-up failed (K4X_DIST_DIR=%s)\n", dist.c_str());
        return 1;
    }
    // Through the project's libraries.
    typedef EGLDisplay (*GetDisplay)(EGLNativeDisplayType);
    typedef EGLBoolean (*Init)(EGLDisplay, EGLint*, EGLint*);
    typedef EGLBoolean (*Choose)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*);
    typedef EGLSurface (*MakeSurface)(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*);
    typedef EGLContext (*MakeContext)(EGLDisplay, EGLConfig, EGLContext, const EGLint*);
    typedef EGLBoolean (*Current)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
    typedef EGLBoolean (*Swap)(EGLDisplay, EGLSurface);
    typedef EGLBoolean (*Destroy)(EGLDisplay, void*);
    auto get = [&](const char* n) { return (void*)GetProcAddress(egl, n); };
    EGLDisplay d = ((GetDisplay)get("eglGetDisplay"))(GetDC(w));
    ((Init)get("eglInitialize"))(d, NULL, NULL);
    // Each call builds its own surface and context and removes them again, because a window can
    // carry just one EGL surface at a time and the next run needs it free.
    auto viaLibraries = [&](EGLint depth, EGLint stencil) {
        const EGLint attribs[] = {EGL_RED_SIZE,     8,       EGL_DEPTH_SIZE,      depth,
                                  EGL_STENCIL_SIZE, stencil, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                  EGL_NONE};
        EGLConfig config;
        EGLint n = 0;
        ((Choose)get("eglChooseConfig"))(d, attribs, &config, 1, &n);
        EGLSurface s = ((MakeSurface)get("eglCreateWindowSurface"))(d, config, w, NULL);
        const EGLint ctx[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext c = ((MakeContext)get("eglCreateContext"))(d, config, NULL, ctx);
        ((Current)get("eglMakeCurrent"))(d, s, s, c);
        Calls es;
        LoadCalls(&es, FromEs2);
        Prepare(es, "");
        Swap swap = (Swap)get("eglSwapBuffers");
        const double ms = FrameMs(es, [&] { swap(d, s); });
        ((Current)get("eglMakeCurrent"))(d, NULL, NULL, NULL);
        ((Destroy)get("eglDestroyContext"))(d, c);
        ((Destroy)get("eglDestroySurface"))(d, s);
        return ms;
    };
    const double colourOnly = viaLibraries(0, 0);
    const double withDepth = viaLibraries(24, 8);

    // WGL and desktop GL directly, on the same window.
    HDC dc = GetDC(w);
    // No pixel format is set here, and wglCreateContext needs the window to have one, so this part
    // has to follow the EGL runs.
    HGLRC rc = wglCreateContext(dc);
    wglMakeCurrent(dc, rc);
    glViewport(0, 0, kWidth, kHeight);
    Calls gl;
    LoadCalls(&gl, FromDesktop);
    // Version 100 is GLSL ES 1.00, so the desktop driver compiles the same shader text as the ES
    // runs.
    Prepare(gl, "#version 100\n");
    const double direct = FrameMs(gl, [&] { SwapBuffers(dc); });
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(rc);

    printf("frame (draw, swap, glFinish), %d triangles, %dx%d, %d frames:\n", kTriangles, kWidth, kHeight,
           kFrames);
    printf("  project's EGL + ES 2.0, colour only:             %.3f ms\n", colourOnly);
    printf("  project's EGL + ES 2.0, depth 24 and stencil 8:  %.3f ms\n", withDepth);
    printf("  WGL + desktop GL:                                %.3f ms\n", direct);
    // Above 1 the libraries are slower: 1.2 ms against 1.0 ms prints 1.20x.
    printf("  ratios: %.2fx and %.2fx (goal: within 1.3x)\n", colourOnly / direct, withDepth / direct);
    DestroyWindow(w);
    return 0;
}
