/* The k4x surface API. */
#ifndef K4X_SURFACE_H
#define K4X_SURFACE_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel type: order | bytes per pixel << 4 | format. */
typedef u32 k4xPixelType;
#define K4X_PIXELTYPE_RGB444    0x421u
#define K4X_PIXELTYPE_RGB565    0x422u
#define K4X_PIXELTYPE_RGB555    0x423u
#define K4X_PIXELTYPE_RGB5551   0x426u
#define K4X_PIXELTYPE_RGB888_3B 0x435u
#define K4X_PIXELTYPE_RGB666    0x444u
#define K4X_PIXELTYPE_RGB888    0x445u
#define K4X_PIXELTYPE_XRGB888   0x447u
#define K4X_PIXELTYPE_BGR444    0x821u
#define K4X_PIXELTYPE_BGR565    0x822u
#define K4X_PIXELTYPE_BGR555    0x823u
#define K4X_PIXELTYPE_BGR5551   0x826u
#define K4X_PIXELTYPE_BGR888_3B 0x835u
#define K4X_PIXELTYPE_BGR666    0x844u
#define K4X_PIXELTYPE_BGR888    0x845u
#define K4X_PIXELTYPE_XBGR888   0x847u

/* Clockwise quarter turns from the application surface to the screen. */
typedef enum k4xBlitDir {
    K4X_BLITDIR_NORMAL = 0,
    K4X_BLITDIR_ROT90 = 1,
    K4X_BLITDIR_ROT180 = 2,
    K4X_BLITDIR_ROT270 = 3,
    K4X_BLITDIR_NATIVE = 4
} k4xBlitDir;

/* One surface. pixels points at the first byte of the top row. */
typedef struct k4xSurfaceBuffer {
    u32 width;
    u32 height;
    u32 pitch;
    k4xPixelType pixelType;
    void* pixels;
} k4xSurfaceBuffer;

/* Surface notifications. */
#define K4X_SURFACE_NOTIFY_BLIT_REQUEST 0
#define K4X_SURFACE_NOTIFY_CHANGE       1

/* Notification 0: the callback may do the copy itself (non-zero result). */
typedef struct k4xSurfaceBlitRequest {
    k4xSurfaceBuffer source;
    k4xSurfaceBuffer destination;
    u32 x;
    u32 y;
    u32 width;
    u32 height;
    u32 reserved;
} k4xSurfaceBlitRequest;

/* Notification 1: the user surface changed size or rotation. */
typedef struct k4xSurfaceChangeInfo {
    u8 rotated;
    u32 width;
    u32 height;
    u32 deviceBlitDir;
    u32 pitch;
} k4xSurfaceChangeInfo;

/* Properties of k4xSurfaceGetInt: the application's (user) surface, the
   simulated device's screen, the application's blit direction, the
   displays and the device rotation (quarter turns). */
#define K4X_SURFACE_WIDTH            0
#define K4X_SURFACE_HEIGHT           1
#define K4X_SURFACE_PITCH            2
#define K4X_SURFACE_PIXELTYPE        3
#define K4X_SURFACE_DEVICE_WIDTH     4
#define K4X_SURFACE_DEVICE_HEIGHT    5
#define K4X_SURFACE_DEVICE_PIXELTYPE 6
#define K4X_SURFACE_DEVICE_PITCH     7
#define K4X_SURFACE_BLITDIR          8
#define K4X_SURFACE_DISPLAY          9
#define K4X_SURFACE_NUM_DISPLAYS     10
#define K4X_SURFACE_DEVICE_ROTATION  11
#define K4X_SURFACE_QUANTISED_WIDTH  12 /* device width, quantised */
#define K4X_SURFACE_QUANTISED_HEIGHT 13

u32 k4xSurfaceConvertRGB(u8 r, u8 g, u8 b);
s32 k4xSurfaceGetInt(s32 property);
void k4xSurfaceInvalidate(s32 x, s32 y, s32 w, s32 h);
void* k4xSurfacePtr(void);
/* func is called as s32 func(void* systemData, void* userData). */
s32 k4xSurfaceRegister(s32 notification, void* func, void* userData);
s32 k4xSurfaceUnRegister(s32 notification, void* func);
s32 k4xSurfaceSetDisplayID(s32 id);
s32 k4xSurfaceSetup(k4xPixelType pixelType, u32 pitch, void* ptr, k4xBlitDir blitDir);
s32 k4xSurfaceShow(void);

#ifdef __cplusplus
}
#endif

#endif
