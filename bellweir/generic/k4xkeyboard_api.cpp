// The keyboard's application calls that read the snapshot: the update
// (poll, pump, snapshot), states, properties.
#include "k4xdevice.h"
#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xkeyboard.h"
#include "k4xtimer.h"

#include <k4x/k4x_errors.h>

namespace {

// Gives the application a view of the keyboard that changes at k4xKeyboardUpdate, or when the
// state is cleared. The update first lets input arrive, then copies current to snapshot, and the
// state queries read only the snapshot. Properties are answered from the start-up settings, the
// device configuration or the platform half.
k4xKeyboardGlobals* G()
{
    return &g_k4xKeyboardGlobals;
}


const char* const kDeviceHas[3] = {"KeyboardHasKeypad", "KeyboardHasAlpha", "KeyboardHasDirection"};

}  // namespace

extern "C" {

k4xResult k4xKeyboardUpdate(void)
{
    if (!k4xDeviceIsInitialised(K4X_DEVICE_INIT_KEYBOARD))
        return 1;
    // Polling and pumping come before the copy, so key events they deliver are already in this
    // snapshot.
    k4xKeyboardPollInput();
    (void)k4xTimerGetMsInternal();
    k4xDevicePumpMessages(0);
    k4xKeyboardGlobals* g = G();
    for (int k = 0; k < K4X_KEYBOARD_KEYS; ++k) {
        g->snapshot[k] = g->current[k];
        // Only the down bit carries over; press and release bits live for one snapshot. A held key
        // reads 3 and then 1, while a tap between two updates reads 6 and then 0.
        g->current[k] &= (u8)~6;
    }
    return 0;
}

u32 k4xKeyboardGetState(k4xKey key)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_KEYBOARD, K4X_DEVICE_KEYBOARD))
        return 0;
    if (key < 0 || key >= K4X_KEYBOARD_KEYS) {
        k4xErrorRaise(K4X_DEVICE_KEYBOARD, K4X_KEYBOARD_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                      "unknown key: %d", key);
        return 0;
    }
    k4xKeyboardGlobals* g = G();
    if (!k4xKeyboardIsAbstractKey(key))
        return g->snapshot[key];
    u32 state = 0;
    // The states of all real keys mapped to the abstract key are merged. If one is held (1) and
    // another was just released (4), the result is 5.
    for (const k4xKeyboardAbstractPair& p : g->abstractMap)
        if (p.abstractKey == key && p.realKey >= 0 && p.realKey < K4X_KEYBOARD_KEYS)
            state |= g->snapshot[p.realKey];
    return state;
}

k4xKey k4xKeyboardAnyKey(void)
{
    // Returns the lowest code pressed since the previous update, not one merely held. Abstract
    // keys are left out, and 0 can mean "none" because key 0 is never injected.
    for (k4xKey k = 0; k < 200; ++k)
        if (k4xKeyboardGetState(k) & 2)
            return k;
    return 0;
}

void k4xKeyboardClearState(void)
{
    k4xKeyboardClear(0);
}

s32 k4xKeyboardGetInt(s32 property)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_KEYBOARD, K4X_DEVICE_KEYBOARD))
        return 0;
    const k4xKeyboardGlobals* g = G();
    switch (property) {
    case K4X_KEYBOARD_CHAR_INPUT: return g->charInputEnabled ? 1 : 0;
    case K4X_KEYBOARD_HAS_NUMPAD:
    case K4X_KEYBOARD_HAS_ALPHA:
    case K4X_KEYBOARD_HAS_DIRECTION:
        // A value given in the configuration at start-up wins over the device's own.
        if (g->configuredMask & (1u << property))
            return (g->valueMask >> property) & 1;
        return k4xEmulatorConfigGetInt(kDeviceHas[property]);
    case K4X_KEYBOARD_NUMPAD_ORIENTATION: return k4xEmulatorConfigGetInt("KeyboardNumpadRotation");
    default: return k4xKeyboardGetInt_platform(property);
    }
}

k4xResult k4xKeyboardSetInt(s32 property, s32 value)
{
    if (!k4xErrorServiceUp(K4X_DEVICE_INIT_KEYBOARD, K4X_DEVICE_KEYBOARD))
        return 1;
    if (property != K4X_KEYBOARD_CHAR_INPUT)
        return k4xKeyboardSetInt_platform(property, value);
    if (value != 0 && value != 1) {
        return k4xErrorRaise(K4X_DEVICE_KEYBOARD, K4X_KEYBOARD_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "Keyboard character input can only be set to on (1) or off (0)");
    }
    // Turning input off stops new characters but leaves those already queued.
    G()->charInputEnabled = (u8)value;
    return 0;
}

}  // extern "C"
