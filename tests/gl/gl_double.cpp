// A recording double of the EGL and OpenGL ES libraries, built as
// libgles_cm.dll, libGLESv2.dll (the GL role) and libEGL.dll (the EGL
// role) from this one source; the .def file of each says which functions
// it exports (tests/gl/CMakeLists.txt).
//
// Every function logs its call, when K4X_GL_DOUBLE_LOG names a file, as
//     <module>: <name>(<arguments>) sp=<hex> stack=<limit hex>-<base hex>
// (integers in decimal, floats with 9 digits, pointers in hex; sp is the
// double's own stack position, the bounds those of the thread), and loading
// and unloading as "<module>: attach" and "<module>: detach". It answers
// from the file K4X_GL_DOUBLE_SCRIPT names: lines "<name>=<value>", a number
// (also for a pointer result) or, for a text result, the text. Unscripted
// calls answer 0. glReadPixels answers with pixels: "glReadPixels=<RRGGBBAA
// in hex>[,<RRGGBBAA>...]" gives every pixel of a GL_RGBA, GL_UNSIGNED_BYTE
// read the next colour of the list, the last one again once the list is
// used up.
//
// Variants (compile definitions):
//   K4X_GL_DOUBLE_CALLBACK   glDrawElements calls its indices pointer as
//                            GLint (*)(GLint) with its count: a call back
//                            into the application.
//   K4X_GL_DOUBLE_BIG_STACK  glFinish uses 1.5 MB of stack.
//   K4X_GL_DOUBLE_READER     glTexImage2D reads width * height * 4 bytes at
//                            its pixels pointer.
//   (missing symbols and decorated names are the .def files' business.)
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <tuple>
#include <type_traits>

#include "k4x/k4x_gl_functions.h"
#include "k4x/k4x_gl_types.h"

#if defined(__i386__)
#define K4X_GL_DOUBLE_CALL __stdcall
#else
#define K4X_GL_DOUBLE_CALL
#endif

namespace {

#define K4X_GL_DOUBLE_INDEX(index, name, mask, slot, words, ret, params, args) kIndex_##name = index,
enum { K4X_GL_FUNCTIONS(K4X_GL_DOUBLE_INDEX) };
#undef K4X_GL_DOUBLE_INDEX

#define K4X_GL_DOUBLE_NAME(index, name, mask, slot, words, ret, params, args) #name,
const char* const kNames[K4X_GL_FUNCTION_COUNT] = {K4X_GL_FUNCTIONS(K4X_GL_DOUBLE_NAME)};
#undef K4X_GL_DOUBLE_NAME

char g_module[64];
char g_logPath[MAX_PATH];
const char* g_answers[K4X_GL_FUNCTION_COUNT];

void Log(const char* text)
{
    if (g_logPath[0] == '\0')
        return;
    HANDLE f = CreateFileA(g_logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(f, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(f);
}

void Logf(const char* fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    Log(line);
}

void StackBounds(void** limit, void** base)
{
#if defined(__x86_64__)
    asm volatile("movq %%gs:0x10, %0" : "=r"(*limit));
    asm volatile("movq %%gs:0x08, %0" : "=r"(*base));
#else
    asm volatile("movl %%fs:0x08, %0" : "=r"(*limit));
    asm volatile("movl %%fs:0x04, %0" : "=r"(*base));
#endif
}

void ReadScript(void)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("K4X_GL_DOUBLE_SCRIPT", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return;
    char line[512];
    while (fgets(line, sizeof line, f) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        char* eq = strchr(line, '=');
        if (eq == NULL)
            continue;
        *eq = '\0';
        for (int i = 0; i < K4X_GL_FUNCTION_COUNT; ++i)
            if (strcmp(kNames[i], line) == 0)
                g_answers[i] = _strdup(eq + 1);
    }
    fclose(f);
}

// One argument as logged.
template <typename T>
int Put(char* out, size_t room, T value)
{
    if constexpr (std::is_floating_point<T>::value)
        return snprintf(out, room, "%.9g", (double)value);
    else if constexpr (std::is_pointer<T>::value)
        return snprintf(out, room, "0x%llx", (unsigned long long)(uintptr_t)value);
    else if constexpr (std::is_signed<T>::value)
        return snprintf(out, room, "%lld", (long long)value);
    else
        return snprintf(out, room, "%llu", (unsigned long long)value);
}

template <typename R>
R Answer(int index)
{
    const char* text = g_answers[index];
    if constexpr (std::is_void<R>::value) {
        return;
    } else {
        if (text == NULL)
            return R();
        char* end;
        long long v = strtoll(text, &end, 0);
        if constexpr (std::is_pointer<R>::value) {
            if (*end != '\0' || end == text)
                return (R)(uintptr_t)text;
            return (R)(uintptr_t)v;
        } else {
            return (R)v;
        }
    }
}

// A name the EGL library answers eglGetProcAddress with: its own exports,
// then those of the GL libraries loaded beside it.
void* ProcAddress(const char* name)
{
    if (name == NULL)
        return NULL;
    for (const char* m : {(const char*)g_module, "libgles_cm.dll", "libGLESv2.dll"}) {
        HMODULE h = GetModuleHandleA(m);
        void* p = h != NULL ? (void*)GetProcAddress(h, name) : NULL;
        if (p != NULL)
            return p;
    }
    return NULL;
}

// The scripted colour of this glReadPixels call into every pixel asked for.
void ReadPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)
{
    static int s_calls;
    const char* colour = g_answers[kIndex_glReadPixels];
    if (colour == NULL || pixels == NULL || format != 0x1908 || type != 0x1401 || width <= 0 || height <= 0)
        return;
    for (int i = 0; i < s_calls && strchr(colour, ',') != NULL; ++i)
        colour = strchr(colour, ',') + 1;
    ++s_calls;
    const unsigned long rgba = strtoul(colour, NULL, 16);
    unsigned char* p = (unsigned char*)pixels;
    for (size_t i = 0; i < (size_t)width * (size_t)height; ++i, p += 4) {
        p[0] = (unsigned char)(rgba >> 24);
        p[1] = (unsigned char)(rgba >> 16);
        p[2] = (unsigned char)(rgba >> 8);
        p[3] = (unsigned char)rgba;
    }
}

#if defined(K4X_GL_DOUBLE_BIG_STACK)
void __attribute__((noinline)) UseBigStack(void)
{
    volatile char big[1536 * 1024];
    big[sizeof big - 1] = 1;
    big[0] = 2;
    void *limit, *base;
    StackBounds(&limit, &base);
    Logf("%s: glFinish used %u bytes down to 0x%llx stack=0x%llx-0x%llx\n", g_module, (unsigned)sizeof big,
         (unsigned long long)(uintptr_t)&big[0], (unsigned long long)(uintptr_t)limit,
         (unsigned long long)(uintptr_t)base);
}
#endif

template <int Index, typename R, typename... A>
R Call(A... args)
{
    if (g_logPath[0] != '\0') {
        char line[1024];
        size_t n = (size_t)snprintf(line, sizeof line, "%s: %s(", g_module, kNames[Index]);
        int i = 0;
        ((n += (size_t)snprintf(line + n, sizeof line - n, "%s", i++ ? "," : ""),
          n += (size_t)Put(line + n, sizeof line - n, args)),
         ...);
        void *limit, *base;
        StackBounds(&limit, &base);
        volatile char here = 0;
        snprintf(line + n, sizeof line - n, ") sp=0x%llx stack=0x%llx-0x%llx\n",
                 (unsigned long long)(uintptr_t)&here, (unsigned long long)(uintptr_t)limit,
                 (unsigned long long)(uintptr_t)base);
        Log(line);
    }
    auto all = std::make_tuple(args...);
    (void)all;
    if constexpr (Index == kIndex_eglGetProcAddress) {
        return (R)ProcAddress(std::get<0>(all));
    }
    if constexpr (Index == kIndex_glReadPixels)
        ReadPixels(std::get<2>(all), std::get<3>(all), std::get<4>(all), std::get<5>(all), std::get<6>(all));
#if defined(K4X_GL_DOUBLE_CALLBACK)
    if constexpr (Index == kIndex_glDrawElements) {
        auto callback = (GLint(*)(GLint))(uintptr_t)std::get<3>(all);
        GLint r = callback(std::get<1>(all));
        Logf("%s: glDrawElements callback returned %d\n", g_module, (int)r);
    }
#endif
#if defined(K4X_GL_DOUBLE_BIG_STACK)
    if constexpr (Index == kIndex_glFinish)
        UseBigStack();
#endif
#if defined(K4X_GL_DOUBLE_READER)
    if constexpr (Index == kIndex_glTexImage2D) {
        const unsigned char* p = (const unsigned char*)std::get<8>(all);
        size_t bytes = (size_t)std::get<3>(all) * (size_t)std::get<4>(all) * 4;
        unsigned sum = 0;
        for (size_t k = 0; k < bytes; ++k)
            sum += p[k];
        Logf("%s: glTexImage2D read %u bytes sum %u\n", g_module, (unsigned)bytes, sum);
    }
#endif
    return Answer<R>(Index);
}

}  // namespace

extern "C" {

#define K4X_GL_DOUBLE_FN(index, name, mask, slot, words, ret, params, args) \
    ret K4X_GL_DOUBLE_CALL name params                                      \
    {                                                                       \
        return Call<index, ret> args;                                       \
    }
K4X_GL_FUNCTIONS(K4X_GL_DOUBLE_FN)
#undef K4X_GL_DOUBLE_FN

// What the GL library offers the PowerVR frame viewer's control window.
void K4X_GL_DOUBLE_CALL PVRVFrameEnableControlWindow(int enable)
{
    Logf("%s: PVRVFrameEnableControlWindow(%d)\n", g_module, enable);
}

// The EGL library's glClear (exported as _glClear@0 by the decorated
// variant, so that the loader's order of libraries and decorations shows).
void K4X_GL_DOUBLE_CALL EglSideGlClear(GLbitfield mask)
{
    Call<kIndex_glClear, void>(mask);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(instance, path, sizeof path);
        const char* leaf = path;
        for (DWORD i = 0; i < n; ++i)
            if (path[i] == '\\' || path[i] == '/')
                leaf = path + i + 1;
        snprintf(g_module, sizeof g_module, "%s", n ? leaf : "?");
        DWORD m = GetEnvironmentVariableA("K4X_GL_DOUBLE_LOG", g_logPath, sizeof g_logPath);
        if (m == 0 || m >= sizeof g_logPath)
            g_logPath[0] = '\0';
        ReadScript();
        Logf("%s: attach\n", g_module);
    } else if (reason == DLL_PROCESS_DETACH) {
        Logf("%s: detach\n", g_module);
    }
    return TRUE;
}

}  // extern "C"
