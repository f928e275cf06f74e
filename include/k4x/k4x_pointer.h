/* The k4x pointer API. */
#ifndef K4X_POINTER_H
#define K4X_POINTER_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The wheel has no axis or delta here: each direction is a button number of its own, so code that
   handles buttons also meets the values 3 and 4. */
typedef enum k4xPointerButton {
    K4X_POINTER_BUTTON_LEFT = 0,
    K4X_POINTER_BUTTON_RIGHT = 1,
    K4X_POINTER_BUTTON_MIDDLE = 2,
    K4X_POINTER_BUTTON_WHEEL_FORWARD = 3,
    K4X_POINTER_BUTTON_WHEEL_BACK = 4
} k4xPointerButton;

/* One more than the highest button number, so valid buttons satisfy 0 <= button < 5. It has to
   grow with the enum above. */
#define K4X_POINTER_BUTTON_MAX 5
#define K4X_POINTER_TOUCH_MAX  10
/* The state of a button or touch that does not exist. */
#define K4X_POINTER_STATE_NONE 5

/* Properties of k4xPointerGetInt. */
#define K4X_POINTER_PRESENT               0
/* The property numbers are not contiguous: 1 has no name between K4X_POINTER_PRESENT and this one,
   so do not loop over them as a range. */
#define K4X_POINTER_TYPE                  2
#define K4X_POINTER_STYLUS_TYPE           3
#define K4X_POINTER_MULTI_TOUCH_AVAILABLE 4

/* Notifications of device 6. */
#define K4X_POINTER_NOTIFY_BUTTON       0
#define K4X_POINTER_NOTIFY_MOTION       1
#define K4X_POINTER_NOTIFY_TOUCH        2
#define K4X_POINTER_NOTIFY_TOUCH_MOTION 3

/* Four 32-bit fields in the same order and sizes as k4xPointerTouchData; only the meaning of the
   first differs, a button number here and a touch number there. */
typedef struct k4xPointerButtonData {
    u32 button;
    u32 pressed;
    s32 x;
    s32 y;
} k4xPointerButtonData;
typedef struct k4xPointerMotionData {
    s32 x;
    s32 y;
} k4xPointerMotionData;
typedef struct k4xPointerTouchData {
    u32 touch;
    u32 pressed;
    s32 x;
    s32 y;
} k4xPointerTouchData;
/* Starts with the touch number, so x lies at offset 4 and not at 0 as in k4xPointerMotionData; the
   two motion records are not interchangeable. */
typedef struct k4xPointerTouchMotionData {
    u32 touch;
    s32 x;
    s32 y;
} k4xPointerTouchMotionData;

k4xResult k4xPointerUpdate(void);
u32 k4xPointerGetState(s32 button);
u32 k4xPointerGetTouchState(s32 touch);
s32 k4xPointerGetX(void);
s32 k4xPointerGetY(void);
s32 k4xPointerGetTouchX(s32 touch);
s32 k4xPointerGetTouchY(s32 touch);
s32 k4xPointerGetInt(s32 property);
k4xResult k4xPointerSetInt(s32 property, s32 value);
/* func is untyped, so a callback written for another notification still compiles; the caller has
   to match it to the notification number. */
k4xResult k4xPointerRegister(s32 notification, void* func, void* userData);
k4xResult k4xPointerUnRegister(s32 notification, void* func);
s32 k4xPointerGetError(void);
const char* k4xPointerGetErrorString(void);

#ifdef __cplusplus
}
#endif

#endif
