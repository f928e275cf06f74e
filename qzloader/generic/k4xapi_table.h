// The API table handed to the application: 511 slots of names, name
// hashes, flags and entry points, with a reverse lookup from an
// implementation's address to its name.
#ifndef K4XAPI_TABLE_H
#define K4XAPI_TABLE_H

#include <stdint.h>

#include "k4x/k4x_types.h"
#include "k4x/k4x_slots.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    K4X_API_FLAG_RESULT_SIZE = 0x0F,
    K4X_API_FLAG_10 = 0x10,
    K4X_API_FLAG_GL = 0x20,
    K4X_API_FLAG_NO_LOCK = 0x40,
};

// Builds the whole table: 0, or 1 when the reverse lookup could not be
// allocated (names are then found by a linear scan).
int k4xApiTableBuild(k4xApiTable* table);
// As k4xApiTableBuild over the given 511 implementations, GL present or not.
int k4xApiTableBuildFrom(k4xApiTable* table, void* const* implementations, bool glPresent);
void k4xApiTableFree(k4xApiTable* table);
// The API name of the implementation at address in the table being used
// (k4xApiTableSetCurrent), or NULL.
const char* k4xApiTableGetName(const void* address);
int k4xApiTableFindIndex(k4xApiTable* table, uintptr_t address);
// The table k4xApiTableGetName looks in (the loader's).
void k4xApiTableSetCurrent(k4xApiTable* table);

// The static parts, in slot order.
extern const char* const g_k4xApiNames[K4X_API_SLOT_COUNT];
extern const u32 g_k4xApiHashes[K4X_API_SLOT_COUNT];
extern const u8 g_k4xApiFlags[K4X_API_SLOT_COUNT];
// The runtime's implementations, in slot order.
extern void* const g_k4xApiImplementations[K4X_API_SLOT_COUNT];

#ifdef __cplusplus
}
#endif

#endif
