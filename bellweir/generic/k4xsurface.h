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
    u32   size;        // bytes of the surface image
    u32   guardBytes;  // 0 or 2, filled with 0xCC behind the image
    u8*   storage;
    u8    isProtected;
} k4xDeadSurfaceBuffer;

typedef struct k4xSurfaceDirtyRect {
    s32 x1, y1, x2, y2;  // user-surface pixels, x2/y2 exclusive; x1 -1 = none
} k4xSurfaceDirtyRect;

typedef struct k4xSurfaceGlobals {
    u8  g_SurfaceOwned;
    u8  g_BackBufferOwned;
    u8  g_SurfaceIsNotNative;
    u32 g_BlitDir;
    s32 g_DeviceBlitDir;
    s32 g_AppBlitDir;
    k4xSurfaceBuffer g_UserSurface;
    k4xSurfaceBuffer g_DeviceSurface;
    k4xSurfaceBuffer g_BackBuffer;
    u8  g_PtrRequested;
    k4xSurfaceDirtyRect g_DirtyRect;
    u8  g_DoubleBuffer;
    u8  g_PixelDouble;
    // Platform fields.
    u8  g_NoScaling;
    u8  g_FullScreen;
    u8  g_SurfaceCached;
    k4xSurfaceBuffer g_CachedSurface;
    s32 g_MultiBufferIndex;
    k4xDeadSurfaceBuffer g_MultiBuffers[4];
    u8  g_UseMultiBuffers;
    u8  g_SurfaceUnalign;
    s32 g_OutputPixelType;
    k4xSurfaceBuffer g_WindowBuffer;
    u64 g_BacklightDeadline;
    u8  g_TwoDisplays;
    s32 g_CurrentDisplay;
    void* g_MainWindow;
} k4xSurfaceGlobals;

extern k4xSurfaceGlobals g_k4xSurfaceGlobals;

// Pixel types and directions.
bool        k4xPixelTypeIsValid(k4xPixelType type);
u32         k4xPixelTypeBytes(k4xPixelType type);
u32         k4xPixelTypeBits(k4xPixelType type);
const char* k4xPixelTypeName(k4xPixelType type);
const char* k4xBlitDirName(u32 dir);

// Service.
k4xResult k4xSurfaceInit(void);
void k4xSurfaceTerminate(void);
int  k4xSurfaceApplySettings(void);
void k4xSurfaceBlitToDevice(k4xSurfaceBuffer* out, s32 exclX, s32 exclY, s32 exclW, s32 exclH);
void k4xSurfaceClear(u8 fill);
u32  k4xSurfaceQuantiseSize(u32 size);
void k4xSurfaceResizeNow(u32 width, u32 height, u32 pitch);
void k4xSurfaceRotateNow(s32 dir);
void k4xSurfaceEnableBackBuffer(void);
u32  k4xSurfaceGetBufSize(const k4xSurfaceBuffer* record);
// Pixel doubling: the device record describes half the real storage.
void k4xSurfaceHalveForPixelDouble(void);
// Frees a converted user surface the service owns (a settings re-apply).
void k4xSurfaceFreeConvertedUser(void);

// Dead-surface ring.
bool  k4xSurfaceMultiBufferActive(void);
void* k4xSurfaceMultiBufferCurrent(void);
void  k4xSurfaceNextMultiBuffer(void);
void  k4xSurfaceCommitMultiBuffer(void);
void  k4xSurfaceFreeMultiBuffers(void);

// The dual-screen simulator extension's one function: draws to the first
// display (0) or the second (anything else); the display chosen.
s32 k4xNDSSimulatorSelectDisplay(s32 display);

#ifdef __cplusplus
}
#endif

#endif
