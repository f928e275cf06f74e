// The keyboard and pointer API while those services are not part of the
// build: each answers as its service does when it is off.
#include "k4x/k4x_types.h"
#include "k4xerror.h"

namespace {

s32 Off(u32 device)
{
    k4xErrorSetDetail(NULL);
    k4xErrorSet(device, K4X_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL);
    return 0;
}

}  // namespace

extern "C" {

s32 k4xKeyboardAnyKey(void) { return Off(K4X_DEVICE_KEYBOARD); }
void k4xKeyboardClearState(void) { Off(K4X_DEVICE_KEYBOARD); }
s32 k4xKeyboardGetDisplayName(void) { return Off(K4X_DEVICE_KEYBOARD); }
s32 k4xKeyboardGetInt(void) { return Off(K4X_DEVICE_KEYBOARD); }
s32 k4xKeyboardGetState(void) { return Off(K4X_DEVICE_KEYBOARD); }
s32 k4xKeyboardSetInt(void) { Off(K4X_DEVICE_KEYBOARD); return 1; }
s32 k4xKeyboardUpdate(void) { return 1; }

s32 k4xPointerGetInt(void) { return Off(K4X_DEVICE_POINTER); }
s32 k4xPointerGetState(void) { return Off(K4X_DEVICE_POINTER); }
s32 k4xPointerGetTouchState(void) { return Off(K4X_DEVICE_POINTER); }
s32 k4xPointerGetTouchX(void) { return Off(K4X_DEVICE_POINTER); }
s32 k4xPointerGetTouchY(void) { return Off(K4X_DEVICE_POINTER); }
s32 k4xPointerGetX(void) { return Off(K4X_DEVICE_POINTER); }
s32 k4xPointerGetY(void) { return Off(K4X_DEVICE_POINTER); }
s32 k4xPointerRegister(void) { Off(K4X_DEVICE_POINTER); return 1; }
s32 k4xPointerSetInt(void) { Off(K4X_DEVICE_POINTER); return 1; }
s32 k4xPointerUnRegister(void) { Off(K4X_DEVICE_POINTER); return 1; }
s32 k4xPointerUpdate(void) { return 1; }

}  // extern "C"
