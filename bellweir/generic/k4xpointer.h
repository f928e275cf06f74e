// The pointer service, in the part the main window's input reaches:
// buttons, motion and touches with their state bits and notifications,
// the OS touch-id map, release-all, the mouse-simulated touches and their
// markers in the output image.
#ifndef K4XPOINTER_H
#define K4XPOINTER_H

#include <k4x/k4x_pointer.h>
#include <k4x/k4x_surface.h>
#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_POINTER_BUTTON_MAX 5
#define K4X_POINTER_TOUCH_MAX  10

typedef struct k4xPointerGlobals {
    u8  g_ButtonSnapshot[K4X_POINTER_BUTTON_MAX];
    u8  g_ButtonCurrent[K4X_POINTER_BUTTON_MAX];
    s32 g_SnapshotX, g_SnapshotY;
    s32 k4xPointerTouchIDMap[K4X_POINTER_TOUCH_MAX];
    u8  g_TouchSnapshot[K4X_POINTER_TOUCH_MAX];
    u8  g_TouchCurrent[K4X_POINTER_TOUCH_MAX];
    s32 g_TouchSnapshotX[K4X_POINTER_TOUCH_MAX], g_TouchSnapshotY[K4X_POINTER_TOUCH_MAX];
    s32 g_TouchX[K4X_POINTER_TOUCH_MAX], g_TouchY[K4X_POINTER_TOUCH_MAX];
    s16 g_X, g_Y;
    u8  g_CapTouchArea;
    u8  g_NonZeroTouchIDs;
    u8  g_UpdateCalled;
} k4xPointerGlobals;

extern k4xPointerGlobals g_k4xPointerGlobals;

typedef struct k4xPointerButtonData { u32 button; u32 pressed; s32 x; s32 y; } k4xPointerButtonData;
typedef struct k4xPointerMotionData { s32 x; s32 y; } k4xPointerMotionData;
typedef struct k4xPointerTouchData { u32 touch; u32 pressed; s32 x; s32 y; } k4xPointerTouchData;
typedef struct k4xPointerTouchMotionData { u32 touch; s32 x; s32 y; } k4xPointerTouchMotionData;

k4xResult k4xPointerInit(void);
void k4xPointerTerminate(void);
void k4xPointerInjectButton(s32 button, u8 pressed, s32 x, s32 y);
void k4xPointerInjectTouch(s32 osTouchId, u32 pressed, s32 x, s32 y, u8 sendNow);
void k4xPointerInjectMotion(s32 x, s32 y, s32 osTouchId, u8 sendNow);
void k4xPointerReleaseAll(void);
// The mouse-simulated touches (platform half).
void k4xPointerSimulateLeftButton(u8 pressed, s32 x, s32 y);
void k4xPointerSimulateMiddleButton(u8 pressed, s32 x, s32 y);
void k4xPointerDrawMarkers(const k4xSurfaceBuffer* output);

#ifdef __cplusplus
}
#endif

#endif
