// The front end of "k4xExtTest": the runtime's own calls, for its tests.
#include "k4xcallback.h"
#include "k4xconfig.h"
#include "k4xext_frontend.h"
#include "k4xmemory.h"

namespace {

// Exposes the runtime's configuration, callback and memory calls to tests through one function
// table, ordered as in kSlots. TestRegister and TestUnRegister are tied to this extension's own
// hash and to one notification, number 0, whereas the k4xCallbacks entries further down are the
// general calls, for which the test itself supplies the device and the count.
K4X_EXT_COMMON_SLOTS(Test, "k4xExtTest", 1)

void* const kSlots[] = {K4X_EXT_SLOT(TestRegister),
                        K4X_EXT_SLOT(TestUnRegister),
                        K4X_EXT_SLOT(TestErrorText),
                        K4X_EXT_SLOT(TestErrorCode),
                        K4X_EXT_SLOT(k4xConfigSetString),
                        K4X_EXT_SLOT(k4xCallbacksEnqueue),
                        K4X_EXT_SLOT(k4xCallbacksDispatch),
                        K4X_EXT_SLOT(k4xMemoryProtect),
                        K4X_EXT_SLOT(k4xConfigReadFile),
                        K4X_EXT_SLOT(k4xCallbacksProcessQueue),
                        K4X_EXT_SLOT(k4xCallbacksRegister),
                        K4X_EXT_SLOT(k4xCallbacksUnRegister),
                        K4X_EXT_SLOT(k4xCallbacksRegisterInstance),
                        K4X_EXT_SLOT(k4xExtTestStackSwitch),
                        K4X_EXT_SLOT(k4xExtTestDoCallback)};

}  // namespace

extern "C" int k4xExtGet_test(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
