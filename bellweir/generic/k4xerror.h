// Per-device last errors and their names.
//
// An error site records detail and code in one call (k4xErrorRaise below).
// Errors are recorded only while application code runs (between the
// loader's k4xErrorEnable and k4xErrorDisable) and never between
// k4xInternalCallBegin and k4xInternalCallEnd, which bracket the runtime's
// own calls of its API.
#ifndef K4XERROR_H
#define K4XERROR_H

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif
#include "k4x/k4x_errors.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef s32 k4xErrorCode;      // K4X_ERR_* / K4X_<DEVICE>_ERR_*
typedef s32 k4xErrorPriority;  // K4X_ERROR_PRIORITY_MINOR / NORMAL / MAJOR

// Device records exist for ids 0..25; ids of 26 and more are extensions
// (the hash of the extension's name) with a record in their registry entry.
#define K4X_ERROR_DEVICE_COUNT 26
#define K4X_ERROR_TEXT_SIZE    128  // at most 127 characters

// The last error of one device.
typedef struct k4xErrorInfo {
    s32 code;      // k4xErrorCode, 0 none
    s32 priority;  // k4xErrorPriority
    char text[K4X_ERROR_TEXT_SIZE];
} k4xErrorInfo;

// The ERROR service's start: reads "ErrorTrace" ([k4x], default 2).
// Returns 0. It has nothing to stop.
k4xResult k4xErrorInit(void);

// The detail of the next error, formatted with the C library's formatter,
// at most 127 characters; null empties it. It stays until the next call.
void k4xErrorSetDetail(const char* fmt, ...);

// Records an error for a device id (or an extension's hash). Returns 0.
int k4xErrorSet(u32 id, k4xErrorCode code, k4xErrorPriority priority);

// The one error call of a failing site: the detail (C formatter, at most
// 127 characters; null for none), then the code, as the pair above does.
// Returns 1, the failure value of the calls that return a result:
//     return k4xErrorRaise(K4X_DEVICE_FILE, K4X_FILE_ERR_NOT_FOUND,
//                          K4X_ERROR_PRIORITY_NORMAL, "%s", path);
int k4xErrorRaise(u32 id, k4xErrorCode code, k4xErrorPriority priority, const char* detailFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

// Whether one of the service bits is up (k4xDeviceIsInitialised); when
// not, the device gets error UNAVAIL (5 for every device), priority 1, no
// detail. The guard at the top of a service's application calls.
bool k4xErrorServiceUp(unsigned serviceBit, u32 device);

// The code, which is then cleared (priority and text stay).
k4xErrorCode k4xErrorGet(u32 id);
// The code, not cleared; *text (when text is non-null) gets the text.
k4xErrorCode k4xErrorPeek(u32 id, const char** text);
// The text (not cleared); "" for an unknown id.
const char* k4xErrorGetString(u32 id);
// "K4X_<WORD>_ERR_<NAME>"; "" for an extension or an unknown id.
const char* k4xErrorGetCodeName(u32 id, k4xErrorCode code);

// The reset entry of test fixtures: every device's record, the detail, the
// errors-enabled counter and the internal-call depth back to zero
// (ErrorTrace stays as read).
void k4xErrorResetGlobals(void);

// The errors-enabled counter: errors are recorded while it is above 0.
void k4xErrorDisable(void);
void k4xErrorEnable(void);
// Bracket of the runtime's own calls of its API.
void k4xInternalCallBegin(void);
void k4xInternalCallEnd(void);
// Depth of those brackets (sinks stay silent while it is non-zero).
s32 k4xInternalCallDepth(void);

// ---- services the error core needs, installed by their owners

// The error record of the registered extension with this name hash, or
// null (the extension registry).
typedef k4xErrorInfo* (*k4xErrorExtLookupFn)(u32 hash);
k4xErrorExtLookupFn k4xErrorSetExtLookup(k4xErrorExtLookupFn lookup);

// The API name of an implementation address, or null (the API table's
// reverse lookup).
typedef const char* (*k4xErrorFunctionNameFn)(const void* function);
k4xErrorFunctionNameFn k4xErrorSetFunctionNamer(k4xErrorFunctionNameFn namer);

#ifdef __cplusplus
}
#endif

#endif
