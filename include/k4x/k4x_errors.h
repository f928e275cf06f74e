/* The last error of each device: its code (cleared when read) and its text
   "<error name> in <API function>[ - <detail>]". */
#ifndef K4X_ERRORS_H
#define K4X_ERRORS_H

#include "k4x_types.h"

/* Error codes each device names (codes 0-12 are the shared K4X_ERR_*
   numbers; 1000 and above are the device's own). */

#define K4X_DEVICE_ERR_NONE 0
#define K4X_DEVICE_ERR_PARAM 1
#define K4X_DEVICE_ERR_TOO_MANY 2
#define K4X_DEVICE_ERR_ALREADY_REG 3
#define K4X_DEVICE_ERR_NOT_FOUND 4
#define K4X_DEVICE_ERR_UNAVAIL 5
#define K4X_DEVICE_ERR_DEVICE 6
#define K4X_DEVICE_ERR_UNSUPPORTED 7
#define K4X_DEVICE_ERR_MEM 8
#define K4X_DEVICE_ERR_GENERIC 9
#define K4X_DEVICE_ERR_INVALID_DRIVE 10
#define K4X_DEVICE_ERR_INVALID_PATH 11

#define K4X_FILE_ERR_NONE 0
#define K4X_FILE_ERR_PARAM 1
#define K4X_FILE_ERR_TOO_MANY 2
#define K4X_FILE_ERR_ALREADY_REG 3
#define K4X_FILE_ERR_NOT_FOUND 4
#define K4X_FILE_ERR_UNAVAIL 5
#define K4X_FILE_ERR_DEVICE 6
#define K4X_FILE_ERR_UNSUPPORTED 7
#define K4X_FILE_ERR_MEM 8
#define K4X_FILE_ERR_GENERIC 9
#define K4X_FILE_ERR_INVALID_DRIVE 10
#define K4X_FILE_ERR_INVALID_PATH 11
#define K4X_FILE_ERR_DATA 12
#define K4X_FILE_ERR_INVALID_MODE 1000
#define K4X_FILE_ERR_EXISTS 1001
#define K4X_FILE_ERR_NOT_EMPTY 1002
#define K4X_FILE_ERR_ACCESS 1003
#define K4X_FILE_ERR_NO_MORE 1004
#define K4X_FILE_ERR_EOF 1005

#define K4X_SURFACE_ERR_NONE 0
#define K4X_SURFACE_ERR_PARAM 1
#define K4X_SURFACE_ERR_TOO_MANY 2
#define K4X_SURFACE_ERR_ALREADY_REG 3
#define K4X_SURFACE_ERR_NOT_FOUND 4
#define K4X_SURFACE_ERR_DEVICE 6
#define K4X_SURFACE_ERR_MEM 8

#define K4X_AUDIO_ERR_NONE 0
#define K4X_AUDIO_ERR_PARAM 1
#define K4X_AUDIO_ERR_TOO_MANY 2
#define K4X_AUDIO_ERR_ALREADY_REG 3
#define K4X_AUDIO_ERR_NOT_FOUND 4
#define K4X_AUDIO_ERR_UNAVAIL 5
#define K4X_AUDIO_ERR_DEVICE 6
#define K4X_AUDIO_ERR_UNSUPPORTED 7
#define K4X_AUDIO_ERR_MEM 8
#define K4X_AUDIO_ERR_INVALID_DRIVE 10
#define K4X_AUDIO_ERR_INVALID_PATH 11
#define K4X_AUDIO_ERR_FILEFORMAT 1000
#define K4X_AUDIO_ERR_WRONG_STATE 1001

#define K4X_CAMERA_ERR_NONE 0
#define K4X_CAMERA_ERR_PARAM 1
#define K4X_CAMERA_ERR_TOO_MANY 2
#define K4X_CAMERA_ERR_NOT_FOUND 3
#define K4X_CAMERA_ERR_ALREADY_REG 4
#define K4X_CAMERA_ERR_UNAVAIL 5
#define K4X_CAMERA_ERR_DEVICE 6
#define K4X_CAMERA_ERR_NO_MEMORY 7
#define K4X_CAMERA_ERR_BUSY 8

#define K4X_POINTER_ERR_NONE 0
#define K4X_POINTER_ERR_PARAM 1
#define K4X_POINTER_ERR_TOO_MANY 2
#define K4X_POINTER_ERR_ALREADY_REG 3
#define K4X_POINTER_ERR_NOT_FOUND 4
#define K4X_POINTER_ERR_UNAVAIL 5

#define K4X_DEBUG_ERR_NONE 0
#define K4X_DEBUG_ERR_PARAM 1
#define K4X_DEBUG_ERR_TOO_MANY 2
#define K4X_DEBUG_ERR_ALREADY_REG 3
#define K4X_DEBUG_ERR_NOT_FOUND 4

#define K4X_VIDEO_ERR_NONE 0
#define K4X_VIDEO_ERR_PARAM 1
#define K4X_VIDEO_ERR_TOO_MANY 2
#define K4X_VIDEO_ERR_ALREADY_REG 3
#define K4X_VIDEO_ERR_NOT_FOUND 4
#define K4X_VIDEO_ERR_UNAVAIL 5
#define K4X_VIDEO_ERR_DEVICE 6
#define K4X_VIDEO_ERR_UNSUPPORTED 7
#define K4X_VIDEO_ERR_MEM 8
#define K4X_VIDEO_ERR_INVALID_DRIVE 10
#define K4X_VIDEO_ERR_INVALID_PATH 11
#define K4X_VIDEO_ERR_FILEFORMAT 1000
#define K4X_VIDEO_ERR_WRONG_STATE 1001

#define K4X_MEMORY_ERR_NONE 0
#define K4X_MEMORY_ERR_PARAM 1
#define K4X_MEMORY_ERR_UNAVAIL 5
#define K4X_MEMORY_ERR_INVALID_PTR 1000
#define K4X_MEMORY_ERR_NO_MEM 1001
#define K4X_MEMORY_ERR_INVALID_STATE 1002

#define K4X_SOUND_ERR_NONE 0
#define K4X_SOUND_ERR_PARAM 1
#define K4X_SOUND_ERR_TOO_MANY 2
#define K4X_SOUND_ERR_ALREADY_REG 3
#define K4X_SOUND_ERR_NOT_FOUND 4
#define K4X_SOUND_ERR_UNAVAIL 5

#define K4X_SOCKET_ERR_NONE 0
#define K4X_SOCKET_ERR_PARAM 1
#define K4X_SOCKET_ERR_TOO_MANY 2
#define K4X_SOCKET_ERR_ALREADY_REG 3
#define K4X_SOCKET_ERR_NOT_FOUND 4
#define K4X_SOCKET_ERR_UNAVAIL 5
#define K4X_SOCKET_ERR_UNSUPPORTED 7
#define K4X_SOCKET_ERR_GENERIC 9
#define K4X_SOCKET_ERR_WOULDBLOCK 1000
#define K4X_SOCKET_ERR_INPROGRESS 1001
#define K4X_SOCKET_ERR_ALREADY 1002
#define K4X_SOCKET_ERR_NOTSOCK 1003
#define K4X_SOCKET_ERR_MSGSIZE 1004
#define K4X_SOCKET_ERR_ADDRINUSE 1005
#define K4X_SOCKET_ERR_NETDOWN 1006
#define K4X_SOCKET_ERR_CONNRESET 1007
#define K4X_SOCKET_ERR_ISCONN 1008
#define K4X_SOCKET_ERR_NOTCONN 1009
#define K4X_SOCKET_ERR_SHUTDOWN 1010
#define K4X_SOCKET_ERR_TIMEDOUT 1011
#define K4X_SOCKET_ERR_CONNREFUSED 1012
#define K4X_SOCKET_ERR_UNKNOWN_HOST 1013

#define K4X_KEYBOARD_ERR_NONE 0
#define K4X_KEYBOARD_ERR_PARAM 1
#define K4X_KEYBOARD_ERR_TOO_MANY 2
#define K4X_KEYBOARD_ERR_ALREADY_REG 3
#define K4X_KEYBOARD_ERR_NOT_FOUND 4
#define K4X_KEYBOARD_ERR_UNAVAIL 5
#define K4X_KEYBOARD_ERR_DEVICE 6

#define K4X_TIMER_ERR_NONE 0
#define K4X_TIMER_ERR_PARAM 1
#define K4X_TIMER_ERR_TOO_MANY 2
#define K4X_TIMER_ERR_ALREADY_REG 3
#define K4X_TIMER_ERR_NOT_FOUND 4
#define K4X_TIMER_ERR_UNAVAIL 5

#define K4X_SECURESTORAGE_ERR_NONE 0
#define K4X_SECURESTORAGE_ERR_PARAM 1
#define K4X_SECURESTORAGE_ERR_NOT_FOUND 4
#define K4X_SECURESTORAGE_ERR_DEVICE 6
#define K4X_SECURESTORAGE_ERR_INSUFF 1000
#define K4X_SECURESTORAGE_ERR_CORRUPT 1001

#define K4X_VIBRA_ERR_NONE 0
#define K4X_VIBRA_ERR_PARAM 1
#define K4X_VIBRA_ERR_UNAVAIL 5
#define K4X_VIBRA_ERR_DEVICE 6
#define K4X_VIBRA_ERR_DISABLED 1000

#define K4X_CONFIG_ERR_NONE 0
#define K4X_CONFIG_ERR_PARAM 1
#define K4X_CONFIG_ERR_NOT_FOUND 4
#define K4X_CONFIG_ERR_PARSE 6

#define K4X_GL_ERR_NONE 0
#define K4X_GL_ERR_PARAM 1
#define K4X_GL_ERR_UNAVAIL 5

#define K4X_COMPRESSION_ERR_NONE 0
#define K4X_COMPRESSION_ERR_PARAM 1
#define K4X_COMPRESSION_ERR_TOO_MANY 2
#define K4X_COMPRESSION_ERR_DEVICE 6
#define K4X_COMPRESSION_ERR_MEM 8
#define K4X_COMPRESSION_ERR_BAD_DATA 1000
#define K4X_COMPRESSION_ERR_INSUFF 1002

#define K4X_CRYPTO_ERR_NONE 0
#define K4X_CRYPTO_ERR_PARAM 1
#define K4X_CRYPTO_ERR_TOO_MANY 2
#define K4X_CRYPTO_ERR_DEVICE 6
#define K4X_CRYPTO_ERR_INVALID_SIG 1000
#define K4X_CRYPTO_ERR_SIG_CHECK 1001

#define K4X_EXEC_ERR_NONE 0
#define K4X_EXEC_ERR_PARAM 1
#define K4X_EXEC_ERR_TOO_MANY 2
#define K4X_EXEC_ERR_NOT_FOUND 4
#define K4X_EXEC_ERR_MEM 8
#define K4X_EXEC_ERR_INVALID_DRIVE 10
#define K4X_EXEC_ERR_INVALID_PATH 11
#define K4X_EXEC_ERR_LOAD 1000
#define K4X_EXEC_ERR_EXEC_FAILED 1001

#define K4X_EXT_ERR_NONE 0
#define K4X_EXT_ERR_PARAM 1
#define K4X_EXT_ERR_NOT_FOUND 4

#define K4X_ACCELEROMETER_ERR_NONE 0
#define K4X_ACCELEROMETER_ERR_PARAM 1
#define K4X_ACCELEROMETER_ERR_UNAVAIL 5

#ifdef __cplusplus
extern "C" {
#endif

/* <Device>GetError returns the device's last error code and clears it;
   <Device>GetErrorString returns its text (not cleared; owned by the
   runtime). */
s32 k4xDeviceGetError(void);
const char* k4xDeviceGetErrorString(void);
s32 k4xFileGetError(void);
const char* k4xFileGetErrorString(void);
s32 k4xSurfaceGetError(void);
const char* k4xSurfaceGetErrorString(void);
s32 k4xAudioGetError(void);
const char* k4xAudioGetErrorString(void);
s32 k4xCameraGetError(void);
const char* k4xCameraGetErrorString(void);
s32 k4xPointerGetError(void);
const char* k4xPointerGetErrorString(void);
s32 k4xDebugGetError(void);
const char* k4xDebugGetErrorString(void);
s32 k4xVideoGetError(void);
const char* k4xVideoGetErrorString(void);
s32 k4xMemoryGetError(void);
const char* k4xMemoryGetErrorString(void);
s32 k4xSoundGetError(void);
const char* k4xSoundGetErrorString(void);
s32 k4xSocketGetError(void);
const char* k4xSocketGetErrorString(void);
s32 k4xKeyboardGetError(void);
const char* k4xKeyboardGetErrorString(void);
s32 k4xTimerGetError(void);
const char* k4xTimerGetErrorString(void);
s32 k4xSecureStorageGetError(void);
const char* k4xSecureStorageGetErrorString(void);
s32 k4xVibraGetError(void);
const char* k4xVibraGetErrorString(void);
s32 k4xConfigGetError(void);
const char* k4xConfigGetErrorString(void);
s32 k4xGLGetError(void);
const char* k4xGLGetErrorString(void);
s32 k4xCompressionGetError(void);
const char* k4xCompressionGetErrorString(void);
s32 k4xCryptoGetError(void);
const char* k4xCryptoGetErrorString(void);
s32 k4xExtGetError(void);
const char* k4xExtGetErrorString(void);
s32 k4xAccelerometerGetError(void);
const char* k4xAccelerometerGetErrorString(void);

#ifdef __cplusplus
}
#endif

#endif
