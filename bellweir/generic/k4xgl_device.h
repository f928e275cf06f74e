// The GL device (device 20, service bit GL): the GL API mode of the device
// setting GLAPI, the names of the EGL and OpenGL ES libraries it loads,
// which of the known functions a mode offers, the load and resolve of
// their entry points, and what an unavailable or unsupported function
// does. The entry cells, thunks and the call trampoline: k4xgl_thunks.h.
#ifndef K4XGL_DEVICE_H
#define K4XGL_DEVICE_H

#include "k4x/k4x_gl.h"
#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The device setting GLAPI (its position in the setting's allowed names).
typedef enum k4xGLAPIMode {
    K4X_GLAPI_NONE = 0,
    K4X_GLAPI_ES10_COMMON_LITE = 1,
    K4X_GLAPI_ES11_COMMON_LITE = 2,
    K4X_GLAPI_ES10_COMMON = 3,
    K4X_GLAPI_ES11_COMMON = 4,
    K4X_GLAPI_ES20 = 5,
    K4X_GLAPI_BY_GLESVERSION = 6,  // [k4x] GLESVersion 2: as 5, else as 4
    K4X_GLAPI_ES11_COMMON_QUALCOMM = 7,
    K4X_GLAPI_ES20_QUALCOMM = 8
} k4xGLAPIMode;

// A function's availability class (the list's mask): bits 0-2 the
// OpenGL ES 1.x class, bit 3 OpenGL ES 2.0.
typedef u8 k4xGLFunctionClass;
#define K4X_GL_CLASS_NONE       0
#define K4X_GL_CLASS_ALL_1X     1  // every 1.x mode
#define K4X_GL_CLASS_COMMON_1X  2  // the Common 1.x modes (floating point)
#define K4X_GL_CLASS_1_1        3  // the 1.1 modes
#define K4X_GL_CLASS_1_1_COMMON 4  // 1.1 Common only
#define K4X_GL_CLASS_1X_MASK    7
#define K4X_GL_CLASS_ES20       8

// Library names: 0 the GL library, 1 the EGL library, 2 the third library
// (loaded too, never searched). Buffers of 32 bytes.
#define K4X_GL_LIBRARY_NAME_SIZE 32

// The GL service's globals record (globals id 10, zeroed once per run).
typedef struct k4xGLGlobals {
    void* display;       // the EGL display in use
    void* context;       // the last created context
    u8 madeCurrent;      // a context was made current at least once
    void* readBack;      // the read-back buffer
    u8 offscreenMade;    // the off-screen framebuffer was set up
    void* nativeWindow;  // the window the EGL library draws for
    u8 swapTwice;
    u8 eglInitialised;
} k4xGLGlobals;
extern k4xGLGlobals g_k4xGLGlobals;

// The service (from k4xDeviceInit / k4xDeviceTerminate). Init registers
// the restart handlers and, with GLAPI set, loads the libraries at once.
// Terminate resets the load counter and the trampoline; the libraries stay
// loaded until the next load.
k4xResult k4xGLInit(void);
void k4xGLTerminate(void);

// The mode as configured (GLAPI), and as it acts: 6 becomes 4 or 5.
k4xGLAPIMode k4xGLGetMode(void);
k4xGLAPIMode k4xGLEffectiveMode(k4xGLAPIMode mode);
// Whether a mode offers a function of this class.
bool k4xGLModeOffers(k4xGLAPIMode mode, k4xGLFunctionClass cls);
// The mode's default library names (before the OGLES_Lib_1..3 overrides).
void k4xGLDefaultLibraryNames(k4xGLAPIMode mode, char names[3][K4X_GL_LIBRARY_NAME_SIZE]);
// The names of the last load (the defaults with the overrides applied).
const char* k4xGLLibraryName(int index);

// GL present for the API table: both version properties non-zero. When
// not, every GL slot is k4xGLUnavailable.
bool k4xGLIsPresent(void);

// Loads the libraries and fills every entry cell: the resolved entry
// point, the unsupported stub for a function outside the mode, or null
// for a missing symbol (reported). 0 loaded, 1 a library failed.
int k4xGLLoad(void);
// Loads made since the last terminate (0: nothing loaded for this run).
int k4xGLLoadCounter(void);
// Whether the last load succeeded: an empty cell then belongs to a symbol
// that load reported missing.
bool k4xGLLoaded(void);

// The report of an unsupported stub: the function is outside the mode (or
// GL is off). Ignorable.
void k4xGLReportUnsupported(const char* name);

#ifdef __cplusplus
}
#endif

#endif
