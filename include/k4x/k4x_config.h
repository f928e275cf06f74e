/* The k4x config API: settings read from the .vfg files and the command
   line, by group and name or by a precomputed name hash. */
#ifndef K4X_CONFIG_H
#define K4X_CONFIG_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_CONFIG_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the buffer the string getters fill (value and terminator). */
#define K4X_CONFIG_VALUE_SIZE 256

/* Each returns K4X_RESULT_SUCCESS, or K4X_RESULT_ERROR with the CONFIG
   error set. out of the string getters needs K4X_CONFIG_VALUE_SIZE bytes.
   The hash is djb2 (start 5381, h = h * 33 + c) over the group's and then
   the name's bytes, with A-Z folded to lower case. */
k4xResult k4xConfigGetInt(const char* group, const char* name, int* out);
k4xResult k4xConfigGetIntHash(u32 hash, int* out);
k4xResult k4xConfigGetString(const char* group, const char* name, char* out);
k4xResult k4xConfigGetStringHash(u32 hash, char* out);

#ifdef __cplusplus
}
#endif

#endif
