// The loader's globals record (globals id 1): the exec stack, the current
// application, the API table.
#ifndef K4XLOADER_GLOBALS_H
#define K4XLOADER_GLOBALS_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_EXEC_STACK_SIZE 3
#define K4X_EXEC_PATH_SIZE  512
#define K4X_EXEC_ROOT_SIZE  128

typedef struct k4xExecStackEntry {
    char path[K4X_EXEC_PATH_SIZE];  // resolved host path
    char root[K4X_EXEC_ROOT_SIZE];  // file-service root
    char* appendConfigText;         // NULL or an OS block
    char* prependConfigText;
} k4xExecStackEntry;

typedef struct k4xExecStack {
    s32 count;
    k4xExecStackEntry entries[K4X_EXEC_STACK_SIZE];  // 0 is the top
} k4xExecStack;

typedef struct k4xExecHandle {
    void* module;
    char path[K4X_EXEC_PATH_SIZE];  // as the exec stack's entry held it
} k4xExecHandle;

typedef struct k4xLoaderGlobals {
    u8 firstStart;  // the start-up check has run in this process
    k4xExecStack execStack;
    k4xExecHandle* current;  // the loaded application, NULL when none
    void* mainFiber;         // target of every return from the application
    k4xApiTable apiTable;
} k4xLoaderGlobals;

extern k4xLoaderGlobals g_k4xLoaderGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xLoaderResetGlobals(void);

#ifdef __cplusplus
}
#endif

#endif
