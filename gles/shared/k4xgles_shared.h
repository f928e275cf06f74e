// State the project's EGL library and its two OpenGL ES libraries share
// without importing one another: k4xgles.dll, which each of them imports.
// The EGL library records what is current on a thread; the ES libraries
// read it to know whether a context is current, which version it speaks
// and which framebuffer object their framebuffer 0 stands for.
#ifndef K4XGLES_SHARED_H
#define K4XGLES_SHARED_H

#ifdef K4XGLES_SHARED_BUILD
#define K4XGLES_SHARED_API __declspec(dllexport)
#else
#define K4XGLES_SHARED_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xGlesCurrent {
    void* context;             // the EGL context current on the thread (NULL: none)
    int clientVersion;         // 1 or 2
    unsigned drawFramebuffer;  // what framebuffer 0 stands for when drawing
    unsigned readFramebuffer;  // and when reading
    unsigned pendingError;     // an error of the ES layer's own, given by the next glGetError
    unsigned contextSerial;    // the context's number, never given twice (0: none)
    // The draw surface draws into its window, whose pixel format has
    // buffers its configuration lacks (K4XGLES_LACKS_*): the ES libraries
    // answer for them as absent and, before a test would use one, have
    // the EGL library move the surface into a framebuffer object of its
    // own (leaveWindow, called with a context current).
    unsigned windowLacks;
    void (*leaveWindow)(void);
} k4xGlesCurrent;

#define K4XGLES_LACKS_DEPTH   1u
#define K4XGLES_LACKS_STENCIL 2u

// The calling thread's record (never NULL).
K4XGLES_SHARED_API k4xGlesCurrent* k4xGlesThreadCurrent(void);

// A context is gone: the EGL library says so, and the ES library that
// keeps state per context (registered while it is loaded; NULL: none)
// drops that context's.
K4XGLES_SHARED_API void k4xGlesContextDeleted(unsigned serial);
K4XGLES_SHARED_API void k4xGlesSetContextDeletedHandler(void (*handler)(unsigned serial));

// A desktop OpenGL entry point: opengl32's export or, for what it does
// not export, wglGetProcAddress in the current context. NULL when neither
// has it.
K4XGLES_SHARED_API void* k4xGlesDesktopProc(const char* name);

#ifdef __cplusplus
}
#endif

#endif
