// The keyboard platform's key map: PC scan codes (DirectInput's) to
// handset keys, from the 24 key-map preferences and the fixed PC keys; and
// the seam to the Windows half that reads the scan codes.
#ifndef K4XKEYMAP_H
#define K4XKEYMAP_H

#include <k4x/k4x_keyboard.h>
#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xPCKey {
    const char* name;
    u32 scanCode;
} k4xPCKey;

#define K4X_PC_KEYS 102
extern const k4xPCKey k4xPCKeyTable[K4X_PC_KEYS];

// Scan code of a PC key name (exact, first match); -1 when unknown.
s32 k4xKeyboardPCKeyScanCode(const char* name);
// The key-map preferences, in their order (Keyboardk4xKeyRSK first): the
// name of the index-th and its handset key in *key; NULL past the last.
#define K4X_KEYMAP_PREFERENCES 24
const char* k4xKeyboardKeyMapPreference(int index, k4xKey* key);
// Rebuilds the key map from the preferences (also their change handler).
void k4xKeyboardBuildKeyMap(const char* changedPreference);
// The handset keys a scan code drives, in order; *count 0 for none.
const k4xKey* k4xKeyboardMapScanCode(u32 scanCode, u32* count);
// A scan code as read on the United Kingdom layout.
u32 k4xKeyboardRemapUK(u32 scanCode);

// The scan-code reader: 0 one event read, 1 none. Tests replace it;
// NULL restores the platform's (k4xKeyboardReadScanCode_platform).
typedef k4xResult (*k4xKeyboardScanCodeReader)(u32* scanCode, u8* pressed);
k4xKeyboardScanCodeReader k4xKeyboardSetScanCodeReader(k4xKeyboardScanCodeReader reader);
// One buffered key event through the reader: the scan code and whether it
// is a press; 0 one event read, 1 none (also while a menu has the
// keyboard). The Keyboard Preferences dialog reads the keys pressed in it.
k4xResult k4xKeyboardReadScanCode(u32* scanCode, u8* pressed);

// The poll forgets which keys it passed on; with drain it also drops what
// the reader holds at its next round (the keyboard went to the menu or
// came back).
void k4xKeyboardPollRestart(bool drain);
// Once after a restart with drain: true (the poll then drops what the
// reader holds).
bool k4xKeyboardPollTakeDrain(void);
// Whether an event reaches the handset keys: not a press while Alt is held
// (the window's and menu's keys), nor a release whose press was not.
bool k4xKeyboardPollPass(u32 scanCode, u8 pressed);

// Windows half (k4xkeyboard_platform.cpp).
k4xResult k4xKeyboardReadScanCode_platform(u32* scanCode, u8* pressed);
// Creates DirectInput and the keyboard device bound to the window (NULL:
// the main window's top-level ancestor); 0, or 1 with the device absent.
k4xResult k4xKeyboardDirectInputCreate_platform(void* window);
void k4xKeyboardDirectInputRelease_platform(void);
void k4xKeyboardDirectInputUnacquire_platform(void);
bool k4xKeyboardDirectInputPresent_platform(void);
// Binds the keyboard to another window (NULL: the main window's), when it
// exists; 0 or the creation result.
k4xResult k4xKeyboardSetInputWindow(void* window);

#ifdef __cplusplus
}
#endif

#endif
