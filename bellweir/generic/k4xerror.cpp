// Per-device last errors, their texts and the names of the codes.
#include "k4xerror.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "qztrace.h"

namespace {

struct ErrorName {
    k4xErrorCode code;
    const char*  name;
};

struct ErrorDevice {
    const char*      word;     // null: no device has this id
    const char*      unknown;  // name of a code the device does not name
    const ErrorName* names;
    size_t           count;
};

// The codes each device names.
const ErrorName k_namesDevice[] = {
    {K4X_DEVICE_ERR_NONE, "K4X_DEVICE_ERR_NONE"},
    {K4X_DEVICE_ERR_PARAM, "K4X_DEVICE_ERR_PARAM"},
    {K4X_DEVICE_ERR_TOO_MANY, "K4X_DEVICE_ERR_TOO_MANY"},
    {K4X_DEVICE_ERR_ALREADY_REG, "K4X_DEVICE_ERR_ALREADY_REG"},
    {K4X_DEVICE_ERR_NOT_FOUND, "K4X_DEVICE_ERR_NOT_FOUND"},
    {K4X_DEVICE_ERR_UNAVAIL, "K4X_DEVICE_ERR_UNAVAIL"},
    {K4X_DEVICE_ERR_DEVICE, "K4X_DEVICE_ERR_DEVICE"},
    {K4X_DEVICE_ERR_UNSUPPORTED, "K4X_DEVICE_ERR_UNSUPPORTED"},
    {K4X_DEVICE_ERR_MEM, "K4X_DEVICE_ERR_MEM"},
    {K4X_DEVICE_ERR_GENERIC, "K4X_DEVICE_ERR_GENERIC"},
    {K4X_DEVICE_ERR_INVALID_DRIVE, "K4X_DEVICE_ERR_INVALID_DRIVE"},
    {K4X_DEVICE_ERR_INVALID_PATH, "K4X_DEVICE_ERR_INVALID_PATH"},
};
const ErrorName k_namesFile[] = {
    {K4X_FILE_ERR_NONE, "K4X_FILE_ERR_NONE"},
    {K4X_FILE_ERR_PARAM, "K4X_FILE_ERR_PARAM"},
    {K4X_FILE_ERR_TOO_MANY, "K4X_FILE_ERR_TOO_MANY"},
    {K4X_FILE_ERR_ALREADY_REG, "K4X_FILE_ERR_ALREADY_REG"},
    {K4X_FILE_ERR_NOT_FOUND, "K4X_FILE_ERR_NOT_FOUND"},
    {K4X_FILE_ERR_UNAVAIL, "K4X_FILE_ERR_UNAVAIL"},
    {K4X_FILE_ERR_DEVICE, "K4X_FILE_ERR_DEVICE"},
    {K4X_FILE_ERR_UNSUPPORTED, "K4X_FILE_ERR_UNSUPPORTED"},
    {K4X_FILE_ERR_MEM, "K4X_FILE_ERR_MEM"},
    {K4X_FILE_ERR_GENERIC, "K4X_FILE_ERR_GENERIC"},
    {K4X_FILE_ERR_INVALID_DRIVE, "K4X_FILE_ERR_INVALID_DRIVE"},
    {K4X_FILE_ERR_INVALID_PATH, "K4X_FILE_ERR_INVALID_PATH"},
    {K4X_FILE_ERR_DATA, "K4X_FILE_ERR_DATA"},
    {K4X_FILE_ERR_INVALID_MODE, "K4X_FILE_ERR_INVALID_MODE"},
    {K4X_FILE_ERR_EXISTS, "K4X_FILE_ERR_EXISTS"},
    {K4X_FILE_ERR_NOT_EMPTY, "K4X_FILE_ERR_NOT_EMPTY"},
    {K4X_FILE_ERR_ACCESS, "K4X_FILE_ERR_ACCESS"},
    {K4X_FILE_ERR_NO_MORE, "K4X_FILE_ERR_NO_MORE"},
    {K4X_FILE_ERR_EOF, "K4X_FILE_ERR_EOF"},
};
const ErrorName k_namesSurface[] = {
    {K4X_SURFACE_ERR_NONE, "K4X_SURFACE_ERR_NONE"},
    {K4X_SURFACE_ERR_PARAM, "K4X_SURFACE_ERR_PARAM"},
    {K4X_SURFACE_ERR_TOO_MANY, "K4X_SURFACE_ERR_TOO_MANY"},
    {K4X_SURFACE_ERR_ALREADY_REG, "K4X_SURFACE_ERR_ALREADY_REG"},
    {K4X_SURFACE_ERR_NOT_FOUND, "K4X_SURFACE_ERR_NOT_FOUND"},
    {K4X_SURFACE_ERR_DEVICE, "K4X_SURFACE_ERR_DEVICE"},
    {K4X_SURFACE_ERR_MEM, "K4X_SURFACE_ERR_MEM"},
};
const ErrorName k_namesAudio[] = {
    {K4X_AUDIO_ERR_NONE, "K4X_AUDIO_ERR_NONE"},
    {K4X_AUDIO_ERR_PARAM, "K4X_AUDIO_ERR_PARAM"},
    {K4X_AUDIO_ERR_TOO_MANY, "K4X_AUDIO_ERR_TOO_MANY"},
    {K4X_AUDIO_ERR_ALREADY_REG, "K4X_AUDIO_ERR_ALREADY_REG"},
    {K4X_AUDIO_ERR_NOT_FOUND, "K4X_AUDIO_ERR_NOT_FOUND"},
    {K4X_AUDIO_ERR_UNAVAIL, "K4X_AUDIO_ERR_UNAVAIL"},
    {K4X_AUDIO_ERR_DEVICE, "K4X_AUDIO_ERR_DEVICE"},
    {K4X_AUDIO_ERR_UNSUPPORTED, "K4X_AUDIO_ERR_UNSUPPORTED"},
    {K4X_AUDIO_ERR_MEM, "K4X_AUDIO_ERR_MEM"},
    {K4X_AUDIO_ERR_INVALID_DRIVE, "K4X_AUDIO_ERR_INVALID_DRIVE"},
    {K4X_AUDIO_ERR_INVALID_PATH, "K4X_AUDIO_ERR_INVALID_PATH"},
    {K4X_AUDIO_ERR_FILEFORMAT, "K4X_AUDIO_ERR_FILEFORMAT"},
    {K4X_AUDIO_ERR_WRONG_STATE, "K4X_AUDIO_ERR_WRONG_STATE"},
};
const ErrorName k_namesCamera[] = {
    {K4X_CAMERA_ERR_NONE, "K4X_CAMERA_ERR_NONE"},
    {K4X_CAMERA_ERR_PARAM, "K4X_CAMERA_ERR_PARAM"},
    {K4X_CAMERA_ERR_TOO_MANY, "K4X_CAMERA_ERR_TOO_MANY"},
    {K4X_CAMERA_ERR_NOT_FOUND, "K4X_CAMERA_ERR_NOT_FOUND"},
    {K4X_CAMERA_ERR_ALREADY_REG, "K4X_CAMERA_ERR_ALREADY_REG"},
    {K4X_CAMERA_ERR_UNAVAIL, "K4X_CAMERA_ERR_UNAVAIL"},
    {K4X_CAMERA_ERR_DEVICE, "K4X_CAMERA_ERR_DEVICE"},
    {K4X_CAMERA_ERR_NO_MEMORY, "K4X_CAMERA_ERR_NO_MEMORY"},
    {K4X_CAMERA_ERR_BUSY, "K4X_CAMERA_ERR_BUSY"},
};
const ErrorName k_namesPointer[] = {
    {K4X_POINTER_ERR_NONE, "K4X_POINTER_ERR_NONE"},
    {K4X_POINTER_ERR_PARAM, "K4X_POINTER_ERR_PARAM"},
    {K4X_POINTER_ERR_TOO_MANY, "K4X_POINTER_ERR_TOO_MANY"},
    {K4X_POINTER_ERR_ALREADY_REG, "K4X_POINTER_ERR_ALREADY_REG"},
    {K4X_POINTER_ERR_NOT_FOUND, "K4X_POINTER_ERR_NOT_FOUND"},
    {K4X_POINTER_ERR_UNAVAIL, "K4X_POINTER_ERR_UNAVAIL"},
};
const ErrorName k_namesDebug[] = {
    {K4X_DEBUG_ERR_NONE, "K4X_DEBUG_ERR_NONE"},
    {K4X_DEBUG_ERR_PARAM, "K4X_DEBUG_ERR_PARAM"},
    {K4X_DEBUG_ERR_TOO_MANY, "K4X_DEBUG_ERR_TOO_MANY"},
    {K4X_DEBUG_ERR_ALREADY_REG, "K4X_DEBUG_ERR_ALREADY_REG"},
    {K4X_DEBUG_ERR_NOT_FOUND, "K4X_DEBUG_ERR_NOT_FOUND"},
};
const ErrorName k_namesVideo[] = {
    {K4X_VIDEO_ERR_NONE, "K4X_VIDEO_ERR_NONE"},
    {K4X_VIDEO_ERR_PARAM, "K4X_VIDEO_ERR_PARAM"},
    {K4X_VIDEO_ERR_TOO_MANY, "K4X_VIDEO_ERR_TOO_MANY"},
    {K4X_VIDEO_ERR_ALREADY_REG, "K4X_VIDEO_ERR_ALREADY_REG"},
    {K4X_VIDEO_ERR_NOT_FOUND, "K4X_VIDEO_ERR_NOT_FOUND"},
    {K4X_VIDEO_ERR_UNAVAIL, "K4X_VIDEO_ERR_UNAVAIL"},
    {K4X_VIDEO_ERR_DEVICE, "K4X_VIDEO_ERR_DEVICE"},
    {K4X_VIDEO_ERR_UNSUPPORTED, "K4X_VIDEO_ERR_UNSUPPORTED"},
    {K4X_VIDEO_ERR_MEM, "K4X_VIDEO_ERR_MEM"},
    {K4X_VIDEO_ERR_INVALID_DRIVE, "K4X_VIDEO_ERR_INVALID_DRIVE"},
    {K4X_VIDEO_ERR_INVALID_PATH, "K4X_VIDEO_ERR_INVALID_PATH"},
    {K4X_VIDEO_ERR_FILEFORMAT, "K4X_VIDEO_ERR_FILEFORMAT"},
    {K4X_VIDEO_ERR_WRONG_STATE, "K4X_VIDEO_ERR_WRONG_STATE"},
};
const ErrorName k_namesMemory[] = {
    {K4X_MEMORY_ERR_NONE, "K4X_MEMORY_ERR_NONE"},
    {K4X_MEMORY_ERR_PARAM, "K4X_MEMORY_ERR_PARAM"},
    {K4X_MEMORY_ERR_UNAVAIL, "K4X_MEMORY_ERR_UNAVAIL"},
    {K4X_MEMORY_ERR_INVALID_PTR, "K4X_MEMORY_ERR_INVALID_PTR"},
    {K4X_MEMORY_ERR_NO_MEM, "K4X_MEMORY_ERR_NO_MEM"},
    {K4X_MEMORY_ERR_INVALID_STATE, "K4X_MEMORY_ERR_INVALID_STATE"},
};
const ErrorName k_namesSound[] = {
    {K4X_SOUND_ERR_NONE, "K4X_SOUND_ERR_NONE"},
    {K4X_SOUND_ERR_PARAM, "K4X_SOUND_ERR_PARAM"},
    {K4X_SOUND_ERR_TOO_MANY, "K4X_SOUND_ERR_TOO_MANY"},
    {K4X_SOUND_ERR_ALREADY_REG, "K4X_SOUND_ERR_ALREADY_REG"},
    {K4X_SOUND_ERR_NOT_FOUND, "K4X_SOUND_ERR_NOT_FOUND"},
    {K4X_SOUND_ERR_UNAVAIL, "K4X_SOUND_ERR_UNAVAIL"},
};
const ErrorName k_namesSocket[] = {
    {K4X_SOCKET_ERR_NONE, "K4X_SOCKET_ERR_NONE"},
    {K4X_SOCKET_ERR_PARAM, "K4X_SOCKET_ERR_PARAM"},
    {K4X_SOCKET_ERR_TOO_MANY, "K4X_SOCKET_ERR_TOO_MANY"},
    {K4X_SOCKET_ERR_ALREADY_REG, "K4X_SOCKET_ERR_ALREADY_REG"},
    {K4X_SOCKET_ERR_NOT_FOUND, "K4X_SOCKET_ERR_NOT_FOUND"},
    {K4X_SOCKET_ERR_UNAVAIL, "K4X_SOCKET_ERR_UNAVAIL"},
    {K4X_SOCKET_ERR_UNSUPPORTED, "K4X_SOCKET_ERR_UNSUPPORTED"},
    {K4X_SOCKET_ERR_GENERIC, "K4X_SOCKET_ERR_GENERIC"},
    {K4X_SOCKET_ERR_WOULDBLOCK, "K4X_SOCKET_ERR_WOULDBLOCK"},
    {K4X_SOCKET_ERR_INPROGRESS, "K4X_SOCKET_ERR_INPROGRESS"},
    {K4X_SOCKET_ERR_ALREADY, "K4X_SOCKET_ERR_ALREADY"},
    {K4X_SOCKET_ERR_NOTSOCK, "K4X_SOCKET_ERR_NOTSOCK"},
    {K4X_SOCKET_ERR_MSGSIZE, "K4X_SOCKET_ERR_MSGSIZE"},
    {K4X_SOCKET_ERR_ADDRINUSE, "K4X_SOCKET_ERR_ADDRINUSE"},
    {K4X_SOCKET_ERR_NETDOWN, "K4X_SOCKET_ERR_NETDOWN"},
    {K4X_SOCKET_ERR_CONNRESET, "K4X_SOCKET_ERR_CONNRESET"},
    {K4X_SOCKET_ERR_ISCONN, "K4X_SOCKET_ERR_ISCONN"},
    {K4X_SOCKET_ERR_NOTCONN, "K4X_SOCKET_ERR_NOTCONN"},
    {K4X_SOCKET_ERR_SHUTDOWN, "K4X_SOCKET_ERR_SHUTDOWN"},
    {K4X_SOCKET_ERR_TIMEDOUT, "K4X_SOCKET_ERR_TIMEDOUT"},
    {K4X_SOCKET_ERR_CONNREFUSED, "K4X_SOCKET_ERR_CONNREFUSED"},
    {K4X_SOCKET_ERR_UNKNOWN_HOST, "K4X_SOCKET_ERR_UNKNOWN_HOST"},
};
const ErrorName k_namesKeyboard[] = {
    {K4X_KEYBOARD_ERR_NONE, "K4X_KEYBOARD_ERR_NONE"},
    {K4X_KEYBOARD_ERR_PARAM, "K4X_KEYBOARD_ERR_PARAM"},
    {K4X_KEYBOARD_ERR_TOO_MANY, "K4X_KEYBOARD_ERR_TOO_MANY"},
    {K4X_KEYBOARD_ERR_ALREADY_REG, "K4X_KEYBOARD_ERR_ALREADY_REG"},
    {K4X_KEYBOARD_ERR_NOT_FOUND, "K4X_KEYBOARD_ERR_NOT_FOUND"},
    {K4X_KEYBOARD_ERR_UNAVAIL, "K4X_KEYBOARD_ERR_UNAVAIL"},
    {K4X_KEYBOARD_ERR_DEVICE, "K4X_KEYBOARD_ERR_DEVICE"},
};
const ErrorName k_namesTimer[] = {
    {K4X_TIMER_ERR_NONE, "K4X_TIMER_ERR_NONE"},
    {K4X_TIMER_ERR_PARAM, "K4X_TIMER_ERR_PARAM"},
    {K4X_TIMER_ERR_TOO_MANY, "K4X_TIMER_ERR_TOO_MANY"},
    {K4X_TIMER_ERR_ALREADY_REG, "K4X_TIMER_ERR_ALREADY_REG"},
    {K4X_TIMER_ERR_NOT_FOUND, "K4X_TIMER_ERR_NOT_FOUND"},
    {K4X_TIMER_ERR_UNAVAIL, "K4X_TIMER_ERR_UNAVAIL"},
};
const ErrorName k_namesSecureStorage[] = {
    {K4X_SECURESTORAGE_ERR_NONE, "K4X_SECURESTORAGE_ERR_NONE"},
    {K4X_SECURESTORAGE_ERR_PARAM, "K4X_SECURESTORAGE_ERR_PARAM"},
    {K4X_SECURESTORAGE_ERR_NOT_FOUND, "K4X_SECURESTORAGE_ERR_NOT_FOUND"},
    {K4X_SECURESTORAGE_ERR_DEVICE, "K4X_SECURESTORAGE_ERR_DEVICE"},
    {K4X_SECURESTORAGE_ERR_INSUFF, "K4X_SECURESTORAGE_ERR_INSUFF"},
    {K4X_SECURESTORAGE_ERR_CORRUPT, "K4X_SECURESTORAGE_ERR_CORRUPT"},
};
const ErrorName k_namesVibra[] = {
    {K4X_VIBRA_ERR_NONE, "K4X_VIBRA_ERR_NONE"},
    {K4X_VIBRA_ERR_PARAM, "K4X_VIBRA_ERR_PARAM"},
    {K4X_VIBRA_ERR_UNAVAIL, "K4X_VIBRA_ERR_UNAVAIL"},
    {K4X_VIBRA_ERR_DEVICE, "K4X_VIBRA_ERR_DEVICE"},
    {K4X_VIBRA_ERR_DISABLED, "K4X_VIBRA_ERR_DISABLED"},
};
const ErrorName k_namesConfig[] = {
    {K4X_CONFIG_ERR_NONE, "K4X_CONFIG_ERR_NONE"},
    {K4X_CONFIG_ERR_PARAM, "K4X_CONFIG_ERR_PARAM"},
    {K4X_CONFIG_ERR_NOT_FOUND, "K4X_CONFIG_ERR_NOT_FOUND"},
    {K4X_CONFIG_ERR_PARSE, "K4X_CONFIG_ERR_PARSE"},
};
const ErrorName k_namesGL[] = {
    {K4X_GL_ERR_NONE, "K4X_GL_ERR_NONE"},
    {K4X_GL_ERR_PARAM, "K4X_GL_ERR_PARAM"},
    {K4X_GL_ERR_UNAVAIL, "K4X_GL_ERR_UNAVAIL"},
};
const ErrorName k_namesCompression[] = {
    {K4X_COMPRESSION_ERR_NONE, "K4X_COMPRESSION_ERR_NONE"},
    {K4X_COMPRESSION_ERR_PARAM, "K4X_COMPRESSION_ERR_PARAM"},
    {K4X_COMPRESSION_ERR_TOO_MANY, "K4X_COMPRESSION_ERR_TOO_MANY"},
    {K4X_COMPRESSION_ERR_DEVICE, "K4X_COMPRESSION_ERR_DEVICE"},
    {K4X_COMPRESSION_ERR_MEM, "K4X_COMPRESSION_ERR_MEM"},
    {K4X_COMPRESSION_ERR_BAD_DATA, "K4X_COMPRESSION_ERR_BAD_DATA"},
    {K4X_COMPRESSION_ERR_INSUFF, "K4X_COMPRESSION_ERR_INSUFF"},
};
const ErrorName k_namesCrypto[] = {
    {K4X_CRYPTO_ERR_NONE, "K4X_CRYPTO_ERR_NONE"},
    {K4X_CRYPTO_ERR_PARAM, "K4X_CRYPTO_ERR_PARAM"},
    {K4X_CRYPTO_ERR_TOO_MANY, "K4X_CRYPTO_ERR_TOO_MANY"},
    {K4X_CRYPTO_ERR_DEVICE, "K4X_CRYPTO_ERR_DEVICE"},
    {K4X_CRYPTO_ERR_INVALID_SIG, "K4X_CRYPTO_ERR_INVALID_SIG"},
    {K4X_CRYPTO_ERR_SIG_CHECK, "K4X_CRYPTO_ERR_SIG_CHECK"},
};
const ErrorName k_namesExec[] = {
    {K4X_EXEC_ERR_NONE, "K4X_EXEC_ERR_NONE"},
    {K4X_EXEC_ERR_PARAM, "K4X_EXEC_ERR_PARAM"},
    {K4X_EXEC_ERR_TOO_MANY, "K4X_EXEC_ERR_TOO_MANY"},
    {K4X_EXEC_ERR_NOT_FOUND, "K4X_EXEC_ERR_NOT_FOUND"},
    {K4X_EXEC_ERR_MEM, "K4X_EXEC_ERR_MEM"},
    {K4X_EXEC_ERR_INVALID_DRIVE, "K4X_EXEC_ERR_INVALID_DRIVE"},
    {K4X_EXEC_ERR_INVALID_PATH, "K4X_EXEC_ERR_INVALID_PATH"},
    {K4X_EXEC_ERR_LOAD, "K4X_EXEC_ERR_LOAD"},
    {K4X_EXEC_ERR_EXEC_FAILED, "K4X_EXEC_ERR_EXEC_FAILED"},
};
const ErrorName k_namesExt[] = {
    {K4X_EXT_ERR_NONE, "K4X_EXT_ERR_NONE"},
    {K4X_EXT_ERR_PARAM, "K4X_EXT_ERR_PARAM"},
    {K4X_EXT_ERR_NOT_FOUND, "K4X_EXT_ERR_NOT_FOUND"},
};
const ErrorName k_namesAccelerometer[] = {
    {K4X_ACCELEROMETER_ERR_NONE, "K4X_ACCELEROMETER_ERR_NONE"},
    {K4X_ACCELEROMETER_ERR_PARAM, "K4X_ACCELEROMETER_ERR_PARAM"},
    {K4X_ACCELEROMETER_ERR_UNAVAIL, "K4X_ACCELEROMETER_ERR_UNAVAIL"},
};

#define K4X_ERROR_DEVICE(word, table) {word, "unknown error on device" word, table, sizeof table / sizeof table[0]}
const ErrorDevice k_devices[K4X_ERROR_DEVICE_COUNT] = {
    /*  0 */ K4X_ERROR_DEVICE("DEVICE", k_namesDevice),
    /*  1 */ K4X_ERROR_DEVICE("FILE", k_namesFile),
    /*  2 */ K4X_ERROR_DEVICE("SURFACE", k_namesSurface),
    /*  3 */ K4X_ERROR_DEVICE("AUDIO", k_namesAudio),
    /*  4 */ {nullptr, nullptr, nullptr, 0},
    /*  5 */ K4X_ERROR_DEVICE("CAMERA", k_namesCamera),
    /*  6 */ K4X_ERROR_DEVICE("POINTER", k_namesPointer),
    /*  7 */ K4X_ERROR_DEVICE("DEBUG", k_namesDebug),
    /*  8 */ K4X_ERROR_DEVICE("VIDEO", k_namesVideo),
    /*  9 */ K4X_ERROR_DEVICE("MEMORY", k_namesMemory),
    /* 10 */ {nullptr, nullptr, nullptr, 0},
    /* 11 */ K4X_ERROR_DEVICE("SOUND", k_namesSound),
    /* 12 */ K4X_ERROR_DEVICE("SOCKET", k_namesSocket),
    /* 13 */ K4X_ERROR_DEVICE("KEYBOARD", k_namesKeyboard),
    /* 14 */ K4X_ERROR_DEVICE("TIMER", k_namesTimer),
    /* 15 */ {nullptr, nullptr, nullptr, 0},
    /* 16 */ K4X_ERROR_DEVICE("SECURESTORAGE", k_namesSecureStorage),
    /* 17 */ K4X_ERROR_DEVICE("VIBRA", k_namesVibra),
    /* 18 */ K4X_ERROR_DEVICE("CONFIG", k_namesConfig),
    /* 19 */ {nullptr, nullptr, nullptr, 0},
    /* 20 */ K4X_ERROR_DEVICE("GL", k_namesGL),
    /* 21 */ K4X_ERROR_DEVICE("COMPRESSION", k_namesCompression),
    /* 22 */ K4X_ERROR_DEVICE("CRYPTO", k_namesCrypto),
    /* 23 */ K4X_ERROR_DEVICE("EXEC", k_namesExec),
    /* 24 */ K4X_ERROR_DEVICE("EXT", k_namesExt),
    /* 25 */ K4X_ERROR_DEVICE("ACCELEROMETER", k_namesAccelerometer),
};

k4xErrorExtLookupFn    s_extLookup = nullptr;
k4xErrorFunctionNameFn s_functionNamer = nullptr;

// The record of a device id or a registered extension, or null.
k4xErrorInfo* FindRecord(u32 id)
{
    if (id < K4X_ERROR_DEVICE_COUNT)
        return &g_k4xDeviceGlobals.errors[id];
    k4xErrorExtLookupFn lookup = s_extLookup;
    return lookup ? lookup(id) : nullptr;
}

// The record, or null after the unknown-id assert.
k4xErrorInfo* RecordOrAssert(u32 id)
{
    k4xErrorInfo* info = FindRecord(id);
    QZ_ASSERT_AS("K4X", 0, info, "info", NULL, "attempt to access error info for unknown deviceid: %u", id);
    return info;
}

// Appends a formatted text to dst (size bytes) as far as it has room.
void AppendFormat(char* dst, size_t size, const char* fmt, ...)
{
    size_t n = strlen(dst);
    if (n + 1 >= size)
        return;
    va_list args;
    va_start(args, fmt);
    vsnprintf(dst + n, size - n, fmt, args);
    va_end(args);
    dst[size - 1] = 0;
}

} // namespace

extern "C" k4xResult k4xErrorInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_DEVICE, &g_k4xDeviceGlobals, sizeof g_k4xDeviceGlobals);
    int level = 0;
    if (QzTraceConfigGetInt("k4x", "ErrorTrace", &level) != 0)
        level = 2;
    g_k4xDeviceGlobals.errorTrace = level;
    return K4X_RESULT_SUCCESS;
}

static void FormatDetail(const char* fmt, va_list args)
{
    char* detail = g_k4xDeviceGlobals.errorDetail;
    detail[0] = 0;
    if (!fmt)
        return;
    vsnprintf(detail, K4X_ERROR_TEXT_SIZE, fmt, args);
    detail[K4X_ERROR_TEXT_SIZE - 1] = 0;
}

extern "C" void k4xErrorSetDetail(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatDetail(fmt, args);
    va_end(args);
}

extern "C" int k4xErrorSet(u32 id, k4xErrorCode code, k4xErrorPriority priority)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (g->g_EnableErrors <= 0)
        return 0;
    // Errors raised while this one is written are not recorded.
    k4xErrorDisable();

    if (k4xErrorInfo* info = RecordOrAssert(id)) {
        char text[K4X_ERROR_TEXT_SIZE];
        const char* name = k4xErrorGetCodeName(id, code);
        const void* function = g->currentApiFunction;
        k4xErrorFunctionNameFn namer = s_functionNamer;
        const char* functionName = (function && namer) ? namer(function) : nullptr;
        if (functionName)
            snprintf(text, sizeof text, "%s in %s", name, functionName);
        else
            snprintf(text, sizeof text, "%s in %0*llX", name, (int)(2 * sizeof(void*)),
                     (unsigned long long)(uintptr_t)function);
        if (g->errorDetail[0])
            AppendFormat(text, sizeof text, " - %s", g->errorDetail);

        if (priority >= 3 - g->errorTrace) {
            const char* label = priority == K4X_ERROR_PRIORITY_MINOR   ? " (minor)"
                                : priority == K4X_ERROR_PRIORITY_MAJOR ? " *(MAJOR)*"
                                                                       : "";
            char line[180];
            snprintf(line, sizeof line, "ERROR%s: %s", label, text);
            QzTraceLine(line);
        }

        memcpy(info->text, text, sizeof text);
        info->code = code;
        info->priority = priority;
    }

    k4xErrorEnable();
    return 0;
}

extern "C" int k4xErrorRaise(u32 id, k4xErrorCode code, k4xErrorPriority priority, const char* detailFormat, ...)
{
    va_list args;
    va_start(args, detailFormat);
    FormatDetail(detailFormat, args);
    va_end(args);
    k4xErrorSet(id, code, priority);
    return 1;
}

extern "C" bool k4xErrorServiceUp(unsigned serviceBit, u32 device)
{
    if (k4xDeviceIsInitialised(serviceBit))
        return true;
    k4xErrorSetDetail(NULL);
    k4xErrorSet(device, K4X_DEVICE_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL);
    return false;
}

extern "C" k4xErrorCode k4xErrorGet(u32 id)
{
    k4xErrorInfo* info = RecordOrAssert(id);
    if (!info)
        return 0;
    k4xErrorCode code = info->code;
    info->code = 0;
    return code;
}

extern "C" k4xErrorCode k4xErrorPeek(u32 id, const char** text)
{
    k4xErrorInfo* info = RecordOrAssert(id);
    if (text)
        *text = info ? info->text : "";
    return info ? info->code : 0;
}

extern "C" const char* k4xErrorGetString(u32 id)
{
    k4xErrorInfo* info = RecordOrAssert(id);
    return info ? info->text : "";
}

extern "C" const char* k4xErrorGetCodeName(u32 id, k4xErrorCode code)
{
    if (id >= K4X_ERROR_DEVICE_COUNT) {
        k4xErrorExtLookupFn lookup = s_extLookup;
        if (lookup && lookup(id))
            return ""; // extensions name no codes
    } else if (const ErrorDevice* device = &k_devices[id]; device->word) {
        for (size_t i = 0; i < device->count; i++)
            if (device->names[i].code == code)
                return device->names[i].name;
        QZ_ASSERT_AS("K4X", 49, false, "false", NULL, "Unrecognised error id for device %s", device->word);
        return device->unknown;
    }
    QZ_ASSERT_AS("K4X", 50, false, "false", NULL, "Unknown error device: %u", id);
    return "";
}

extern "C" void k4xErrorDisable(void)
{
    g_k4xDeviceGlobals.g_EnableErrors--;
}

extern "C" void k4xErrorEnable(void)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    QZ_ASSERT_AS("K4X", 0, g->g_EnableErrors <= 0, "g->g_EnableErrors <= 0", NULL, NULL);
    g->g_EnableErrors++;
    QZ_ASSERT_AS("K4X", 0, g->g_EnableErrors <= 1, "g->g_EnableErrors <= 1", NULL, NULL);
}

extern "C" void k4xInternalCallBegin(void)
{
    k4xErrorDisable();
    g_k4xDeviceGlobals.internalCallDepth++;
}

extern "C" void k4xInternalCallEnd(void)
{
    k4xErrorEnable();
    g_k4xDeviceGlobals.internalCallDepth--;
}

extern "C" s32 k4xInternalCallDepth(void)
{
    return g_k4xDeviceGlobals.internalCallDepth;
}

extern "C" k4xErrorExtLookupFn k4xErrorSetExtLookup(k4xErrorExtLookupFn lookup)
{
    k4xErrorExtLookupFn previous = s_extLookup;
    s_extLookup = lookup;
    return previous;
}

extern "C" k4xErrorFunctionNameFn k4xErrorSetFunctionNamer(k4xErrorFunctionNameFn namer)
{
    k4xErrorFunctionNameFn previous = s_functionNamer;
    s_functionNamer = namer;
    return previous;
}

// ---------------------------------------------------------------- application API
// One pair per device: the code (cleared) and the text.
extern "C" s32 k4xDeviceGetError(void) { return k4xErrorGet(K4X_DEVICE_DEVICE); }
extern "C" const char* k4xDeviceGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_DEVICE); }
extern "C" s32 k4xFileGetError(void) { return k4xErrorGet(K4X_DEVICE_FILE); }
extern "C" const char* k4xFileGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_FILE); }
extern "C" s32 k4xSurfaceGetError(void) { return k4xErrorGet(K4X_DEVICE_SURFACE); }
extern "C" const char* k4xSurfaceGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_SURFACE); }
extern "C" s32 k4xAudioGetError(void) { return k4xErrorGet(K4X_DEVICE_AUDIO); }
extern "C" const char* k4xAudioGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_AUDIO); }
extern "C" s32 k4xCameraGetError(void) { return k4xErrorGet(K4X_DEVICE_CAMERA); }
extern "C" const char* k4xCameraGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_CAMERA); }
extern "C" s32 k4xPointerGetError(void) { return k4xErrorGet(K4X_DEVICE_POINTER); }
extern "C" const char* k4xPointerGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_POINTER); }
extern "C" s32 k4xDebugGetError(void) { return k4xErrorGet(K4X_DEVICE_DEBUG); }
extern "C" const char* k4xDebugGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_DEBUG); }
extern "C" s32 k4xVideoGetError(void) { return k4xErrorGet(K4X_DEVICE_VIDEO); }
extern "C" const char* k4xVideoGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_VIDEO); }
extern "C" s32 k4xMemoryGetError(void) { return k4xErrorGet(K4X_DEVICE_MEMORY); }
extern "C" const char* k4xMemoryGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_MEMORY); }
extern "C" s32 k4xSoundGetError(void) { return k4xErrorGet(K4X_DEVICE_SOUND); }
extern "C" const char* k4xSoundGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_SOUND); }
extern "C" s32 k4xSocketGetError(void) { return k4xErrorGet(K4X_DEVICE_SOCKET); }
extern "C" const char* k4xSocketGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_SOCKET); }
extern "C" s32 k4xKeyboardGetError(void) { return k4xErrorGet(K4X_DEVICE_KEYBOARD); }
extern "C" const char* k4xKeyboardGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_KEYBOARD); }
extern "C" s32 k4xTimerGetError(void) { return k4xErrorGet(K4X_DEVICE_TIMER); }
extern "C" const char* k4xTimerGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_TIMER); }
extern "C" s32 k4xSecureStorageGetError(void) { return k4xErrorGet(K4X_DEVICE_SECURESTORAGE); }
extern "C" const char* k4xSecureStorageGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_SECURESTORAGE); }
extern "C" s32 k4xVibraGetError(void) { return k4xErrorGet(K4X_DEVICE_VIBRA); }
extern "C" const char* k4xVibraGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_VIBRA); }
extern "C" s32 k4xConfigGetError(void) { return k4xErrorGet(K4X_DEVICE_CONFIG); }
extern "C" const char* k4xConfigGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_CONFIG); }
extern "C" s32 k4xGLGetError(void) { return k4xErrorGet(K4X_DEVICE_GL); }
extern "C" const char* k4xGLGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_GL); }
extern "C" s32 k4xCompressionGetError(void) { return k4xErrorGet(K4X_DEVICE_COMPRESSION); }
extern "C" const char* k4xCompressionGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_COMPRESSION); }
extern "C" s32 k4xCryptoGetError(void) { return k4xErrorGet(K4X_DEVICE_CRYPTO); }
extern "C" const char* k4xCryptoGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_CRYPTO); }
extern "C" s32 k4xExtGetError(void) { return k4xErrorGet(K4X_DEVICE_EXT); }
extern "C" const char* k4xExtGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_EXT); }
extern "C" s32 k4xAccelerometerGetError(void) { return k4xErrorGet(K4X_DEVICE_ACCELEROMETER); }
extern "C" const char* k4xAccelerometerGetErrorString(void) { return k4xErrorGetString(K4X_DEVICE_ACCELEROMETER); }
