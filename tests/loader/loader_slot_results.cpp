// The result size each API slot's flags must carry, by the flags' rule:
// the size in bytes of the function's result as stored on i386, 0 for none,
// 1 for a boolean (bool, GLboolean), 4 for a pointer, else the size of its
// type. The k4x functions' results come from their declarations (the kit's
// headers, and the runtime's for the services this build does not have),
// the EGL and OpenGL ES functions' from their standards.
#include <string.h>

#include <type_traits>
#include <vector>

#include "k4x.h"
#include "k4xapi_unbuilt.h"
#include "k4xcallback.h"
#include "k4xgl_device.h"
#include "loader_fixture.h"

// The reserved slots have no functions; named only to expand the list.
extern "C" {
int k4xReserved404(void);
int k4xReserved405(void);
int k4xReserved406(void);
int k4xReserved407(void);
}

namespace loadertest {

namespace {

template <class R>
constexpr int StoredSize()
{
    if constexpr (std::is_void_v<R>)
        return 0;
    else if constexpr (std::is_pointer_v<R>)
        return 4;
    else
        return (int)sizeof(R);
}

template <class R, class... A>
constexpr int ResultSize(R (*)(A...))
{
    return StoredSize<R>();
}

template <class R, class... A>
constexpr int ResultSize(R (*)(A..., ...))
{
    return StoredSize<R>();
}

// EGL: every function answers a 32-bit value (EGLBoolean, EGLint, EGLenum
// or a handle). OpenGL ES 1.x and 2.0: these answer a value, the glIs*
// ones a GLboolean; every other function answers nothing.
int GlesResultSize(const char* name)
{
    static const struct {
        const char* name;
        int size;
    } kWithResult[] = {
        {"glCheckFramebufferStatus", 4},
        {"glCreateProgram", 4},
        {"glCreateShader", 4},
        {"glGetAttribLocation", 4},
        {"glGetError", 4},
        {"glGetString", 4},
        {"glGetUniformLocation", 4},
        {"glIsBuffer", 1},
        {"glIsEnabled", 1},
        {"glIsFramebuffer", 1},
        {"glIsProgram", 1},
        {"glIsRenderbuffer", 1},
        {"glIsShader", 1},
        {"glIsTexture", 1},
    };
    if (strncmp(name, "egl", 3) == 0)
        return 4;
    for (const auto& f : kWithResult)
        if (strcmp(f.name, name) == 0)
            return f.size;
    return 0;
}

}  // namespace

#define K4X_GLES_RESULT(index, name, flags) {index, #name, GlesResultSize(#name)},
#define K4X_K4X_RESULT(index, name, flags)  {index, #name, ResultSize(&name)},

std::vector<SlotResult> ExpectedResultSizes()
{
    std::vector<SlotResult> all = {K4X_API_SLOTS_GLES(K4X_GLES_RESULT) K4X_API_SLOTS_K4X(K4X_K4X_RESULT)};
    std::vector<SlotResult> kept;
    for (const SlotResult& r : all)
        if (r.index < 404 || r.index > 407)
            kept.push_back(r);
    return kept;
}

}  // namespace loadertest
