// The keyboard service, in the part the main window's input reaches:
// key events with their state bits, the character queue, the clear on a
// focus change, and the keyboard platform's input-enabled flag.
#ifndef K4XKEYBOARD_H
#define K4XKEYBOARD_H

#include <k4x/k4x_keyboard.h>
#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef s32 k4xKey;

#define K4X_KEYBOARD_KEYS 211

typedef struct k4xKeyboardAbstractPair {
    s32 abstractKey;
    s32 realKey;
} k4xKeyboardAbstractPair;

typedef struct k4xKeyboardGlobals {
    u32 g_ConfiguredMask;
    u32 g_ValueMask;
    u8  g_Current[K4X_KEYBOARD_KEYS];
    u8  g_Snapshot[K4X_KEYBOARD_KEYS];
    k4xKeyboardAbstractPair g_AbstractMap[16];
    u16 g_Chars[16];
    u8  g_CharStart;
    u8  g_CharCount;
    u8  g_DpadRotate;
    u8  g_CharInputEnabled;
} k4xKeyboardGlobals;

extern k4xKeyboardGlobals g_k4xKeyboardGlobals;

typedef struct k4xKeyboardKeyData {
    u32 key;
    u32 pressed;
} k4xKeyboardKeyData;

typedef struct k4xKeyboardCharData {
    u16 character;
} k4xKeyboardCharData;

k4xResult k4xKeyboardInit(void);
void k4xKeyboardTerminate(void);
void k4xKeyboardInjectKey(k4xKey key, u8 pressed);
void AddChar(u16 ch);
void k4xKeyboardClear(u8 sendReleases);
u16  k4xKeyboardGetChar(void);
// The keyboard platform's input-enabled flag: off while a menu is open.
void k4xKeyboardSetInputEnabled(bool on);
bool k4xKeyboardInputEnabled(void);

#ifdef __cplusplus
}
#endif

#endif
