// The front end of "k4xExtZeroConf": start and stop a search, publish a
// service, update its TXT record, unpublish it.
#include "k4xext_frontend.h"
#include "k4xzeroconf.h"

namespace {

K4X_EXT_COMMON_SLOTS(ZeroConf, K4X_ZEROCONF_EXT_NAME, K4X_ZEROCONF_NOTIFICATIONS)

void* const kSlots[] = {K4X_EXT_SLOT(k4xZeroConfStartSearch), K4X_EXT_SLOT(k4xZeroConfStopSearch),
                        K4X_EXT_SLOT(k4xZeroConfPublish), K4X_EXT_SLOT(k4xZeroConfUpdateTxtRecord),
                        K4X_EXT_SLOT(k4xZeroConfUnpublish)};

}  // namespace

extern "C" int k4xExtGet_ZeroConf(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
