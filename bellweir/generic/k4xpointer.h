// The pointer service: buttons, motion and touches with their state bits
// and notifications, the OS touch-id map and release-all; the mouse-
// simulated touches and their markers in the output image.
#ifndef K4XPOINTER_H
#define K4XPOINTER_H

#include <k4x/k4x_pointer.h>
#include <k4x/k4x_surface.h>
#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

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

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xPointerResetGlobals(void);

k4xResult k4xPointerInit(void);
void k4xPointerTerminate(void);
void k4xPointerInjectButton(s32 button, u8 pressed, s32 x, s32 y);
void k4xPointerInjectTouch(s32 osTouchId, u32 pressed, s32 x, s32 y, u8 sendNow);
void k4xPointerInjectMotion(s32 x, s32 y, s32 osTouchId, u8 sendNow);
void k4xPointerReleaseAll(void);

// The platform half (k4xpointer_touch.cpp): properties, the simulated
// touches driven by the mouse, and their markers.
k4xResult k4xPointerInit_platform(void);
s32 k4xPointerGetInt_platform(s32 property);
void k4xPointerSimulateLeftButton(u8 pressed, s32 x, s32 y);
void k4xPointerSimulateMiddleButton(u8 pressed, s32 x, s32 y);
void k4xPointerDrawMarkers(const k4xSurfaceBuffer* output);

typedef struct k4xPointerSimulatedTouch {
    s32 x, y, id;  // id 0: free
} k4xPointerSimulatedTouch;
#define K4X_POINTER_SIMULATED_TOUCHES 5
// The simulated touches (read by tests and the marker drawing).
const k4xPointerSimulatedTouch* k4xPointerSimulatedTouches(void);

#ifdef __cplusplus
}
#endif

#endif
