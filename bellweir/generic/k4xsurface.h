// The surface service: the application's drawing surface, the device
// surface it is copied up to, and the globals record other services read.
#ifndef K4XSURFACE_H
#define K4XSURFACE_H

#include <k4x/k4x_surface.h>

#ifdef __cplusplus
extern "C" {
#endif


// One entry of the dead-surface ring.
typedef struct k4xDeadSurfaceBuffer {
    u32 size;        // bytes of the surface image
    u32 guardBytes;  // 0 or 2, filled with 0xCC behind the image
    u8* storage;
    u8 isProtected;
} k4xDeadSurfaceBuffer;

typedef struct k4xSurfaceDirtyRect {
    s32 x1, y1, x2, y2;  // user-surface pixels, x2/y2 exclusive; x1 -1 = none
} k4xSurfaceDirtyRect;

typedef struct k4xSurfaceGlobals {
    u8 surfaceOwned;
    u8 backBufferOwned;
    u8 surfaceIsNotNative;
    u32 blitDir;
    s32 deviceBlitDir;
    s32 appBlitDir;
    k4xSurfaceBuffer userSurface;
    k4xSurfaceBuffer deviceSurface;
    k4xSurfaceBuffer backBuffer;
    u8 ptrRequested;
    k4xSurfaceDirtyRect dirtyRect;
    u8 doubleBuffer;
    u8 pixelDouble;
    // The device record is halved for pixel doubling (an apply reads it
    // back at full size from the settings first).
    u8 deviceHalved;
    // Platform fields.
    u8 noScaling;
    u8 fullScreen;
    u8 surfaceCached;
    k4xSurfaceBuffer cachedSurface;
    s32 multiBufferIndex;
    k4xDeadSurfaceBuffer multiBuffers[4];
    u8 useMultiBuffers;
    u8 surfaceUnalign;
    s32 outputPixelType;
    k4xSurfaceBuffer windowBuffer;
    u64 backlightDeadline;
    u8 twoDisplays;
    s32 currentDisplay;
    void* mainWindow;
    u8 disableShowInGL;  // SurfaceDisableWhenGLIsActive
} k4xSurfaceGlobals;

extern k4xSurfaceGlobals g_k4xSurfaceGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xSurfaceResetGlobals(void);

// Pixel types and directions.
bool k4xPixelTypeIsValid(k4xPixelType type);
u32 k4xPixelTypeBytes(k4xPixelType type);
u32 k4xPixelTypeBits(k4xPixelType type);
const char* k4xPixelTypeName(k4xPixelType type);
const char* k4xBlitDirName(u32 dir);

// Service.
k4xResult k4xSurfaceInit(void);
void k4xSurfaceTerminate(void);
int k4xSurfaceApplySettings(void);
void k4xSurfaceBlitToDevice(k4xSurfaceBuffer* out, s32 exclX, s32 exclY, s32 exclW, s32 exclH);
void k4xSurfaceClear(u8 fill);
u32 k4xSurfaceQuantiseSize(u32 size);
void k4xSurfaceResizeNow(u32 width, u32 height, u32 pitch);
void k4xSurfaceRotateNow(s32 dir);
void k4xSurfaceEnableBackBuffer(void);
u32 k4xSurfaceGetBufSize(const k4xSurfaceBuffer* record);
// Pixel doubling: the device record describes half the real storage.
// Halves a full-size record only: a second call keeps it.
void k4xSurfaceHalveForPixelDouble(void);
// Frees a converted user surface the service owns (a settings re-apply).
void k4xSurfaceFreeConvertedUser(void);

// Dead-surface ring.
bool k4xSurfaceMultiBufferActive(void);
void* k4xSurfaceMultiBufferCurrent(void);
void k4xSurfaceNextMultiBuffer(void);
void k4xSurfaceCommitMultiBuffer(void);
void k4xSurfaceFreeMultiBuffers(void);

// The dual-screen simulator extension's one function: draws to the first
// display (0) or the second (anything else); the display chosen.
s32 k4xNDSSimulatorSelectDisplay(s32 display);

#ifdef __cplusplus
}
#endif

#endif
