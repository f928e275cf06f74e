// The front end of "Metrics": the simulator's metrics store.
#include "k4xext_frontend.h"
#include "k4xmetrics.h"

namespace {

// Offers the metrics store's calls as a function table whose layout is the order of this array.
// Callers index it by position, so reordering entries would make them call the wrong function.
void* const kSlots[] = {K4X_EXT_SLOT(k4xMetricsAddInt),        K4X_EXT_SLOT(k4xMetricsSetInt),
                        K4X_EXT_SLOT(k4xMetricsSetString),     K4X_EXT_SLOT(k4xMetricsRegisterCallback),
                        K4X_EXT_SLOT(k4xMetricsSetFrameReset), K4X_EXT_SLOT(k4xMetricsGetInt),
                        K4X_EXT_SLOT(k4xMetricsGetString),     K4X_EXT_SLOT(k4xMetricsRemove),
                        K4X_EXT_SLOT(k4xMetricsIsEnabled)};

}  // namespace

extern "C" int k4xExtGet_Metrics(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
