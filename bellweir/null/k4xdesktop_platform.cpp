// Host paths, the environment and shared libraries over the C library and
// the dynamic loader. The module is the program itself (the generic
// halves are linked into it); the kit folder is the one K4X_DIR names.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "k4xdesktop_platform.h"
#include "k4xfile_internal.h"
#include "k4xnull.h"

namespace {

int ModulePath(char* out, s32 size)
{
    return k4xDesktopGetModulePath_platform((const void*)&ModulePath, out, size);
}

}  // namespace

extern "C" {

// The real path of the object holding address.
K4X_NULL_REPLACEABLE int k4xDesktopGetModulePath_platform(const void* address, char* out, s32 size)
{
    if (out == nullptr || size <= 0)
        return 0;
    out[0] = 0;
    Dl_info info;
    char path[PATH_MAX];
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || realpath(info.dli_fname, path) == nullptr)
        return 0;
    size_t n = strlen(path);
    if (n >= (size_t)size)
        return 0;
    memcpy(out, path, n + 1);
    return (int)n + 1;
}

K4X_NULL_REPLACEABLE int k4xDesktopGetCurrentModulePath_platform(char* out)
{
    return ModulePath(out, K4X_DESKTOP_MODULE_PATH_SIZE);
}

K4X_NULL_REPLACEABLE int k4xDesktopGetNameOfCurrentDll_platform(char* out, s32 size)
{
    return ModulePath(out, size);
}

K4X_NULL_REPLACEABLE int k4xDesktopGetK4XDir_platform(char* out, s32 size)
{
    return k4xDesktopGetEnv_platform("K4X_DIR", out, size);
}

// The per-user folder is the one K4X_USER_DATA_DIR names (it must exist).
K4X_NULL_REPLACEABLE int k4xDesktopGetUserDataFolder_platform(char* out, s32 size)
{
    if (k4xDesktopGetEnv_platform("K4X_USER_DATA_DIR", out, size) != 0 || out[0] == 0)
        return 1;
    return 0;
}

K4X_NULL_REPLACEABLE int k4xDesktopGetEnv_platform(const char* name, char* out, s32 size)
{
    if (size <= 0)
        return 1;
    const char* value = getenv(name);
    if (value == nullptr)
        return 1;
    if (strlen(value) >= (size_t)size)
        out[0] = 0;  // does not fit: nothing is stored
    else
        strcpy(out, value);
    return 0;
}

K4X_NULL_REPLACEABLE char* k4xDesktopGetCwd_platform(char* out, s32 size)
{
    return size > 0 ? getcwd(out, (size_t)size) : nullptr;
}

K4X_NULL_REPLACEABLE void* k4xLibraryLoad_platform(const char* path)
{
    if (path == nullptr)
        return nullptr;
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr)
        return module;
    char host[K4X_FILE_HOST_PATH_SIZE];
    if (k4xFileResolveSystemPath(host, path, K4X_FILE_ACCESS_R, sizeof host, K4X_DEVICE_FILE) != 0)
        return nullptr;
    return dlopen(host, RTLD_NOW | RTLD_LOCAL);
}

K4X_NULL_REPLACEABLE void* k4xLibraryGetSymbol_platform(void* module, const char* name)
{
    return module != nullptr ? dlsym(module, name) : nullptr;
}

K4X_NULL_REPLACEABLE int k4xLibraryUnload_platform(void* module)
{
    return module != nullptr && dlclose(module) == 0 ? 0 : 1;
}

K4X_NULL_REPLACEABLE const char* k4xLibraryGetError_platform(void)
{
    const char* error = dlerror();
    return error != nullptr ? error : "";
}

}  // extern "C"
