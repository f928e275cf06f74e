// The front end of "k4xNDSSimulator": the display of a dual-screen device
// the application draws to.
#include "k4xext_frontend.h"
#include "k4xsurface.h"

namespace {

void* const kSlots[] = {K4X_EXT_SLOT(k4xNDSSimulatorSelectDisplay)};

}  // namespace

extern "C" int k4xExtGet_NDSSimulator(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
