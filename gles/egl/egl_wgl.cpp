// libEGL.dll: EGL 1.4 over WGL. A display per device context; a fixed set
// of configurations; window and pbuffer surfaces, each rendering into a
// framebuffer object of its size that OpenGL ES framebuffer 0 stands for;
// contexts speaking OpenGL ES 1.x or 2.0 (the two ES libraries give the
// desktop context that face). A window surface's swap blits its
// framebuffer object to the window while the window is visible and keeps
// it, so a read after the swap sees the finished frame. A surface on a
// window that is visible when it is made, whose pixel format has the
// configuration's colour buffer, draws into the window itself instead:
// its frames are not copied and its swap keeps nothing. It turns into the
// framebuffer-object kind, from the frame it holds, when the application
// asks for EGL_BUFFER_PRESERVED or a depth or stencil test that would use
// a buffer of the window's the configuration lacks.
//
// Every handle an application passes is looked up in the library's own
// tables, never trusted; an unknown one is the matching EGL error.
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "egl_constants.h"
#include "k4x/k4x_gl_types.h"
#include "k4xgles_shared.h"

#if defined(__i386__)
// Keeps tables of displays, surfaces and contexts and turns EGL calls into lookups, checks and
// changes of those records. GL work begins in eglMakeCurrent: it makes the WGL context current,
// PrepareFramebuffer builds or resizes what each surface draws into, and BindCurrent binds it and
// publishes it in the calling thread's k4xGlesCurrent record. eglSwapBuffers shows the frame, then
// repeats the resize and bind steps. g_lock guards the tables, while t_error is per thread.
// Objects destroyed while current are marked, and ReleaseCurrent deletes them.
#define EGLAPI_CALL __stdcall
#else
#define EGLAPI_CALL
#endif

namespace {

// The configurations: colour 565 or 8888, depth 0, 16 or 24, stencil 0 or
// 8; every one for windows and pbuffers, OpenGL ES 1.x and 2.0.
struct Config {
    // id must be the entry's position in kConfigs counted from 1: ConfigHandle makes handles from
    // id, and LookupConfig turns them back with kConfigs[i - 1].
    EGLint id, red, green, blue, alpha, depth, stencil;
};
/* clang-format off */
const Config kConfigs[] = {
    {1, 5, 6, 5, 0, 0, 0},  {2, 5, 6, 5, 0, 0, 8},  {3, 5, 6, 5, 0, 16, 0}, {4, 5, 6, 5, 0, 16, 8},
    {5, 5, 6, 5, 0, 24, 0}, {6, 5, 6, 5, 0, 24, 8}, {7, 8, 8, 8, 8, 0, 0},  {8, 8, 8, 8, 8, 0, 8},
    {9, 8, 8, 8, 8, 16, 0}, {10, 8, 8, 8, 8, 16, 8}, {11, 8, 8, 8, 8, 24, 0}, {12, 8, 8, 8, 8, 24, 8},
};
/* clang-format on */
constexpr int kConfigCount = sizeof kConfigs / sizeof *kConfigs;
constexpr EGLint kSurfaceTypes = EGL_WINDOW_BIT | EGL_PBUFFER_BIT;
constexpr EGLint kRenderableTypes = EGL_OPENGL_ES_BIT | EGL_OPENGL_ES2_BIT;
constexpr EGLint kMaxPbufferSize = 4096;

// One slot per native device context. Its handle is the slot's index plus 1, so 0 stays free for
// no display. A used slot is not given back: after eglTerminate the handle still names it and
// eglInitialize can start it again.
struct Display {
    HDC nativeDisplay = NULL;
    bool used = false;
    bool initialised = false;
    // A hidden window of the library's own: contexts are made on its
    // device context, and pbuffers draw through it.
    HWND window = NULL;
    HDC dc = NULL;
};
constexpr int kMaxDisplays = 16;
Display g_displays[kMaxDisplays];

struct Context;

// A drawable with its rendering target. dc is the window's own for a window surface but borrowed
// from the display for a pbuffer, which decides what DeleteSurface releases. The framebuffer and
// renderbuffer names belong to owner's context; they are 0 while the surface is direct.
struct Surface {
    Display* display = nullptr;
    const Config* config = nullptr;
    HWND window = NULL;  // NULL for a pbuffer
    HDC dc = NULL;
    EGLint width = 0, height = 0;
    EGLint swapBehavior = EGL_BUFFER_PRESERVED;
    // Draws into the window's own buffers: framebuffer 0 is the window's.
    bool direct = false;
    // Was direct: its framebuffer object starts from the window's frame.
    bool seedFromWindow = false;
    // The framebuffer object and its renderbuffers, made in owner.
    Context* owner = nullptr;
    // depth is one renderbuffer for depth and stencil together, and 0 when the configuration has
    // neither.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    // The size the renderbuffers were last given; it can lag behind width and height until the
    // next StoreSurface.
    EGLint storedWidth = 0, storedHeight = 0;
    bool destroyPending = false;
};

// A WGL context and the ES version it stands for. draw and read are set while it is current on
// currentThread; ReleaseCurrent clears all three.
struct Context {
    Display* display = nullptr;
    const Config* config = nullptr;
    EGLint version = 1;
    unsigned serial = 0;  // never given twice: the ES libraries key their state by it
    HGLRC rc = NULL;
    bool viewportSet = false;
    bool destroyPending = false;
    DWORD currentThread = 0;  // 0: current on no thread
    Surface* draw = nullptr;
    Surface* read = nullptr;
};

std::recursive_mutex g_lock;
std::vector<Surface*> g_surfaces;
std::vector<Context*> g_contexts;
// Each thread has its own last error, so it can be used without g_lock.
thread_local EGLint t_error = EGL_SUCCESS;

EGLBoolean Fail(EGLint error)
{
    t_error = error;
    return EGL_FALSE;
}

template <typename T>
T* FailNull(EGLint error)
{
    t_error = error;
    return nullptr;
}

// The desktop framebuffer-object calls, looked up in a current context.
struct FboCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
    bool ready;
};
FboCalls g_fbo;

// Needs a current context, so eglMakeCurrent calls it right after wglMakeCurrent. A missing
// function gives false and fails the make-current, so code that runs later uses the pointers
// without testing them.
bool LoadFboCalls(void)
{
    if (g_fbo.ready)
        return true;
    g_fbo.genFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)k4xGlesDesktopProc("glGenFramebuffers");
    g_fbo.deleteFramebuffers = (PFNGLDELETEFRAMEBUFFERSPROC)k4xGlesDesktopProc("glDeleteFramebuffers");
    g_fbo.bindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)k4xGlesDesktopProc("glBindFramebuffer");
    g_fbo.genRenderbuffers = (PFNGLGENRENDERBUFFERSPROC)k4xGlesDesktopProc("glGenRenderbuffers");
    g_fbo.deleteRenderbuffers = (PFNGLDELETERENDERBUFFERSPROC)k4xGlesDesktopProc("glDeleteRenderbuffers");
    g_fbo.bindRenderbuffer = (PFNGLBINDRENDERBUFFERPROC)k4xGlesDesktopProc("glBindRenderbuffer");
    g_fbo.renderbufferStorage = (PFNGLRENDERBUFFERSTORAGEPROC)k4xGlesDesktopProc("glRenderbufferStorage");
    g_fbo.framebufferRenderbuffer =
        (PFNGLFRAMEBUFFERRENDERBUFFERPROC)k4xGlesDesktopProc("glFramebufferRenderbuffer");
    g_fbo.blitFramebuffer = (PFNGLBLITFRAMEBUFFERPROC)k4xGlesDesktopProc("glBlitFramebuffer");
    g_fbo.ready = g_fbo.genFramebuffers && g_fbo.deleteFramebuffers && g_fbo.bindFramebuffer &&
                  g_fbo.genRenderbuffers && g_fbo.deleteRenderbuffers && g_fbo.bindRenderbuffer &&
                  g_fbo.renderbufferStorage && g_fbo.framebufferRenderbuffer && g_fbo.blitFramebuffer;
    return g_fbo.ready;
}

// Handle 1 names slot 0 and handle 16 slot 15; 0, 17 and slots not handed out give null. It sets
// no error itself.
Display* LookupDisplay(EGLDisplay handle)
{
    uintptr_t i = (uintptr_t)handle;
    if (i == 0 || i > kMaxDisplays || !g_displays[i - 1].used)
        return nullptr;
    return &g_displays[i - 1];
}

// The initialised display of handle, or null with the error set.
Display* InitialisedDisplay(EGLDisplay handle)
{
    Display* d = LookupDisplay(handle);
    if (d == nullptr)
        return FailNull<Display>(EGL_BAD_DISPLAY);
    if (!d->initialised)
        return FailNull<Display>(EGL_NOT_INITIALIZED);
    return d;
}

const Config* LookupConfig(EGLConfig handle)
{
    uintptr_t i = (uintptr_t)handle;
    return i >= 1 && i <= (uintptr_t)kConfigCount ? &kConfigs[i - 1] : nullptr;
}

EGLConfig ConfigHandle(const Config* c)
{
    return (EGLConfig)(uintptr_t)c->id;
}

// The initialised display and the configuration the handles name; false
// with the error set when either is not one.
bool DisplayAndConfig(EGLDisplay dpy, EGLConfig config, Display** d, const Config** c)
{
    if ((*d = InitialisedDisplay(dpy)) == nullptr)
        return false;
    if ((*c = LookupConfig(config)) == nullptr) {
        t_error = EGL_BAD_CONFIG;
        return false;
    }
    return true;
}

// The handle is compared as a pointer with the listed surfaces and is not read through. One marked
// destroyPending is not found, so a destroyed surface that is still current can be drawn to but no
// longer named.
Surface* LookupSurface(Display* d, EGLSurface handle)
{
    for (Surface* s : g_surfaces)
        if (s == handle && s->display == d && !s->destroyPending)
            return s;
    return nullptr;
}

Context* LookupContext(Display* d, EGLContext handle)
{
    for (Context* c : g_contexts)
        if (c == handle && c->display == d && !c->destroyPending)
            return c;
    return nullptr;
}

// The same request serves the hidden window, on which the contexts are created, and the
// application's windows, because wglMakeCurrent needs a device context whose pixel format matches
// the context's.
bool SetPixelFormatOf(HDC dc)
{
    // Windows lets a window's pixel format be set once, so one chosen earlier is kept;
    // FormatServes then looks at what it really is.
    if (GetPixelFormat(dc) != 0)
        return true;
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(dc, &pfd);
    return format != 0 && SetPixelFormat(dc, format, &pfd);
}

// Whether drawing into the device context's pixel format gives what the
// configuration's own buffers would: the same colour buffer, and depth
// and stencil buffers of its sizes where it has them (where it has none,
// the window's stay unused: see K4XGLES_LACKS_*).
bool FormatServes(HDC dc, const Config* c)
{
    PIXELFORMATDESCRIPTOR pfd = {};
    const int format = GetPixelFormat(dc);
    if (format == 0 || DescribePixelFormat(dc, format, sizeof pfd, &pfd) == 0)
        return false;
    // Take a window of 8888 with 24-bit depth and 8-bit stencil. Configuration 12 passes,
    // configuration 1 fails on red, 5 against 8, and configuration 9 fails on depth, 16 against
    // 24. Configuration 7 has neither depth nor stencil and passes, with both then reported by
    // WindowLacks.
    return (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0 && pfd.iPixelType == PFD_TYPE_RGBA &&
           pfd.cRedBits == c->red && pfd.cGreenBits == c->green && pfd.cBlueBits == c->blue &&
           pfd.cAlphaBits == c->alpha && (c->depth == 0 || pfd.cDepthBits == c->depth) &&
           (c->stencil == 0 || pfd.cStencilBits == c->stencil);
}

// The buffers of the window's a direct surface's configuration lacks.
unsigned WindowLacks(const Surface* s)
{
    // A surface with a framebuffer object has just its configuration's buffers attached, so there
    // is no extra buffer to report.
    if (s == nullptr || !s->direct)
        return 0;
    return (s->config->depth == 0 ? K4XGLES_LACKS_DEPTH : 0u) |
           (s->config->stencil == 0 ? K4XGLES_LACKS_STENCIL : 0u);
}

HWND MakeHiddenWindow(void)
{
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(NULL);
    if (!registered) {
        WNDCLASSA wc = {};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = instance;
        wc.lpszClassName = "k4xEGLContextWindow";
        // A load of this library before (the previous application's) left
        // the class registered: the process's, with user32's procedure.
        if (RegisterClassA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return NULL;
        registered = true;
    }
    return CreateWindowExA(0, "k4xEGLContextWindow", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, instance, NULL);
}

void ClientSize(HWND window, EGLint* w, EGLint* h)
{
    RECT r = {};
    GetClientRect(window, &r);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
}

// Storage for the surface's size in the current context (its owner).
void StoreSurface(Surface* s)
{
    // A window's size is read anew each time, which is how a resize is noticed: nothing here
    // listens for window messages.
    if (s->window != NULL)
        ClientSize(s->window, &s->width, &s->height);
    // A direct surface has no storage of its own. An unchanged size keeps the old storage, since
    // giving it again would lose the frame in it.
    if (s->direct || (s->width == s->storedWidth && s->height == s->storedHeight))
        return;
    EGLint w = s->width > 0 ? s->width : 1, h = s->height > 0 ? s->height : 1;
    g_fbo.bindRenderbuffer(GL_RENDERBUFFER, s->colour);
    g_fbo.renderbufferStorage(GL_RENDERBUFFER, s->config->alpha == 0 ? GL_RGB565 : GL_RGBA8, w, h);
    if (s->depth != 0) {
        // 24-bit depth is stored with stencil even where only depth is
        // attached: the window's format, so that a frame blits over whole.
        GLenum format =
            s->config->stencil != 0 || s->config->depth == 24 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16;
        g_fbo.bindRenderbuffer(GL_RENDERBUFFER, s->depth);
        g_fbo.renderbufferStorage(GL_RENDERBUFFER, format, w, h);
    }
    g_fbo.bindRenderbuffer(GL_RENDERBUFFER, 0);
    s->storedWidth = s->width;
    s->storedHeight = s->height;
}

// Forgets the surface's framebuffer object, deleting it where that is possible. In another context
// the same numbers could name the application's objects, so there the names are dropped without a
// delete.
void ReleaseFramebuffer(Surface* s)
{
    // Only in the owner's context: names are the context's.
    if (s->framebuffer != 0 && s->owner != nullptr && wglGetCurrentContext() == s->owner->rc) {
        g_fbo.deleteFramebuffers(1, &s->framebuffer);
        g_fbo.deleteRenderbuffers(1, &s->colour);
        if (s->depth != 0)
            g_fbo.deleteRenderbuffers(1, &s->depth);
    }
    s->framebuffer = s->colour = s->depth = 0;
    s->storedWidth = s->storedHeight = 0;
    s->owner = nullptr;
}

// The window's frame and the buffers of the configuration's copied into
// the surface's new framebuffer object (bound), with the window's
// drawable current. What the copy raises is the library's, not the
// application's: an error the application had not fetched yet is kept
// for its next glGetError.
void SeedFromWindow(Surface* s)
{
    k4xGlesCurrent* cur = k4xGlesThreadCurrent();
    // glGetError clears what it returns, so the application's error has to be saved before the
    // loop at the end empties the queue. An error saved earlier wins, as GL reports the first one.
    const GLenum pending = glGetError();
    if (pending != GL_NO_ERROR && cur->pendingError == GL_NO_ERROR)
        cur->pendingError = pending;
    // Blits obey the scissor test, which would cut the copy down to the application's rectangle.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    g_fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g_fbo.bindFramebuffer(GL_DRAW_FRAMEBUFFER, s->framebuffer);
    const EGLint w = s->storedWidth, h = s->storedHeight;
    // Colour goes on its own: a blit that raises an error copies nothing, so a depth or stencil
    // copy the driver refuses does not cost the picture.
    g_fbo.blitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    GLbitfield ancillary = 0;
    if (s->config->depth != 0)
        ancillary |= GL_DEPTH_BUFFER_BIT;
    if (s->config->stencil != 0)
        ancillary |= GL_STENCIL_BUFFER_BIT;
    if (ancillary != 0)
        g_fbo.blitFramebuffer(0, 0, w, h, 0, 0, w, h, ancillary, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The surface's framebuffer object in context c (current), made or
// resized as needed.
bool PrepareFramebuffer(Surface* s, Context* c)
{
    // There are three cases: a direct surface is checked and perhaps converted, one without
    // buffers in c gets new ones, and one already owned by c is just resized. c must be current
    // and its draw surface already set.
    const unsigned lacks = WindowLacks(s);
    // For example, configuration 7 has no depth, so with GL_DEPTH_TEST on every fragment should
    // pass, while the window's 24-bit depth buffer could reject some. The converted surface has no
    // depth attachment, so the test rejects nothing.
    if (s->direct && (s->swapBehavior == EGL_BUFFER_PRESERVED || c->draw != s ||
                      ((lacks & K4XGLES_LACKS_DEPTH) != 0 && glIsEnabled(GL_DEPTH_TEST)) ||
                      ((lacks & K4XGLES_LACKS_STENCIL) != 0 && glIsEnabled(GL_STENCIL_TEST)))) {
        // The window's buffers keep nothing over a swap, the surface is
        // read while another is drawn, or a test would use a buffer the
        // configuration lacks: from now on the surface draws into a
        // framebuffer object of its own.
        s->direct = false;
        // Asks for the window's frame to be carried over; clearing owner makes the building branch
        // below run. direct is set to true just at creation, so the change lasts for the life of
        // the surface.
        s->seedFromWindow = true;
        s->owner = nullptr;
    }
    if (s->direct) {
        s->owner = c;
        StoreSurface(s);
        return true;
    }
    if (s->owner != c) {
        ReleaseFramebuffer(s);
        s->owner = c;
        g_fbo.genFramebuffers(1, &s->framebuffer);
        g_fbo.genRenderbuffers(1, &s->colour);
        if (s->config->depth != 0 || s->config->stencil != 0)
            g_fbo.genRenderbuffers(1, &s->depth);
        StoreSurface(s);
        g_fbo.bindFramebuffer(GL_FRAMEBUFFER, s->framebuffer);
        g_fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->colour);
        if (s->depth != 0) {
            // Attachments follow the configuration and not the storage: configuration 11 has
            // packed depth and stencil storage, yet attaches depth alone, so a stencil test has no
            // buffer to use.
            if (s->config->depth != 0)
                g_fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->depth);
            if (s->config->stencil != 0)
                g_fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                              s->depth);
        }
        // The window's frame can be read just while its device context is current, that is when s
        // is the draw surface. A surface used for reading alone takes the other branch.
        if (s->seedFromWindow && c->draw == s) {
            SeedFromWindow(s);
        } else {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        s->seedFromWindow = false;
        return true;
    }
    StoreSurface(s);
    return true;
}

void LeaveWindow(void);

// Publishes c, or nothing for null, in the calling thread's record and binds its framebuffers. It
// has to run after a surface's framebuffer name or direct flag changes, or the record keeps the
// old values. For a context it also replaces the framebuffer bindings.
void BindCurrent(Context* c)
{
    k4xGlesCurrent* cur = k4xGlesThreadCurrent();
    if (cur->context != c)
        cur->pendingError = 0;  // the layer's errors are the context's
    cur->context = c;
    cur->clientVersion = c != nullptr ? c->version : 0;
    cur->contextSerial = c != nullptr ? c->serial : 0;
    // 0 for a direct surface, where framebuffer 0 is the window itself; otherwise the object that
    // stands in for framebuffer 0.
    cur->drawFramebuffer = c != nullptr && c->draw != nullptr ? c->draw->framebuffer : 0;
    cur->readFramebuffer = c != nullptr && c->read != nullptr ? c->read->framebuffer : 0;
    cur->windowLacks = c != nullptr ? WindowLacks(c->draw) : 0;
    // Set just while the window has a buffer the configuration lacks; otherwise a depth or stencil
    // test gives no reason to leave the window.
    cur->leaveWindow = cur->windowLacks != 0 ? LeaveWindow : nullptr;
    if (c != nullptr) {
        g_fbo.bindFramebuffer(GL_DRAW_FRAMEBUFFER, cur->drawFramebuffer);
        g_fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, cur->readFramebuffer);
    }
}

// The current context's draw surface leaves its window for a framebuffer
// object holding its frame; the application's own bindings stay.
void LeaveWindow(void)
{
    // This can come between the application's own GL calls, unlike the conversions at make-current
    // and swap, so the bindings have to be put back at the end.
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Context* c = (Context*)k4xGlesThreadCurrent()->context;
    if (c == nullptr || c->draw == nullptr || !c->draw->direct)
        return;
    // Read first, since PrepareFramebuffer and BindCurrent rebind all three.
    GLint draw = 0, read = 0, renderbuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    Surface* s = c->draw;
    // Converted here directly: the test that calls for it may not be enabled yet, and
    // PrepareFramebuffer's own condition would then miss it.
    s->direct = false;
    s->seedFromWindow = true;
    s->owner = nullptr;
    PrepareFramebuffer(s, c);
    BindCurrent(c);
    // A 0 meant the window, for which BindCurrent has already bound the new framebuffer object; a
    // binding other than 0 is restored.
    if (draw != 0)
        g_fbo.bindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw);
    if (read != 0)
        g_fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
    g_fbo.bindRenderbuffer(GL_RENDERBUFFER, (GLuint)renderbuffer);
}

// s must be listed in g_surfaces and not be in use. Its GL objects are deleted just while the
// owner's context is current, which is why ReleaseCurrent calls this before it lets the context
// go.
void DeleteSurface(Surface* s)
{
    ReleaseFramebuffer(s);
    // A pbuffer's dc belongs to the display and is left alone.
    if (s->window != NULL && s->dc != NULL)
        ReleaseDC(s->window, s->dc);
    g_surfaces.erase(std::find(g_surfaces.begin(), g_surfaces.end(), s));
    delete s;
}

void DeleteContext(Context* c)
{
    // The names die with the context. Clearing them keeps a surface that lives on from using them
    // in another context, and its owner from pointing at freed memory.
    for (Surface* s : g_surfaces)
        if (s->owner == c) {
            s->owner = nullptr;
            s->framebuffer = s->colour = s->depth = 0;
            s->storedWidth = s->storedHeight = 0;
        }
    if (c->rc != NULL)
        wglDeleteContext(c->rc);
    // A serial, unlike an address, does not come back for a later context, so state kept under it
    // is not mistaken for another's.
    k4xGlesContextDeleted(c->serial);
    g_contexts.erase(std::find(g_contexts.begin(), g_contexts.end(), c));
    delete c;
}

// Releases what is current on the calling thread, finishing deletions
// that waited for it.
void ReleaseCurrent(void)
{
    Context* c = (Context*)k4xGlesThreadCurrent()->context;
    if (c == nullptr)
        return;
    Surface* draw = c->draw;
    Surface* read = c->read;
    c->currentThread = 0;
    c->draw = c->read = nullptr;
    // The WGL context is still current here, so ReleaseFramebuffer can delete the GL objects;
    // after the wglMakeCurrent below it could just forget them.
    if (draw != nullptr && draw->destroyPending)
        DeleteSurface(draw);
    // One surface may serve for both drawing and reading; the comparison keeps it from being
    // deleted twice.
    if (read != nullptr && read != draw && read->destroyPending)
        DeleteSurface(read);
    wglMakeCurrent(NULL, NULL);
    BindCurrent(nullptr);
    // Comes last, when BindCurrent has dropped the thread's pointer to the context.
    if (c->destroyPending)
        DeleteContext(c);
}

// Tells whether a context current on some thread draws to or reads from s; if so, its deletion has
// to wait for ReleaseCurrent.
bool SurfaceInUse(const Surface* s)
{
    for (const Context* c : g_contexts)
        if (c->currentThread != 0 && (c->draw == s || c->read == s))
            return true;
    return false;
}

// Serves both eglGetConfigAttrib and the matching in eglChooseConfig, so a choice and a later
// query agree. Callers must test known, since the 0 returned for an unknown attribute is also a
// real value.
EGLint ConfigAttribute(const Config* c, EGLint attribute, bool* known)
{
    *known = true;
    switch (attribute) {
    case EGL_BUFFER_SIZE: return c->red + c->green + c->blue + c->alpha;
    case EGL_RED_SIZE: return c->red;
    case EGL_GREEN_SIZE: return c->green;
    case EGL_BLUE_SIZE: return c->blue;
    case EGL_ALPHA_SIZE: return c->alpha;
    case EGL_DEPTH_SIZE: return c->depth;
    case EGL_STENCIL_SIZE: return c->stencil;
    case EGL_CONFIG_ID: return c->id;
    case EGL_SURFACE_TYPE: return kSurfaceTypes;
    case EGL_RENDERABLE_TYPE:
    case EGL_CONFORMANT: return kRenderableTypes;
    case EGL_COLOR_BUFFER_TYPE: return EGL_RGB_BUFFER;
    case EGL_CONFIG_CAVEAT:
    case EGL_TRANSPARENT_TYPE: return EGL_NONE;
    case EGL_MAX_PBUFFER_WIDTH:
    case EGL_MAX_PBUFFER_HEIGHT: return kMaxPbufferSize;
    case EGL_MAX_PBUFFER_PIXELS: return kMaxPbufferSize * kMaxPbufferSize;
    case EGL_MIN_SWAP_INTERVAL: return 0;
    case EGL_MAX_SWAP_INTERVAL: return 1;
    case EGL_LEVEL:
    case EGL_SAMPLES:
    case EGL_SAMPLE_BUFFERS:
    case EGL_NATIVE_RENDERABLE:
    case EGL_NATIVE_VISUAL_ID:
    case EGL_NATIVE_VISUAL_TYPE:
    case EGL_BIND_TO_TEXTURE_RGB:
    case EGL_BIND_TO_TEXTURE_RGBA:
    case EGL_LUMINANCE_SIZE:
    case EGL_ALPHA_MASK_SIZE:
    case EGL_TRANSPARENT_RED_VALUE:
    case EGL_TRANSPARENT_GREEN_VALUE:
    case EGL_TRANSPARENT_BLUE_VALUE: return 0;
    default: *known = false; return 0;
    }
}

// Whether a configuration meets one requested attribute (known already).
bool Meets(const Config* c, EGLint attribute, EGLint wanted)
{
    // EGL_DONT_CARE is -1, which the bit test below would read as a request for all bits.
    if (wanted == EGL_DONT_CARE)
        return true;
    bool known;
    EGLint have = ConfigAttribute(c, attribute, &known);
    switch (attribute) {
    case EGL_SURFACE_TYPE:
    case EGL_RENDERABLE_TYPE:
    case EGL_CONFORMANT: return (have & wanted) == wanted;
    case EGL_CONFIG_ID:
    case EGL_LEVEL:
    case EGL_CONFIG_CAVEAT:
    case EGL_COLOR_BUFFER_TYPE:
    case EGL_TRANSPARENT_TYPE:
    case EGL_NATIVE_RENDERABLE:
    case EGL_NATIVE_VISUAL_TYPE:
    case EGL_BIND_TO_TEXTURE_RGB:
    case EGL_BIND_TO_TEXTURE_RGBA:
    case EGL_MIN_SWAP_INTERVAL:
    case EGL_MAX_SWAP_INTERVAL: return have == wanted;
    case EGL_MAX_PBUFFER_WIDTH:
    case EGL_MAX_PBUFFER_HEIGHT:
    case EGL_MAX_PBUFFER_PIXELS:
    case EGL_NATIVE_VISUAL_ID:
    case EGL_TRANSPARENT_RED_VALUE:
    case EGL_TRANSPARENT_GREEN_VALUE:
    case EGL_TRANSPARENT_BLUE_VALUE: return true;  // ignored when choosing
    // A requested depth of 16 is met by 16 and by 24; a request of 1 excludes just the
    // configurations without depth.
    default: return have >= wanted;                // sizes: at least
    }
}

}  // namespace

extern "C" {

EGLint EGLAPI_CALL eglGetError(void)
{
    EGLint e = t_error;
    t_error = EGL_SUCCESS;
    return e;
}

// The same device context gives the same handle each time, and NULL, the default display, is a key
// like the others. When all 16 slots are used it returns NULL and leaves the error at EGL_SUCCESS.
EGLDisplay EGLAPI_CALL eglGetDisplay(EGLNativeDisplayType native)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    t_error = EGL_SUCCESS;
    for (int i = 0; i < kMaxDisplays; ++i)
        if (g_displays[i].used && g_displays[i].nativeDisplay == (HDC)native)
            return (EGLDisplay)(uintptr_t)(i + 1);
    for (int i = 0; i < kMaxDisplays; ++i)
        if (!g_displays[i].used) {
            g_displays[i] = Display();
            g_displays[i].used = true;
            g_displays[i].nativeDisplay = (HDC)native;
            return (EGLDisplay)(uintptr_t)(i + 1);
        }
    return NULL;
}

// Makes the display's hidden window when it is not initialised; further calls just report the
// version again. major and minor may be null.
EGLBoolean EGLAPI_CALL eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = LookupDisplay(dpy);
    if (d == nullptr)
        return Fail(EGL_BAD_DISPLAY);
    if (!d->initialised) {
        d->window = MakeHiddenWindow();
        d->dc = d->window != NULL ? GetDC(d->window) : NULL;
        if (d->dc == NULL || !SetPixelFormatOf(d->dc)) {
            if (d->window != NULL)
                DestroyWindow(d->window);
            d->window = NULL;
            d->dc = NULL;
            return Fail(EGL_NOT_INITIALIZED);
        }
        d->initialised = true;
    }
    if (major != NULL)
        *major = 1;
    if (minor != NULL)
        *minor = 4;
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// Ends the display's objects but keeps its slot. Contexts go before surfaces: DeleteContext wipes
// the framebuffer names its surfaces held, so these need no GL delete. Terminating an
// uninitialised display succeeds and does nothing.
EGLBoolean EGLAPI_CALL eglTerminate(EGLDisplay dpy)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = LookupDisplay(dpy);
    if (d == nullptr)
        return Fail(EGL_BAD_DISPLAY);
    if (d->initialised) {
        // What is current somewhere stays until it is released there.
        for (Context* c : std::vector<Context*>(g_contexts))
            if (c->display == d) {
                if (c->currentThread == 0)
                    DeleteContext(c);
                else
                    c->destroyPending = true;
            }
        bool pending = false;
        // Goes over a copy of the list, as DeleteSurface erases from g_surfaces.
        for (Surface* s : std::vector<Surface*>(g_surfaces))
            if (s->display == d) {
                if (!SurfaceInUse(s))
                    DeleteSurface(s);
                else
                    s->destroyPending = pending = true;
            }
        // A context still listed is current somewhere and may be drawing through the hidden
        // window's device context.
        for (const Context* c : g_contexts)
            pending = pending || c->display == d;
        // The display's window goes with the last of its objects.
        if (!pending && d->window != NULL) {
            ReleaseDC(d->window, d->dc);
            DestroyWindow(d->window);
            d->window = NULL;
            d->dc = NULL;
        }
        d->initialised = false;
    }
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

const char* EGLAPI_CALL eglQueryString(EGLDisplay dpy, EGLint name)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (InitialisedDisplay(dpy) == nullptr)
        return NULL;
    t_error = EGL_SUCCESS;
    switch (name) {
    case EGL_VENDOR: return "k4x";
    case EGL_VERSION: return "1.4 k4x over WGL";
    case EGL_EXTENSIONS: return "";
    case EGL_CLIENT_APIS: return "OpenGL_ES";
    default: return FailNull<const char>(EGL_BAD_PARAMETER);
    }
}

// With configs null it counts all 12. Otherwise it writes up to size handles in table order and
// reports how many, so a size of 5 gives ids 1 to 5.
EGLBoolean EGLAPI_CALL eglGetConfigs(EGLDisplay dpy, EGLConfig* configs, EGLint size, EGLint* count)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (InitialisedDisplay(dpy) == nullptr)
        return EGL_FALSE;
    if (count == NULL)
        return Fail(EGL_BAD_PARAMETER);
    EGLint n = 0;
    for (int i = 0; i < kConfigCount && (configs == NULL || n < size); ++i, ++n)
        if (configs != NULL)
            configs[n] = ConfigHandle(&kConfigs[i]);
    *count = n;
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// Filters kConfigs by the attributes asked for and the defaults, sorts what is left and hands out
// up to size handles. No match is a success with a count of 0.
EGLBoolean EGLAPI_CALL eglChooseConfig(EGLDisplay dpy, const EGLint* attribs, EGLConfig* configs, EGLint size,
                                       EGLint* count)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (InitialisedDisplay(dpy) == nullptr)
        return EGL_FALSE;
    if (count == NULL)
        return Fail(EGL_BAD_PARAMETER);
    // The defaults that are not "don't care" or 0.
    std::vector<std::pair<EGLint, EGLint>> wanted = {{EGL_SURFACE_TYPE, EGL_WINDOW_BIT},
                                                     {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT}};
    EGLint colour[4] = {0, 0, 0, 0};  // red, green, blue, alpha as asked
    for (const EGLint* a = attribs; a != NULL && a[0] != EGL_NONE; a += 2) {
        bool known;
        ConfigAttribute(&kConfigs[0], a[0], &known);
        if (!known)
            return Fail(EGL_BAD_ATTRIBUTE);
        // A repeated attribute, or one with a default, replaces the earlier value, so each is
        // tested once with the last value given.
        auto it = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == a[0]; });
        if (it != wanted.end())
            it->second = a[1];
        else
            wanted.push_back({a[0], a[1]});
        switch (a[0]) {
        case EGL_RED_SIZE: colour[0] = a[1]; break;
        case EGL_GREEN_SIZE: colour[1] = a[1]; break;
        case EGL_BLUE_SIZE: colour[2] = a[1]; break;
        case EGL_ALPHA_SIZE: colour[3] = a[1]; break;
        default: break;
        }
    }
    std::vector<const Config*> found;
    for (const Config& c : kConfigs) {
        bool ok = true;
        for (const auto& w : wanted)
            ok = ok && Meets(&c, w.first, w.second);
        if (ok)
            found.push_back(&c);
    }
    // EGL's order: more of the colour asked for, then smaller buffers,
    // depth and stencil, then the id.
    auto colourBits = [&](const Config* c) {
        EGLint have[4] = {c->red, c->green, c->blue, c->alpha};
        EGLint n = 0;
        for (int i = 0; i < 4; ++i)
            if (colour[i] != 0 && colour[i] != EGL_DONT_CARE)
                n += have[i];
        return n;
    };
    // Asking for red 5, green 6, blue 5 puts 8888 first: it scores 24 against 16, and id 7 leads
    // because it has no depth or stencil. With no colour asked for, the scores tie at 0, the
    // smaller buffer wins and id 1 leads.
    std::stable_sort(found.begin(), found.end(), [&](const Config* x, const Config* y) {
        if (colourBits(x) != colourBits(y))
            return colourBits(x) > colourBits(y);
        EGLint bx = x->red + x->green + x->blue + x->alpha, by = y->red + y->green + y->blue + y->alpha;
        if (bx != by)
            return bx < by;
        if (x->depth != y->depth)
            return x->depth < y->depth;
        if (x->stencil != y->stencil)
            return x->stencil < y->stencil;
        return x->id < y->id;
    });
    EGLint n = 0;
    for (const Config* c : found) {
        if (configs != NULL) {
            if (n >= size)
                break;
            configs[n] = ConfigHandle(c);
        }
        ++n;
    }
    *count = n;
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

EGLBoolean EGLAPI_CALL eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (InitialisedDisplay(dpy) == nullptr)
        return EGL_FALSE;
    const Config* c = LookupConfig(config);
    if (c == nullptr)
        return Fail(EGL_BAD_CONFIG);
    bool known;
    EGLint v = ConfigAttribute(c, attribute, &known);
    if (!known)
        return Fail(EGL_BAD_ATTRIBUTE);
    if (value == NULL)
        return Fail(EGL_BAD_PARAMETER);
    *value = v;
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// Makes the record alone and no GL object, since no context need be current here.
// PrepareFramebuffer does the rest when the surface is made current.
EGLSurface EGLAPI_CALL eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config, EGLNativeWindowType win,
                                              const EGLint* attribs)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d;
    const Config* c;
    if (!DisplayAndConfig(dpy, config, &d, &c))
        return NULL;
    for (const EGLint* a = attribs; a != NULL && a[0] != EGL_NONE; a += 2)
        if (a[0] != EGL_RENDER_BUFFER && a[0] != EGL_COLORSPACE && a[0] != EGL_ALPHA_FORMAT)
            return FailNull<void>(EGL_BAD_ATTRIBUTE);
    HWND window = (HWND)win;
    if (window == NULL || !IsWindow(window))
        return FailNull<void>(EGL_BAD_NATIVE_WINDOW);
    // One live surface per window. One marked destroyPending does not count, so a window can get a
    // new surface while the old one waits for its release.
    for (Surface* s : g_surfaces)
        if (s->window == window && !s->destroyPending)
            return FailNull<void>(EGL_BAD_ALLOC);
    HDC dc = GetDC(window);
    if (dc == NULL || !SetPixelFormatOf(dc)) {
        if (dc != NULL)
            ReleaseDC(window, dc);
        return FailNull<void>(EGL_BAD_NATIVE_WINDOW);
    }
    Surface* s = new Surface;
    s->display = d;
    s->config = c;
    s->window = window;
    s->dc = dc;
    // Decided once, from the format the window really has, which may have been set before this
    // call. A window that is hidden now keeps a framebuffer object even when it is shown later.
    s->direct = IsWindowVisible(window) && FormatServes(dc, c);
    // The back buffer is undefined after SwapBuffers, so EGL_BUFFER_DESTROYED is what holds.
    // Leaving the default would make PrepareFramebuffer convert the surface at once.
    if (s->direct)
        s->swapBehavior = EGL_BUFFER_DESTROYED;
    ClientSize(window, &s->width, &s->height);
    g_surfaces.push_back(s);
    t_error = EGL_SUCCESS;
    return s;
}

EGLSurface EGLAPI_CALL eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config, const EGLint* attribs)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d;
    const Config* c;
    if (!DisplayAndConfig(dpy, config, &d, &c))
        return NULL;
    EGLint width = 0, height = 0;
    for (const EGLint* a = attribs; a != NULL && a[0] != EGL_NONE; a += 2) {
        switch (a[0]) {
        case EGL_WIDTH: width = a[1]; break;
        case EGL_HEIGHT: height = a[1]; break;
        // Accepted without effect: a size over the limit still fails below instead of being cut
        // down.
        case EGL_LARGEST_PBUFFER: break;
        case EGL_TEXTURE_FORMAT:
        case EGL_TEXTURE_TARGET:
            // No configuration binds to a texture.
            if (a[1] != EGL_NO_TEXTURE)
                return FailNull<void>(EGL_BAD_MATCH);
            break;
        case EGL_MIPMAP_TEXTURE:
        case EGL_COLORSPACE:
        case EGL_ALPHA_FORMAT: break;
        default: return FailNull<void>(EGL_BAD_ATTRIBUTE);
        }
    }
    if (width < 0 || height < 0)
        return FailNull<void>(EGL_BAD_PARAMETER);
    if (width > kMaxPbufferSize || height > kMaxPbufferSize)
        return FailNull<void>(EGL_BAD_ALLOC);
    Surface* s = new Surface;
    s->display = d;
    s->config = c;
    // wglMakeCurrent needs some device context; the hidden window's serves the display's pbuffers,
    // whose pixels lie in framebuffer objects.
    s->dc = d->dc;
    s->width = width;
    s->height = height;
    g_surfaces.push_back(s);
    t_error = EGL_SUCCESS;
    return s;
}

EGLSurface EGLAPI_CALL eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig config, EGLNativePixmapType,
                                              const EGLint*)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (InitialisedDisplay(dpy) == nullptr)
        return NULL;
    if (LookupConfig(config) == nullptr)
        return FailNull<void>(EGL_BAD_CONFIG);
    // No configuration renders to pixmaps.
    return FailNull<void>(EGL_BAD_MATCH);
}

EGLSurface EGLAPI_CALL eglCreatePbufferFromClientBuffer(EGLDisplay dpy, EGLenum, EGLClientBuffer, EGLConfig,
                                                        const EGLint*)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (InitialisedDisplay(dpy) == nullptr)
        return NULL;
    // The only client buffers EGL 1.4 names are OpenVG images.
    return FailNull<void>(EGL_BAD_PARAMETER);
}

// In either case later calls no longer know the handle. A surface in use keeps its buffers until
// the thread that has it current releases it.
EGLBoolean EGLAPI_CALL eglDestroySurface(EGLDisplay dpy, EGLSurface surface)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    Surface* s = LookupSurface(d, surface);
    if (s == nullptr)
        return Fail(EGL_BAD_SURFACE);
    if (SurfaceInUse(s))
        s->destroyPending = true;
    else
        DeleteSurface(s);
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

EGLBoolean EGLAPI_CALL eglQuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    Surface* s = LookupSurface(d, surface);
    if (s == nullptr)
        return Fail(EGL_BAD_SURFACE);
    if (value == NULL)
        return Fail(EGL_BAD_PARAMETER);
    // Read afresh, so the answer can be ahead of the framebuffer object, which changes size at the
    // next swap or make-current.
    if (s->window != NULL)
        ClientSize(s->window, &s->width, &s->height);
    switch (attribute) {
    case EGL_WIDTH: *value = s->width; break;
    case EGL_HEIGHT: *value = s->height; break;
    case EGL_CONFIG_ID: *value = s->config->id; break;
    case EGL_LARGEST_PBUFFER: *value = EGL_FALSE; break;
    case EGL_TEXTURE_FORMAT:
    case EGL_TEXTURE_TARGET: *value = EGL_NO_TEXTURE; break;
    case EGL_MIPMAP_TEXTURE:
    case EGL_MIPMAP_LEVEL: *value = 0; break;
    case EGL_RENDER_BUFFER: *value = s->window != NULL ? EGL_BACK_BUFFER : EGL_SINGLE_BUFFER; break;
    case EGL_SWAP_BEHAVIOR: *value = s->swapBehavior; break;
    case EGL_MULTISAMPLE_RESOLVE: *value = 0x309A; break;  // the default resolve
    case EGL_COLORSPACE: *value = EGL_COLORSPACE_sRGB; break;
    case EGL_ALPHA_FORMAT: *value = EGL_ALPHA_FORMAT_NONPRE; break;
    case EGL_HORIZONTAL_RESOLUTION:
    case EGL_VERTICAL_RESOLUTION:
    case EGL_PIXEL_ASPECT_RATIO: *value = EGL_UNKNOWN; break;
    default: return Fail(EGL_BAD_ATTRIBUTE);
    }
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// Setting EGL_BUFFER_DESTROYED does not bring a converted surface back to drawing into its window.
EGLBoolean EGLAPI_CALL eglSurfaceAttrib(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    Surface* s = LookupSurface(d, surface);
    if (s == nullptr)
        return Fail(EGL_BAD_SURFACE);
    switch (attribute) {
    case EGL_MIPMAP_LEVEL: break;
    case EGL_SWAP_BEHAVIOR:
        if (value != EGL_BUFFER_PRESERVED && value != EGL_BUFFER_DESTROYED)
            return Fail(EGL_BAD_PARAMETER);
        s->swapBehavior = value;  // a direct surface turns at its next swap or make-current
        break;
    default: return Fail(EGL_BAD_ATTRIBUTE);
    }
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// Has no way to succeed; the checks just choose which error is reported.
EGLBoolean EGLAPI_CALL eglBindTexImage(EGLDisplay dpy, EGLSurface surface, EGLint)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    if (LookupSurface(d, surface) == nullptr)
        return Fail(EGL_BAD_SURFACE);
    return Fail(EGL_BAD_MATCH);  // no surface has a texture format
}

EGLBoolean EGLAPI_CALL eglReleaseTexImage(EGLDisplay dpy, EGLSurface surface, EGLint buffer)
{
    return eglBindTexImage(dpy, surface, buffer);
}

EGLBoolean EGLAPI_CALL eglSwapInterval(EGLDisplay dpy, EGLint interval)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (InitialisedDisplay(dpy) == nullptr)
        return EGL_FALSE;
    Context* c = (Context*)k4xGlesThreadCurrent()->context;
    if (c == nullptr)
        return Fail(EGL_BAD_CONTEXT);
    if (c->draw == nullptr)
        return Fail(EGL_BAD_SURFACE);
    typedef BOOL(WINAPI * SwapIntervalFn)(int);
    SwapIntervalFn set = (SwapIntervalFn)k4xGlesDesktopProc("wglSwapIntervalEXT");
    // Held to the range of 0 to 1 that ConfigAttribute reports: -1 becomes 0 and 4 becomes 1.
    // Without the WGL extension the call still succeeds and the interval stays as it was.
    if (set != NULL)
        set(interval < 0 ? 0 : interval > 1 ? 1 : interval);
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// The WGL context is made the same way for versions 1 and 2 and for each configuration, on the
// hidden window's device context, so no surface has to exist yet.
EGLContext EGLAPI_CALL eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share,
                                        const EGLint* attribs)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d;
    const Config* c;
    if (!DisplayAndConfig(dpy, config, &d, &c))
        return NULL;
    Context* shared = nullptr;
    if (share != NULL && (shared = LookupContext(d, share)) == nullptr)
        return FailNull<void>(EGL_BAD_CONTEXT);
    EGLint version = 1;
    for (const EGLint* a = attribs; a != NULL && a[0] != EGL_NONE; a += 2) {
        if (a[0] != EGL_CONTEXT_CLIENT_VERSION)
            return FailNull<void>(EGL_BAD_ATTRIBUTE);
        version = a[1];
    }
    if (version != 1 && version != 2)
        return FailNull<void>(EGL_BAD_CONFIG);
    if (shared != nullptr && shared->version != version)
        return FailNull<void>(EGL_BAD_MATCH);
    HGLRC rc = wglCreateContext(d->dc);
    if (rc == NULL)
        return FailNull<void>(EGL_BAD_ALLOC);
    // Done right after creation, as wglShareLists wants the second context to have no objects of
    // its own.
    if (shared != nullptr && !wglShareLists(shared->rc, rc)) {
        wglDeleteContext(rc);
        return FailNull<void>(EGL_BAD_MATCH);
    }
    Context* ctx = new Context;
    ctx->display = d;
    ctx->config = c;
    ctx->version = version;
    // Counted under g_lock and starting at 1, so a 0 in the thread's record means no context.
    static unsigned s_serial;
    ctx->serial = ++s_serial;
    ctx->rc = rc;
    g_contexts.push_back(ctx);
    t_error = EGL_SUCCESS;
    return ctx;
}

// A current context stays usable until its thread releases it; just its handle stops working at
// once.
EGLBoolean EGLAPI_CALL eglDestroyContext(EGLDisplay dpy, EGLContext context)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    Context* c = LookupContext(d, context);
    if (c == nullptr)
        return Fail(EGL_BAD_CONTEXT);
    if (c->currentThread != 0)
        c->destroyPending = true;
    else
        DeleteContext(c);
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// The checks come before ReleaseCurrent, so a call they refuse leaves the thread's current context
// as it was.
EGLBoolean EGLAPI_CALL eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext context)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // Looked up without asking for initialisation, because a thread must be able to release its
    // context after eglTerminate.
    Display* d = LookupDisplay(dpy);
    if (d == nullptr)
        return Fail(EGL_BAD_DISPLAY);
    if (context == NULL) {
        if (draw != NULL || read != NULL)
            return Fail(EGL_BAD_MATCH);
        ReleaseCurrent();
        t_error = EGL_SUCCESS;
        return EGL_TRUE;
    }
    if (!d->initialised)
        return Fail(EGL_NOT_INITIALIZED);
    Context* c = LookupContext(d, context);
    if (c == nullptr)
        return Fail(EGL_BAD_CONTEXT);
    if (draw == NULL || read == NULL)
        return Fail(EGL_BAD_MATCH);  // no surfaceless contexts in EGL 1.4
    Surface* ds = LookupSurface(d, draw);
    Surface* rs = LookupSurface(d, read);
    if (ds == nullptr || rs == nullptr)
        return Fail(EGL_BAD_SURFACE);
    const DWORD self = GetCurrentThreadId();
    // A context can be current on one thread at a time; the same thread may make it current again.
    if (c->currentThread != 0 && c->currentThread != self)
        return Fail(EGL_BAD_ACCESS);
    for (const Context* other : g_contexts)
        if (other != c && other->currentThread != 0 &&
            (other->draw == ds || other->read == ds || other->draw == rs || other->read == rs))
            return Fail(EGL_BAD_ACCESS);
    if (k4xGlesThreadCurrent()->context != c)
        ReleaseCurrent();
    if (!wglMakeCurrent(ds->dc, c->rc)) {
        BindCurrent(nullptr);
        return Fail(EGL_BAD_ALLOC);
    }
    if (!LoadFboCalls()) {
        wglMakeCurrent(NULL, NULL);
        BindCurrent(nullptr);
        return Fail(EGL_BAD_ALLOC);
    }
    // Set before PrepareFramebuffer, which compares c->draw with the surface to tell drawing from
    // reading.
    c->currentThread = self;
    c->draw = ds;
    c->read = rs;
    PrepareFramebuffer(ds, c);
    if (rs != ds)
        PrepareFramebuffer(rs, c);
    // Runs after both surfaces are prepared, when their framebuffer names are settled.
    BindCurrent(c);
    // GL takes its initial viewport from the device context's window, which for a pbuffer is the
    // hidden one of 1 by 1 pixel, so the surface's size is set here. Later calls leave the
    // application's values alone.
    if (!c->viewportSet) {
        glViewport(0, 0, ds->width, ds->height);
        glScissor(0, 0, ds->width, ds->height);
        // ES 2.0 shaders set the point size and read point coordinates
        // without being asked to.
        if (c->version == 2) {
            glEnable(GL_PROGRAM_POINT_SIZE);
            glEnable(GL_POINT_SPRITE);
        }
        c->viewportSet = true;
    }
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

EGLContext EGLAPI_CALL eglGetCurrentContext(void)
{
    t_error = EGL_SUCCESS;
    return k4xGlesThreadCurrent()->context;
}

EGLSurface EGLAPI_CALL eglGetCurrentSurface(EGLint which)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Context* c = (Context*)k4xGlesThreadCurrent()->context;
    if (which != EGL_DRAW && which != EGL_READ)
        return FailNull<void>(EGL_BAD_PARAMETER);
    t_error = EGL_SUCCESS;
    if (c == nullptr)
        return NULL;
    return which == EGL_DRAW ? c->draw : c->read;
}

EGLDisplay EGLAPI_CALL eglGetCurrentDisplay(void)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    t_error = EGL_SUCCESS;
    Context* c = (Context*)k4xGlesThreadCurrent()->context;
    // The pointer difference gives the slot's index; plus 1 it is the handle eglGetDisplay hands
    // out.
    return c == nullptr ? NULL : (EGLDisplay)(uintptr_t)(c->display - g_displays + 1);
}

EGLBoolean EGLAPI_CALL eglQueryContext(EGLDisplay dpy, EGLContext context, EGLint attribute, EGLint* value)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    Context* c = LookupContext(d, context);
    if (c == nullptr)
        return Fail(EGL_BAD_CONTEXT);
    if (value == NULL)
        return Fail(EGL_BAD_PARAMETER);
    switch (attribute) {
    case EGL_CONFIG_ID: *value = c->config->id; break;
    case EGL_CONTEXT_CLIENT_TYPE: *value = EGL_OPENGL_ES_API; break;
    case EGL_CONTEXT_CLIENT_VERSION: *value = c->version; break;
    // EGL_NONE while the context is not current, as ReleaseCurrent clears draw.
    case EGL_RENDER_BUFFER:
        *value = c->draw == nullptr        ? EGL_NONE
                 : c->draw->window != NULL ? EGL_BACK_BUFFER
                                           : EGL_SINGLE_BUFFER;
        break;
    default: return Fail(EGL_BAD_ATTRIBUTE);
    }
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// Shows the finished frame and then gets the surface ready for the next one. The surface must be
// the draw surface of the calling thread's context, since the GL calls act on that context.
EGLBoolean EGLAPI_CALL eglSwapBuffers(EGLDisplay dpy, EGLSurface surface)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    Surface* s = LookupSurface(d, surface);
    if (s == nullptr)
        return Fail(EGL_BAD_SURFACE);
    Context* c = (Context*)k4xGlesThreadCurrent()->context;
    if (c == nullptr || c->draw != s)
        return Fail(EGL_BAD_SURFACE);
    if (s->window == NULL) {  // a pbuffer: nothing to show
        t_error = EGL_SUCCESS;
        return EGL_TRUE;
    }
    // Catches an eglSurfaceAttrib made since the last make-current. It has to come before
    // SwapBuffers, after which the window's frame is undefined; a visible window then gets the
    // frame copied from the framebuffer object.
    if (s->direct && s->swapBehavior == EGL_BUFFER_PRESERVED) {
        PrepareFramebuffer(s, c);  // holds the frame drawn so far
        BindCurrent(c);
    }
    if (s->direct) {
        SwapBuffers(s->dc);
    } else if (IsWindowVisible(s->window)) {
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        g_fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, s->framebuffer);
        g_fbo.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Uses the stored size and not the window's present one: after a resize the finished frame
        // is still as large as its storage.
        g_fbo.blitFramebuffer(0, 0, s->storedWidth, s->storedHeight, 0, 0, s->storedWidth, s->storedHeight,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SwapBuffers(s->dc);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
    } else {
        // Nothing is shown for a hidden window; the frame stays in the framebuffer object.
        glFlush();
    }
    // The window may have changed size: the next frame has the new size.
    StoreSurface(s);
    // The copy left the window bound for drawing; this binds the surface's framebuffer again.
    BindCurrent(c);
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

EGLBoolean EGLAPI_CALL eglCopyBuffers(EGLDisplay dpy, EGLSurface surface, EGLNativePixmapType)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Display* d = InitialisedDisplay(dpy);
    if (d == nullptr)
        return EGL_FALSE;
    if (LookupSurface(d, surface) == nullptr)
        return Fail(EGL_BAD_SURFACE);
    return Fail(EGL_BAD_NATIVE_PIXMAP);
}

// Runs without g_lock, so a long glFinish does not hold up other threads.
EGLBoolean EGLAPI_CALL eglWaitGL(void)
{
    if (k4xGlesThreadCurrent()->context != NULL)
        glFinish();
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

EGLBoolean EGLAPI_CALL eglWaitClient(void)
{
    return eglWaitGL();
}

EGLBoolean EGLAPI_CALL eglWaitNative(EGLint engine)
{
    if (engine != EGL_CORE_NATIVE_ENGINE)
        return Fail(EGL_BAD_PARAMETER);
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// OpenGL ES is the one API offered, so there is no choice to store and eglQueryAPI returns a
// constant.
EGLBoolean EGLAPI_CALL eglBindAPI(EGLenum api)
{
    if (api != EGL_OPENGL_ES_API)
        return Fail(EGL_BAD_PARAMETER);
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

EGLenum EGLAPI_CALL eglQueryAPI(void)
{
    return EGL_OPENGL_ES_API;
}

// Drops the thread's current context, with the deletions that waited for it, and resets its error.
EGLBoolean EGLAPI_CALL eglReleaseThread(void)
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    ReleaseCurrent();
    t_error = EGL_SUCCESS;
    return EGL_TRUE;
}

// The EGL functions by name, and the OpenGL ES functions of the library
// that speaks the current context's version, when it is loaded.
__eglMustCastToProperFunctionPointerType EGLAPI_CALL eglGetProcAddress(const char* name)
{
    if (name == NULL)
        return NULL;
    // Found by an address inside the library, so it works under whatever file name it was loaded,
    // and without adding a reference that would have to be given back.
    HMODULE self = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&eglGetProcAddress, &self);
    if (strncmp(name, "egl", 3) == 0)
        return (__eglMustCastToProperFunctionPointerType)GetProcAddress(self, name);
    if (strncmp(name, "gl", 2) != 0)
        return NULL;
    const k4xGlesCurrent* cur = k4xGlesThreadCurrent();
    // Version 1 and no current context both lead to the ES 1.x library. GetModuleHandleA finds a
    // library already loaded and does not load one, so the same name can give null early and a
    // function later.
    HMODULE es = GetModuleHandleA(cur->clientVersion == 2 ? "libGLESv2.dll" : "libgles_cm.dll");
    return es == NULL ? NULL : (__eglMustCastToProperFunctionPointerType)GetProcAddress(es, name);
}

}  // extern "C"
