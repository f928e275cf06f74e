// QCP playback's Windows half: the conversion library through the loader.
#include <windows.h>

#include "k4xaudio_qcp_platform.h"

void* k4xQcpLoadLibrary_platform(const char* name)
{
    return LoadLibraryA(name);
}

void* k4xQcpGetSymbol_platform(void* library, const char* name)
{
    return (void*)GetProcAddress((HMODULE)library, name);
}

void k4xQcpFreeLibrary_platform(void* library)
{
    FreeLibrary((HMODULE)library);
}
