// The pointer service: events from the main window (and the remote link)
// update the current state and notify the application; k4xPointerUpdate
// takes the snapshot the getters read.
#include <string.h>

#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xpointer.h"
#include "k4xsurface.h"
#include "qztrace.h"

#include <k4x/k4x_errors.h>

// Turns raw mouse and touch events into positions, state bits and notifications. An injected event
// is capped and rotated by Prepare, a touch gets its small id from MapTouch, the current fields of
// the one shared record change, and Send passes the event on. State bits are 1 for down, 2 for
// pressed and 4 for released since the last k4xPointerUpdate, which clears the last two after
// copying them. Touch 0 doubles as the mouse: it also moves the pointer and drives button 0. While
// the service is down the inject calls do nothing.
k4xPointerGlobals g_k4xPointerGlobals;

void k4xPointerResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_POINTER, &g_k4xPointerGlobals, sizeof g_k4xPointerGlobals);
}

namespace {

// Button, motion, touch and touch motion: the notifications Send is given below.
const s32 kNotifications = 4;

k4xPointerGlobals* G()
{
    return &g_k4xPointerGlobals;
}


// Positions are kept at the size of the surface's storage, which is twice
// the device record under pixel doubling; the application gets them halved.
s32 Scale()
{
    return g_k4xSurfaceGlobals.pixelDouble ? 2 : 1;
}
// Halves on the way out only, so the record keeps full precision: with pixel doubling a stored 301
// is reported as 150.
s32 Out(s32 v)
{
    return g_k4xSurfaceGlobals.pixelDouble ? v / 2 : v;
}

void Send(s32 notification, void* data, u32 size, bool now)
{
    if (now)
        k4xCallbacksDispatch(K4X_DEVICE_POINTER, notification, data, size, NULL, NULL, false);
    else
        k4xCallbacksEnqueue(K4X_DEVICE_POINTER, notification, data, size, NULL, false, NULL, NULL);
}

// Brings a raw position into the rotated display's coordinates, in place. It must run once per
// event, since a second pass would rotate again; that is why k4xPointerInjectButton hands its raw
// position to k4xPointerInjectMotion.
void Prepare(s32* x, s32* y)
{
    const s32 W = (s32)g_k4xSurfaceGlobals.deviceSurface.width * Scale();
    const s32 H = (s32)g_k4xSurfaceGlobals.deviceSurface.height * Scale();
    // Only the upper edge is capped here, and before the rotation, because W and H describe the
    // unrotated surface.
    if (G()->capTouchArea) {
        *x = *x < W - 1 ? *x : W - 1;
        *y = *y < H - 1 ? *y : H - 1;
    }
    // Both inputs are saved first, as each case overwrites x before y is worked out. With W 240
    // and H 320, the point (10, 20) becomes (20, 229) in case 1, (229, 299) in case 2 and (299,
    // 10) in case 3.
    const s32 ox = *x, oy = *y;
    switch (k4xDeviceGetDisplayRotation() & 3) {
    case 1:
        *x = oy;
        *y = W - 1 - ox;
        break;
    case 2:
        *x = W - 1 - ox;
        *y = H - 1 - oy;
        break;
    case 3:
        *x = H - 1 - oy;
        *y = ox;
        break;
    default: break;
    }
}

// The slot of an OS touch id, taking a free one for an id not seen before; -1 when there is none.
// With nonZeroTouchIDs slot 0 is never handed out, so touches then leave the pointer position and
// button 0 alone.
s32 MapTouch(s32 osId)
{
    if (osId == -1)
        return -1;
    k4xPointerGlobals* g = G();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int start = g->nonZeroTouchIDs ? 1 : 0;
        // All slots are searched for the id before a free one is taken; otherwise an id held in a
        // later slot could be mapped twice.
        for (int i = start; i < K4X_POINTER_TOUCH_MAX; ++i)
            if (g->k4xPointerTouchIDMap[i] == osId)
                return i;
        for (int i = start; i < K4X_POINTER_TOUCH_MAX; ++i)
            if (g->k4xPointerTouchIDMap[i] == -1) {
                g->k4xPointerTouchIDMap[i] = osId;
                QZ_TRACE(POINTER_VERBOSE, ("Mapping OS Touch ID %u to K4X ID %d", (unsigned)osId, i));
                return i;
            }
        QZ_TRACE(POINTER, ("Out of OS touch -> K4X touch id mappings!"));
        // With the map full, every touch is released, which empties the slots through UnmapTouch,
        // and the second attempt finds room. The nested calls look up ids that are already mapped,
        // so they do not come back here.
        k4xPointerReleaseAll();
    }
    return -1;
}

void UnmapTouch(s32 osId)
{
    for (int i = 0; i < K4X_POINTER_TOUCH_MAX; ++i)
        if (G()->k4xPointerTouchIDMap[i] == osId) {
            G()->k4xPointerTouchIDMap[i] = -1;
            QZ_TRACE(POINTER_VERBOSE, ("Unmapping OS Touch ID %u and K4X ID %d", (unsigned)osId, i));
            return;
        }
    QZ_TRACE(POINTER, ("Unknown OS touch ID %u", (unsigned)osId));
}

}  // namespace

extern "C" {

k4xResult k4xPointerInit(void)
{
    k4xPointerGlobals* g = G();
    k4xInitGlobals(K4X_GLOBALS_POINTER, g, sizeof *g);
    g->capTouchArea = k4xConfigGetK4XIntDefault("PointerCapTouchArea", 0) != 0;
    g->nonZeroTouchIDs = k4xConfigGetK4XIntDefault("NonZeroTouchIDs", 0) != 0;
    // -1 marks a free slot. Zero would not do, as MapTouch would take it for a mapped OS id 0.
    for (s32& id : g->k4xPointerTouchIDMap)
        id = -1;
    // The platform's result is the service's: nonzero when the pointer is configured as not
    // available.
    return k4xPointerInit_platform();
}

void k4xPointerTerminate(void)
{
    // Notification -1: every pointer callback, of any instance.
    k4xCallbacksUnRegister(K4X_DEVICE_POINTER, kNotifications, -1, NULL, NULL);
    k4xTerminateGlobals(K4X_GLOBALS_POINTER);
}

// Moves the pointer (osTouchId -1) or a touch. A touch id that is not mapped yet gets a slot here
// too.
void k4xPointerInjectMotion(s32 x, s32 y, s32 osTouchId, u8 sendNow)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER))
        return;
    k4xPointerGlobals* g = G();
    Prepare(&x, &y);
    // A coordinate that is -1 after Prepare keeps the pointer's current one. This has to come
    // before the clamp to 0, which would hide the mark.
    if (x == -1)
        x = g->x;
    if (y == -1)
        y = g->y;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    if (osTouchId != -1) {
        const s32 id = MapTouch(osTouchId);
        if (id < 0)
            return;
        QZ_TRACE(POINTER_VERBOSE,
                 ("move: touch id %u (OS ID = %u) (%d %d)", (unsigned)id, (unsigned)osTouchId, x, y));
        if (x != g->touchX[id] || y != g->touchY[id]) {
            g->touchX[id] = x;
            g->touchY[id] = y;
            k4xPointerTouchMotionData d = {(u32)id, Out(x), Out(y)};
            Send(K4X_POINTER_NOTIFY_TOUCH_MOTION, &d, sizeof d, sendNow);
        }
        // Touch 0 goes on to move the pointer as well, so an application that reads only the mouse
        // follows the first touch.
        if (id != 0)
            return;
    } else if (x == g->x && y == g->y) {
        return;
    }
    g->x = (s16)x;
    g->y = (s16)y;
    k4xPointerMotionData d = {Out(x), Out(y)};
    Send(K4X_POINTER_NOTIFY_MOTION, &d, sizeof d, sendNow);
}

// Records a button change and notifies it, always through the queue. A position of -1 in either
// coordinate leaves the pointer where it is.
void k4xPointerInjectButton(s32 button, u8 pressed, s32 x, s32 y)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER))
        return;
    QZ_TRACE(POINTER_VERBOSE, ("button %d %s (%d, %d)", button, pressed ? "DOWN" : "UP  ", x, y));
    QZ_ASSERT_AS("K4X", 0, button < K4X_POINTER_BUTTON_MAX, "button < K4X_POINTER_BUTTON_MAX", NULL,
                 "invalid button: %d", button);
    if (button < 0 || button >= K4X_POINTER_BUTTON_MAX)
        return;
    u8& state = G()->buttonCurrent[button];
    // A repeated press of a held button is dropped. The wheel buttons are exempt, so each wheel
    // step counts even if no release came between.
    if (pressed && (state & 1) && button < K4X_POINTER_BUTTON_WHEEL_FORWARD)
        return;
    // A press sets down and pressed; a release clears down, adds released and keeps the pressed
    // bit. A click that falls between two updates thus ends as 6 (0, then 3, then 6) and is still
    // seen in the snapshot.
    state = pressed ? (u8)(state | 3) : (u8)((state & ~1) | 4);
    // The motion goes first, so the button data below carries the new position, already rotated
    // and clamped.
    if (x != -1 && y != -1)
        k4xPointerInjectMotion(x, y, -1, 0);
    k4xPointerButtonData d = {(u32)button, pressed ? 1u : 0u, Out(G()->x), Out(G()->y)};
    Send(K4X_POINTER_NOTIFY_BUTTON, &d, sizeof d, false);
}

// Starts or ends a touch; pressed is a tap count, and any nonzero value means down.
void k4xPointerInjectTouch(s32 osTouchId, u32 pressed, s32 x, s32 y, u8 sendNow)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER))
        return;
    k4xPointerGlobals* g = G();
    Prepare(&x, &y);
    const s32 id = MapTouch(osTouchId);
    // The slot is freed before the notification, but id still holds its number, so the end of the
    // touch is reported under the id it had.
    if (pressed == 0)
        UnmapTouch(osTouchId);
    if (id < 0)
        return;
    QZ_TRACE(POINTER_VERBOSE, ("touch id %u (OS id %u) %s (%d, %d) tapCount = %u", (unsigned)id,
                               (unsigned)osTouchId, pressed ? "started" : "ended", x, y, pressed));
    g->touchX[id] = x;
    g->touchY[id] = y;
    k4xPointerTouchData d = {(u32)id, pressed != 0, Out(x), Out(y)};
    Send(K4X_POINTER_NOTIFY_TOUCH, &d, sizeof d, sendNow);
    u8& state = g->touchCurrent[id];
    bool changed = false;
    // A further press of a touch already down is notified above but changes no state, and so sends
    // no second button press for touch 0.
    if (pressed && !(state & 1)) {
        state |= 3;
        changed = true;
    } else if (!pressed && (state & 1)) {
        state = (u8)((state & ~1) | 4);
        changed = true;
    }
    if (id == 0 && changed) {
        g->buttonCurrent[0] = state;
        g->x = (s16)x;
        g->y = (s16)y;
        QZ_TRACE(POINTER_VERBOSE, ("(old-style)touch id %u %s (%d, %d) tapCount = %u", (unsigned)id,
                                   pressed ? "started" : "ended", x, y, pressed));
        k4xPointerButtonData b = {0, pressed != 0, Out(x), Out(y)};
        Send(K4X_POINTER_NOTIFY_BUTTON, &b, sizeof b, sendNow);
    }
}

void k4xPointerReleaseAll(void)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER))
        return;
    k4xPointerGlobals* g = G();
    // Buttons down now, not only at the last update, are released: one
    // pressed since then would otherwise never see its release.
    for (s32 i = 0; i < K4X_POINTER_BUTTON_MAX; ++i)
        if (g->buttonCurrent[i] & 1)
            k4xPointerInjectButton(i, 0, 0, 0);
    // The OS id is passed, not the slot index, because k4xPointerInjectTouch does its own mapping;
    // each call frees the slot being visited.
    for (s32 i = 0; i < K4X_POINTER_TOUCH_MAX; ++i)
        if (g->k4xPointerTouchIDMap[i] != -1)
            k4xPointerInjectTouch(g->k4xPointerTouchIDMap[i], 0, 0, 0, 0);
}

// ---------------------------------------------------------------- API

k4xResult k4xPointerUpdate(void)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER))
        return 1;
    k4xPointerGlobals* g = G();
    g->updateCalled = 1;
    g->snapshotX = g->x;
    g->snapshotY = g->y;
    for (int i = 0; i < K4X_POINTER_BUTTON_MAX; ++i) {
        g->buttonSnapshot[i] = g->buttonCurrent[i];
        // Clears pressed and released but keeps down, so a held button reads 3 in the first
        // snapshot and 1 in the next.
        g->buttonCurrent[i] &= (u8)~6;
    }
    for (int i = 0; i < K4X_POINTER_TOUCH_MAX; ++i) {
        g->touchSnapshot[i] = g->touchCurrent[i];
        g->touchCurrent[i] &= (u8)~6;
        g->touchSnapshotX[i] = g->touchX[i];
        g->touchSnapshotY[i] = g->touchY[i];
    }
    return 0;
}

u32 k4xPointerGetState(s32 button)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER))
        return 0;
    if (button < 0 || button >= K4X_POINTER_BUTTON_MAX)
        return K4X_POINTER_STATE_NONE;
    return G()->buttonSnapshot[button];
}

u32 k4xPointerGetTouchState(s32 touch)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER))
        return 0;
    // Touch 0 is read from button 0, which both the mouse and the first touch write;
    // touchCurrent[0] knows nothing of the mouse. The position getters treat touch 0 the same way.
    if (touch == 0)
        return G()->buttonSnapshot[0];
    if (touch < 0 || touch >= K4X_POINTER_TOUCH_MAX)
        return K4X_POINTER_STATE_NONE;
    return G()->touchSnapshot[touch];
}

s32 k4xPointerGetX(void)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_POINTER, K4X_DEVICE_POINTER))
        return 0;
    // Until the first update the snapshot has taken in no event, however many were injected.
    if (!G()->updateCalled)
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "k4xPointerGetX will not work unless k4xPointerUpdate is called");
    return Out(G()->snapshotX);
}

s32 k4xPointerGetY(void)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_POINTER, K4X_DEVICE_POINTER))
        return 0;
    if (!G()->updateCalled)
        QZ_ASSERT_AS("K4X", 0, false, "false", NULL,
                     "k4xPointerGetY will not work unless k4xPointerUpdate is called");
    return Out(G()->snapshotY);
}

s32 k4xPointerGetTouchX(s32 touch)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_POINTER, K4X_DEVICE_POINTER))
        return 0;
    if (touch == 0)
        return k4xPointerGetX();
    if (touch < 0 || touch >= K4X_POINTER_TOUCH_MAX)
        return 0;
    return Out(G()->touchSnapshotX[touch]);
}

s32 k4xPointerGetTouchY(s32 touch)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_POINTER, K4X_DEVICE_POINTER))
        return 0;
    if (touch == 0)
        return k4xPointerGetY();
    if (touch < 0 || touch >= K4X_POINTER_TOUCH_MAX)
        return 0;
    return Out(G()->touchSnapshotY[touch]);
}

s32 k4xPointerGetInt(s32 property)
{
    // Presence means that the service is up. Other properties are answered from the configuration
    // even while it is down.
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_POINTER) && property == K4X_POINTER_PRESENT)
        return 0;
    return k4xPointerGetInt_platform(property);
}

k4xResult k4xPointerSetInt(s32, s32)
{
    // No pointer property can be written, so every call is a parameter error.
    return k4xErrorRaise(K4X_DEVICE_POINTER, K4X_POINTER_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

k4xResult k4xPointerRegister(s32 notification, void* func, void* userData)
{
    return k4xCallbacksRegister(K4X_DEVICE_POINTER, kNotifications, notification, func, userData, false);
}

k4xResult k4xPointerUnRegister(s32 notification, void* func)
{
    return k4xCallbacksUnRegister(K4X_DEVICE_POINTER, kNotifications, notification, func, NULL);
}

}  // extern "C"
