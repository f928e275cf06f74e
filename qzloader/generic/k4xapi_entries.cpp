// The runtime's implementation of every API slot, expanded from the slot
// list itself: the function of the slot's own name for the k4x slots, the
// GL entry thunk (k4xGLEntry_<name>) for every EGL and GL slot the GL
// loader knows (flag 0x20), k4xGLUnavailable for the GL slots it does not
// know, the EGL wrapper's function (k4xEGLWrap_<name>) for the slots it
// implements itself, and the reserved-slot function for the reserved names. Only the
// addresses are taken here, so no service header is included; a slot
// whose function is missing fails the link.
#include "k4xapi_table.h"

#include "k4x/k4x_gl_functions.h"
#include "k4xegl_slots.h"

extern "C" {

#define K4X_DECLARE_ENTRY(index, name, flags) \
    void name(void);                          \
    void k4xGLEntry_##name(void);             \
    void k4xEGLWrap_##name(void);
K4X_API_SLOTS(K4X_DECLARE_ENTRY)
#undef K4X_DECLARE_ENTRY
int k4xApiReservedSlot(void);

}  // extern "C"

namespace {

constexpr bool IsGL(unsigned flags)
{
    return (flags & K4X_API_FLAG_GL) != 0;
}

constexpr bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' || *b != '\0'; ++a, ++b)
        if (*a != *b)
            return false;
    return true;
}

constexpr bool IsReserved(const char* name)
{
    const char prefix[] = "k4xReserved";
    for (unsigned i = 0; i + 1 < sizeof prefix; ++i)
        if (name[i] != prefix[i])
            return false;
    return true;
}

// The GL loader's functions that have an entry thunk.
#define K4X_GL_SLOT_NAME_1(name) #name,
#define K4X_GL_SLOT_NAME_0(name)
#define K4X_GL_SLOT_NAME(index, name, mask, slot, words, ret, params, args) K4X_GL_SLOT_NAME_##slot(name)
constexpr const char* kGLThunkNames[] = {K4X_GL_FUNCTIONS(K4X_GL_SLOT_NAME)};
#undef K4X_GL_SLOT_NAME
#undef K4X_GL_SLOT_NAME_0
#undef K4X_GL_SLOT_NAME_1
#define K4X_GL_SLOT_ONLY_NAME(name, words, ret, params, args) #name,
constexpr const char* kGLSlotOnlyNames[] = {K4X_GL_SLOT_ONLY_FUNCTIONS(K4X_GL_SLOT_ONLY_NAME)};
#undef K4X_GL_SLOT_ONLY_NAME

template <unsigned N>
constexpr bool Contains(const char* const (&names)[N], const char* name)
{
    for (const char* n : names)
        if (SameName(n, name))
            return true;
    return false;
}

constexpr bool HasGLThunk(const char* name)
{
    return Contains(kGLThunkNames, name);
}

// The two GL lists and the slot list agree: every GL slot is either a
// function with a thunk or one of the slot-only functions, and every
// function with a thunk has a GL slot.
#define K4X_GL_SLOT_KNOWN(index, name, flags) \
    &&(!IsGL(flags) || HasGLThunk(#name) || Contains(kGLSlotOnlyNames, #name))
static_assert(true K4X_API_SLOTS(K4X_GL_SLOT_KNOWN), "a GL slot the GL lists do not name");
#undef K4X_GL_SLOT_KNOWN
#define K4X_GL_SLOT_COUNT(index, name, flags) +(IsGL(flags) && HasGLThunk(#name) ? 1 : 0)
static_assert(0 K4X_API_SLOTS(K4X_GL_SLOT_COUNT) == sizeof kGLThunkNames / sizeof *kGLThunkNames,
              "a GL function with a thunk but no GL slot");
#undef K4X_GL_SLOT_COUNT

// The slots the EGL wrapper implements.
#define K4X_EGL_WRAPPED_NAME(name) #name,
constexpr const char* kEGLWrappedNames[] = {K4X_EGL_WRAPPED(K4X_EGL_WRAPPED_NAME)};
#undef K4X_EGL_WRAPPED_NAME

enum class Kind { Service, GLThunk, EGLWrapped, GLUnknown, Reserved };

constexpr Kind KindOf(unsigned flags, const char* name)
{
    if (IsGL(flags) && Contains(kEGLWrappedNames, name))
        return Kind::EGLWrapped;
    if (IsGL(flags))
        return HasGLThunk(name) ? Kind::GLThunk : Kind::GLUnknown;
    return IsReserved(name) ? Kind::Reserved : Kind::Service;
}

template <Kind K>
struct SlotKind {
    static constexpr Kind kind = K;
};

}  // namespace

// Each entry is chosen at compile time inside a template, so the names of
// the other kinds (the EGL and GL function names themselves, the thunks of
// the k4x names, the reserved names) are never referenced.
#define K4X_ENTRY(index, name, flags)                                \
    [](auto kind) -> void* {                                         \
        if constexpr (decltype(kind)::kind == Kind::GLThunk)         \
            return (void*)&k4xGLEntry_##name;                        \
        else if constexpr (decltype(kind)::kind == Kind::EGLWrapped) \
            return (void*)&k4xEGLWrap_##name;                        \
        else if constexpr (decltype(kind)::kind == Kind::GLUnknown)  \
            return (void*)&k4xGLUnavailable;                         \
        else if constexpr (decltype(kind)::kind == Kind::Reserved)   \
            return (void*)&k4xApiReservedSlot;                       \
        else                                                         \
            return (void*)&name;                                     \
    }(SlotKind<KindOf(flags, #name)>{}),

extern "C" void* const g_k4xApiImplementations[K4X_API_SLOT_COUNT] = {K4X_API_SLOTS(K4X_ENTRY)};
