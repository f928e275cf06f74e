// The front end of "Compass": start, stop, the heading and the reading.
#include "k4xaccelerometer.h"
#include "k4xext_frontend.h"

namespace {

void* const kSlots[] = {K4X_EXT_SLOT(k4xCompassStart), K4X_EXT_SLOT(k4xCompassStop),
                        K4X_EXT_SLOT(k4xCompassGetDegrees), K4X_EXT_SLOT(k4xCompassGetReading)};

}  // namespace

extern "C" int k4xExtGet_Compass(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
