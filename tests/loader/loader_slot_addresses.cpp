// The address every slot of the runtime's table must hold, expanded from
// the slot list itself: the function of the slot's own name for the k4x
// slots, k4xGLUnavailable for every EGL and GL slot (GL is not part of this
// build) and the reserved-slot function for 404-407. Only the addresses are
// taken here, so no service header is included.
#include "k4x/k4x_slots.h"

#define K4X_DECLARE(index, name, flags) extern "C" void name(void);
K4X_API_SLOTS(K4X_DECLARE)
extern "C" void k4xApiReservedSlot(void);

namespace loadertest {
namespace {

constexpr bool OwnName(int index)
{
    return index > 260 && (index < 404 || index > 407);
}

}  // namespace

#define K4X_ADDRESS(index, name, flags)                                                  \
    [] {                                                                                 \
        if constexpr (OwnName(index))                                                    \
            return (void*)&name;                                                         \
        else if constexpr (index <= 260)                                                 \
            return (void*)&k4xGLUnavailable;                                             \
        else                                                                             \
            return (void*)&k4xApiReservedSlot;                                           \
    }(),

void* const* ExpectedImplementations()
{
    static void* const s_addresses[K4X_API_SLOT_COUNT] = {K4X_API_SLOTS(K4X_ADDRESS)};
    return s_addresses;
}

}  // namespace loadertest
