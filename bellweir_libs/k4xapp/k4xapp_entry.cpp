// The application's side of the two-call entry protocol: the first call
// hands over the API table, the second runs the application on the stack
// the runtime prepared for it.
#include "k4x.h"

extern "C" {

// Read by the forwarding functions; pointer-sized on every architecture.
void** g_k4xApiEntries = nullptr;
const k4xApiTable* g_k4xApiTable = nullptr;

const char* k4xAppEntry(const k4xApiTable* table)
{
    if (table != nullptr) {
        if (table->count != K4X_API_SLOT_COUNT || table->entries == nullptr)
            return "k4x application kit: API table has the wrong size";
        g_k4xApiTable = table;
        g_k4xApiEntries = table->entries;
        return nullptr;
    }
    if (g_k4xApiEntries == nullptr)
        return "k4x application kit: started without an API table";
    k4xAppMain();
    return nullptr;
}
}
