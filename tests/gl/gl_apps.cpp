// Test applications for the GL runs: each makes its GL calls through the
// API table and leaves what it saw in ram://gl.txt; the recording double
// logs what reached it.
#include "k4x.h"

#if defined(GL_APP_HOLD)
#include <windows.h>
#endif

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

void Append(const char* text)
{
    k4xFile* f = k4xFileOpen("ram://gl.txt", "ab");
    if (f != NULL) {
        k4xFileWrite(text, 1, (u32)strlen(text), f);
        k4xFileClose(f);
    }
}

#if defined(GL_APP_NESTED)
// Called back by the library from inside glDrawElements: a second GL call
// while the first is in progress.
GLint CallBack(GLint count)
{
    GLenum inner = glGetError();
    char line[64];
    snprintf(line, sizeof line, "callback count=%d inner=%u\n", (int)count, (unsigned)inner);
    Append(line);
    return (GLint)inner + count;
}
#endif

}  // namespace

void k4xAppMain(void)
{
    // Locals the caller must find as it left them after each call.
    volatile u32 canary[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    char line[256];
#if defined(GL_APP_CALLS)
    Append("start\n");
    glClear(0x4000);
    glFlush();
    glTexImage2D(1, 2, 3, 4, 5, 6, 7, 8, (const GLvoid*)(uintptr_t)0x1234);
    glFrustumf(-1.5f, 1.5f, -2.25f, 2.25f, 0.5f, 100.0f);
    glColor4x(65536, -65536, 32768, 0x7fffffff);
    glUniform4f(7, 0.25f, -0.5f, 0.001f, 300000.0f);
    glClearColor(0.125f, 0.25f, 0.5f, 1.0f);
    EGLBoolean chose = eglChooseConfig((EGLDisplay)(uintptr_t)0x10, (const EGLint*)(uintptr_t)0x20,
                                       (EGLConfig*)(uintptr_t)0x30, 7, (EGLint*)(uintptr_t)0x40);
    GLenum error = glGetError();
    const GLubyte* version = glGetString(0x1F02);
    glHint(0x0C50, 0x1102);
    glCurrentPaletteMatrixOES(3);
    glTexEnvi(0x2300, 0x2200, 0x2100);
    glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
    EGLBoolean bound = eglBindAPI(0x30A0);
    snprintf(line, sizeof line, "chose=%u error=%u version=%s bound=%u gles=%#x egl=%#x\n", (unsigned)chose,
             (unsigned)error, version ? (const char*)version : "(null)", (unsigned)bound,
             (unsigned)k4xGLGetInt(0), (unsigned)k4xGLGetInt(1));
    Append(line);
#elif defined(GL_APP_NESTED)
    glDrawElements(4, 6, 0x1403, (const GLvoid*)&CallBack);
    Append("outer returned\n");
    // The outer call's state was left as it was: a further call is no
    // nested one.
    glFlush();
    snprintf(line, sizeof line, "after error=%u\n", (unsigned)glGetError());
    Append(line);
#elif defined(GL_APP_BIGSTACK)
    glFinish();
    Append("finished\n");
#elif defined(GL_APP_FAULT)
    k4xDeviceExecPushNext("gl_after", NULL, NULL);
    Append("fault start\n");
    // An address the library cannot read: nothing is mapped there.
    glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, (const GLvoid*)(uintptr_t)16);
    Append("not reached\n");
#elif defined(GL_APP_FRAMES)
    // Three frames on the display the double answers, then the picture
    // stays until the window is closed.
    EGLDisplay d = eglGetDisplay(NULL);
    EGLBoolean initialised = eglInitialize(d, NULL, NULL);
    EGLSurface s =
        eglCreateWindowSurface(d, (EGLConfig)(uintptr_t)1, (EGLNativeWindowType)k4xGLGetNativeWindow(), NULL);
    EGLContext c = eglCreateContext(d, (EGLConfig)(uintptr_t)1, NULL, NULL);
    EGLBoolean made = eglMakeCurrent(d, s, s, c);
    snprintf(line, sizeof line, "initialised=%u made=%u\n", (unsigned)initialised, (unsigned)made);
    Append(line);
    for (int frame = 0; frame < 3; ++frame) {
        glClear(0x4000);
        snprintf(line, sizeof line, "frame %d swap=%u\n", frame, (unsigned)eglSwapBuffers(d, s));
        Append(line);
        k4xDeviceYield(10);
    }
    // A library function through eglGetProcAddress, called with the C
    // convention.
    typedef void (*FlushFn)(void);
    FlushFn flush = (FlushFn)eglGetProcAddress("glFlush");
    snprintf(line, sizeof line, "proc same=%d unknown=%s\n",
             flush != NULL && flush == (FlushFn)eglGetProcAddress("glFlush"),
             eglGetProcAddress("glNoSuchFunction") == NULL ? "null" : "set");
    Append(line);
    if (flush != NULL)
        flush();
    Append("frames done\n");
    while (!k4xDeviceCheckQuitRequest())
        k4xDeviceYield(20);
    eglTerminate(d);
#elif defined(GL_APP_HOLD)
    // The application's own reference to the GL library, in use, then the
    // next application, whose start loads the libraries again.
    int hold = 0;
    k4xConfigGetInt("test", "hold", &hold);
    if (hold != 0) {
        typedef void(APIENTRY * FlushFn)(void);
        HMODULE own = LoadLibraryA("libgles_cm.dll");
        FlushFn flush = own != NULL ? (FlushFn)(void*)GetProcAddress(own, "glFlush") : NULL;
        if (flush != NULL)
            flush();
        Append(flush != NULL ? "held\n" : "not held\n");
    }
    glClear(0x4000);
    k4xDeviceExecPushNext("gl_after", NULL, NULL);
#elif defined(GL_APP_AFTER)
    static const u8 pixels[4 * 4 * 4] = {1, 2, 3, 4};
    glClear(0x4000);
    glTexImage2D(0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, pixels);
    Append("after ok\n");
#endif
    snprintf(line, sizeof line, "canary %s\nend\n",
             canary[0] == 0x11111111u && canary[1] == 0x22222222u && canary[2] == 0x33333333u &&
                     canary[3] == 0x44444444u
                 ? "kept"
                 : "broken");
    Append(line);
}
