// The front end of "k4xExtEmulatorConfig": the simulated device's
// configuration as the application reads and changes it.
#include "k4xemulator_config.h"
#include "k4xext_frontend.h"

namespace {

// Hands the calls that read and change the simulated device's configuration to a caller as a table
// of function pointers. The order of this array is the table's layout: callers find a function by
// its position, so moving an entry changes what they call. A smaller size yields just the leading
// slots.
void* const kSlots[] = {K4X_EXT_SLOT(k4xEmulatorConfigGetInt),
                        K4X_EXT_SLOT(k4xEmulatorConfigGetString),
                        K4X_EXT_SLOT(k4xEmulatorConfigSet),
                        K4X_EXT_SLOT(k4xEmulatorConfigListNames),
                        K4X_EXT_SLOT(k4xEmulatorConfigGetDefault),
                        K4X_EXT_SLOT(k4xEmulatorConfigGetAllowed),
                        K4X_EXT_SLOT(k4xEmulatorConfigExists),
                        K4X_EXT_SLOT(k4xEmulatorConfigGetType),
                        K4X_EXT_SLOT(k4xEmulatorConfigResetToDefaults),
                        K4X_EXT_SLOT(k4xEmulatorConfigRequireRestart),
                        K4X_EXT_SLOT(k4xEmulatorConfigLoad),
                        K4X_EXT_SLOT(k4xEmulatorConfigDisableSave)};

}  // namespace

extern "C" int k4xExtGet_EmulatorConfig(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
