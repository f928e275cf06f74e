/* The k4x keyboard API. */
#ifndef K4X_KEYBOARD_H
#define K4X_KEYBOARD_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Key codes: 1..199 device keys, 200..210 abstract keys. */
typedef s32 k4xKey;

/* clang-format off */
enum {
    /* Gives fixed numbers to the key codes. A name without a value takes the one before it plus
       one: k4xKey0 = 13 makes k4xKey9 22, just under k4xKeyA = 23, and k4xKeyZ ends at 48, just
       under k4xKeyF1 = 49. A name inserted in such a run renumbers those after it and can collide
       with the next fixed value. Some numbers, such as 7 and 100 to 103, have no name here. */
    k4xKeyNone = 0,
    k4xKeyEsc = 1, k4xKeyTab = 2, k4xKeyBackspace = 3, k4xKeyEnter = 4, k4xKeyShift = 5,
    k4xKeyControl = 6, k4xKeySpace = 8,
    k4xKeyLeft = 9, k4xKeyUp = 10, k4xKeyRight = 11, k4xKeyDown = 12,
    k4xKey0 = 13, k4xKey1, k4xKey2, k4xKey3, k4xKey4, k4xKey5, k4xKey6, k4xKey7, k4xKey8, k4xKey9,
    k4xKeyA = 23, k4xKeyB, k4xKeyC, k4xKeyD, k4xKeyE, k4xKeyF, k4xKeyG, k4xKeyH, k4xKeyI, k4xKeyJ,
    k4xKeyK, k4xKeyL, k4xKeyM, k4xKeyN, k4xKeyO, k4xKeyP, k4xKeyQ, k4xKeyR, k4xKeyS, k4xKeyT,
    k4xKeyU, k4xKeyV, k4xKeyW, k4xKeyX, k4xKeyY, k4xKeyZ,
    k4xKeyF1 = 49, k4xKeyF2, k4xKeyF3, k4xKeyF4, k4xKeyF5, k4xKeyF6, k4xKeyF7, k4xKeyF8, k4xKeyF9,
    k4xKeyF10 = 58,
    k4xKeyNumPad0 = 59, k4xKeyNumPad1, k4xKeyNumPad2, k4xKeyNumPad3, k4xKeyNumPad4, k4xKeyNumPad5,
    k4xKeyNumPad6, k4xKeyNumPad7, k4xKeyNumPad8, k4xKeyNumPad9,
    k4xKeyNumPadPlus = 69, k4xKeyNumPadMinus = 70, k4xKeyNumPadEnter = 71,
    k4xKeyRSK = 72, k4xKeyLSK = 73, k4xKeyLS = 74, k4xKeyRS = 75, k4xKeyHash = 76, k4xKeyStar = 77,
    k4xKeyOk = 78, k4xKeyCLR = 79, k4xKeyVolUp = 80, k4xKeyVolDown = 81, k4xKeyCamera = 82,
    k4xKeyMic = 83, k4xKeyFn = 84, k4xKeySym = 85, k4xKeyAccept = 86, k4xKeyEnd = 87,
    k4xKeyHomePage = 88,
    k4xKeyButton1 = 89, k4xKeyButton2, k4xKeyButton3, k4xKeyButton4, k4xKeyButton5, k4xKeyButton6,
    k4xKeyButton7, k4xKeyButton8,
    /* F11 and F12 do not follow F10 (58), since 59 onwards belongs to the number pad, so a
       function key's code cannot be computed as k4xKeyF1 + n beyond F10. */
    k4xKeyF11 = 97, k4xKeyF12 = 98, k4xKeyAlt = 99,
    k4xKeyComma = 104, k4xKeyPeriod = 105, k4xKeyMinus = 113, k4xKeyHome = 119,
    k4xKeyAt = 125, k4xKeyBack = 126, k4xKeyMenu = 127, k4xKeySearch = 128,
    /* The abstract keys are numbered apart from the device keys. The last one, 210, is what makes
       K4X_KEYBOARD_KEYS 211: an array of that size can be indexed by each code from 0 to 210. */
    k4xKeyAbsGameA = 200, k4xKeyAbsGameB = 201, k4xKeyAbsGameC = 202, k4xKeyAbsGameD = 203,
    k4xKeyAbsUp = 204, k4xKeyAbsDown = 205, k4xKeyAbsLeft = 206, k4xKeyAbsRight = 207,
    k4xKeyAbsOk = 208, k4xKeyAbsASK = 209, k4xKeyAbsBSK = 210
};
/* clang-format on */

#define K4X_KEYBOARD_KEYS 211

/* Properties of k4xKeyboardGetInt / k4xKeyboardSetInt. */
#define K4X_KEYBOARD_HAS_NUMPAD         0
#define K4X_KEYBOARD_HAS_ALPHA          1
#define K4X_KEYBOARD_HAS_DIRECTION      2
#define K4X_KEYBOARD_NUMPAD_ORIENTATION 3
#define K4X_KEYBOARD_CHAR_INPUT         4

/* State bits of k4xKeyboardGetState. */
#define K4X_KEY_STATE_DOWN     1
/* The three state values are separate bits, so one result can carry more than one of them; test
   with & and not with ==. */
#define K4X_KEY_STATE_PRESSED  2
#define K4X_KEY_STATE_RELEASED 4

/* Notifications of device 13. */
#define K4X_KEYBOARD_NOTIFY_KEY  0
#define K4X_KEYBOARD_NOTIFY_CHAR 1

/* Two 32-bit fields, 8 bytes in all, with key first. */
typedef struct k4xKeyboardKeyData {
    u32 key;     /* k4xKey */
    u32 pressed; /* 1 down, 0 up */
} k4xKeyboardKeyData;

/* Holds a 16-bit code unit, the same type that k4xKeyboardGetChar returns, and not a k4xKey code. */
typedef struct k4xKeyboardCharData {
    u16 character;
} k4xKeyboardCharData;

k4xResult k4xKeyboardUpdate(void);
u32 k4xKeyboardGetState(k4xKey key);
k4xKey k4xKeyboardAnyKey(void);
void k4xKeyboardClearState(void);
u16 k4xKeyboardGetChar(void);
s32 k4xKeyboardGetInt(s32 property);
k4xResult k4xKeyboardSetInt(s32 property, s32 value);
/* dst comes without a size, so the caller must know beforehand that the buffer is large enough for
   the name. */
k4xResult k4xKeyboardGetDisplayName(char* dst, k4xKey key, u8 terminate);
/* func is an untyped pointer, so the compiler cannot check that its signature suits the
   notification; userData is given here and not when unregistering. */
k4xResult k4xKeyboardRegister(s32 notification, void* func, void* userData);
/* A registration is named by the notification and the function alone. There is no userData
   parameter to tell apart two registrations of the same function. */
k4xResult k4xKeyboardUnRegister(s32 notification, void* func);
s32 k4xKeyboardGetError(void);
const char* k4xKeyboardGetErrorString(void);

#ifdef __cplusplus
}
#endif

#endif
