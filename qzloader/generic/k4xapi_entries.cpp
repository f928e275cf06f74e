// The runtime's implementation of every API slot, expanded from the slot
// list itself: the function of the slot's own name, k4xGLUnavailable for
// every EGL and GL slot (flag 0x20: GL is not part of this build) and the
// reserved-slot function for the reserved names. Only the addresses are
// taken here, so no service header is included; a slot whose function is
// missing fails the link.
#include "k4xapi_table.h"

extern "C" {

#define K4X_DECLARE_ENTRY(index, name, flags) void name(void);
K4X_API_SLOTS(K4X_DECLARE_ENTRY)
#undef K4X_DECLARE_ENTRY
int k4xApiReservedSlot(void);

}  // extern "C"

namespace {

constexpr bool IsGL(unsigned flags)
{
    return (flags & K4X_API_FLAG_GL) != 0;
}

constexpr bool IsReserved(const char* name)
{
    const char prefix[] = "k4xReserved";
    for (unsigned i = 0; i + 1 < sizeof prefix; ++i)
        if (name[i] != prefix[i])
            return false;
    return true;
}

template <bool GL, bool Reserved>
struct SlotKind {
    static constexpr bool gl = GL;
    static constexpr bool reserved = Reserved;
};

}  // namespace

// Each entry is chosen at compile time inside a template, so the names of
// the other kinds (the EGL and GL functions, the reserved names) are never
// referenced, whatever the optimisation.
#define K4X_ENTRY(index, name, flags)                \
    [](auto kind) -> void* {                         \
        if constexpr (decltype(kind)::gl)            \
            return (void*)&k4xGLUnavailable;         \
        else if constexpr (decltype(kind)::reserved) \
            return (void*)&k4xApiReservedSlot;       \
        else                                         \
            return (void*)&name;                     \
    }(SlotKind<IsGL(flags), IsReserved(#name)>{}),

extern "C" void* const g_k4xApiImplementations[K4X_API_SLOT_COUNT] = {K4X_API_SLOTS(K4X_ENTRY)};
