// The loader's top level, run on the device thread.
#ifndef K4XLOADER_MAIN_H
#define K4XLOADER_MAIN_H

#ifdef __cplusplus
extern "C" {
#endif

// 0 when the run ended normally, 1 when start-up failed or no application
// could be queued.
int k4xLoaderMain(void);

#ifdef __cplusplus
}
#endif

#endif
