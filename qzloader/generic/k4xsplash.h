// Splash screens and load messages: the debug splash with version and
// device information, the application's splash (background colour and
// image) that stays up while the application loads, and the loader's
// out-of-memory message.
#ifndef K4XSPLASH_H
#define K4XSPLASH_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0 drawn, 1 no surface.
s32 k4xExecShowDebugSplash(void);
// 0 started, 1 not (quit pending or no surface).
s32 k4xExecStartSplash(void);
// The progress callback: -1 start, 100 loaded, -2 about to run.
void k4xExecSplashProgress(int progress);
// 0 background drawn and image shown (or none named); 1 no background or
// the image failed.
s32 k4xExecDrawSplash(void);
void k4xExecShowOutOfMemory(void);
void k4xExecSetProgressCallback(void (*callback)(int progress));

#ifdef __cplusplus
}
#endif

#endif
