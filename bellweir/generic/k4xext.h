// The extension registry: named extensions, found by the hash of their
// name, initialised on first use (with zeroed global data) and terminated
// between applications. Each extension's front end fills the caller's
// function table.
#ifndef K4XEXT_H
#define K4XEXT_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_ext.h"
#include "k4xerror.h"

#ifdef __cplusplus
extern "C" {
#endif

// An extension's init: exactly 1 is a failure.
typedef int (*k4xExtInitFn)(void);
typedef void (*k4xExtTerminateFn)(void);
// The front end: fills table (sizeBytes bytes); 0 filled, 1 error.
typedef int (*k4xExtGetFunctionsFn)(void** table, unsigned sizeBytes);

typedef struct k4xExtRecord {
    u32 hash;        // djb2 of the name, A-Z folded
    u8 initialised;  // init has run successfully
    u8 failed;       // refused from now on
    const char* name;
    k4xExtInitFn init;                  // NULL: nothing to do
    k4xExtTerminateFn terminate;        // NULL: nothing to do
    k4xExtGetFunctionsFn getFunctions;  // NULL: not built, never found
    k4xErrorInfo error;                 // the extension's error record
    void* data;                         // zeroed C-heap block, NULL until initialised
    u32 dataSize;                       // 0: no global data
} k4xExtRecord;

#define K4X_EXT_MAX 32

typedef struct k4xExtGlobals {
    void* debugHeap;  // NULL until allocated
    s32 count;
    k4xExtRecord records[K4X_EXT_MAX];
} k4xExtGlobals;

extern k4xExtGlobals g_k4xExtGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xExtResetGlobals(void);

u32 k4xExtHashName(const char* name);

bool k4xExtIsInitialised(unsigned hash);
k4xExtRecord* k4xExtFindByHash(unsigned hash);
void* k4xExtGetGlobalData(unsigned hash);
// Called by every front end after filling its table: wraps each entry in
// an entry thunk while the application runs and the runtime is not inside
// one of its own calls. slotFlags may be NULL.
void k4xExtWrapFunctions(void** table, unsigned sizeBytes, const int* slotFlags);

// EXT init and terminate.
k4xResult k4xExtRegisterAll(void);
void k4xExtTerminateAll(void);
k4xResult k4xExtRegister(const char* name, k4xExtGetFunctionsFn getFunctions, k4xExtInitFn init,
                         k4xExtTerminateFn terminate, u32 dataSize);
// Gives a listed extension its front end, init and terminate (from the
// next EXT init on); 1 when no extension has that name.
k4xResult k4xExtSetFrontEnd(const char* name, k4xExtGetFunctionsFn getFunctions, k4xExtInitFn init,
                            k4xExtTerminateFn terminate);

// The look-up behind k4xExtGet and k4xExtGetHash; name may be NULL.
s32 k4xExtGetInternal(const char* name, unsigned hash, void* table, unsigned size);

// Built-in extension bodies.
unsigned k4xExtDebugHeapGetSize(void);
void* k4xExtDebugHeapAlloc(void);
void k4xExtDebugHeapFree(void);
int k4xExtTestDoCallback(void);
// The test extension's stack-switch check: cb(a1..a4, 0, 0) on the
// application's stack when a2..a7 follow a1 one by one; -2 without cb, -3
// otherwise.
typedef int (*k4xExtTestCallback)(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                                  intptr_t a6);
int k4xExtTestStackSwitch(k4xExtTestCallback cb, int a1, int a2, int a3, int a4, int a5, int a6, int a7);
int k4xExtSetDataDir(const char* path);
int k4xExtGet_Win32DataDirChange(void** table, unsigned size);
// A BMP of the device surface, "<name>NNN.bmp" with the first free number
// (name NULL: "screenshot"). 0 written, 1 no surface or no file.
int k4xExtCaptureSurface(const char* name);
int k4xExtGet_DeviceSurfaceCapture(void** table, unsigned size);

// The surface into a host's window (NULL: the simulator's own window
// again), width by height; the keyboard and the surface start again on it.
int k4xExtSetWindow(void* window, s32 width, s32 height);

// Front ends of bellweir/extensions.
int k4xExtGet_Contacts(void** table, unsigned size);
int k4xExtGet_Compass(void** table, unsigned size);
int k4xExtGet_EmulatorConfig(void** table, unsigned size);
int k4xExtGet_SocketOpt(void** table, unsigned size);
int k4xExtGet_SoundRecord(void** table, unsigned size);
int k4xExtGet_Window(void** table, unsigned size);
int k4xExtGet_ZeroConf(void** table, unsigned size);
int k4xExtGet_Clipboard(void** table, unsigned size);
int k4xExtGet_Library(void** table, unsigned size);
int k4xExtGet_Location(void** table, unsigned size);
int k4xExtGet_Metrics(void** table, unsigned size);
int k4xExtGet_NDSSimulator(void** table, unsigned size);
int k4xExtGet_OSExec(void** table, unsigned size);
int k4xExtGet_OSReadString(void** table, unsigned size);
int k4xExtGet_SMS(void** table, unsigned size);
int k4xExtGet_debugHeap(void** table, unsigned size);
int k4xExtGet_test(void** table, unsigned size);
// One slot, stored when the table has room for it (never wrapped); 0.
int k4xExtGet_Win32Surface(void** table, unsigned size);

// Longest folder k4xExtSetDataDir takes.
#define K4X_EXT_DATA_DIR_SIZE 260

#ifdef __cplusplus
}
#endif

#endif
