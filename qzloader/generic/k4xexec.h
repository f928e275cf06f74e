// The application loader and the exec loop.
#ifndef K4XEXEC_H
#define K4XEXEC_H

#include "k4xloader_globals.h"

#ifdef __cplusplus
extern "C" {
#endif

// The least application stack ("StackSize" below it is raised): without
// stack switching the runtime's own calls (file, trace and window code) run
// on it, and a simple file-writing application overflows 8 KB there but
// runs in 12 KB (measured under Wine); the rest is margin.
#define K4X_EXEC_MIN_STACK_SIZE 0x4000

int k4xExecPushNext(const char* name, const char* root, const char* appendText, const char* prependText);
// API slot: the texts pass only for applications built with 4.8 or later.
int k4xDeviceExecPushNext(const char* name, const char* appendText, const char* prependText);
// 0 found (out holds "raw://" + the host path, 256 bytes), 1 none.
int k4xExecFindInitialApp(char* out);
// 0 when the runtime library's folder or the current folder holds an
// application (out: that folder as "raw://" + host path), 1 when not.
int k4xExecCheckAppFolder(char* out, int size);
k4xExecHandle* k4xExecLoadApp(const char* path);
void k4xExecUnload(k4xExecHandle* handle);
int k4xExecExecute(k4xExecHandle* handle);
int k4xExecDoExecuteLoop(void);
void k4xExecCheckVersion(void);
// API slot: ends the application with an exit code.
void k4xDeviceExit(int code);
void k4xExecExit(void);
int k4xExecArchCompatible(int appArch, int deviceArch);

#ifdef __cplusplus
}
#endif

#endif
