// The keyboard service: key events with their state bits and
// notifications, the abstract-key map, the character queue and the names
// of keys; and the interface to its platform half (key map and reader).
#ifndef K4XKEYBOARD_H
#define K4XKEYBOARD_H

#include <k4x/k4x_keyboard.h>
#include <k4x/k4x_types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_KEYBOARD_ABSTRACT_MAP 16
#define K4X_KEYBOARD_CHAR_QUEUE   16

typedef struct k4xKeyboardAbstractPair {
    s32 abstractKey;
    s32 realKey;
} k4xKeyboardAbstractPair;

typedef struct k4xKeyboardGlobals {
    u32 configuredMask;
    u32 valueMask;
    u8 current[K4X_KEYBOARD_KEYS];
    u8 snapshot[K4X_KEYBOARD_KEYS];
    k4xKeyboardAbstractPair abstractMap[K4X_KEYBOARD_ABSTRACT_MAP];
    u16 chars[K4X_KEYBOARD_CHAR_QUEUE];
    u8 charStart;
    u8 charCount;
    u8 dpadRotate;
    u8 charInputEnabled;
} k4xKeyboardGlobals;

extern k4xKeyboardGlobals g_k4xKeyboardGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xKeyboardResetGlobals(void);

// Service.
k4xResult k4xKeyboardInit(void);
void k4xKeyboardTerminate(void);
void k4xKeyboardInjectKey(k4xKey key, u8 pressed);
void AddChar(u16 ch);
void k4xKeyboardClear(u8 sendReleases);
void k4xKeyboardRebuildAbstractMap(void);

// Names (k4xkeyboard_names.cpp).
const char* k4xKeyName(k4xKey key);
bool k4xKeyboardIsAbstractKey(k4xKey key);
const char* k4xKeyboardAbstractKeyName(k4xKey abstractKey);
k4xKey k4xKeyboardParseKeyName(const char* name);
// The generic display name (every code but the platform's 100..124).
k4xResult k4xKeyboardGetDisplayNameGeneric(char* dst, k4xKey key, u8 terminate);

// Platform half (k4xkeymap.cpp with the reader in the Windows half).
k4xResult k4xKeyboardInit_platform(void);
void k4xKeyboardTerminate_platform(void);
s32 k4xKeyboardGetInt_platform(s32 property);
k4xResult k4xKeyboardSetInt_platform(s32 property, s32 value);
k4xResult k4xKeyboardGetDisplayName_platform(char* dst, k4xKey key, u8 terminate);
void k4xKeyboardPollInput(void);
// The keyboard platform's input-enabled flag: off while a menu is open
// (which also unacquires the device).
void k4xKeyboardSetInputEnabled(bool on);
bool k4xKeyboardInputEnabled(void);

#ifdef __cplusplus
}
#endif

#endif
