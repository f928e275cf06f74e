// The front end of "k4xExtDebugHeap": the system debug heap.
#include "k4xext_frontend.h"

namespace {

void* const kSlots[] = {K4X_EXT_SLOT(k4xExtDebugHeapAlloc), K4X_EXT_SLOT(k4xExtDebugHeapGetSize)};

}  // namespace

extern "C" int k4xExtGet_debugHeap(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
