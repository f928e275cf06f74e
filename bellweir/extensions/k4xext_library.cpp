// The front end of "k4xExtLoadLibaray": host shared libraries.
#include "k4xext_frontend.h"
#include "k4xfile_library.h"

namespace {

void* const kSlots[] = {K4X_EXT_SLOT(k4xLibraryLoad), K4X_EXT_SLOT(k4xLibraryUnload),
                        K4X_EXT_SLOT(k4xLibraryGetError), K4X_EXT_SLOT(k4xLibraryGetSymbol)};

}  // namespace

extern "C" int k4xExtGet_Library(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
