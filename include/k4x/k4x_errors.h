/* The last error of each device: its code (cleared when read) and its text
   "<error name> in <API function>[ - <detail>]". */
#ifndef K4X_ERRORS_H
#define K4X_ERRORS_H

#include "k4x_types.h"

/* The codes each device names, device by device: K4X_ERROR_CODE(WORD, NAME,
   value) for K4X_<WORD>_ERR_<NAME>. Codes 0-12 are the shared K4X_ERR_*
   numbers; 1000 and above are the device's own. This one list gives the
   constants below and the runtime's names of the codes, so the two cannot
   drift apart: a new code is one more line here. */
/* clang-format off */
#define K4X_ERROR_CODES(K4X_ERROR_CODE) \
    K4X_ERROR_CODE(DEVICE,        NONE,             0) \
    K4X_ERROR_CODE(DEVICE,        PARAM,            1) \
    K4X_ERROR_CODE(DEVICE,        TOO_MANY,         2) \
    K4X_ERROR_CODE(DEVICE,        ALREADY_REG,      3) \
    K4X_ERROR_CODE(DEVICE,        NOT_FOUND,        4) \
    K4X_ERROR_CODE(DEVICE,        UNAVAIL,          5) \
    K4X_ERROR_CODE(DEVICE,        DEVICE,           6) \
    K4X_ERROR_CODE(DEVICE,        UNSUPPORTED,      7) \
    K4X_ERROR_CODE(DEVICE,        MEM,              8) \
    K4X_ERROR_CODE(DEVICE,        GENERIC,          9) \
    K4X_ERROR_CODE(DEVICE,        INVALID_DRIVE,   10) \
    K4X_ERROR_CODE(DEVICE,        INVALID_PATH,    11) \
    K4X_ERROR_CODE(FILE,          NONE,             0) \
    K4X_ERROR_CODE(FILE,          PARAM,            1) \
    K4X_ERROR_CODE(FILE,          TOO_MANY,         2) \
    K4X_ERROR_CODE(FILE,          ALREADY_REG,      3) \
    K4X_ERROR_CODE(FILE,          NOT_FOUND,        4) \
    K4X_ERROR_CODE(FILE,          UNAVAIL,          5) \
    K4X_ERROR_CODE(FILE,          DEVICE,           6) \
    K4X_ERROR_CODE(FILE,          UNSUPPORTED,      7) \
    K4X_ERROR_CODE(FILE,          MEM,              8) \
    K4X_ERROR_CODE(FILE,          GENERIC,          9) \
    K4X_ERROR_CODE(FILE,          INVALID_DRIVE,   10) \
    K4X_ERROR_CODE(FILE,          INVALID_PATH,    11) \
    K4X_ERROR_CODE(FILE,          DATA,            12) \
    K4X_ERROR_CODE(FILE,          INVALID_MODE,  1000) \
    K4X_ERROR_CODE(FILE,          EXISTS,        1001) \
    K4X_ERROR_CODE(FILE,          NOT_EMPTY,     1002) \
    K4X_ERROR_CODE(FILE,          ACCESS,        1003) \
    K4X_ERROR_CODE(FILE,          NO_MORE,       1004) \
    K4X_ERROR_CODE(FILE,          EOF,           1005) \
    K4X_ERROR_CODE(SURFACE,       NONE,             0) \
    K4X_ERROR_CODE(SURFACE,       PARAM,            1) \
    K4X_ERROR_CODE(SURFACE,       TOO_MANY,         2) \
    K4X_ERROR_CODE(SURFACE,       ALREADY_REG,      3) \
    K4X_ERROR_CODE(SURFACE,       NOT_FOUND,        4) \
    K4X_ERROR_CODE(SURFACE,       DEVICE,           6) \
    K4X_ERROR_CODE(SURFACE,       MEM,              8) \
    K4X_ERROR_CODE(AUDIO,         NONE,             0) \
    K4X_ERROR_CODE(AUDIO,         PARAM,            1) \
    K4X_ERROR_CODE(AUDIO,         TOO_MANY,         2) \
    K4X_ERROR_CODE(AUDIO,         ALREADY_REG,      3) \
    K4X_ERROR_CODE(AUDIO,         NOT_FOUND,        4) \
    K4X_ERROR_CODE(AUDIO,         UNAVAIL,          5) \
    K4X_ERROR_CODE(AUDIO,         DEVICE,           6) \
    K4X_ERROR_CODE(AUDIO,         UNSUPPORTED,      7) \
    K4X_ERROR_CODE(AUDIO,         MEM,              8) \
    K4X_ERROR_CODE(AUDIO,         INVALID_DRIVE,   10) \
    K4X_ERROR_CODE(AUDIO,         INVALID_PATH,    11) \
    K4X_ERROR_CODE(AUDIO,         FILEFORMAT,    1000) \
    K4X_ERROR_CODE(AUDIO,         WRONG_STATE,   1001) \
    K4X_ERROR_CODE(CAMERA,        NONE,             0) \
    K4X_ERROR_CODE(CAMERA,        PARAM,            1) \
    K4X_ERROR_CODE(CAMERA,        TOO_MANY,         2) \
    K4X_ERROR_CODE(CAMERA,        NOT_FOUND,        3) \
    K4X_ERROR_CODE(CAMERA,        ALREADY_REG,      4) \
    K4X_ERROR_CODE(CAMERA,        UNAVAIL,          5) \
    K4X_ERROR_CODE(CAMERA,        DEVICE,           6) \
    K4X_ERROR_CODE(CAMERA,        NO_MEMORY,        7) \
    K4X_ERROR_CODE(CAMERA,        BUSY,             8) \
    K4X_ERROR_CODE(POINTER,       NONE,             0) \
    K4X_ERROR_CODE(POINTER,       PARAM,            1) \
    K4X_ERROR_CODE(POINTER,       TOO_MANY,         2) \
    K4X_ERROR_CODE(POINTER,       ALREADY_REG,      3) \
    K4X_ERROR_CODE(POINTER,       NOT_FOUND,        4) \
    K4X_ERROR_CODE(POINTER,       UNAVAIL,          5) \
    K4X_ERROR_CODE(DEBUG,         NONE,             0) \
    K4X_ERROR_CODE(DEBUG,         PARAM,            1) \
    K4X_ERROR_CODE(DEBUG,         TOO_MANY,         2) \
    K4X_ERROR_CODE(DEBUG,         ALREADY_REG,      3) \
    K4X_ERROR_CODE(DEBUG,         NOT_FOUND,        4) \
    K4X_ERROR_CODE(VIDEO,         NONE,             0) \
    K4X_ERROR_CODE(VIDEO,         PARAM,            1) \
    K4X_ERROR_CODE(VIDEO,         TOO_MANY,         2) \
    K4X_ERROR_CODE(VIDEO,         ALREADY_REG,      3) \
    K4X_ERROR_CODE(VIDEO,         NOT_FOUND,        4) \
    K4X_ERROR_CODE(VIDEO,         UNAVAIL,          5) \
    K4X_ERROR_CODE(VIDEO,         DEVICE,           6) \
    K4X_ERROR_CODE(VIDEO,         UNSUPPORTED,      7) \
    K4X_ERROR_CODE(VIDEO,         MEM,              8) \
    K4X_ERROR_CODE(VIDEO,         INVALID_DRIVE,   10) \
    K4X_ERROR_CODE(VIDEO,         INVALID_PATH,    11) \
    K4X_ERROR_CODE(VIDEO,         FILEFORMAT,    1000) \
    K4X_ERROR_CODE(VIDEO,         WRONG_STATE,   1001) \
    K4X_ERROR_CODE(MEMORY,        NONE,             0) \
    K4X_ERROR_CODE(MEMORY,        PARAM,            1) \
    K4X_ERROR_CODE(MEMORY,        UNAVAIL,          5) \
    K4X_ERROR_CODE(MEMORY,        INVALID_PTR,   1000) \
    K4X_ERROR_CODE(MEMORY,        NO_MEM,        1001) \
    K4X_ERROR_CODE(MEMORY,        INVALID_STATE, 1002) \
    K4X_ERROR_CODE(SOUND,         NONE,             0) \
    K4X_ERROR_CODE(SOUND,         PARAM,            1) \
    K4X_ERROR_CODE(SOUND,         TOO_MANY,         2) \
    K4X_ERROR_CODE(SOUND,         ALREADY_REG,      3) \
    K4X_ERROR_CODE(SOUND,         NOT_FOUND,        4) \
    K4X_ERROR_CODE(SOUND,         UNAVAIL,          5) \
    K4X_ERROR_CODE(SOCKET,        NONE,             0) \
    K4X_ERROR_CODE(SOCKET,        PARAM,            1) \
    K4X_ERROR_CODE(SOCKET,        TOO_MANY,         2) \
    K4X_ERROR_CODE(SOCKET,        ALREADY_REG,      3) \
    K4X_ERROR_CODE(SOCKET,        NOT_FOUND,        4) \
    K4X_ERROR_CODE(SOCKET,        UNAVAIL,          5) \
    K4X_ERROR_CODE(SOCKET,        UNSUPPORTED,      7) \
    K4X_ERROR_CODE(SOCKET,        GENERIC,          9) \
    K4X_ERROR_CODE(SOCKET,        WOULDBLOCK,    1000) \
    K4X_ERROR_CODE(SOCKET,        INPROGRESS,    1001) \
    K4X_ERROR_CODE(SOCKET,        ALREADY,       1002) \
    K4X_ERROR_CODE(SOCKET,        NOTSOCK,       1003) \
    K4X_ERROR_CODE(SOCKET,        MSGSIZE,       1004) \
    K4X_ERROR_CODE(SOCKET,        ADDRINUSE,     1005) \
    K4X_ERROR_CODE(SOCKET,        NETDOWN,       1006) \
    K4X_ERROR_CODE(SOCKET,        CONNRESET,     1007) \
    K4X_ERROR_CODE(SOCKET,        ISCONN,        1008) \
    K4X_ERROR_CODE(SOCKET,        NOTCONN,       1009) \
    K4X_ERROR_CODE(SOCKET,        SHUTDOWN,      1010) \
    K4X_ERROR_CODE(SOCKET,        TIMEDOUT,      1011) \
    K4X_ERROR_CODE(SOCKET,        CONNREFUSED,   1012) \
    K4X_ERROR_CODE(SOCKET,        UNKNOWN_HOST,  1013) \
    K4X_ERROR_CODE(KEYBOARD,      NONE,             0) \
    K4X_ERROR_CODE(KEYBOARD,      PARAM,            1) \
    K4X_ERROR_CODE(KEYBOARD,      TOO_MANY,         2) \
    K4X_ERROR_CODE(KEYBOARD,      ALREADY_REG,      3) \
    K4X_ERROR_CODE(KEYBOARD,      NOT_FOUND,        4) \
    K4X_ERROR_CODE(KEYBOARD,      UNAVAIL,          5) \
    K4X_ERROR_CODE(KEYBOARD,      DEVICE,           6) \
    K4X_ERROR_CODE(TIMER,         NONE,             0) \
    K4X_ERROR_CODE(TIMER,         PARAM,            1) \
    K4X_ERROR_CODE(TIMER,         TOO_MANY,         2) \
    K4X_ERROR_CODE(TIMER,         ALREADY_REG,      3) \
    K4X_ERROR_CODE(TIMER,         NOT_FOUND,        4) \
    K4X_ERROR_CODE(TIMER,         UNAVAIL,          5) \
    K4X_ERROR_CODE(SECURESTORAGE, NONE,             0) \
    K4X_ERROR_CODE(SECURESTORAGE, PARAM,            1) \
    K4X_ERROR_CODE(SECURESTORAGE, NOT_FOUND,        4) \
    K4X_ERROR_CODE(SECURESTORAGE, DEVICE,           6) \
    K4X_ERROR_CODE(SECURESTORAGE, INSUFF,        1000) \
    K4X_ERROR_CODE(SECURESTORAGE, CORRUPT,       1001) \
    K4X_ERROR_CODE(VIBRA,         NONE,             0) \
    K4X_ERROR_CODE(VIBRA,         PARAM,            1) \
    K4X_ERROR_CODE(VIBRA,         UNAVAIL,          5) \
    K4X_ERROR_CODE(VIBRA,         DEVICE,           6) \
    K4X_ERROR_CODE(VIBRA,         DISABLED,      1000) \
    K4X_ERROR_CODE(CONFIG,        NONE,             0) \
    K4X_ERROR_CODE(CONFIG,        PARAM,            1) \
    K4X_ERROR_CODE(CONFIG,        NOT_FOUND,        4) \
    K4X_ERROR_CODE(CONFIG,        PARSE,            6) \
    K4X_ERROR_CODE(GL,            NONE,             0) \
    K4X_ERROR_CODE(GL,            PARAM,            1) \
    K4X_ERROR_CODE(GL,            UNAVAIL,          5) \
    K4X_ERROR_CODE(COMPRESSION,   NONE,             0) \
    K4X_ERROR_CODE(COMPRESSION,   PARAM,            1) \
    K4X_ERROR_CODE(COMPRESSION,   TOO_MANY,         2) \
    K4X_ERROR_CODE(COMPRESSION,   DEVICE,           6) \
    K4X_ERROR_CODE(COMPRESSION,   MEM,              8) \
    K4X_ERROR_CODE(COMPRESSION,   BAD_DATA,      1000) \
    K4X_ERROR_CODE(COMPRESSION,   INSUFF,        1002) \
    K4X_ERROR_CODE(CRYPTO,        NONE,             0) \
    K4X_ERROR_CODE(CRYPTO,        PARAM,            1) \
    K4X_ERROR_CODE(CRYPTO,        TOO_MANY,         2) \
    K4X_ERROR_CODE(CRYPTO,        DEVICE,           6) \
    K4X_ERROR_CODE(CRYPTO,        INVALID_SIG,   1000) \
    K4X_ERROR_CODE(CRYPTO,        SIG_CHECK,     1001) \
    K4X_ERROR_CODE(EXEC,          NONE,             0) \
    K4X_ERROR_CODE(EXEC,          PARAM,            1) \
    K4X_ERROR_CODE(EXEC,          TOO_MANY,         2) \
    K4X_ERROR_CODE(EXEC,          NOT_FOUND,        4) \
    K4X_ERROR_CODE(EXEC,          MEM,              8) \
    K4X_ERROR_CODE(EXEC,          INVALID_DRIVE,   10) \
    K4X_ERROR_CODE(EXEC,          INVALID_PATH,    11) \
    K4X_ERROR_CODE(EXEC,          LOAD,          1000) \
    K4X_ERROR_CODE(EXEC,          EXEC_FAILED,   1001) \
    K4X_ERROR_CODE(EXT,           NONE,             0) \
    K4X_ERROR_CODE(EXT,           PARAM,            1) \
    K4X_ERROR_CODE(EXT,           NOT_FOUND,        4) \
    K4X_ERROR_CODE(ACCELEROMETER, NONE,             0) \
    K4X_ERROR_CODE(ACCELEROMETER, PARAM,            1) \
    K4X_ERROR_CODE(ACCELEROMETER, UNAVAIL,          5)
/* clang-format on */

#define K4X_ERROR_CODE_CONSTANT(word, name, value) K4X_##word##_ERR_##name = value,
/* The list macro takes another macro's name and applies it to each row, so this one line turns the
   rows into constants: (FILE, EOF, 1005) becomes K4X_FILE_ERR_EOF = 1005. Word and name are
   operands of ##, so they are pasted as written and not expanded first; EOF stays EOF even after
   stdio.h has defined it as a macro. Values may repeat across devices, but a repeated word and
   name pair does not compile. A number therefore has a meaning only together with its device: 1000
   is INVALID_MODE for FILE, WOULDBLOCK for SOCKET and BAD_DATA for COMPRESSION. */
enum { K4X_ERROR_CODES(K4X_ERROR_CODE_CONSTANT) };
#undef K4X_ERROR_CODE_CONSTANT

#ifdef __cplusplus
extern "C" {
#endif

/* <Device>GetError returns the device's last error code and clears it;
   <Device>GetErrorString returns its text (not cleared; owned by the
   runtime). */
s32 k4xDeviceGetError(void);
/* Reading the code leaves this text in place, so a text may still be there after its code was
   cleared. Decide from the code whether something failed and use the text only to describe it. The
   caller must not free the string. */
const char* k4xDeviceGetErrorString(void);
/* Reading is destructive: keep the result in a variable before comparing it with several
   constants, because a second call finds the code already cleared. The file device has its own
   codes from 1000 (INVALID_MODE) to 1005 (EOF) besides the low numbers. */
s32 k4xFileGetError(void);
const char* k4xFileGetErrorString(void);
/* The list names no UNAVAIL or UNSUPPORTED for this device, so there are no K4X_SURFACE_ERR_
   constants for 5 and 7; its numbers go from NOT_FOUND (4) to DEVICE (6) and MEM (8). */
s32 k4xSurfaceGetError(void);
const char* k4xSurfaceGetErrorString(void);
/* The codes from 1000 up belong to this device alone: 1000 is FILEFORMAT and 1001 WRONG_STATE
   here, while the file device uses the same two numbers for INVALID_MODE and EXISTS. */
s32 k4xAudioGetError(void);
const char* k4xAudioGetErrorString(void);
/* Compare this result with K4X_CAMERA_ERR_ constants only. The camera numbers NOT_FOUND as 3 and
   ALREADY_REG as 4, where the other devices that name both have them the other way round, and its
   7 and 8 are NO_MEMORY and BUSY instead of UNSUPPORTED and MEM. */
s32 k4xCameraGetError(void);
const char* k4xCameraGetErrorString(void);
/* The named codes are the low ones, 0 (NONE) to 5 (UNAVAIL); the pointer has none of its own from
   1000 up. */
s32 k4xPointerGetError(void);
const char* k4xPointerGetErrorString(void);
/* The list stops at NOT_FOUND (4) for this device, so unlike the pointer it names no UNAVAIL. */
s32 k4xDebugGetError(void);
const char* k4xDebugGetErrorString(void);
/* Names and numbers match the audio device's row for row, including FILEFORMAT (1000) and
   WRONG_STATE (1001), but the two devices keep separate last errors: reading one does not clear
   the other. */
s32 k4xVideoGetError(void);
const char* k4xVideoGetErrorString(void);
/* Lack of memory has a number of its own here, NO_MEM (1001), not the MEM (8) that devices such as
   FILE and SURFACE name. A test against 8 would never match a code this device names. */
s32 k4xMemoryGetError(void);
const char* k4xMemoryGetErrorString(void);
/* Sound and audio are two devices with separate errors, so a failed sound call must be looked up
   here and not through k4xAudioGetError. */
s32 k4xSoundGetError(void);
const char* k4xSoundGetErrorString(void);
/* The names from WOULDBLOCK (1000) to UNKNOWN_HOST (1013) resemble the BSD socket errors, but the
   numbers are k4x's own. Compare with K4X_SOCKET_ERR_ constants and not with errno values such as
   EWOULDBLOCK. */
s32 k4xSocketGetError(void);
const char* k4xSocketGetErrorString(void);
/* The named codes run without a gap from 0 (NONE) to 6 (DEVICE). */
s32 k4xKeyboardGetError(void);
const char* k4xKeyboardGetErrorString(void);
/* The timer names the same six codes as the pointer and sound devices, 0 (NONE) to 5 (UNAVAIL). */
s32 k4xTimerGetError(void);
const char* k4xTimerGetErrorString(void);
/* INSUFF is 1000 here but 1002 for the compression device, so the two constants cannot stand in
   for each other. CORRUPT (1001) is a separate code from NOT_FOUND (4), which lets a caller tell
   damaged data from absent data. */
s32 k4xSecureStorageGetError(void);
const char* k4xSecureStorageGetErrorString(void);
/* UNAVAIL (5) and DISABLED (1000) are distinct codes; a caller that treats both as "no vibration"
   has to test for each. */
s32 k4xVibraGetError(void);
const char* k4xVibraGetErrorString(void);
/* For this device 6 is PARSE, the number that other devices use for DEVICE, so a shared handler
   that maps 6 to a device failure would misreport it. */
s32 k4xConfigGetError(void);
const char* k4xConfigGetErrorString(void);
/* This is the error of the k4x GL device and not that of OpenGL ES or EGL, which have glGetError
   and eglGetError. It is where the PARAM error of k4xGLGetInt shows up: an unknown property
   returns -1 there and leaves the code here. */
s32 k4xGLGetError(void);
const char* k4xGLGetErrorString(void);
/* The device's own numbers have a gap: BAD_DATA is 1000 and INSUFF 1002, with no name for 1001.
   Code that walks a range of numbers must allow for that. */
s32 k4xCompressionGetError(void);
const char* k4xCompressionGetErrorString(void);
/* INVALID_SIG (1000) and SIG_CHECK (1001) are two codes, so testing for just one of them does not
   cover every signature error the list names. */
s32 k4xCryptoGetError(void);
const char* k4xCryptoGetErrorString(void);
/* Gives the reason after k4xExtGet or k4xExtGetHash returned 1. It covers the lookup only: once a
   table is filled, the extension records its errors under its own device id, and they are read
   through the table's error slots where it has them, such as errorCode of the clipboard table. */
s32 k4xExtGetError(void);
/* Like the code, this text concerns the lookup of an extension. The text of a failed clipboard
   call, for instance, comes from the errorText slot of k4xExtClipboardTable. */
const char* k4xExtGetErrorString(void);
/* Only NONE, PARAM and UNAVAIL (5) are named, the same three as for the GL device. */
s32 k4xAccelerometerGetError(void);
const char* k4xAccelerometerGetErrorString(void);

#ifdef __cplusplus
}
#endif

#endif
