// Loading of host shared libraries: the portable front half; each call
// forwards to its platform half.
#include "k4xfile_library.h"

void* k4xLibraryLoad(const char* path)
{
    return k4xLibraryLoad_platform(path);
}

void* k4xLibraryGetSymbol(void* module, const char* name)
{
    return k4xLibraryGetSymbol_platform(module, name);
}

int k4xLibraryUnload(void* module)
{
    return k4xLibraryUnload_platform(module);
}

const char* k4xLibraryGetError(void)
{
    return k4xLibraryGetError_platform();
}
