/* Types and constants shared by the whole k4x API. */
#ifndef K4X_TYPES_H
#define K4X_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t s8;
typedef uint8_t u8;
typedef int16_t s16;
typedef uint16_t u16;
typedef int32_t s32;
typedef uint32_t u32;
typedef int64_t s64;
typedef uint64_t u64;

typedef s32 k4xResult;
#define K4X_RESULT_SUCCESS 0
#define K4X_RESULT_ERROR   1

/* Device numbers used for errors, callbacks and notifications. */
typedef enum k4xDeviceId {
    K4X_DEVICE_DEVICE = 0,
    K4X_DEVICE_FILE = 1,
    K4X_DEVICE_SURFACE = 2,
    K4X_DEVICE_AUDIO = 3,
    K4X_DEVICE_CAMERA = 5,
    K4X_DEVICE_POINTER = 6,
    K4X_DEVICE_DEBUG = 7,
    K4X_DEVICE_VIDEO = 8,
    K4X_DEVICE_MEMORY = 9,
    K4X_DEVICE_SOUND = 11,
    K4X_DEVICE_SOCKET = 12,
    K4X_DEVICE_KEYBOARD = 13,
    K4X_DEVICE_TIMER = 14,
    K4X_DEVICE_SECURESTORAGE = 16,
    K4X_DEVICE_VIBRA = 17,
    K4X_DEVICE_CONFIG = 18,
    K4X_DEVICE_GL = 20,
    K4X_DEVICE_COMPRESSION = 21,
    K4X_DEVICE_CRYPTO = 22,
    K4X_DEVICE_EXEC = 23,
    K4X_DEVICE_EXT = 24,
    K4X_DEVICE_ACCELEROMETER = 25
} k4xDeviceId;

/* Error codes 0-9 name the same condition on every device. */
#define K4X_ERR_NONE          0
#define K4X_ERR_PARAM         1
#define K4X_ERR_TOO_MANY      2
#define K4X_ERR_ALREADY_REG   3
#define K4X_ERR_NOT_FOUND     4
#define K4X_ERR_UNAVAIL       5
#define K4X_ERR_DEVICE        6
#define K4X_ERR_UNSUPPORTED   7
#define K4X_ERR_MEM           8
#define K4X_ERR_GENERIC       9
#define K4X_ERR_INVALID_DRIVE 10
#define K4X_ERR_INVALID_PATH  11
#define K4X_ERR_DATA          12

/* Error priorities. */
#define K4X_ERROR_PRIORITY_MINOR  0
#define K4X_ERROR_PRIORITY_NORMAL 1
#define K4X_ERROR_PRIORITY_MAJOR  2

/* Architectures, as device property 8 and the loader's compatibility
   table number them. */
typedef enum k4xArch {
    K4X_ARCH_ARM4T = 0,
    K4X_ARCH_ARM4,
    K4X_ARCH_ARM5T,
    K4X_ARCH_ARM5TE,
    K4X_ARCH_ARM5TEJ,
    K4X_ARCH_ARM6,
    K4X_ARCH_ARM6K,
    K4X_ARCH_ARM6T2,
    K4X_ARCH_ARM6Z,
    K4X_ARCH_X86,
    K4X_ARCH_PPC,
    K4X_ARCH_AMD64,
    K4X_ARCH_ARM7,
    K4X_ARCH_MIPS
} k4xArch;

/* The API table handed to the application's entry point. Address-holding
   fields are pointer-sized. */
typedef struct k4xApiTable {
    s32 count; /* 511 */
    const char* const* names;
    const u32* hashes; /* djb2 of each name, no case folding */
    void** entries;    /* what the application calls */
    const u8* flags;
    void** unwrapped; /* the implementations themselves */
    void* lookup;     /* runtime-only reverse lookup */
} k4xApiTable;

/* The application's entry: called with the table, then again with NULL.
   A non-NULL result is an error text. */
typedef const char* (*k4xEntryPoint)(const k4xApiTable* table);

#ifdef __cplusplus
}
#endif

#endif
