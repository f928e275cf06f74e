// GLES test applications: through EGL they draw, frame after frame until
// asked to quit, a blue background, a red rectangle of two triangles whose
// edges lie on pixel boundaries (top left quarter, off centre, nearer the
// top so a flip shows) and a green triangle (bottom right), each in
// pixels of the EGL surface; after the fourth frame they describe the run
// in ram://shown.txt ("<width> <height> <version> show=<result> red=<bits>",
// the result of a k4xSurfaceShow made once a context is current and the red
// size of the configuration drawn with), or what failed.
//   GLES_APP_V2: OpenGL ES 2.0, a shader and float vertices.
//   GLES_APP_V1: OpenGL ES 1.1, GL_FIXED vertices and glColor4x.
// Settings of the group "test":
//   red     5: an RGB565 configuration (default 8: RGBA8888).
//   next    the application to queue: once ram://next.txt exists this one
//           ends and queues it with queued=1.
//   queued  1: queued by another; the rectangle and the triangle swap
//           colours, and the description goes to ram://shown2.txt.
//   pack    the GL_PACK_ALIGNMENT the application sets and leaves set.
//   clear   0 (ES 2.0): the background is cleared with the clear colour
//           the context starts with, never set (black).
#include "k4x.h"
#include "../support/k4x_testapp.h"
#include "egl_constants.h"

#include <stdio.h>

namespace {

using k4xtestapp::Append;

const GLenum kColorBufferBit = 0x4000, kTriangles = 0x0004, kFloat = 0x1406, kFixed = 0x140C;
const GLenum kVertexArray = 0x8074, kVersion = 0x1F02;

bool Fail(const char* what)
{
    char line[96];
    snprintf(line, sizeof line, "failed %s egl=%#x\n", what, (unsigned)eglGetError());
    Append("ram://shown.txt", line);
    return false;
}

// The two shapes as six vertices of pixel coordinates (top-down): the
// rectangle [w/4, w/2) x [h/8, h/4) and the triangle (w/2, h/2),
// (7w/8, h/2), (w/2, 7h/8).
void Shapes(int w, int h, float out[9][2])
{
    const float px[9][2] = {{w / 4.0f, h / 8.0f}, {w / 2.0f, h / 8.0f},        {w / 4.0f, h / 4.0f},
                            {w / 2.0f, h / 8.0f}, {w / 2.0f, h / 4.0f},        {w / 4.0f, h / 4.0f},
                            {w / 2.0f, h / 2.0f}, {7.0f * w / 8.0f, h / 2.0f}, {w / 2.0f, 7.0f * h / 8.0f}};
    for (int i = 0; i < 9; ++i) {
        out[i][0] = px[i][0] * 2.0f / (float)w - 1.0f;
        out[i][1] = 1.0f - px[i][1] * 2.0f / (float)h;
    }
}

bool g_swapped;
int g_clear = 1;

#if defined(GLES_APP_V2)
const int kVersionWanted = 2;
GLint g_colour;

bool Prepare(int w, int h)
{
    const char* vs = "attribute vec2 pos;\nvoid main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";
    const char* fs =
        "precision mediump float;\nuniform vec4 colour;\nvoid main() { gl_FragColor = colour; }\n";
    GLuint v = glCreateShader(0x8B31), f = glCreateShader(0x8B30);
    glShaderSource(v, 1, &vs, NULL);
    glShaderSource(f, 1, &fs, NULL);
    glCompileShader(v);
    glCompileShader(f);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, 0, "pos");
    glLinkProgram(p);
    GLint linked = 0;
    glGetProgramiv(p, 0x8B82, &linked);
    if (!linked) {
        char log[256] = "";
        glGetProgramInfoLog(p, sizeof log, NULL, log);
        Append("ram://shown.txt", log);
        return Fail("link");
    }
    glUseProgram(p);
    g_colour = glGetUniformLocation(p, "colour");
    static float vertices[9][2];
    Shapes(w, h, vertices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, kFloat, 0, 0, vertices);
    return true;
}

void Draw(void)
{
    if (g_clear)
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(kColorBufferBit);
    const float red = g_swapped ? 0.0f : 1.0f;
    glUniform4f(g_colour, red, 1.0f - red, 0.0f, 1.0f);
    glDrawArrays(kTriangles, 0, 6);
    glUniform4f(g_colour, 1.0f - red, red, 0.0f, 1.0f);
    glDrawArrays(kTriangles, 6, 3);
}
#else
const int kVersionWanted = 1;
GLfixed g_vertices[9][2];

bool Prepare(int w, int h)
{
    float v[9][2];
    Shapes(w, h, v);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 2; ++j)
            g_vertices[i][j] = (GLfixed)(v[i][j] * 65536.0f + (v[i][j] < 0 ? -0.5f : 0.5f));
    glEnableClientState(kVertexArray);
    glVertexPointer(2, kFixed, 0, g_vertices);
    return true;
}

void Draw(void)
{
    glClearColorx(0, 0, 0x10000, 0x10000);
    glClear(kColorBufferBit);
    const GLfixed red = g_swapped ? 0 : 0x10000;
    glColor4x(red, 0x10000 - red, 0, 0x10000);
    glDrawArrays(kTriangles, 0, 6);
    glColor4x(0x10000 - red, red, 0, 0x10000);
    glDrawArrays(kTriangles, 6, 3);
}
#endif

bool Exists(const char* name)
{
    k4xFile* f = k4xFileOpen(name, "rb");
    if (f != NULL)
        k4xFileClose(f);
    return f != NULL;
}

// The first configuration of the red size asked for: EGL puts the deeper
// ones first.
bool ChooseConfig(EGLDisplay d, EGLint red, EGLConfig* config)
{
    const EGLint green = red == 5 ? 6 : red;
    const EGLint attribs[] = {EGL_RED_SIZE,
                              red,
                              EGL_GREEN_SIZE,
                              green,
                              EGL_BLUE_SIZE,
                              red,
                              EGL_SURFACE_TYPE,
                              EGL_WINDOW_BIT,
                              EGL_RENDERABLE_TYPE,
                              kVersionWanted == 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT,
                              EGL_NONE};
    EGLConfig configs[16];
    EGLint n = 0;
    if (!eglChooseConfig(d, attribs, configs, 16, &n))
        return false;
    for (EGLint i = 0; i < n; ++i) {
        EGLint r = 0;
        if (eglGetConfigAttrib(d, configs[i], EGL_RED_SIZE, &r) && r == red) {
            *config = configs[i];
            return true;
        }
    }
    return false;
}

bool Run(void)
{
    int red = 8, queued = 0, pack = 0;
    char next[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetInt("test", "red", &red);
    k4xConfigGetInt("test", "queued", &queued);
    k4xConfigGetString("test", "next", next);
    k4xConfigGetInt("test", "pack", &pack);
    k4xConfigGetInt("test", "clear", &g_clear);
    g_swapped = queued != 0;
    const char* shownFile = queued ? "ram://shown2.txt" : "ram://shown.txt";
    EGLDisplay d = eglGetDisplay(NULL);
    if (d == NULL || !eglInitialize(d, NULL, NULL))
        return Fail("display");
    EGLConfig config;
    if (!ChooseConfig(d, red, &config))
        return Fail("config");
    EGLSurface s = eglCreateWindowSurface(d, config, (EGLNativeWindowType)k4xGLGetNativeWindow(), NULL);
    if (s == NULL)
        return Fail("surface");
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, kVersionWanted, EGL_NONE};
    EGLContext c = eglCreateContext(d, config, NULL, contextAttribs);
    if (c == NULL)
        return Fail("context");
    if (!eglMakeCurrent(d, s, s, c))
        return Fail("current");
    EGLint w = 0, h = 0;
    eglQuerySurface(d, s, EGL_WIDTH, &w);
    eglQuerySurface(d, s, EGL_HEIGHT, &h);
    if (!Prepare(w, h))
        return false;
    const GLenum kPackAlignment = 0x0D05;
    if (pack != 0)
        glPixelStorei(kPackAlignment, pack);
    const s32 show = k4xSurfaceShow();
    const bool queues = next[0] != '\0' && !queued;
    for (int frame = 0; !k4xDeviceCheckQuitRequest(); ++frame) {
        Draw();
        eglSwapBuffers(d, s);
        if (frame == 3) {
            char line[128];
            const GLubyte* version = glGetString(kVersion);
            snprintf(line, sizeof line, "%d %d %s show=%d red=%d\n", (int)w, (int)h,
                     version ? (const char*)version : "(null)", (int)show, red);
            Append(shownFile, line);
        }
        if (queues && frame >= 3 && Exists("ram://next.txt"))
            break;
        k4xDeviceYield(10);
    }
    eglMakeCurrent(d, NULL, NULL, NULL);
    eglDestroySurface(d, s);
    eglDestroyContext(d, c);
    eglTerminate(d);
    char settings[64];
    snprintf(settings, sizeof settings, "[test]\nqueued=1\nclear=%d\n", g_clear);
    if (queues && k4xDeviceExecPushNext(next, settings, NULL) != 0)
        return Fail("queue");
    return true;
}

}  // namespace

void k4xAppMain(void)
{
    if (Run())
        Append("ram://end.txt", "ended\n");
}
