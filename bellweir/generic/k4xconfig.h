// The CONFIG service: the runtime's text configuration, read from .vfg
// files and the command line. Services read settings through the getters
// below; before the service is up (or when a setting is absent) the
// getters answer "not found" and the *Default/*Bool forms give the
// caller's default.
#ifndef K4XCONFIG_H
#define K4XCONFIG_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_config.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xFile k4xFile;
struct k4xConfigState;

// The service's globals record (globals id 14). configState is null
// before k4xConfigInit and after k4xConfigTerminate.
typedef struct k4xConfigGlobals {
    struct k4xConfigState* configState;
} k4xConfigGlobals;
extern k4xConfigGlobals g_k4xConfigGlobals;

// The reset entry of test fixtures: the record back to zero and released,
// as before the service's first start. The service must be down.
void k4xConfigResetGlobals(void);

// Lifecycle (the CONFIG service bit). Init returns 0; on an allocation
// failure the state stays null and every getter fails.
k4xResult k4xConfigInit(void);
void k4xConfigTerminate(void);

// Reads one open file to its end into the store; does not close it.
// osName, className and deviceId are what condition blocks test; fileName
// names the file in assertion messages. 1 only for a null file.
k4xResult k4xConfigReadFile(k4xFile* file, const char* osName, const char* className, u32 deviceId,
                            const char* fileName);

// Stores [group]name = value; overwrite 0 keeps an existing value.
k4xResult k4xConfigSetString(const char* group, const char* name, const char* value, int overwrite);

// [group]name whole, for the runtime's own values that name host files and
// folders: the length of the value (out receives it when it is shorter
// than size, else out is emptied), or -1 when there is none (recorded as
// k4xConfigGetString does). The application's getters cut a value at 255
// characters, and a cut path names another file or folder.
s32 k4xConfigGetStringWhole(const char* group, const char* name, char* out, u32 size);

// Group "k4x" shorthands.
k4xResult k4xConfigGetK4XString(const char* name, char out[K4X_CONFIG_VALUE_SIZE]);
k4xResult k4xConfigGetK4XInt(const char* name, int* out);  // *out untouched on failure
int k4xConfigGetK4XIntDefault(const char* name, int defaultValue);
int k4xConfigGetK4XBool(const char* name, bool defaultValue);  // the integer as read

// [newGroup]name, else [oldGroup]name (which raises the deprecation
// assertion). 0 when either is found.
k4xResult k4xConfigGetIntDeprecated(const char* newGroup, const char* oldGroup, const char* name, int* out);
k4xResult k4xConfigGetStringDeprecated(const char* newGroup, const char* oldGroup, const char* name,
                                       char* out);

// "true"/"on" prefix 1, "false"/"off" prefix 0, else a C integer (sign,
// decimal, 0x hex, leading-0 octal; trailing text ignored).
k4xResult k4xConfigParseInt(const char* text, int* out);

// The name hash: continues hash over text (A-Z folded). The hash of a
// setting is k4xConfigHashText(k4xConfigHashText(5381, group), name).
#define K4X_CONFIG_HASH_START 5381u
u32 k4xConfigHashText(u32 hash, const char* text);
u32 k4xConfigHash(const char* group, const char* name);

#ifdef __cplusplus
}
#endif

#endif
