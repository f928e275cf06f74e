// What the GL device needs from its platform half.
#ifndef K4XGL_PLATFORM_H
#define K4XGL_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

// Breaks into the debugger when one is attached.
void k4xGLDebugBreak_platform(void);
// Ends the process with the exit code (GL libraries missing at a GL call),
// releasing what must not outlive it first (DirectDraw, the main window).
void k4xGLExitProcess_platform(int code);

#ifdef __cplusplus
}
#endif

#endif
