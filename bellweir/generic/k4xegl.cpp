// The EGL wrapper: which window the EGL library draws for (the main
// window, or with GLUseOffscreenBuffer a hidden window of the device
// screen's size), the read-back of each finished frame into the surface's
// output path (rotation, zoom, skin), function pointers from
// eglGetProcAddress made callable with the C convention, and the version
// string of the configured profile. Every library call goes through the
// entry thunks, so through the trampoline.
#include "k4xegl.h"

#include <string.h>

#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xegl_platform.h"
#include "k4xegl_slots.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xgl_device.h"
#include "k4xgl_thunks.h"
#include "k4xmemory.h"
#include "k4xmemory_platform.h"
#include "k4xmetrics.h"
#include "k4xremote.h"
#include "k4xstackswitch.h"
#include "k4xsurface.h"
#include "k4xsurface_platform.h"
#include "k4xtimer.h"
#include "qzassert.h"
#include "qztrace.h"

namespace {

// Stands between the application's EGL calls and the loaded GL library and decides where frames
// are drawn and how they reach the screen. eglGetDisplay picks the native window and allocates the
// read-back buffer, the first successful eglMakeCurrent with a surface tests whether a hidden
// window can be read, and eglSwapBuffers then copies each picture out unless the library draws on
// the main window. The choices live in the shared GL globals, with statics here for the fallback
// framebuffer and the thunk lists. eglTerminate drops window, buffer, fallback and thunks, so a
// later eglGetDisplay chooses again.
constexpr GLenum kGLVersion = 0x1F02;
constexpr GLenum kRGBA = 0x1908;
constexpr GLenum kUnsignedByte = 0x1401;
constexpr GLbitfield kColorBufferBit = 0x4000;
constexpr GLenum kPackAlignment = 0x0D05;
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kFramebufferBinding = 0x8CA6;
constexpr GLenum kColorClearValue = 0x0C22;

k4xGLGlobals* G()
{
    return &g_k4xGLGlobals;
}

template <typename R, typename... A>
R Call(int index, A... args)
{
    return k4xGLCall<R>(index, args...);
}

void RestartOnChange(const char*)
{
    k4xEmulatorConfigRequireRestart();
}

// Signed, so that a row size can be negated. The read-back buffer must match the current size:
// eglSwapBuffers reads width x height x 4 bytes by these values, not by the size the buffer was
// allocated with.
s32 DeviceWidth(void)
{
    return (s32)g_k4xSurfaceGlobals.deviceSurface.width;
}
s32 DeviceHeight(void)
{
    return (s32)g_k4xSurfaceGlobals.deviceSurface.height;
}

// Framebuffer 0 of OpenGL ES 2.0: the calls and the query exist there
// only.
bool SpeaksES2(void)
{
    const k4xGLAPIMode mode = k4xGLEffectiveMode(k4xGLGetMode());
    return mode == K4X_GLAPI_ES20 || mode == K4X_GLAPI_ES20_QUALCOMM;
}

// Heap thunks: {target, code} nodes, newest first, their code in
// executable pages handed out in order and freed all at once.
struct HeapThunk {
    const void* target;
    void* code;
    HeapThunk* next;
};
// Header at the front of each code page, with the thunks behind it in the same memory. used counts
// from the page start, header included, so it is also the offset of the next thunk.
struct CodePage {
    CodePage* next;
    u32 used;
};
constexpr u32 kCodePageSize = 4096;
HeapThunk* s_heapThunks;
CodePage* s_codePages;

void* AllocThunkCode(void)
{
    const u32 start = (u32)((sizeof(CodePage) + 15) & ~15u);
    if (s_codePages == NULL || s_codePages->used + K4X_GL_HEAP_THUNK_SIZE > kCodePageSize) {
        CodePage* page = (CodePage*)k4xMemoryCommit_platform(kCodePageSize);
        if (page == NULL)
            return NULL;
        page->next = s_codePages;
        page->used = start;
        s_codePages = page;
    }
    void* code = (u8*)s_codePages + s_codePages->used;
    // Steps of 8 keep the next thunk aligned: a 20-byte thunk would take 24. The page size is a
    // multiple of 8 too, so rounding never carries used past the page.
    s_codePages->used += (K4X_GL_HEAP_THUNK_SIZE + 7) & ~7u;
    return code;
}

// A target seen before returns its existing code, so repeated lookups of one function give the
// same pointer and use no more memory. Null stays null, so a failed lookup can still be
// recognised. The code lives until k4xEGLFreeHeapThunks.
void* HeapThunkFor(const void* target)
{
    if (target == NULL)
        return NULL;
    for (HeapThunk* t = s_heapThunks; t != NULL; t = t->next)
        if (t->target == target)
            return t->code;
    HeapThunk* t = (HeapThunk*)k4xMallocOS(sizeof(HeapThunk), false);
    void* code = t != NULL ? AllocThunkCode() : NULL;
    // Either allocation may have failed. Nothing is linked in that case, so the list never holds a
    // node without code.
    if (code == NULL) {
        k4xFreeOS(t);
        return NULL;
    }
    k4xGLWriteHeapThunk_platform(code, target);
    t->target = target;
    t->code = code;
    t->next = s_heapThunks;
    s_heapThunks = t;
    return code;
}

// Desktop framebuffer-object calls for the off-screen fallback.
typedef void(K4X_DESKTOP_GL_CALL* GenFn)(GLsizei, GLuint*);
typedef void(K4X_DESKTOP_GL_CALL* BindFn)(GLenum, GLuint);
typedef void(K4X_DESKTOP_GL_CALL* StorageFn)(GLenum, GLenum, GLsizei, GLsizei);
typedef void(K4X_DESKTOP_GL_CALL* AttachFn)(GLenum, GLenum, GLenum, GLuint);

// The desktop framebuffer object that stands in for an unreadable hidden
// window (0: none), and the call that binds it.
GLuint s_fallbackFramebuffer;
BindFn s_bindFallback;

bool CheckStep(const char* what)
{
    GLenum e = Call<GLenum>(K4X_GL_INDEX_glGetError);
    if (e != 0) {
        QZ_ASSERT_AS("K4X", 0, false, "!glGetError()", NULL,
                     "%s failed with error code %d. Check your GL driver & graphics card installation", what,
                     (int)e);
        return false;
    }
    return true;
}

// Whether (0, 0) of what the surface shows reads yellow. The clear
// colour is the application's again afterwards: one that clears without
// setting it must not get yellow.
bool ProbeYellow(EGLDisplay display, EGLSurface draw)
{
    Call<GLenum>(K4X_GL_INDEX_glGetError);
    GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (k4xGLModeOffers(k4xGLGetMode(), (k4xGLFunctionClass)g_k4xGLFunctionMasks[K4X_GL_INDEX_glGetFloatv])) {
        Call<void>(K4X_GL_INDEX_glGetFloatv, kColorClearValue, clear);
    } else {
        // Integers stand for [-1, 1] over their whole range.
        GLint mapped[4] = {0, 0, 0, 0};
        Call<void>(K4X_GL_INDEX_glGetIntegerv, kColorClearValue, mapped);
        // 2147483647 gives 1.0 and 1073741824 about 0.5. The division is done in double because a
        // float cannot hold 2147483647 exactly.
        for (int i = 0; i < 4; ++i)
            clear[i] = (GLfloat)((double)mapped[i] / 2147483647.0);
    }
    Call<void>(K4X_GL_INDEX_glClearColor, 1.0f, 1.0f, 0.0f, 1.0f);
    Call<void>(K4X_GL_INDEX_glClear, kColorBufferBit);
    Call<EGLBoolean>(K4X_GL_INDEX_eglSwapBuffers, display, draw);
    // Starts as zeros, so a read that stores nothing counts as not yellow. The test wants exactly
    // 255, 255, 0 and ignores alpha.
    u8 pixel[4] = {0, 0, 0, 0};
    Call<void>(K4X_GL_INDEX_glReadPixels, 0, 0, 1, 1, kRGBA, kUnsignedByte, (void*)pixel);
    Call<void>(K4X_GL_INDEX_glClearColor, clear[0], clear[1], clear[2], clear[3]);
    return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 0;
}

// The first eglMakeCurrent with a surface: is the hidden window's
// picture readable? If not after two swaps, a desktop framebuffer object
// of the device's size takes its place.
void OffscreenSetUp(EGLDisplay display, EGLSurface draw)
{
    if (G()->nativeWindow == g_k4xSurfaceGlobals.mainWindow)
        return;
    if (!k4xEGLDesktopGLLoad_platform()) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Couldn't load opengl32.dll");
        return;
    }
    static const char* const kNeeded[] = {"glGetError", "glClear", "glColor3f", "wglGetProcAddress",
                                          "glGetString"};
    for (const char* name : kNeeded)
        if (k4xEGLDesktopGLExport_platform(name) == NULL) {
            QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Can't find gl function %s", name);
            return;
        }
    // Each probe swaps once. Yellow on the first means one swap per frame is enough; yellow only
    // on the second means the picture arrives a swap late, so eglSwapBuffers swaps twice from then
    // on. If both fail, a framebuffer object is tried.
    if (ProbeYellow(display, draw))
        return;
    if (ProbeYellow(display, draw)) {
        G()->swapTwice = 1;
        return;
    }
    BindFn bindFramebuffer = (BindFn)k4xEGLDesktopGLExtension_platform("glBindFramebufferEXT");
    if (bindFramebuffer == NULL) {
        QZ_TRACE(GL, ("Warning: rendering via a hidden GL window does not appear to work,\n"
                      "and glBindFramebufferEXT is not available on this graphics card driver.\n"
                      "GLES may not display correctly"));
        return;
    }
    static const char* const kExtensions[] = {"glBindRenderbufferEXT", "glRenderbufferStorageEXT",
                                              "glFramebufferRenderbufferEXT", "glGenFramebuffersEXT",
                                              "glGenRenderbuffersEXT"};
    void* found[5];
    for (int i = 0; i < 5; ++i)
        if ((found[i] = k4xEGLDesktopGLExtension_platform(kExtensions[i])) == NULL) {
            QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                         "Can't find gl extension %s , not using framebuffer extension for GLES rendering",
                         kExtensions[i]);
            return;
        }
    // The indexes follow kExtensions, 3 and 4 being the name generators used below. Reordering
    // that array alone would call a function through the wrong signature.
    BindFn bindRenderbuffer = (BindFn)found[0];
    StorageFn storage = (StorageFn)found[1];
    AttachFn attach = (AttachFn)found[2];
    // Generated names: fixed ones would take the application's objects.
    GLuint framebuffer = 0, renderbuffers[2] = {0, 0};
    ((GenFn)found[3])(1, &framebuffer);
    ((GenFn)found[4])(2, renderbuffers);
    const GLenum kRenderbuffer = 0x8D41, kColour0 = 0x8CE0, kDepth = 0x8D00;
    const GLenum kRGBA8 = 0x1908, kDepth24 = 0x81A6;
    const s32 w = DeviceWidth(), h = DeviceHeight();
    // Still bound when the set-up succeeds, so the application's drawing lands in it and not in
    // the hidden window.
    bindFramebuffer(kFramebuffer, framebuffer);
    if (!CheckStep("_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb)"))
        return;
    bindRenderbuffer(kRenderbuffer, renderbuffers[0]);
    if (!CheckStep("_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour_rb)"))
        return;
    storage(kRenderbuffer, kRGBA8, w, h);
    if (!CheckStep("_glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA, w, h)"))
        return;
    attach(kFramebuffer, kColour0, kRenderbuffer, renderbuffers[0]);
    if (!CheckStep("_glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, "
                   "GL_RENDERBUFFER_EXT, colour_rb)"))
        return;
    bindRenderbuffer(kRenderbuffer, renderbuffers[1]);
    if (!CheckStep("_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth_rb)"))
        return;
    storage(kRenderbuffer, kDepth24, w, h);
    if (!CheckStep("_glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h)"))
        return;
    attach(kFramebuffer, kDepth, kRenderbuffer, renderbuffers[1]);
    // Set together and only at the end, because ReadSurface calls the bind function unchecked
    // whenever the name is not 0. A set-up given up earlier leaves both unset.
    s_fallbackFramebuffer = framebuffer;
    s_bindFallback = bindFramebuffer;
}

// Reads the surface's picture (w x h RGBA, rows packed) into out,
// whatever pack alignment and framebuffer the application left bound:
// a row padded to another alignment would run past the buffer.
void ReadSurface(s32 w, s32 h, void* out)
{
    // Rows of w x 4 bytes are multiples of 4, so alignment 4 adds no padding. With 8, a row of 33
    // pixels would take 136 bytes instead of 132.
    GLint alignment = 4;
    Call<void>(K4X_GL_INDEX_glGetIntegerv, kPackAlignment, &alignment);
    if (alignment != 4)
        Call<void>(K4X_GL_INDEX_glPixelStorei, kPackAlignment, (GLint)4);
    const bool es2 = SpeaksES2();
    // Where the binding cannot be queried, bound keeps this value and rebind comes out false. On
    // ES 2.0 it gets the real binding: with fallback 5 and the application's framebuffer 7 bound,
    // 5 is bound for the read and 7 again afterwards.
    GLint bound = (GLint)s_fallbackFramebuffer;
    if (es2)
        Call<void>(K4X_GL_INDEX_glGetIntegerv, kFramebufferBinding, &bound);
    const bool rebind = s_fallbackFramebuffer != 0 ? (GLuint)bound != s_fallbackFramebuffer : bound != 0;
    if (rebind) {
        if (s_fallbackFramebuffer != 0)
            s_bindFallback(kFramebuffer, s_fallbackFramebuffer);
        else
            Call<void>(K4X_GL_INDEX_glBindFramebuffer, kFramebuffer, (GLuint)0);
    }
    Call<void>(K4X_GL_INDEX_glReadPixels, 0, 0, w, h, kRGBA, kUnsignedByte, out);
    if (rebind) {
        if (s_fallbackFramebuffer != 0)
            s_bindFallback(kFramebuffer, (GLuint)bound);
        else
            Call<void>(K4X_GL_INDEX_glBindFramebuffer, kFramebuffer, (GLuint)bound);
    }
    if (alignment != 4)
        Call<void>(K4X_GL_INDEX_glPixelStorei, kPackAlignment, alignment);
}

// Replaces the first occurrence of from (same length as to) in text.
void ReplaceFirst(char* text, const char* from, const char* to)
{
    char* at = strstr(text, from);
    if (at != NULL)
        memcpy(at, to, strlen(to));
}

}  // namespace

extern "C" {

// Serves only the default display: any other native argument gets NULL, though window and buffer
// are set up before that test. A hidden window is made only while none is recorded, so repeated
// calls reuse it.
EGLDisplay k4xEGLWrap_eglGetDisplay(EGLNativeDisplayType native)
{
    k4xGLGlobals* g = G();
    if (k4xGLLoadCounter() == 0)
        k4xGLLoad();
    k4xEmulatorPrefSetHandler("GLUseOffscreenBuffer", RestartOnChange);
    if (k4xEmulatorPrefGetInt("GLUseOffscreenBuffer") == 0) {
        g->nativeWindow = g_k4xSurfaceGlobals.mainWindow;
    } else if (g->nativeWindow == NULL) {
        bool classFailed = false;
        g->nativeWindow = k4xEGLCreateHiddenWindow_platform(DeviceWidth(), DeviceHeight(), &classFailed);
        if (classFailed) {
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "0", NULL, "Couldn't RegisterClass.");
            return NULL;
        }
        // A new window has not been probed yet; clearing this makes the next eglMakeCurrent with a
        // surface run OffscreenSetUp.
        g->offscreenMade = 0;
    }
    if (g->readBack == NULL)
        k4xEGLAllocReadBack(DeviceWidth(), DeviceHeight());
    if (native != NULL || g->nativeWindow == NULL)
        return NULL;
    g->display = Call<EGLDisplay>(K4X_GL_INDEX_eglGetDisplay, k4xEGLGetDC_platform(g->nativeWindow));
    return g->display;
}

// Records that the call was made, whatever the library answers; k4xEGLIsActive reports this flag.
EGLBoolean k4xEGLWrap_eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor)
{
    G()->eglInitialised = 1;
    return Call<EGLBoolean>(K4X_GL_INDEX_eglInitialize, dpy, major, minor);
}

EGLBoolean k4xEGLWrap_eglTerminate(EGLDisplay dpy)
{
    k4xGLGlobals* g = G();
    g->eglInitialised = 0;
    k4xEGLFreeHeapThunks();
    // The main window belongs to the surface, so only a hidden one is destroyed. In both cases no
    // window stays recorded, which lets the next eglGetDisplay choose one.
    if (g->nativeWindow != NULL && g->nativeWindow != g_k4xSurfaceGlobals.mainWindow)
        k4xEGLDestroyHiddenWindow_platform(g->nativeWindow);
    g->nativeWindow = NULL;
    s_fallbackFramebuffer = 0;
    s_bindFallback = NULL;
    k4xFreeOSGuarded(g->readBack);
    g->readBack = NULL;
    g->display = NULL;
    return Call<EGLBoolean>(K4X_GL_INDEX_eglTerminate, dpy);
}

EGLContext k4xEGLWrap_eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share,
                                       const EGLint* attribs)
{
    EGLContext c = Call<EGLContext>(K4X_GL_INDEX_eglCreateContext, dpy, config, share, attribs);
    G()->context = c;
    return c;
}

EGLBoolean k4xEGLWrap_eglDestroyContext(EGLDisplay dpy, EGLContext ctx)
{
    if (G()->context == ctx)
        G()->context = NULL;
    return Call<EGLBoolean>(K4X_GL_INDEX_eglDestroyContext, dpy, ctx);
}

EGLBoolean k4xEGLWrap_eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx)
{
    k4xGLGlobals* g = G();
    EGLBoolean result = Call<EGLBoolean>(K4X_GL_INDEX_eglMakeCurrent, dpy, draw, read, ctx);
    if (result == 0)
        return result;
    g->madeCurrent = 1;
    // Releasing the context passes two null surfaces, which leaves nothing to probe and does not
    // use up the one try. The flag is set before the set-up runs, so a failed set-up is not
    // repeated on later calls.
    if ((draw != NULL || read != NULL) && !g->offscreenMade) {
        g->offscreenMade = 1;
        OffscreenSetUp(dpy, draw);
    }
    return result;
}

// The picture can only be read and shown after the swap, and the message pump, surface settings
// and remote update follow once the frame is out. The result is that of the first swap alone,
// brought to 1 or 0.
EGLBoolean k4xEGLWrap_eglSwapBuffers(EGLDisplay dpy, EGLSurface surface)
{
    k4xGLGlobals* g = G();
    k4xMetricsNewFrame();
    EGLBoolean result = Call<EGLBoolean>(K4X_GL_INDEX_eglSwapBuffers, dpy, surface);
    if (g->swapTwice)
        Call<EGLBoolean>(K4X_GL_INDEX_eglSwapBuffers, dpy, surface);
    if (!k4xEGLRendersOnMainWindow() && g->readBack != NULL) {
        const s32 w = DeviceWidth(), h = DeviceHeight();
        ReadSurface(w, h, g->readBack);
        // Bottom-up rows read top-down: start at the last row, negative pitch.
        k4xSurfaceBuffer image;
        image.width = (u32)w;
        image.height = (u32)h;
        // For 320 x 480 the pitch is -1280, stored as 0xFFFFFB00, and pixels starts 479 x 1280 =
        // 613120 bytes into the buffer. Taken as signed, the pitch steps back one row at a time.
        image.pitch = (u32)(-(w * 4));
        image.pixelType = K4X_PIXELTYPE_BGR888;
        image.pixels = (u8*)g->readBack + (size_t)(h > 0 ? h - 1 : 0) * (size_t)w * 4;
        k4xEGLShowFrame_platform(&image);
    }
    k4xTimerGetMsInternal();
    k4xDevicePumpMessages(0);
    k4xSurfaceReapplySettings();
    k4xRemoteUpdateFrame();
    return result != 0 ? 1 : 0;
}

__eglMustCastToProperFunctionPointerType k4xEGLWrap_eglGetProcAddress(const char* name)
{
    void* address =
        (void*)Call<__eglMustCastToProperFunctionPointerType>(K4X_GL_INDEX_eglGetProcAddress, name);
    // Stack switching, not thunks alone (ErrorStrings), decides: without it
    // the call runs through the trampoline's heap-thunk variant.
    if (k4xStackSwitchIsEnabled())
        return (__eglMustCastToProperFunctionPointerType)k4xStackSwitchMakeThunk(address, 8, false, false);
    return (__eglMustCastToProperFunctionPointerType)HeapThunkFor(address);
}

// Works on a copy because the library's string must not be written to. The buffer is static, so
// the next rewritten version replaces the text of the last one.
const GLubyte* k4xEGLWrap_glGetString(GLenum name)
{
    static char s_version[256];
    const GLubyte* s = Call<const GLubyte*>(K4X_GL_INDEX_glGetString, name);
    const k4xGLAPIMode mode = k4xGLGetMode();
    if (name != kGLVersion || s == NULL ||
        (mode != K4X_GLAPI_ES10_COMMON_LITE && mode != K4X_GLAPI_ES11_COMMON_LITE &&
         mode != K4X_GLAPI_ES10_COMMON))
        return s;
    strncpy(s_version, (const char*)s, sizeof s_version - 1);
    s_version[sizeof s_version - 1] = '\0';
    // From "OpenGL ES-CM 1.1", the ES 1.0 Common-Lite mode gets "OpenGL ES-CL 1.0", ES 1.1
    // Common-Lite "OpenGL ES-CL 1.1" and ES 1.0 Common "OpenGL ES-CM 1.0".
    if (mode != K4X_GLAPI_ES10_COMMON)
        ReplaceFirst(s_version, "CM", "CL");
    if (mode != K4X_GLAPI_ES11_COMMON_LITE)
        ReplaceFirst(s_version, "1.1", "1.0");
    return (const GLubyte*)s_version;
}

// Every pointer HeapThunkFor handed out becomes invalid here. Both lists end empty, so later
// lookups build new thunks.
void k4xEGLFreeHeapThunks(void)
{
    while (s_heapThunks != NULL) {
        HeapThunk* next = s_heapThunks->next;
        k4xFreeOS(s_heapThunks);
        s_heapThunks = next;
    }
    while (s_codePages != NULL) {
        // Read before the release, because the link lies inside the page itself.
        CodePage* next = s_codePages->next;
        k4xMemoryRelease_platform(s_codePages);
        s_codePages = next;
    }
}

}  // extern "C"
