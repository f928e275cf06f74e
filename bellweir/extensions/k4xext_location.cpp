// The front end of "Location": a fixed position from the device
// configuration.
#include "k4xext_frontend.h"
#include "k4xlocation.h"

namespace {

K4X_EXT_COMMON_SLOTS(Location, K4X_LOCATION_NAME, 1)

void* const kSlots[] = {K4X_EXT_SLOT(LocationRegister), K4X_EXT_SLOT(LocationUnRegister),
                        K4X_EXT_SLOT(k4xLocationStart), K4X_EXT_SLOT(k4xLocationStop),
                        K4X_EXT_SLOT(k4xLocationGet)};

}  // namespace

extern "C" int k4xExtGet_Location(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
