// The GL device: modes and library names, the offer table, the service's
// start and stop, the load of the EGL and OpenGL ES libraries and the
// resolve of every known function, and the reports of unavailable and
// unsupported functions.
#include "k4xgl_device.h"

#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "k4x/k4x_device.h"
#include "k4x/k4x_errors.h"
#include "k4xconfig.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xegl.h"
#include "k4xerror.h"
#include "k4xfile_library.h"
#include "k4xgl_platform.h"
#include "k4xgl_thunks.h"
#include "k4xstackswitch_arch.h"
#include "k4xsurface.h"
#include "qztrace.h"

namespace {

// The loader's state lives for the process: the libraries stay loaded
// from one run to the next until a load releases them.
struct Loader {
    int counter;  // loads since the last terminate
    bool loaded;  // the last load succeeded
    void* gl;     // the GL library
    void* egl;    // the EGL library
    void* third;  // loaded beside them, never searched
    char names[3][K4X_GL_LIBRARY_NAME_SIZE];
};
Loader s_loader;

const char* const kOverrides[3] = {"OGLES_Lib_1", "OGLES_Lib_2", "OGLES_Lib_3"};

bool IsES20(k4xGLAPIMode mode)
{
    return k4xGLEffectiveMode(mode) == K4X_GLAPI_ES20;
}

// Copies at most 31 characters: the buffer holds no more. True when the
// value was cut.
bool SetName(char* out, const char* value)
{
    size_t n = strlen(value);
    const bool cut = n >= K4X_GL_LIBRARY_NAME_SIZE;
    if (cut)
        n = K4X_GL_LIBRARY_NAME_SIZE - 1;
    memcpy(out, value, n);
    out[n] = '\0';
    return cut;
}

void* Symbol(const char* name)
{
    void* p = k4xLibraryGetSymbol(s_loader.gl, name);
    return p ? p : k4xLibraryGetSymbol(s_loader.egl, name);
}

// The plain name, then the standard-call decorations for 0 to 36 bytes of
// arguments; each on the GL library, then on the EGL library.
void* Resolve(const char* name, const char (*defaults)[K4X_GL_LIBRARY_NAME_SIZE])
{
    void* p = Symbol(name);
    for (int bytes = 0; p == NULL && bytes <= 36; bytes += 4) {
        char decorated[80];
        snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
        p = Symbol(decorated);
    }
    if (p == NULL) {
        QzErrorShow("Could not find function %s in GL libraries %s or %s: %s", name, defaults[0], defaults[1],
                    k4xLibraryGetError());
        k4xGLDebugBreak_platform();
    }
    return p;
}

// Each library of the previous load is released once, as it was loaded
// once: a module someone else holds stays loaded. The cells pointed into
// them.
void ReleaseLibraries(void)
{
    for (void** h : {&s_loader.gl, &s_loader.egl, &s_loader.third}) {
        if (*h != NULL)
            k4xLibraryUnload(*h);
        *h = NULL;
    }
    memset(g_k4xGLEntryCells, 0, sizeof g_k4xGLEntryCells);
}

void* LoadOnLargeStack(const char* name)
{
    return (void*)k4xGLStackCall((const void*)&k4xLibraryLoad, name);
}

// The mode's names with the OGLES_Lib_1..3 overrides, into the loader's
// buffers; defaults gets the mode's own names. Returns a bit per override
// that was cut.
unsigned BuildNames(k4xGLAPIMode mode, char (*defaults)[K4X_GL_LIBRARY_NAME_SIZE])
{
    unsigned cut = 0;
    k4xGLDefaultLibraryNames(mode, defaults);
    for (int i = 0; i < 3; ++i) {
        memcpy(s_loader.names[i], defaults[i], K4X_GL_LIBRARY_NAME_SIZE);
        char value[K4X_CONFIG_VALUE_SIZE];
        if (k4xConfigGetK4XString(kOverrides[i], value) == 0 && SetName(s_loader.names[i], value))
            cut |= 1u << i;
    }
    return cut;
}

int Load(k4xGLAPIMode mode, const char (*defaults)[K4X_GL_LIBRARY_NAME_SIZE])
{
    ++s_loader.counter;
    s_loader.loaded = false;
    ReleaseLibraries();

    const char* failed = NULL;
    s_loader.gl = LoadOnLargeStack(s_loader.names[0]);
    if (s_loader.gl == NULL) {
        failed = s_loader.names[0];
    } else {
        s_loader.egl = LoadOnLargeStack(s_loader.names[1]);
        if (s_loader.egl == NULL)
            failed = s_loader.names[1];
        else if (s_loader.names[2][0] != '\0')
            s_loader.third = k4xLibraryLoad(s_loader.names[2]);
    }
    if (failed != NULL) {
        if (s_loader.counter == 1) {
            QzErrorShow("Couldn't load GL dll %s. Please place this dll next to the k4x executable", failed);
            k4xGLDebugBreak_platform();
        }
        return 1;
    }

    for (int i = 0; i < K4X_GL_FUNCTION_COUNT; ++i)
        g_k4xGLEntryCells[i] = k4xGLModeOffers(mode, g_k4xGLFunctionMasks[i])
                                   ? Resolve(g_k4xGLFunctionNames[i], defaults)
                                   : g_k4xGLStubs[i];
    s_loader.loaded = true;
    return 0;
}

void RestartOnChange(const char*)
{
    k4xEmulatorConfigRequireRestart();
}

// The PowerVR frame viewer's control window, when the GL library has one.
void EnableControlWindow(void)
{
    if (g_k4xGLEntryCells[K4X_GL_INDEX_eglGetProcAddress] == NULL)
        return;
    auto getProcAddress = (void* (*)(const char*))g_k4xGLEntryThunks[K4X_GL_INDEX_eglGetProcAddress];
    void* enable = getProcAddress("PVRVFrameEnableControlWindow");
    if (enable != NULL)
        k4xGLStackCall(enable, (int)(k4xEmulatorConfigGetInt("GLUsePVRVFrame") != 0));
}

}  // namespace

extern "C" {

k4xGLAPIMode k4xGLGetMode(void)
{
    return (k4xGLAPIMode)k4xEmulatorConfigGetInt("GLAPI");
}

k4xGLAPIMode k4xGLEffectiveMode(k4xGLAPIMode mode)
{
    switch (mode) {
    case K4X_GLAPI_BY_GLESVERSION: {
        // Read also inside the application's calls: an absent setting is
        // no error of the application's.
        k4xInternalCallBegin();
        const int version = k4xConfigGetK4XIntDefault("GLESVersion", 1);
        k4xInternalCallEnd();
        return version == 2 ? K4X_GLAPI_ES20 : K4X_GLAPI_ES11_COMMON;
    }
    case K4X_GLAPI_ES11_COMMON_QUALCOMM: return K4X_GLAPI_ES11_COMMON;
    case K4X_GLAPI_ES20_QUALCOMM: return K4X_GLAPI_ES20;
    default: return mode;
    }
}

bool k4xGLModeOffers(k4xGLAPIMode mode, k4xGLFunctionClass cls)
{
    const int gl1 = cls & K4X_GL_CLASS_1X_MASK;
    switch (k4xGLEffectiveMode(mode)) {
    case K4X_GLAPI_ES10_COMMON_LITE: return gl1 == K4X_GL_CLASS_ALL_1X;
    case K4X_GLAPI_ES11_COMMON_LITE: return gl1 == K4X_GL_CLASS_ALL_1X || gl1 == K4X_GL_CLASS_1_1;
    case K4X_GLAPI_ES10_COMMON: return gl1 == K4X_GL_CLASS_ALL_1X || gl1 == K4X_GL_CLASS_COMMON_1X;
    case K4X_GLAPI_ES11_COMMON: return gl1 >= K4X_GL_CLASS_ALL_1X && gl1 <= K4X_GL_CLASS_1_1_COMMON;
    case K4X_GLAPI_ES20: return (cls & K4X_GL_CLASS_ES20) != 0;
    default: return false;
    }
}

void k4xGLDefaultLibraryNames(k4xGLAPIMode mode, char names[3][K4X_GL_LIBRARY_NAME_SIZE])
{
    const char* folder =
        (mode == K4X_GLAPI_ES11_COMMON_QUALCOMM || mode == K4X_GLAPI_ES20_QUALCOMM) ? "qualcomm\\" : "";
    const bool es20 = IsES20(mode);
    snprintf(names[0], K4X_GL_LIBRARY_NAME_SIZE, "%s%s", folder, es20 ? "libGLESv2.dll" : "libgles_cm.dll");
    snprintf(names[1], K4X_GL_LIBRARY_NAME_SIZE, "%slibEGL.dll", folder);
    snprintf(names[2], K4X_GL_LIBRARY_NAME_SIZE, "%s%s", folder, es20 ? "libgles_cm.dll" : "libGLESv2.dll");
}

const char* k4xGLLibraryName(int index)
{
    return index >= 0 && index < 3 ? s_loader.names[index] : "";
}

s32 k4xGLGetInt(s32 property)
{
    if (property == 0 || property == 1) {
        if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_GL))
            return 0;
        // OpenGL ES version, EGL version.
        static const s32 kVersions[9][2] = {
            {0, 0},         {0x100, 0x100}, {0x101, 0x104}, {0x100, 0x100}, {0x101, 0x104},
            {0x200, 0x104}, {0, 0},         {0x101, 0x101}, {0x200, 0x104},
        };
        k4xGLAPIMode mode = k4xGLGetMode();
        if (mode == K4X_GLAPI_BY_GLESVERSION)
            mode = k4xGLEffectiveMode(mode);
        if ((u32)mode <= K4X_GLAPI_ES20_QUALCOMM)
            return kVersions[mode][property];
    }
    k4xErrorRaise(K4X_DEVICE_GL, K4X_GL_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return -1;
}

bool k4xGLIsPresent(void)
{
    if (k4xGLGetInt(0) != 0 && k4xGLGetInt(1) != 0)
        return true;
    QZ_TRACE(LOADER, ("GL not present, resolving all GL symbols to unavailable"));
    return false;
}

s32 k4xGLUnavailable(void)
{
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Unavailable GLES function called");
    return 0;
}

void* k4xGLGetNativeWindow(void)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_GL, K4X_DEVICE_GL))
        return NULL;
    if (g_k4xGLGlobals.nativeWindow == NULL)
        k4xEGLWrap_eglGetDisplay(NULL);
    return g_k4xGLGlobals.nativeWindow;
}

void k4xGLReportUnsupported(const char* name)
{
    k4xKeepThreadStack kept;
    if (k4xGLGetMode() != K4X_GLAPI_NONE) {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "GL function %s is unsupported under GL configuration: %s\n"
                     "Use Configuration->GL... to change GL configuration",
                     name, k4xEmulatorConfigGetString("GLAPI"));
    } else {
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "GL function %s was called, but GL is not enabled\n"
                     "Use Configuration->GL... to enable GL",
                     name);
    }
}

int k4xGLLoad(void)
{
    const k4xGLAPIMode mode = k4xGLGetMode();
    char defaults[3][K4X_GL_LIBRARY_NAME_SIZE];
    k4xInternalCallBegin();
    const unsigned cut = BuildNames(mode, defaults);
    int result = Load(mode, defaults);
    k4xInternalCallEnd();
    // Traced after the bracket, which holds trace lines back.
    for (int i = 0; i < 3; ++i)
        if (cut & (1u << i))
            QZ_TRACE(GL, ("%s is longer than %d characters: cut to %s", kOverrides[i],
                          K4X_GL_LIBRARY_NAME_SIZE - 1, s_loader.names[i]));
    return result;
}

int k4xGLLoadCounter(void)
{
    return s_loader.counter;
}

bool k4xGLLoaded(void)
{
    return s_loader.counter > 0 && s_loader.loaded;
}

k4xResult k4xGLInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_GL, &g_k4xGLGlobals, sizeof g_k4xGLGlobals);
    k4xEmulatorConfigSetHandler("GLAPI", RestartOnChange);
    k4xEmulatorConfigSetHandler("GLUsePVRVFrame", RestartOnChange);
    if (k4xGLGetMode() != K4X_GLAPI_NONE && k4xGLLoad() == 0)
        EnableControlWindow();
    return K4X_RESULT_SUCCESS;
}

void k4xGLTerminate(void)
{
    s_loader.counter = 0;
    k4xGLTrampolineReset();
    k4xGLGlobals* g = &g_k4xGLGlobals;
    if (g->display != NULL) {
        if (g->context != NULL)
            k4xEGLWrap_eglDestroyContext(g->display, g->context);
        k4xEGLWrap_eglTerminate(g->display);
    }
    g->eglInitialised = 0;
    k4xTerminateGlobals(K4X_GLOBALS_GL);
}

}  // extern "C"
