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
    u8 buttonSnapshot[K4X_POINTER_BUTTON_MAX];
    u8 buttonCurrent[K4X_POINTER_BUTTON_MAX];
    s32 snapshotX, snapshotY;
    s32 k4xPointerTouchIDMap[K4X_POINTER_TOUCH_MAX];
    u8 touchSnapshot[K4X_POINTER_TOUCH_MAX];
    u8 touchCurrent[K4X_POINTER_TOUCH_MAX];
    s32 touchSnapshotX[K4X_POINTER_TOUCH_MAX], touchSnapshotY[K4X_POINTER_TOUCH_MAX];
    s32 touchX[K4X_POINTER_TOUCH_MAX], touchY[K4X_POINTER_TOUCH_MAX];
    s16 x, y;
    u8 capTouchArea;
    u8 nonZeroTouchIDs;
    u8 updateCalled;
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
