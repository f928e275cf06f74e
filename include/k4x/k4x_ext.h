/* The k4x ext API: extensions looked up by name. */
#ifndef K4X_EXT_H
#define K4X_EXT_H

#include "k4x_types.h"
#include "k4x_ext_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills table (size bytes) with the functions of the named extension,
   initialising it on its first use. 0 filled, 1 failed (k4xExtGetError). */
s32 k4xExtGet(const char* name, void* table, unsigned size);
/* The same by the hash of the name (djb2, A-Z folded to lower case). */
s32 k4xExtGetHash(unsigned hash, void* table, unsigned size);

#ifdef __cplusplus
}
#endif

#endif
