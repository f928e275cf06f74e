// Per-device last errors, their texts and the names of the codes.
#include "k4xerror.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "qztrace.h"

namespace {

// One named code of a device, from the list of the codes.
struct ErrorName {
    // The same id that indexes the error records. A device has one row per named code, and word
    // and unknown repeat in each of its rows.
    u32 device;
    k4xErrorCode code;
    const char* name;     // "K4X_<WORD>_ERR_<NAME>"
    const char* word;     // "<WORD>"
    const char* unknown;  // name of a code the device does not name
};

// The word serves twice, pasted onto K4X_DEVICE_ for the id and quoted for the texts. A list entry
// with word FILE and name NOT_FOUND becomes a row for K4X_DEVICE_FILE named
// "K4X_FILE_ERR_NOT_FOUND". The trailing comma lets the expansions stand side by side in the
// initialiser.
#define K4X_ERROR_NAME(word, name, value) \
    {K4X_DEVICE_##word, value, "K4X_" #word "_ERR_" #name, #word, "unknown error on device" #word},
const ErrorName k_names[] = {K4X_ERROR_CODES(K4X_ERROR_NAME)};
#undef K4X_ERROR_NAME

// The first named code of a device id (ids without a device have none), or
// null.
const ErrorName* FirstNameOf(u32 id)
{
    // Any row of the device will do for the callers, since they use only its word and unknown
    // texts, which do not vary within a device.
    for (const ErrorName& n : k_names)
        if (n.device == id)
            return &n;
    return nullptr;
}

// Null until installed; until then an id of 26 or more has no record.
k4xErrorExtLookupFn s_extLookup = nullptr;
// Null until installed; until then error texts give the function's address instead of its name.
k4xErrorFunctionNameFn s_functionNamer = nullptr;

// The record of a device id or a registered extension, or null.
k4xErrorInfo* FindRecord(u32 id)
{
    // Ids 0 to 25 index the array directly; the id is unsigned, so this one test bounds it.
    if (id < K4X_ERROR_DEVICE_COUNT)
        return &g_k4xDeviceGlobals.errors[id];
    k4xErrorExtLookupFn lookup = s_extLookup;
    return lookup ? lookup(id) : nullptr;
}

// The record, or null after the unknown-id assert.
k4xErrorInfo* RecordOrAssert(u32 id)
{
    k4xErrorInfo* info = FindRecord(id);
    // The assert does not replace a null check: null is still returned, and each caller handles
    // it.
    QZ_ASSERT_AS("K4X", 0, info, "info", NULL, "attempt to access error info for unknown deviceid: %u", id);
    return info;
}

// Appends a formatted text to dst (size bytes) as far as it has room.
void AppendFormat(char* dst, size_t size, const char* fmt, ...)
{
    // dst must already hold a terminated string, because its length decides where the new text
    // starts.
    size_t n = strlen(dst);
    // Room is needed for at least one character and the terminator: with size 128, a length of 127
    // returns here, while 126 leaves space for one more character.
    if (n + 1 >= size)
        return;
    va_list args;
    va_start(args, fmt);
    vsnprintf(dst + n, size - n, fmt, args);
    va_end(args);
    dst[size - 1] = 0;
}

}  // namespace

extern "C" k4xResult k4xErrorInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_DEVICE, &g_k4xDeviceGlobals, sizeof g_k4xDeviceGlobals);
    int level = 0;
    // A non-zero result means the setting was not obtained, so the default replaces whatever is in
    // level.
    if (QzTraceConfigGetInt("k4x", "ErrorTrace", &level) != 0)
        level = 2;
    g_k4xDeviceGlobals.errorTrace = level;
    return K4X_RESULT_SUCCESS;
}

// Takes a va_list so that k4xErrorSetDetail and k4xErrorRaise can share it; the caller keeps the
// va_start and va_end pair.
static void FormatDetail(const char* fmt, va_list args)
{
    char* detail = g_k4xDeviceGlobals.errorDetail;
    // Emptied before the null test, so a null format removes the detail of an earlier error. For
    // the same reason the arguments must not point into errorDetail itself.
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

// Builds the text from the code's name, the current API function and the stored detail, traces it
// if its priority is high enough, then overwrites the record. An earlier error that nobody has
// read is lost. The result is 0 whether the error was recorded or dropped.
extern "C" int k4xErrorSet(u32 id, k4xErrorCode code, k4xErrorPriority priority)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    if (g->enableErrors <= 0)
        return 0;
    // Errors raised while this one is written are not recorded.
    k4xErrorDisable();

    // An id without a record skips the block but must still reach the k4xErrorEnable below, so do
    // not return early from here on.
    if (k4xErrorInfo* info = RecordOrAssert(id)) {
        char text[K4X_ERROR_TEXT_SIZE];
        const char* name = k4xErrorGetCodeName(id, code);
        const void* function = g->currentApiFunction;
        k4xErrorFunctionNameFn namer = s_functionNamer;
        // With no current function or no namer, the address is printed as zero-padded hex, two
        // digits per pointer byte: 16 digits with 8-byte pointers, so 0x1234 reads
        // 0000000000001234.
        const char* functionName = (function && namer) ? namer(function) : nullptr;
        if (functionName)
            snprintf(text, sizeof text, "%s in %s", name, functionName);
        else
            snprintf(text, sizeof text, "%s in %0*llX", name, (int)(2 * sizeof(void*)),
                     (unsigned long long)(uintptr_t)function);
        // The detail goes in as an argument, not as the format, so a percent sign in it stays
        // plain text. Name and function come first, so a long detail is what gets cut at 127
        // characters.
        if (g->errorDetail[0])
            AppendFormat(text, sizeof text, " - %s", g->errorDetail);

        // A higher errorTrace lets lower priorities through: the default 2 traces priority 1 and
        // up, 3 also traces priority 0, and 1 needs at least priority 2.
        if (priority >= 3 - g->errorTrace) {
            const char* label = priority == K4X_ERROR_PRIORITY_MINOR   ? " (minor)"
                                : priority == K4X_ERROR_PRIORITY_MAJOR ? " *(MAJOR)*"
                                                                       : "";
            // Large enough for the longest line: 5 for ERROR, 10 for the major label, 2 for the
            // colon and space, 127 of text and the terminator make 145 bytes.
            char line[180];
            snprintf(line, sizeof line, "ERROR%s: %s", label, text);
            QzTraceLine(line);
        }

        // Copies the whole buffer, which relies on text and info->text both being
        // K4X_ERROR_TEXT_SIZE bytes.
        memcpy(info->text, text, sizeof text);
        info->code = code;
        info->priority = priority;
    }

    // Balances the disable above, returning the counter to the value it had on entry.
    k4xErrorEnable();
    return 0;
}

// The detail is formatted even while errors are disabled, so a dropped error still replaces the
// stored detail. The result is 1 in that case too, as it reports the caller's failure and not the
// recording.
extern "C" int k4xErrorRaise(u32 id, k4xErrorCode code, k4xErrorPriority priority, const char* detailFormat,
                             ...)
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
    k4xErrorRaise(device, K4X_DEVICE_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return false;
}

// Reading consumes the code: after an error 5 the first call returns 5 and the next 0, until
// another error is set. An unknown id also gives 0, the same as no error.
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
    // The pointer leads into the live record, so the device's next error changes the text behind
    // it. For an unknown id it is an empty string, not null.
    if (text)
        *text = info ? info->text : "";
    return info ? info->code : 0;
}

// Works before or after k4xErrorGet, which leaves the text alone. Copy the string if it must
// outlive the device's next error.
extern "C" const char* k4xErrorGetString(u32 id)
{
    k4xErrorInfo* info = RecordOrAssert(id);
    return info ? info->text : "";
}

// Three outcomes besides a match: a registered extension gives an empty string quietly, a known
// device with an unlisted code asserts and gives its unknown text, and an id that is neither
// asserts and gives an empty string.
extern "C" const char* k4xErrorGetCodeName(u32 id, k4xErrorCode code)
{
    if (id >= K4X_ERROR_DEVICE_COUNT) {
        k4xErrorExtLookupFn lookup = s_extLookup;
        if (lookup && lookup(id))
            return "";  // extensions name no codes
    } else if (const ErrorName* device = FirstNameOf(id)) {
        // Searches the whole table, so a device's rows need not be adjacent.
        for (const ErrorName& n : k_names)
            if (n.device == id && n.code == code)
                return n.name;
        QZ_ASSERT_AS("K4X", 49, false, "false", NULL, "Unrecognised error id for device %s", device->word);
        return device->unknown;
    }
    // Reached by unregistered extension ids and by ids below 26 that have no named codes.
    QZ_ASSERT_AS("K4X", 50, false, "false", NULL, "Unknown error device: %u", id);
    return "";
}

// Leaves the counter at 0, so nothing is recorded until k4xErrorEnable is called. The installed
// lookup and namer, and the extensions' own records, are not touched.
extern "C" void k4xErrorResetGlobals(void)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    memset(g->errors, 0, sizeof g->errors);
    g->errorDetail[0] = 0;
    g->enableErrors = 0;
    g->internalCallDepth = 0;
}

// Calls nest by counting down, below zero if need be: from 1, two disables give -1 and two enables
// are needed to record again.
extern "C" void k4xErrorDisable(void)
{
    g_k4xDeviceGlobals.enableErrors--;
}

extern "C" void k4xErrorEnable(void)
{
    k4xDeviceGlobals* g = &g_k4xDeviceGlobals;
    // The counter may not exceed 1, so an enable is valid only from 0 or below; one without a
    // matching disable trips this assert.
    QZ_ASSERT_AS("K4X", 0, g->enableErrors <= 0, "g->g_EnableErrors <= 0", NULL, NULL);
    g->enableErrors++;
    QZ_ASSERT_AS("K4X", 0, g->enableErrors <= 1, "g->g_EnableErrors <= 1", NULL, NULL);
}

// Moves both counters: from enabled 1 and depth 0, one bracket gives 0 and 1, a nested one -1 and
// 2. Depth is kept apart because plain disables lower the first counter too.
extern "C" void k4xInternalCallBegin(void)
{
    k4xErrorDisable();
    g_k4xDeviceGlobals.internalCallDepth++;
}

// Must run once for each k4xInternalCallBegin, on early exits as well, or errors stay disabled and
// the depth stays above zero.
extern "C" void k4xInternalCallEnd(void)
{
    k4xErrorEnable();
    g_k4xDeviceGlobals.internalCallDepth--;
}

extern "C" s32 k4xInternalCallDepth(void)
{
    return g_k4xDeviceGlobals.internalCallDepth;
}

// Returns the former lookup so that a caller can put it back later; null uninstalls it.
extern "C" k4xErrorExtLookupFn k4xErrorSetExtLookup(k4xErrorExtLookupFn lookup)
{
    k4xErrorExtLookupFn previous = s_extLookup;
    s_extLookup = lookup;
    return previous;
}

// Null is accepted and brings back the hex addresses in error texts. Records already written keep
// their text.
extern "C" k4xErrorFunctionNameFn k4xErrorSetFunctionNamer(k4xErrorFunctionNameFn namer)
{
    k4xErrorFunctionNameFn previous = s_functionNamer;
    s_functionNamer = namer;
    return previous;
}

// ---------------------------------------------------------------- application API
// One pair per device: the code (cleared) and the text.
extern "C" s32 k4xDeviceGetError(void)
{
    // Clears this device's code only; the other devices keep theirs.
    return k4xErrorGet(K4X_DEVICE_DEVICE);
}
extern "C" const char* k4xDeviceGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_DEVICE);
}
extern "C" s32 k4xFileGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_FILE);
}
extern "C" const char* k4xFileGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_FILE);
}
extern "C" s32 k4xSurfaceGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_SURFACE);
}
extern "C" const char* k4xSurfaceGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_SURFACE);
}
extern "C" s32 k4xAudioGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_AUDIO);
}
extern "C" const char* k4xAudioGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_AUDIO);
}
extern "C" s32 k4xCameraGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_CAMERA);
}
extern "C" const char* k4xCameraGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_CAMERA);
}
extern "C" s32 k4xPointerGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_POINTER);
}
extern "C" const char* k4xPointerGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_POINTER);
}
extern "C" s32 k4xDebugGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_DEBUG);
}
extern "C" const char* k4xDebugGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_DEBUG);
}
extern "C" s32 k4xVideoGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_VIDEO);
}
extern "C" const char* k4xVideoGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_VIDEO);
}
extern "C" s32 k4xMemoryGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_MEMORY);
}
extern "C" const char* k4xMemoryGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_MEMORY);
}
extern "C" s32 k4xSoundGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_SOUND);
}
extern "C" const char* k4xSoundGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_SOUND);
}
extern "C" s32 k4xSocketGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_SOCKET);
}
extern "C" const char* k4xSocketGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_SOCKET);
}
extern "C" s32 k4xKeyboardGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_KEYBOARD);
}
extern "C" const char* k4xKeyboardGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_KEYBOARD);
}
extern "C" s32 k4xTimerGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_TIMER);
}
extern "C" const char* k4xTimerGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_TIMER);
}
extern "C" s32 k4xSecureStorageGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_SECURESTORAGE);
}
extern "C" const char* k4xSecureStorageGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_SECURESTORAGE);
}
extern "C" s32 k4xVibraGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_VIBRA);
}
extern "C" const char* k4xVibraGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_VIBRA);
}
extern "C" s32 k4xConfigGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_CONFIG);
}
extern "C" const char* k4xConfigGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_CONFIG);
}
extern "C" s32 k4xGLGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_GL);
}
extern "C" const char* k4xGLGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_GL);
}
extern "C" s32 k4xCompressionGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_COMPRESSION);
}
extern "C" const char* k4xCompressionGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_COMPRESSION);
}
extern "C" s32 k4xCryptoGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_CRYPTO);
}
extern "C" const char* k4xCryptoGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_CRYPTO);
}
extern "C" s32 k4xExtGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_EXT);
}
extern "C" const char* k4xExtGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_EXT);
}
extern "C" s32 k4xAccelerometerGetError(void)
{
    return k4xErrorGet(K4X_DEVICE_ACCELEROMETER);
}
extern "C" const char* k4xAccelerometerGetErrorString(void)
{
    return k4xErrorGetString(K4X_DEVICE_ACCELEROMETER);
}
